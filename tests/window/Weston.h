#pragma once

// A Wayland compositor for the window tests: weston nested in the test's X display, its output
// standing at 0, 0 of the display, so that screen coordinates of the display are the
// compositor's; and the program's window found on that output: the built-in photograph by its
// logo, a user's photo (whose window has the window system's frame, not the program's bar) by
// the photo's colour.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Harness.h"

// The compositor's output, in pixels of the test display.
constexpr int kOutputWidth = 1024, kOutputHeight = 768;

// One weston nested in the test's display, with a socket and a runtime folder of its own; with
// `idleSeconds` its output goes to sleep that long after the last input. Its output covers the
// same pixels of the display at every `scale` (a scale of 2 halves the output's own size).
class TWeston {
 public:
  explicit TWeston(const std::string& shell, int idleSeconds = 0, int scale = 1);
  ~TWeston();
  TWeston(const TWeston&) = delete;
  TWeston& operator=(const TWeston&) = delete;

  // True once its socket answers and its XWayland display is known; else Problem says which
  // step did not happen, with the end of weston's log.
  bool Ready() const { return FReady; }
  const std::string& Problem() const { return FProblem; }
  pid_t Pid() const { return FPid; }
  // The runtime folder (XDG_RUNTIME_DIR) that holds the socket.
  const std::string& Folder() const { return FFolder; }
  // The socket's name in that folder (WAYLAND_DISPLAY).
  const std::string& Socket() const { return FSocket; }
  // The display of its XWayland server.
  const std::string& XDisplay() const { return FXDisplay; }

 private:
  pid_t FPid = -1;
  std::string FFolder, FSocket, FXDisplay;
  bool FReady = false;
  std::string FProblem;
};

// Where `patch` shows on `output` (its top left corner), if anywhere.
std::optional<std::pair<int, int>> Find(const TShot& output, const TShot& patch);

// The logo at the window's top left corner, as the program shows it on the test's own display.
const TShot& Logo();

// Whether the window's logo shows on the compositor's output.
bool LogoShows();

// The first pixel of `colour` on `output` (each channel within `tolerance`), row by row from the
// top, that is the top left corner of a square of `block` x `block` pixels of it, if any.
std::optional<std::pair<int, int>> FindColour(const TShot& output, uint32_t colour,
                                              int tolerance = 0, int block = 1);

// The top left corner of a photo of `colour` (each channel within `tolerance`) shown at 100 %
// on the compositor's output, once it stands still (a window's opening animation is over); none
// if it does not show within WaitFor's limit. It is the corner of a square of the colour: the
// compositor's pointer, drawn over the output, has pixels of about any grey at its edges.
std::optional<std::pair<int, int>> PhotoOrigin(uint32_t colour, int tolerance = 0);
