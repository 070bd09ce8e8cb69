/*
 * Turns fractions of the photo into window pixels and back, both ways from the rounded origin that
 * Shown() works out anew at each call.
 */
#include "ViewTransform.h"

#include <algorithm>
#include <cmath>

namespace {

int Nearest(double Value) {
  return static_cast<int>(std::lround(Value));
}

}  // namespace

TViewTransform::TViewTransform(const TRect& View, int FittedWidth, int FittedHeight, double Zoom,
                               double PanX, double PanY)
    : FView(View),
      FFittedWidth(FittedWidth),
      FFittedHeight(FittedHeight),
      FZoom(Zoom),
      FPanX(PanX),
      FPanY(PanY) {}

TRect TViewTransform::Shown() const {
  if (FFittedWidth <= 0 || FFittedHeight <= 0)
    return {FView.Left, FView.Top, FView.Left, FView.Top};
  int width = Nearest(ShownWidth()), height = Nearest(ShownHeight());
  // Zoomed past the view, the margin is negative and its half is cut toward zero: 103 in 100
  // starts at -1.
  int left = FView.Left + (FView.Width() - width) / 2 + Nearest(FPanX);
  int top = FView.Top + (FView.Height() - height) / 2 + Nearest(FPanY);
  return {left, top, left + width, top + height};
}

int TViewTransform::WindowX(double X) const {
  // With a photo, fraction 1 lands exactly on Shown().Right, as both round the same product.
  return Shown().Left + Nearest(X * ShownWidth());
}

int TViewTransform::WindowY(double Y) const {
  return Shown().Top + Nearest(Y * ShownHeight());
}

double TViewTransform::PhotoX(int X) const {
  return (X - Shown().Left) / Across();
}

double TViewTransform::PhotoY(int Y) const {
  return (Y - Shown().Top) / Down();
}

double TViewTransform::Across() const {
  // Without a photo the shown width is 0, and PhotoX and ToPhoto divide by this.
  return std::max(1.0, ShownWidth());
}

double TViewTransform::Down() const {
  return std::max(1.0, ShownHeight());
}
