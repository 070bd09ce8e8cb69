/*
 * Guesses screen size, scale and window framing from the environment and a short-lived X
 * connection. The environment is checked first, so settings that point away from X, or per-screen
 * scale factors, give no guess without connecting. Later sources then override or multiply the
 * earlier defaults.
 */
#include "ScreenGuess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Set(const char* Name) {
  const char* value = std::getenv(Name);
  return value && *value;
}

// The DPI the display's resources give fonts (Xft.dpi), or 0.
double ResourceDpi(Display* X) {
  const char* resources = XResourceManagerString(X);
  if (!resources) return 0;
  // Skips the eight characters of "Xft.dpi:"; atof passes over the blanks that follow.
  const char* at = std::strstr(resources, "Xft.dpi:");
  return at ? std::atof(at + 8) : 0;
}

}  // namespace

std::optional<TScreenGuess> GuessScreen() {
  std::string platform = Set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  if (!platform.empty() && platform != "xcb") return std::nullopt;
  if (platform.empty() && Set("WAYLAND_DISPLAY")) return std::nullopt;
  if (!Set("DISPLAY") || Set("QT_SCREEN_SCALE_FACTORS")) return std::nullopt;
  Display* x = XOpenDisplay(nullptr);
  if (!x) return std::nullopt;
  Window root = DefaultRootWindow(x);
  TScreenGuess guess;
  guess.Width = DisplayWidth(x, DefaultScreen(x));
  guess.Height = DisplayHeight(x, DefaultScreen(x));
  XWindowAttributes attributes;
  // all_event_masks joins the selections of all clients, so a window manager's shows here.
  if (XGetWindowAttributes(x, root, &attributes))
    guess.Framed = (attributes.all_event_masks & SubstructureRedirectMask) != 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Atom workArea = XInternAtom(x, "_NET_WORKAREA", True);
  if (workArea != None &&
      XGetWindowProperty(x, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32 && count >= 4) {
    // Xlib delivers format 32 items as longs, even where a long has 64 bits. The four are x, y,
    // width and height.
    const long* area = reinterpret_cast<const long*>(data);
    if (area[2] > 0 && area[3] > 0) {
      guess.Width = static_cast<int>(area[2]);
      guess.Height = static_cast<int>(area[3]);
    }
  }
  if (data) XFree(data);
  double dpi = ResourceDpi(x);
  XCloseDisplay(x);
  // A DPI of 144 gives 1.5; QT_SCALE_FACTOR=2 then makes it 3.
  if (dpi > 0) guess.Scale = dpi / 96;
  if (Set("QT_SCALE_FACTOR")) guess.Scale *= std::atof(std::getenv("QT_SCALE_FACTOR"));
  // The negated test also catches NaN.
  if (!(guess.Scale > 0)) guess.Scale = 1;
  return guess;
}
