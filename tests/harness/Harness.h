#pragma once

// Drives a real program in a real window, for the window tests and the benchmarks: a copy of a
// built program in a folder of its own with a caption file of the caller's, a real pointer moved
// through the XTest extension, pixels read back from the display, and the figures taken from
// /proc (resident memory) and reduced to medians.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A rectangle of screen pixels, 0x00RRGGBB each.
struct TShot {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;

  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  bool operator==(const TShot& o) const {
    // A failed capture (width 0) equals nothing.
    return Width > 0 && Width == o.Width && Height == o.Height && Pixels == o.Pixels;
  }
  // Columns that hold a pixel differing from `background`, as [first, last]; none when empty.
  std::optional<std::pair<int, int>> InkColumns(const TShot& background) const;
  // The bounding box of the pixels that differ from `other` (x0, y0, x1, y1 inclusive).
  std::optional<std::array<int, 4>> DiffBox(const TShot& other) const;
};

// The X display of the run (DISPLAY): one connection, opened at first use. A request on it that
// fails (reading a window that just went away, say) shows in its result, never ends the process.
Display* TestDisplay();

// The viewable top-level window of the test display that the process `pid` made (its
// _NET_WM_PID), or 0 when it has none there now.
Window MappedWindowOf(pid_t pid);

// Runs an external command (searched on PATH) and waits for it; its exit status, or -1.
int RunCommand(const std::vector<std::string>& argv);
// Presses each key of a list parted by spaces ("ctrl+e Return"), one after another, through
// xdotool on the test display.
void Key(const std::string& keys);

// Whether a pointer request waits until the display server has carried it out.
enum TPointerSend {
  psWait,   // carried out, and the program given a moment to handle it, before returning
  psQueue,  // sent at once without waiting for the answer: for long runs of moves
};

// The real pointer, through XTest on the harness's own connection; screen coordinates. (A test
// that wants xdotool's own command runs it with RunCommand.)
void PointerMove(int x, int y, TPointerSend send = psWait);
void PointerDown(int button = 1, TPointerSend send = psWait);
void PointerUp(int button = 1, TPointerSend send = psWait);
// Lets go of every button pressed here and not released yet.
void ReleasePointerButtons();
// Where the pointer is once every request sent so far has been carried out.
std::optional<std::pair<int, int>> PointerPosition();

// Whether the program that owns `window` has handled every event the display sent it so far: it
// answers a window manager's ping (_NET_WM_PING) in turn with the events before it, so its
// answer comes once those are handled. For checks that something did not happen, which no event
// can tell. False when no answer came within `limit`.
bool CaughtUp(Window window, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Reads a rectangle of the screen.
TShot Capture(int left, int top, int width, int height);
// The raw bytes of a rectangle of the screen as the server sends them: cheap enough to poll
// often, fit only for telling whether two reads are the same.
std::string CaptureBytes(Display* display, int left, int top, int width, int height);

// Polls `check` until it returns true or `limit` passes (a guard against hanging, not a timing
// requirement). Returns the last result.
bool WaitFor(const std::function<bool()>& check,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// The caption line under the photograph, in the program window's client coordinates.
constexpr int kCaptionLeft = 4, kCaptionTop = 432, kCaptionWidth = 777, kCaptionHeight = 37;

// The bytes of a caption file: section "seznam" with these keys, lines ending in CR LF.
std::string Ini(const std::map<std::string, std::string>& keys);

// Reads with `read` until two reads 40 ms apart agree (or WaitFor's guard passes); the last read.
TShot Settled(const std::function<TShot()>& read);

// Sets environment variables for the programs started meanwhile, and puts them back when it
// goes away.
class TEnvironment {
 public:
  TEnvironment() = default;
  ~TEnvironment();
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

  // Sets `name` to `value`, or with none removes it.
  void Set(const char* name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// The program under test, as built (the foto target).
const char* BuiltProgram();

// A copy of a program in a new temporary folder, with a caption file of the caller's beside
// it; the folder goes away with this object.
class TProgramFolder {
 public:
  // `dataIni`: the bytes of data.ini beside the program, or none for no file.
  TProgramFolder(const std::string& program, const std::optional<std::string>& dataIni);
  ~TProgramFolder();
  TProgramFolder(const TProgramFolder&) = delete;
  TProgramFolder& operator=(const TProgramFolder&) = delete;

  // Rewrites (or with none, removes) data.ini, never leaving half a file in its place.
  void WriteDataIni(const std::optional<std::string>& bytes);
  const std::string& Folder() const { return FFolder; }
  // The copy of the program.
  const std::string& Program() const { return FProgram; }

 private:
  std::string FFolder;
  std::string FProgram;
};

// One started process, started from "/" so that only its own folder can matter; killed at the
// end unless it has ended by then.
class TProcess {
 public:
  using TClock = std::chrono::steady_clock;

  // `errorLog`: a file that takes its standard error (its standard output is dropped then);
  // without one, it writes where the caller does.
  // `args`: the program's arguments after its name.
  explicit TProcess(const std::string& program, const std::optional<std::string>& errorLog = {},
                    const std::vector<std::string>& args = {});
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Pid() const { return FPid; }
  TClock::time_point Start() const { return FStart; }

  // When the process ended, or none if it still runs after `limit`; reaps it. Once reaped,
  // none.
  std::optional<TClock::time_point> WaitForEnd(std::chrono::milliseconds limit);
  // The exit status (128 + signal when killed by one), valid once WaitForEnd has seen the end.
  int ExitStatus() const { return FStatus; }
  // The last 600 bytes of the error log.
  std::string LogTail() const;

 private:
  std::optional<std::string> FLog;
  pid_t FPid = -1;
  int FPidFd = -1;
  int FStatus = -1;
  bool FReaped = false;
  TClock::time_point FStart;
};

// One run of the program under test, copied into a temporary folder with a caption file of the
// test's own.
class TProgramRun {
 public:
  // `dataIni`: the bytes of data.ini beside the program, or none for no file. With `logErrors`
  // the program's standard error goes to a file of the run's own (ErrorText reads it). The
  // program inherits the caller's environment.
  explicit TProgramRun(const std::optional<std::string>& dataIni,
                       const std::string& program = BuiltProgram(), bool logErrors = false,
                       const std::vector<std::string>& args = {});
  // Lets go of the buttons a failed test left held, so that the next run starts clean.
  ~TProgramRun();
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  // Rewrites (or with none, removes) data.ini.
  void WriteDataIni(const std::optional<std::string>& bytes) { FFolder.WriteDataIni(bytes); }
  const std::string& Folder() const { return FFolder.Folder(); }

  // Waits for the program's window to be on screen with its photograph drawn.
  bool WaitForWindow();
  Window Handle() const { return FWindow; }
  // The window's place on the screen and its size.
  bool Geometry(int& left, int& top, int& width, int& height) const;

  // Screen coordinates of a client point (from the window's current place).
  int ScreenX(int clientX) const;
  int ScreenY(int clientY) const;
  // Reads a rectangle of the client area.
  TShot CaptureClient(int left, int top, int width, int height) const;

  // Waits for the process to end; its exit status, or none if it did not end within `limit`
  // (or has ended and been waited for before).
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  pid_t Pid() const { return FProcess.Pid(); }
  // What the program wrote to standard error so far (with `logErrors`; else "").
  std::string ErrorText() const;

 private:
  TProgramFolder FFolder;
  TProcess FProcess;
  Window FWindow = 0;
};

// The middle value (the upper one of the middle two), or `none` for no values.
template <class T>
T Median(std::vector<T> values, T none = T{}) {
  if (values.empty()) return none;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Time on the processor of all the living threads of a process, in seconds, to the nanosecond
// (/proc/PID/task/TID/schedstat).
double ProcessorSeconds(pid_t pid);
// Wake-ups of all the living threads of a process so far (voluntary context switches).
long WakeUps(pid_t pid);

// A line of /proc/PID/status in kB ("VmRSS:", "RssAnon:"), if the process is there.
std::optional<long> StatusKb(pid_t pid, const std::string& field);

// The whole content of a file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The last Bytes of a file (a log), "..." before them when the file holds more; "" when it
// cannot be read.
std::string FileTail(const std::string& Path, std::size_t Bytes);
