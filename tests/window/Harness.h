#pragma once

// Drives the real program in a real window: a copy of the built program in a folder of the
// test's own, a real pointer moved with xdotool, and pixels read back from the display.

#include <X11/Xlib.h>
#include <sys/types.h>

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

// The X display the tests run on.
Display* TestDisplay();

// Runs an external command; returns its exit status.
int RunCommand(const std::vector<std::string>& argv);

// The real pointer.
void PointerMove(int x, int y);
void PointerDown(int button = 1);
void PointerUp(int button = 1);

// Reads a rectangle of the screen.
TShot Capture(int left, int top, int width, int height);

// Polls `check` until it returns true or `limit` passes (a guard against hanging, not a timing
// requirement). Returns the last result.
bool WaitFor(const std::function<bool()>& check,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// The bytes of a caption file: section "seznam" with these keys, lines ending in CR LF.
std::string Ini(const std::map<std::string, std::string>& keys);

// Reads with `read` until two reads 40 ms apart agree (or WaitFor's guard passes); the last read.
TShot Settled(const std::function<TShot()>& read);

// One run of the program, copied into a temporary folder with a caption file of the test's own.
class TProgramRun {
 public:
  // `dataIni`: the bytes of data.ini beside the program, or none for no file.
  explicit TProgramRun(const std::optional<std::string>& dataIni);
  ~TProgramRun();
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  // Rewrites (or with none, removes) data.ini.
  void WriteDataIni(const std::optional<std::string>& bytes);
  const std::string& Folder() const { return FFolder; }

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

  // Waits for the process to end; its exit status, or none if it did not end within `limit`.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  pid_t Pid() const { return FPid; }

 private:
  std::string FFolder;
  pid_t FPid = -1;
  Window FWindow = 0;
  bool FExited = false;
};
