#pragma once

// The one mapping between a photo and the window that shows it, both ways: painting the photo,
// placing the face boxes over it, the people's hot spots and hit testing all go through it.
//
// The photo side is the upright photo (its decoder turns the pixels, and the face tags turn their
// boxes, by the photo's orientation), measured in fractions of its width and height, as the face
// tags keep their boxes. The window side is the window's client pixels (the toolkit's logical
// pixels: a dense screen's device pixels are the canvas's, which draws the photo's finer pixels
// into the same logical rectangle). The photo is fitted (to a size in window pixels), centred in
// its view, zoomed about the view's centre and panned.
//
// One rounding rule turns the photo's fractions into window pixels: the photo's shown origin plus
// the nearest whole pixel to the fraction times the shown size (halves away from the origin). The
// way back does not round.

#include <concepts>

#include "Types.h"

// A box in fractions of the photo's width and height: its left and top edges and its size (the
// face tags' TBox).
template <class T>
concept FractionBox = requires(T Box) {
  { Box.Left } -> std::convertible_to<double>;
  { Box.Top } -> std::convertible_to<double>;
  { Box.Width } -> std::convertible_to<double>;
  { Box.Height } -> std::convertible_to<double>;
};

class TViewTransform {
 public:
  TViewTransform() = default;
  // A photo shown in View (window pixels), FittedWidth x FittedHeight window pixels at Zoom 1;
  // Zoom window pixels for each fitted one; its centre PanX, PanY window pixels right of and below
  // the view's.
  TViewTransform(const TRect& View, int FittedWidth, int FittedHeight, double Zoom = 1,
                 double PanX = 0, double PanY = 0);

  const TRect& View() const { return FView; }
  double Zoom() const { return FZoom; }
  double PanX() const { return FPanX; }
  double PanY() const { return FPanY; }

  // Where the whole photo lands, in window pixels: centred in the view (an odd pixel left over
  // lies after it), then moved by the pan. Without a photo, an empty rectangle at the view's top
  // left.
  TRect Shown() const;

  // The window column of the photo's point at fraction X of its width, and the window row of the
  // point at fraction Y of its height: the rounding rule.
  int WindowX(double X) const;
  int WindowY(double Y) const;
  // The fraction of the photo's width at window column X's left edge, and of its height at row Y's
  // top edge.
  double PhotoX(int X) const;
  double PhotoY(int Y) const;

  // A box of the photo in window pixels: each edge by the rounding rule.
  TRect ToWindow(const FractionBox auto& Box) const {
    return {WindowX(Box.Left), WindowY(Box.Top), WindowX(Box.Left + Box.Width),
            WindowY(Box.Top + Box.Height)};
  }
  // A rectangle of the window as a box of the photo.
  template <FractionBox T>
  T ToPhoto(const TRect& Rect) const {
    T box{};
    box.Left = PhotoX(Rect.Left);
    box.Top = PhotoY(Rect.Top);
    box.Width = Rect.Width() / Across();
    box.Height = Rect.Height() / Down();
    return box;
  }

 private:
  // The photo's shown size in window pixels, unrounded, and at least 1 for the way back.
  double ShownWidth() const { return FFittedWidth * FZoom; }
  double ShownHeight() const { return FFittedHeight * FZoom; }
  double Across() const;
  double Down() const;

  TRect FView;
  int FFittedWidth = 0;
  int FFittedHeight = 0;
  double FZoom = 1;
  double FPanX = 0;
  double FPanY = 0;
};
