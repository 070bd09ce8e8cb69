/*
 * Pointer requests and screen reads share the one connection that TestDisplay opens, so the server
 * carries them out in the order they were made. Each pointer call queues an XTest request and
 * hands over to Send, which flushes it or waits for it, while a bit mask remembers the buttons
 * still held. CaughtUp listens on a second connection and polls through WaitFor. Captures read the
 * root window, so their coordinates are the screen's.
 */
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <thread>

#include "Harness.h"

// Columns are scanned left to right and left at their first differing pixel, so differences in
// columns 3 and 7 give [3, 7]. Shots of unequal size give none, just as equal shots do.
std::optional<std::pair<int, int>> TShot::InkColumns(const TShot& background) const {
  std::optional<std::pair<int, int>> result;
  if (Width != background.Width || Height != background.Height) return result;
  for (int x = 0; x < Width; ++x)
    for (int y = 0; y < Height; ++y)
      if (At(x, y) != background.At(x, y)) {
        if (!result) result = std::pair{x, x};
        result->second = x;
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
        // Starts as a single pixel and grows: differences at (5, 2) and then (3, 4) give 5, 2, 5,
        // 2 and then 3, 2, 5, 4.
        if (!box) box = std::array{x, y, x, y};
        (*box)[0] = std::min((*box)[0], x);
        (*box)[1] = std::min((*box)[1], y);
        (*box)[2] = std::max((*box)[2], x);
        (*box)[3] = std::max((*box)[3], y);
      }
  return box;
}

namespace {

// Replaces Xlib's default handler, which ends the process. Xlib ignores the returned value.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// The buttons the harness holds down now, one bit each.
unsigned gButtonsDown = 0;

void Send(TPointerSend send) {
  if (send == psQueue) {
    XFlush(TestDisplay());
    return;
  }
  XSync(TestDisplay(), False);
  // The program's turn: a person never presses in the same millisecond as arriving, and the
  // program handles each pointer event at its own pace after the server has sent it.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

// If the opening throws, the static stays unset and the next call tries again.
Display* TestDisplay() {
  static Display* display = [] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) throw std::runtime_error("a display is needed (DISPLAY)");
    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
      throw std::runtime_error("the display has no XTest extension");
    XSetErrorHandler(IgnoreXError);
    return d;
  }();
  return display;
}

void PointerMove(int x, int y, TPointerSend send) {
  // Screen -1 means the one the pointer is on; CurrentTime is 0, here a delay of none.
  XTestFakeMotionEvent(TestDisplay(), -1, x, y, CurrentTime);
  Send(send);
}

void PointerDown(int button, TPointerSend send) {
  XTestFakeButtonEvent(TestDisplay(), static_cast<unsigned>(button), True, CurrentTime);
  // Button 1 sets bit 1, value 2. Buttons must stay within 1 to 31, the range
  // ReleasePointerButtons walks.
  gButtonsDown |= 1u << button;
  Send(send);
}

void PointerUp(int button, TPointerSend send) {
  XTestFakeButtonEvent(TestDisplay(), static_cast<unsigned>(button), False, CurrentTime);
  gButtonsDown &= ~(1u << button);
  Send(send);
}

void ReleasePointerButtons() {
  // Queued releases share the one XSync below instead of pausing 10 ms each.
  for (int button = 1; button < 32; ++button)
    if (gButtonsDown & (1u << button)) PointerUp(button, psQueue);
  XSync(TestDisplay(), False);
}

std::optional<std::pair<int, int>> PointerPosition() {
  Display* d = TestDisplay();
  Window root, child;
  int x, y, childX, childY;
  unsigned mask;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &childX, &childY, &mask))
    return std::nullopt;
  return std::pair{x, y};
}

bool CaughtUp(Window window, std::chrono::milliseconds limit) {
  // A connection of its own, to hear the answer on the root window without the harness's
  // connection filling with every other event of the root.
  static Display* d = [] {
    Display* own = XOpenDisplay(nullptr);
    if (own) XSelectInput(own, DefaultRootWindow(own), StructureNotifyMask);
    return own;
  }();
  if (!d) return false;
  // The server keeps no order between two connections, so pending pointer requests must be done
  // before the ping leaves on the other one.
  XSync(TestDisplay(), False);
  static long serial = 0;
  // A fresh number per call keeps a late answer to ping 1, already given up on, from passing for
  // the answer to ping 2.
  const long stamp = ++serial;
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = window;
  ping.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
  ping.xclient.data.l[1] = stamp;
  ping.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(d, window, False, NoEventMask, &ping);
  XFlush(d);
  return WaitFor(
      [&] {
        // XNextEvent would block on an empty queue and defeat the limit, hence XPending first.
        while (XPending(d)) {
          XEvent event;
          XNextEvent(d, &event);
          if (event.type == ClientMessage && event.xclient.window == DefaultRootWindow(d) &&
              event.xclient.data.l[1] == stamp &&
              static_cast<Window>(event.xclient.data.l[2]) == window)
            return true;
        }
        return false;
      },
      limit);
}

TShot Capture(int left, int top, int width, int height) {
  Display* d = TestDisplay();
  TShot shot{left, top, width, height, {}};
  XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, width, height, AllPlanes, ZPixmap);
  if (!image)
    throw std::runtime_error("cannot read the screen at " + std::to_string(left) + ", " +
                             std::to_string(top) + " (" + std::to_string(width) + " x " +
                             std::to_string(height) + ")");
  shot.Pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      shot.Pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

std::string CaptureBytes(Display* display, int left, int top, int width, int height) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), left, top, width, height, AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("cannot read the screen");
  // Copies whole rows with their padding, before XDestroyImage frees the data.
  std::string bytes(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return bytes;
}

// The check runs at least once, even with a limit of zero, and its own running time can overrun
// the limit.
bool WaitFor(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
