#include "NameLabels.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Bitmap.h"

namespace {

// A dark background inside a light outline: the name stands out on light and dark photos alike.
constexpr TColor LabelBack = 0x00201A1A;
constexpr TColor LabelOutline = clWhite;
constexpr int Outline = 1;
constexpr int Padding = 3;
// Between a face and its label.
constexpr int Gap = 2;
const char* const UnnamedMark = "?";
const TFont LabelFont{"MS Sans Serif", -11, fsBold, clWhite};

TProfileText Shown(const TProfileText& Name) {
  return Name.Text.empty() ? TProfileText{UnnamedMark} : Name;
}

// The area two rectangles share.
int64_t Overlap(const TRect& A, const TRect& B) {
  int64_t across = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  int64_t down = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  return across > 0 && down > 0 ? across * down : 0;
}

// A label's rectangle at Left, Top moved into Bounds as far as it fits there.
TRect Within(int Left, int Top, const TLabelSize& Size, const TRect& Bounds) {
  int left = std::max(Bounds.Left, std::min(Left, Bounds.Right - Size.Width));
  int top = std::max(Bounds.Top, std::min(Top, Bounds.Bottom - Size.Height));
  return {left, top, left + Size.Width, top + Size.Height};
}

// The places tried for a label of Size at Face, best first.
std::vector<TRect> Candidates(const TRect& Face, const TLabelSize& Size, const TRect& Bounds) {
  int centreX = (Face.Left + Face.Right - Size.Width) / 2;
  int centreY = (Face.Top + Face.Bottom - Size.Height) / 2;
  int below = Face.Bottom + Gap, above = Face.Top - Gap - Size.Height;
  int right = Face.Right + Gap, left = Face.Left - Gap - Size.Width;
  // Along the face: centred, then its edges, then half a label further either way.
  std::vector<int> xs = {centreX, Face.Left, Face.Right - Size.Width, centreX - Size.Width / 2,
                         centreX + Size.Width / 2};
  std::vector<int> ys = {centreY, Face.Top, Face.Bottom - Size.Height};
  std::vector<TRect> places;
  for (int top : {below, above})
    for (int x : xs) places.push_back({x, top, x + Size.Width, top + Size.Height});
  for (int x : {right, left})
    for (int y : ys) places.push_back({x, y, x + Size.Width, y + Size.Height});
  // Further out below and above, for a crowd.
  for (int step = 1; step <= 3; ++step)
    for (int top : {below + step * Size.Height, above - step * Size.Height})
      places.push_back({centreX, top, centreX + Size.Width, top + Size.Height});
  for (TRect& place : places) place = Within(place.Left, place.Top, Size, Bounds);
  return places;
}

}  // namespace

TLabelSize NameLabelSize(const TProfileText& Name) {
  static TBitmap measure;
  measure.Canvas().Font = LabelFont;
  TRect text = measure.Canvas().TextExtent(Shown(Name));
  return {text.Width() + 2 * (Padding + Outline), text.Height() + 2 * (Padding + Outline)};
}

void PaintNameLabel(TCanvas& Canvas, const TRect& Rect, const TProfileText& Name) {
  Canvas.Font = LabelFont;
  Canvas.Brush = {LabelBack, bsSolid};
  Canvas.FillRect(Rect);
  Canvas.Brush = {LabelOutline, bsSolid};
  Canvas.FrameRect(Rect, Outline);
  Canvas.TextOut(Rect.Left + Outline + Padding, Rect.Top + Outline + Padding, Shown(Name));
}

std::vector<TRect> PlaceLabels(const std::vector<TRect>& Faces,
                               const std::vector<TLabelSize>& Sizes, const TRect& Bounds,
                               const std::vector<TRect>& KeepClear) {
  std::vector<TRect> placed;
  placed.reserve(Faces.size());
  for (std::size_t i = 0; i < Faces.size() && i < Sizes.size(); ++i) {
    // What a place covers: the pointer weighs most, a face or a label alike.
    auto cost = [&](const TRect& Place) {
      int64_t covered = 0;
      for (const TRect& clear : KeepClear) covered += Overlap(Place, clear) * 1000;
      for (const TRect& face : Faces) covered += Overlap(Place, face);
      for (const TRect& label : placed) covered += Overlap(Place, label);
      return covered;
    };
    TRect best{};
    int64_t least = std::numeric_limits<int64_t>::max();
    for (const TRect& place : Candidates(Faces[i], Sizes[i], Bounds)) {
      int64_t covered = cost(place);
      if (covered < least) {
        least = covered;
        best = place;
      }
      if (covered == 0) break;
    }
    placed.push_back(best);
  }
  return placed;
}
