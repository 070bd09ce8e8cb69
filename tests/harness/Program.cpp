/*
 * Runs the program under test in a temporary folder and watches it from outside, through its
 * process, its window and its error log. A run copies the program into a folder, starts the copy
 * there, finds its window by process id and turns client coordinates into screen ones for
 * captures. The window found by WaitForWindow is kept and used by the later geometry calls, so
 * that wait comes first. The remaining helpers run commands, send keys, restore environment
 * variables and wait for a picture to stop changing.
 */
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Harness.h"

extern char** environ;

namespace fs = std::filesystem;

// Waits for the command to end. The result is its exit status, or -1 both when it could not start
// and when a signal ended it. argv needs at least the command's name, as args[0] is what gets
// started.
int RunCommand(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Key(const std::string& keys) {
  std::vector<std::string> command = {"xdotool", "key"};
  // Blanks separate key strokes: "ctrl+z Return" becomes two arguments, pressed one after the
  // other.
  std::istringstream words(keys);
  for (std::string word; words >> word;) command.push_back(word);
  RunCommand(command);
}

const char* BuiltProgram() {
  return FOTO_PROGRAM;
}

TProgramFolder::TProgramFolder(const std::string& program,
                               const std::optional<std::string>& dataIni) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/foto-run-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  FFolder = pattern;
  FProgram = FFolder + "/" + fs::path(program).filename().string();
  fs::copy_file(program, FProgram);
  WriteDataIni(dataIni);
}

TProgramFolder::~TProgramFolder() {
  // With an error code remove_all reports a failure here instead of throwing out of a destructor.
  std::error_code ignored;
  fs::remove_all(FFolder, ignored);
}

// No value removes the file, while an empty string writes an empty one; a program can tell the two
// apart.
void TProgramFolder::WriteDataIni(const std::optional<std::string>& bytes) {
  std::string path = FFolder + "/data.ini";
  if (!bytes) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return;
  }
  // Written beside and renamed over, so the program never reads half a file.
  std::string temporary = FFolder + "/.data.ini.new";
  {
    // The block ends the stream's life before the rename, so all bytes are flushed by the time the
    // file takes its final name.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  }
  // Both names are in one folder, hence on one file system, where a rename replaces the old file
  // in a single step.
  fs::rename(temporary, path);
}

TProcess::TProcess(const std::string& program, const std::optional<std::string>& errorLog,
                   const std::vector<std::string>& arguments)
    : FLog(errorLog) {
  std::string path = program;
  // argv takes writable char pointers, so the words are copied; the pointers stay valid because
  // neither path nor words changes before the spawn.
  std::vector<std::string> words = arguments;
  std::vector<char*> args = {path.data()};
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order added, so after this one a relative program or log
  // path would be looked up from "/".
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  if (FLog) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, FLog->c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
  }
  // Taken before the spawn, so that the time of starting the process counts too.
  FStart = TClock::now();
  int failed = posix_spawn(&FPid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + program);
  // A pidfd becomes readable when the process ends, which lets WaitForEnd sleep in poll. Where the
  // kernel has no such call this is -1 and WaitForEnd asks repeatedly instead.
  FPidFd = static_cast<int>(syscall(SYS_pidfd_open, FPid, 0));
}

TProcess::~TProcess() {
  // Once collected, the process id may belong to another process, so it must not be signalled
  // again.
  if (!FReaped) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  if (FPidFd >= 0) close(FPidFd);
}

// Gives the moment the end was noticed, or nothing when the limit passes first. The end is told
// once: a later call returns nothing, and the status stays in FStatus.
std::optional<TProcess::TClock::time_point> TProcess::WaitForEnd(std::chrono::milliseconds limit) {
  if (FReaped) return std::nullopt;
  std::optional<TClock::time_point> ended;
  int status = 0;
  if (FPidFd >= 0) {
    pollfd event{FPidFd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&event, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    // The clock is read before waitpid, so that collecting the process does not add to the
    // measured time.
    if (ready == 1) ended = TClock::now();
    if (ended) waitpid(FPid, &status, 0);
  } else if (WaitFor([&] { return waitpid(FPid, &status, WNOHANG) == FPid; }, limit)) {
    ended = TClock::now();
  }
  if (ended) {
    FReaped = true;
    // A death by signal is told as shells do, 128 plus its number: SIGKILL, 9, gives 137.
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return ended;
}

std::string TProcess::LogTail() const {
  return FLog ? FileTail(*FLog, 600) : std::string();
}

// The process starts from the copy in FFolder, so the folder must be built first. Members are
// built in the order the class declares them, not in the order of this list.
TProgramRun::TProgramRun(const std::optional<std::string>& dataIni, const std::string& program,
                         bool logErrors, const std::vector<std::string>& args)
    : FFolder(program, dataIni),
      FProcess(FFolder.Program(),
               logErrors ? std::optional<std::string>(FFolder.Folder() + "/errors") : std::nullopt,
               args) {}

std::string TProgramRun::ErrorText() const {
  return ReadWholeFile(Folder() + "/errors");
}

TProgramRun::~TProgramRun() {
  // The body of a destructor runs before the members go, so the buttons are released before
  // FProcess kills a program still running.
  ReleasePointerButtons();
}

namespace {

std::optional<long> WindowPid(Display* d, Window w) {
  // True asks only for an atom that exists already; if there is none, no window can carry the
  // property.
  Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      !data)
    return std::nullopt;
  // Xlib hands out 32-bit properties as an array of longs, even where a long has 64 bits. An empty
  // property gives -1, which matches no process.
  long pid = count ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : -1;
  XFree(data);
  return pid;
}

}  // namespace

void TEnvironment::Set(const char* name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name);
  FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

TEnvironment::~TEnvironment() {
  // Undone last to first, so that a name set twice gets its first value back: unset, then "1",
  // then "2" is restored to "1" and then to unset.
  for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

Window MappedWindowOf(pid_t pid) {
  Display* d = TestDisplay();
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  // Only direct children of the root are searched. They come in stacking order from the bottom, so
  // of several matching windows the lowest is taken.
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    if (WindowPid(d, children[i]) == pid) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool TProgramRun::WaitForWindow() {
  // A program that has ended shows no window: no need to wait out the limit. (Looked at without
  // collecting it, so that WaitForExit still tells its status.)
  siginfo_t end{};
  // With WNOHANG, waitid returns 0 also while the process still runs; si_pid tells the cases
  // apart, as it stays 0 then.
  auto ended = [&] {
    return waitid(P_PID, static_cast<id_t>(Pid()), &end, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           end.si_pid == Pid();
  };
  bool found = WaitFor([&] {
    // True here only stops the waiting early; the check after the loop turns it into a failure.
    if (ended()) return true;
    if (!FWindow) FWindow = MappedWindowOf(Pid());
    return FWindow != 0;
  });
  if (ended()) {
    std::fprintf(stderr, "the program ended (status %d) before its window showed: %s\n",
                 end.si_status, FProcess.LogTail().c_str());
    return false;
  }
  if (!found) {
    std::fprintf(stderr, "the program's window did not show within the limit\n");
    return false;
  }
  // Drawn: the window above the moving band shows the photograph (not a bare background of
  // black or button face) and has stopped changing.
  return WaitFor([&] {
    TShot first = CaptureClient(0, 0, 785, 470);
    // Samples 20 by 20 pixels, x 380 to 399 and y 200 to 219. One pixel of another colour is
    // enough to count as drawn; an empty capture counts as bare.
    bool bare = true;
    for (int y = 200; y < 220 && bare; ++y)
      for (int x = 380; x < 400 && bare; ++x)
        bare = first.Width == 0 || first.At(x, y) == 0 || first.At(x, y) == 0xD4D0C8;
    if (bare) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Two equal captures 30 ms apart mean it has settled; otherwise WaitFor tries again with a new
    // pair.
    return CaptureClient(0, 0, 785, 470) == first;
  });
}

// Gives the root coordinates of the client area's top left corner and its size. When it returns
// false, the four results must not be used.
bool TProgramRun::Geometry(int& left, int& top, int& width, int& height) const {
  Display* d = TestDisplay();
  XWindowAttributes attributes;
  if (!FWindow || !XGetWindowAttributes(d, FWindow, &attributes)) return false;
  Window child;
  XTranslateCoordinates(d, FWindow, DefaultRootWindow(d), 0, 0, &left, &top, &child);
  width = attributes.width;
  height = attributes.height;
  return true;
}

int TProgramRun::ScreenX(int clientX) const {
  int l, t, w, h;
  // Without a known window the client coordinate is passed through unchanged.
  return Geometry(l, t, w, h) ? l + clientX : clientX;
}

int TProgramRun::ScreenY(int clientY) const {
  int l, t, w, h;
  return Geometry(l, t, w, h) ? t + clientY : clientY;
}

TShot TProgramRun::CaptureClient(int left, int top, int width, int height) const {
  return Capture(ScreenX(left), ScreenY(top), width, height);
}

std::optional<int> TProgramRun::WaitForExit(std::chrono::milliseconds limit) {
  if (!FProcess.WaitForEnd(limit)) return std::nullopt;
  return FProcess.ExitStatus();
}

// The map puts the keys in sorted order, whatever order they were given in. One key a with value 1
// gives the section line and then "a=1", each ended by CR LF.
std::string Ini(const std::map<std::string, std::string>& keys) {
  std::string text = "[seznam]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  return text;
}

// Compares each reading with the one before, 40 ms apart. If the picture never rests, the last
// reading is returned once the wait runs out, so the caller gets no sign of it.
TShot Settled(const std::function<TShot()>& read) {
  TShot last = read();
  WaitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    TShot now = read();
    bool same = now == last;
    last = now;
    return same;
  });
  return last;
}
