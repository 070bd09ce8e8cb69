#pragma once

// The screen a window will most likely show on, as the X display tells it before the toolkit is
// started (a guess: the toolkit's own view of the screen is what counts once it runs).

#include <optional>

struct TScreenGuess {
  // The work area: the screen without the panels, in pixels.
  int Width = 0;
  int Height = 0;
  // Device pixels per pixel, as the toolkit derives them from the display's resources.
  double Scale = 1;
  // Whether a window manager runs (something redirects the root window's children): it frames
  // the program's windows.
  bool Framed = false;
};

// None when the toolkit will not show its windows on an X display.
std::optional<TScreenGuess> GuessScreen();
