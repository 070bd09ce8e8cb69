#include "System.h"

#include <X11/Xlib.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::mutex gSourceLock;
std::function<int16_t(int)> gKeyStateSource;
std::function<void(unsigned)> gBeepSink;
std::function<uint32_t()> gTickCountSource;

std::atomic<void (*)()> gDisplayLost = nullptr;

// The display library calls this when the connection breaks, and ends the process if it returns.
int DisplayConnectionBroke(Display*) {
  if (auto handler = gDisplayLost.load()) handler();
  std::_Exit(1);
}

// One connection of our own to the display server, opened on first use (the start-up check that
// a display answers) and kept for the run.
Display* KeyStateDisplay() {
  static Display* display = [] {
    XSetIOErrorHandler(DisplayConnectionBroke);
    return XOpenDisplay(nullptr);
  }();
  return display;
}

int16_t QueryDisplayButton(int vKey) {
  unsigned mask = 0;
  switch (vKey) {
    case VK_LBUTTON:
      mask = Button1Mask;
      break;
    case VK_MBUTTON:
      mask = Button2Mask;
      break;
    case VK_RBUTTON:
      mask = Button3Mask;
      break;
    default:
      return 0;
  }
  Display* display = KeyStateDisplay();
  if (!display) return 0;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned state = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX,
                     &winY, &state))
    return 0;
  return (state & mask) ? static_cast<int16_t>(0x8000) : 0;
}

// The classic desktop scheme, indexed by system colour number, as 0x00BBGGRR.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}
constexpr uint32_t kClassicPalette[] = {
    Rgb(212, 208, 200),  //  0 scroll bar
    Rgb(58, 110, 165),   //  1 background (desktop)
    Rgb(10, 36, 106),    //  2 active caption
    Rgb(128, 128, 128),  //  3 inactive caption
    Rgb(212, 208, 200),  //  4 menu
    Rgb(255, 255, 255),  //  5 window
    Rgb(0, 0, 0),        //  6 window frame
    Rgb(0, 0, 0),        //  7 menu text
    Rgb(0, 0, 0),        //  8 window text
    Rgb(255, 255, 255),  //  9 caption text
    Rgb(212, 208, 200),  // 10 active border
    Rgb(212, 208, 200),  // 11 inactive border
    Rgb(128, 128, 128),  // 12 application workspace
    Rgb(10, 36, 106),    // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(212, 208, 200),  // 15 button face
    Rgb(128, 128, 128),  // 16 button shadow
    Rgb(128, 128, 128),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(212, 208, 200),  // 19 inactive caption text
    Rgb(255, 255, 255),  // 20 button highlight
    Rgb(64, 64, 64),     // 21 3D dark shadow
    Rgb(212, 208, 200),  // 22 3D light
    Rgb(0, 0, 0),        // 23 info text
    Rgb(255, 255, 225),  // 24 info background
    Rgb(181, 181, 181),  // 25 (unused in the classic scheme)
    Rgb(0, 0, 128),      // 26 hot light
    Rgb(166, 202, 240),  // 27 gradient active caption
    Rgb(192, 192, 192),  // 28 gradient inactive caption
    Rgb(49, 106, 197),   // 29 menu highlight
    Rgb(236, 233, 216),  // 30 menu bar
};

}  // namespace

int16_t GetAsyncKeyState(int vKey) {
  std::function<int16_t(int)> source;
  {
    std::lock_guard lock(gSourceLock);
    source = gKeyStateSource;
  }
  return source ? source(vKey) : QueryDisplayButton(vKey);
}

void SetAsyncKeyStateSource(std::function<int16_t(int)> source) {
  std::lock_guard lock(gSourceLock);
  gKeyStateSource = std::move(source);
}

bool DisplayReachable() {
  return KeyStateDisplay() != nullptr;
}

bool WaylandDisplayReachable() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return false;
  std::string path = display;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return reached;
}

void SetDisplayLostHandler(void (*handler)()) {
  gDisplayLost.store(handler);
}

std::string GetModuleFileName() {
  std::vector<char> path(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) return std::string(path.data(), n);
    path.resize(path.size() * 2);
  }
}

uint32_t GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kClassicPalette))) return 0;
  return kClassicPalette[index];
}

void ReturnLargeBlocksWhenFreed() {
  // Setting the threshold fixes it: the C library no longer moves it.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void MessageBeep(unsigned type) {
  std::function<void(unsigned)> sink;
  {
    std::lock_guard lock(gSourceLock);
    sink = gBeepSink;
  }
  if (sink) {
    sink(type);
    return;
  }
  if (Display* display = KeyStateDisplay()) {
    XBell(display, 0);
    XFlush(display);
  }
}

void SetMessageBeepSink(std::function<void(unsigned)> sink) {
  std::lock_guard lock(gSourceLock);
  gBeepSink = std::move(sink);
}

uint32_t GetTickCount() {
  std::function<uint32_t()> source;
  {
    std::lock_guard lock(gSourceLock);
    source = gTickCountSource;
  }
  if (source) return source();
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SetTickCountSource(std::function<uint32_t()> source) {
  std::lock_guard lock(gSourceLock);
  gTickCountSource = std::move(source);
}

void Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int TPauseCount::Suspend() {
  std::lock_guard lock(FLock);
  return FCount++;
}

int TPauseCount::Resume() {
  int previous;
  {
    std::lock_guard lock(FLock);
    previous = FCount;
    if (FCount > 0) --FCount;
  }
  FChanged.notify_all();
  return previous;
}

int TPauseCount::Count() const {
  std::lock_guard lock(FLock);
  return FCount;
}

void TPauseCount::WaitWhilePaused(const std::function<bool()>& stop) {
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [&] { return FCount == 0 || stop(); });
}

void TPauseCount::Wake() {
  { std::lock_guard lock(FLock); }
  FChanged.notify_all();
}
