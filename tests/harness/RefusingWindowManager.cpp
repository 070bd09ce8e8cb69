/*
 * Takes the window manager's role on the display and answers map and configure requests from a
 * thread of its own. The constructor claims the role and starts the thread only if the server
 * grants it; Run then passes each request to Map or Configure, which act by the chosen answer. The
 * destructor wakes the thread through the event counter and joins it before closing the connection
 * they share.
 */
#include "RefusingWindowManager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

bool gRedirectRefused = false;

int NoteRedirectRefused(Display*, XErrorEvent*) {
  gRedirectRefused = true;
  return 0;
}

int IgnoreErrors(Display*, XErrorEvent*) {
  // A window may go away between a request and its answer.
  return 0;
}

}  // namespace

TRefusingWindowManager::TRefusingWindowManager(TAnswer Answer) : FAnswer(Answer) {
  FDisplay = XOpenDisplay(nullptr);
  if (!FDisplay) return;
  gRedirectRefused = false;
  XErrorHandler old = XSetErrorHandler(NoteRedirectRefused);
  XSelectInput(FDisplay, DefaultRootWindow(FDisplay),
               SubstructureRedirectMask | SubstructureNotifyMask);
  // Only one client may select redirection on the root window; a second one gets an error. The
  // sync brings that error in while the handler that notes it is still installed.
  XSync(FDisplay, False);
  XSetErrorHandler(old);
  if (gRedirectRefused) return;
  FStopFd = eventfd(0, EFD_CLOEXEC);
  FRunning = FStopFd >= 0;
  if (FRunning) FThread = std::thread([this] { Run(); });
}

TRefusingWindowManager::~TRefusingWindowManager() {
  if (FThread.joinable()) {
    uint64_t one = 1;
    if (write(FStopFd, &one, sizeof one) != sizeof one) FThread.detach();
    if (FThread.joinable()) FThread.join();
  }
  if (FStopFd >= 0) close(FStopFd);
  if (FDisplay) XCloseDisplay(FDisplay);
}

void TRefusingWindowManager::Run() {
  XSetErrorHandler(IgnoreErrors);
  pollfd fds[2] = {{ConnectionNumber(FDisplay), POLLIN, 0}, {FStopFd, POLLIN, 0}};
  for (;;) {
    // Xlib may already have read events into its own queue, where poll cannot see them, so the
    // queue is emptied before each wait.
    while (XPending(FDisplay)) {
      XEvent event;
      XNextEvent(FDisplay, &event);
      if (event.type == MapRequest) Map(event.xmaprequest.window);
      if (event.type == ConfigureRequest) Configure(event.xconfigurerequest);
    }
    XFlush(FDisplay);
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
  }
}

void TRefusingWindowManager::Map(Window window) {
  if (FAnswer == waKiosk) {
    Screen* screen = DefaultScreenOfDisplay(FDisplay);
    XMoveResizeWindow(FDisplay, window, 0, 0, static_cast<unsigned>(WidthOfScreen(screen)),
                      static_cast<unsigned>(HeightOfScreen(screen)));
  }
  XMapWindow(FDisplay, window);
}

void TRefusingWindowManager::Configure(const XConfigureRequestEvent& request) {
  // A kiosk window got its size in Map, so every configure request is dropped and counted,
  // whatever it asks for.
  if (FAnswer == waKiosk) {
    ++FMovesRefused;
    return;
  }
  // Position bits are removed and the rest is carried out: a request for x and width, mask 1 + 4 =
  // 5, becomes 4, width only.
  unsigned long mask = request.value_mask & ~static_cast<unsigned long>(CWX | CWY);
  XWindowChanges changes{};
  changes.width = request.width;
  changes.height = request.height;
  changes.border_width = request.border_width;
  changes.sibling = request.above;
  changes.stack_mode = request.detail;
  if (mask) XConfigureWindow(FDisplay, request.window, static_cast<unsigned>(mask), &changes);
  if (!(request.value_mask & (CWX | CWY))) return;
  ++FMovesRefused;
  if (FAnswer == waSilent) return;
  // Read back after the change above, so the report holds the new size together with the old
  // place.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(FDisplay, request.window, &attributes)) return;
  XEvent report{};
  report.xconfigure.type = ConfigureNotify;
  report.xconfigure.event = request.window;
  report.xconfigure.window = request.window;
  report.xconfigure.x = attributes.x;
  report.xconfigure.y = attributes.y;
  report.xconfigure.width = attributes.width;
  report.xconfigure.height = attributes.height;
  report.xconfigure.border_width = attributes.border_width;
  report.xconfigure.above = None;
  report.xconfigure.override_redirect = False;
  XSendEvent(FDisplay, request.window, False, StructureNotifyMask, &report);
}
