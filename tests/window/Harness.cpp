/*
 * Starts a program copied into a temporary folder, finds its window through the X server and turns
 * parts of the screen into pixel arrays that can be compared. The X calls share the one connection
 * that TestDisplay opens on first use, while pointer actions are separate xdotool processes. A
 * TProgramRun copies the program and writes data.ini before starting it. WaitForWindow must then
 * succeed before Geometry, and the client coordinates built on it, refer to the window. Waiting is
 * done by polling through WaitFor, so a condition that never comes true ends in a false or empty
 * result.
 */
#include "Harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

// Shots of different sizes give none, the same answer as shots without a difference.
std::optional<std::pair<int, int>> TShot::InkColumns(const TShot& background) const {
  std::optional<std::pair<int, int>> result;
  if (Width != background.Width || Height != background.Height) return result;
  for (int x = 0; x < Width; ++x)
    for (int y = 0; y < Height; ++y)
      if (At(x, y) != background.At(x, y)) {
        // Columns are visited left to right, so the first differing one sets both ends and later
        // ones move only the right end. Differences in columns 3, 4 and 9 give [3, 9], gaps
        // included.
        if (!result) result = std::pair{x, x};
        result->second = x;
        // One differing pixel is enough for a column, so the rest of it is skipped.
        break;
      }
  return result;
}

std::optional<std::array<int, 4>> TShot::DiffBox(const TShot& other) const {
  std::optional<std::array<int, 4>> box;
  if (Width != other.Width || Height != other.Height) return box;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      if (At(x, y) != other.At(x, y)) {
        // The first differing pixel starts the box at its own position. Differences at (5, 2) and
        // (3, 7) grow it from {5, 2, 5, 2} to {3, 2, 5, 7}.
        if (!box) box = std::array{x, y, x, y};
        (*box)[0] = std::min((*box)[0], x);
        (*box)[1] = std::min((*box)[1], y);
        (*box)[2] = std::max((*box)[2], x);
        (*box)[3] = std::max((*box)[3], y);
      }
  return box;
}

namespace {

// A request that fails (reading a window that just went away, say) must not end the test
// process: the caller sees the failure in the request's result.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

// The connection is made on the first call and reused for the rest of the process. If opening it
// throws, the static stays uninitialised and the next call tries again.
Display* TestDisplay() {
  static Display* display = [] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) throw std::runtime_error("window tests need a display (DISPLAY)");
    // Xlib's default handler ends the process on a protocol error, so this replacement has to be
    // in place before the first request that may fail.
    XSetErrorHandler(IgnoreXError);
    return d;
  }();
  return display;
}

int RunCommand(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call; posix_spawnp needs the null
  // entry after them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands both for a command that could not be started and for one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PointerMove(int x, int y) {
  RunCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}
void PointerDown(int button) {
  RunCommand({"xdotool", "mousedown", std::to_string(button)});
}
void PointerUp(int button) {
  RunCommand({"xdotool", "mouseup", std::to_string(button)});
}

TShot Capture(int left, int top, int width, int height) {
  Display* d = TestDisplay();
  TShot shot{left, top, width, height, {}};
  XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, width, height, AllPlanes, ZPixmap);
  // With errors ignored, a failed read, such as a rectangle reaching outside the screen, arrives
  // here as null.
  if (!image) throw std::runtime_error("cannot read the screen");
  shot.Pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      shot.Pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

bool WaitFor(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The check comes before the clock, so it runs at least once even with a limit of zero. A slow
  // check can overrun the limit, as it is never interrupted.
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Ini(const std::map<std::string, std::string>& keys) {
  std::string text = "[seznam]\r\n";
  // The map hands out its keys in sorted order, whatever order the caller listed them in. One key
  // tovrin with Alpha gives "[seznam]\r\ntovrin=Alpha\r\n".
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  return text;
}

TShot Settled(const std::function<TShot()>& read) {
  TShot last = read();
  WaitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    TShot now = read();
    bool same = now == last;
    // Each read is compared with the one just before it, not with the first, so a picture that
    // changes and then rests still counts as settled.
    last = now;
    return same;
  });
  return last;
}

TProgramRun::TProgramRun(const std::optional<std::string>& dataIni) {
  char pattern[] = "/tmp/foto-window-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  FFolder = pattern;
  fs::copy_file(FOTO_PROGRAM, FFolder + "/foto");
  // The caption file is in place before the program starts, so its first look already finds the
  // intended contents.
  WriteDataIni(dataIni);
  std::string program = FFolder + "/foto";
  char* args[] = {program.data(), nullptr};
  // Started from another working directory, so that only the program's own folder can matter.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, args, environ) != 0)
    throw std::runtime_error("cannot start the program");
  posix_spawn_file_actions_destroy(&actions);
}

TProgramRun::~TProgramRun() {
  // A process already reaped by WaitForExit must not be signalled, since its number may belong to
  // another process by now. Otherwise it is killed and reaped before its folder is removed.
  if (!FExited && FPid > 0) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(FFolder, ignored);
}

void TProgramRun::WriteDataIni(const std::optional<std::string>& bytes) {
  std::string path = FFolder + "/data.ini";
  if (!bytes) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return;
  }
  // Written beside and renamed over, so the program never reads half a file.
  std::string temporary = FFolder + "/.data.ini.new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  }
  fs::rename(temporary, path);
}

namespace {

std::optional<long> WindowPid(Display* d, Window w) {
  // True asks only for an existing atom: if no client has created the name yet, no window can
  // carry the property.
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
  // Xlib delivers 32-bit property items as longs, hence the unsigned long pointer even where a
  // long has 64 bits. An empty property gives -1, which matches no started program.
  long pid = count ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : -1;
  XFree(data);
  return pid;
}

}  // namespace

bool TProgramRun::WaitForWindow() {
  Display* d = TestDisplay();
  bool found = WaitFor([&] {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    // Once found, the window is kept in FWindow and the search is skipped on later calls, so
    // WaitForWindow can be called repeatedly.
    for (unsigned i = 0; i < count && !FWindow; ++i) {
      XWindowAttributes attributes;
      // A window may vanish between the listing and this request; it is passed over and the search
      // goes on.
      if (!XGetWindowAttributes(d, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable) continue;
      if (WindowPid(d, children[i]) == FPid) FWindow = children[i];
    }
    if (children) XFree(children);
    return FWindow != 0;
  });
  if (!found) return false;
  // Drawn: the window above the moving band shows the photograph (not a bare background of
  // black or button face) and has stopped changing.
  return WaitFor([&] {
    TShot first = CaptureClient(0, 0, 785, 470);
    bool bare = true;
    // One pixel of another colour in this 20 by 20 patch is enough to end the loops and count as
    // drawn.
    for (int y = 200; y < 220 && bare; ++y)
      for (int x = 380; x < 400 && bare; ++x)
        bare = first.Width == 0 || first.At(x, y) == 0 || first.At(x, y) == 0xD4D0C8;
    if (bare) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return CaptureClient(0, 0, 785, 470) == first;
  });
}

bool TProgramRun::Geometry(int& left, int& top, int& width, int& height) const {
  Display* d = TestDisplay();
  XWindowAttributes attributes;
  if (!FWindow || !XGetWindowAttributes(d, FWindow, &attributes)) return false;
  Window child;
  // The window's own attributes give its position relative to its parent, so its corner (0, 0) is
  // translated to root coordinates instead.
  XTranslateCoordinates(d, FWindow, DefaultRootWindow(d), 0, 0, &left, &top, &child);
  width = attributes.width;
  height = attributes.height;
  return true;
}

int TProgramRun::ScreenX(int clientX) const {
  int l, t, w, h;
  // The position is asked for anew on each call, so a moved window is followed: with its left edge
  // at 100, client 5 becomes 105. Without a window the client value comes back unchanged.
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
  // The process can be reaped only once, so the status is handed out by the first successful call
  // and later calls return none.
  if (FExited) return std::nullopt;
  int status = 0;
  bool ended = WaitFor(
      [&] {
        pid_t r = waitpid(FPid, &status, WNOHANG);
        return r == FPid;
      },
      limit);
  if (!ended) return std::nullopt;
  FExited = true;
  // A death by signal is reported the way shells do it, as 128 plus the signal number: signal 11
  // gives 139, which cannot be mistaken for status 0 or 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
