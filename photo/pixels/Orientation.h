#pragma once

// How the EXIF orientation (1 to 8; anything else counts as 1) turns a photo's stored pixels
// upright: each stored pixel's upright place, and a box's in either direction.

#include <algorithm>
#include <cmath>

// Where each stored pixel goes in the upright photo: the place of stored pixel (x, y) of a
// frame Width x Height is Origin + x * StepX + y * StepY, in pixels of the upright rows.
struct TPlacement {
  long Origin = 0, StepX = 1, StepY = 0;
};

inline bool SwapsSides(int Orientation) {
  return Orientation >= 5 && Orientation <= 8;
}

inline TPlacement PlacementOf(int Orientation, long Width, long Height) {
  long uprightWidth = SwapsSides(Orientation) ? Height : Width;
  auto at = [&](long X, long Y) { return Y * uprightWidth + X; };
  switch (Orientation) {
    case 2:  // mirrored left to right
      return {at(Width - 1, 0), -1, uprightWidth};
    case 3:  // turned half round
      return {at(Width - 1, Height - 1), -1, -uprightWidth};
    case 4:  // mirrored top to bottom
      return {at(0, Height - 1), 1, -uprightWidth};
    case 5:  // mirrored along the diagonal
      return {at(0, 0), uprightWidth, 1};
    case 6:  // to be turned a quarter clockwise
      return {at(Height - 1, 0), uprightWidth, -1};
    case 7:  // mirrored along the other diagonal
      return {at(Height - 1, Width - 1), -uprightWidth, -1};
    case 8:  // to be turned a quarter anticlockwise
      return {at(0, Width - 1), -uprightWidth, 1};
    default:
      return {0, 1, uprightWidth};
  }
}

// A box in fractions of a photo's width and height.
struct TFractionBox {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// The stored frame's box that shows as the upright box Box, and the way back.
inline TFractionBox StoredBox(int Orientation, const TFractionBox& Box) {
  auto point = [Orientation](double U, double V, double& X, double& Y) {
    switch (Orientation) {
      case 2:
        X = 1 - U, Y = V;
        break;
      case 3:
        X = 1 - U, Y = 1 - V;
        break;
      case 4:
        X = U, Y = 1 - V;
        break;
      case 5:
        X = V, Y = U;
        break;
      case 6:
        X = V, Y = 1 - U;
        break;
      case 7:
        X = 1 - V, Y = 1 - U;
        break;
      case 8:
        X = 1 - V, Y = U;
        break;
      default:
        X = U, Y = V;
        break;
    }
  };
  double x1, y1, x2, y2;
  point(Box.Left, Box.Top, x1, y1);
  point(Box.Left + Box.Width, Box.Top + Box.Height, x2, y2);
  return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

inline TFractionBox UprightBox(int Orientation, const TFractionBox& Box) {
  // Turning a quarter one way is undone by turning it the other; the rest undo themselves.
  int back = Orientation == 6 ? 8 : Orientation == 8 ? 6 : Orientation;
  return StoredBox(back, Box);
}
