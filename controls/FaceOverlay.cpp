#include "FaceOverlay.h"

#include <algorithm>

namespace {

// A light frame inside a dark one, and white names on black: each stays plain on any photo.
constexpr TColor FrameDark = clBlack;
constexpr TColor FrameLight = 0x0000FFFF;  // yellow
// A face without a name: a white frame, and a question mark for its name.
constexpr TColor UnnamedLight = clWhite;
const char* const UnnamedMark = "?";
constexpr TColor NameBack = clBlack;
constexpr int NamePadding = 2;

}  // namespace

TFaceOverlay::TFaceOverlay(TForm* AOwner) : TGraphicControl(AOwner) {
  SetVisible(false);
}

void TFaceOverlay::SetFaces(std::vector<TFace> Value) {
  FFaces = std::move(Value);
  Invalidate();
}

void TFaceOverlay::SetTransform(const TViewTransform& Value) {
  FTransform = Value;
  // The photo as shown, as far as the view shows it (a zoomed photo reaches past the view).
  TRect shown = Value.Shown();
  const TRect& view = Value.View();
  int left = std::max(shown.Left, view.Left), top = std::max(shown.Top, view.Top);
  int right = std::min(shown.Right, view.Right), bottom = std::min(shown.Bottom, view.Bottom);
  if (view.IsEmpty())
    left = shown.Left, top = shown.Top, right = shown.Right, bottom = shown.Bottom;
  SetBounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void TFaceOverlay::Paint() {
  PaintFaces(FFaces);
}

void TFaceOverlay::PaintFaces(const std::vector<TFace>& Faces) {
  TCanvas* canvas = Canvas();
  canvas->Font = TFont{"MS Sans Serif", -11, fsBold, clWhite};
  for (const TFace& face : Faces) {
    canvas->Brush = {FrameDark, bsSolid};
    canvas->FrameRect(face.Box, 3);
    canvas->Brush = {face.Name.Text.empty() ? UnnamedLight : FrameLight, bsSolid};
    canvas->FrameRect(
        {face.Box.Left + 1, face.Box.Top + 1, face.Box.Right - 1, face.Box.Bottom - 1});
  }
  for (const TFace& face : Faces) {
    TProfileText name = face.Name.Text.empty() ? TProfileText{UnnamedMark} : face.Name;
    TRect text = canvas->TextExtent(name);
    int width = text.Width() + 2 * NamePadding, height = text.Height() + 2 * NamePadding;
    int left = std::clamp(face.Box.Left, 0, std::max(0, Width() - width));
    int top =
        face.Box.Bottom + height <= Height() ? face.Box.Bottom : std::max(0, face.Box.Top - height);
    canvas->Brush = {NameBack, bsSolid};
    canvas->FillRect({left, top, left + width, top + height});
    canvas->TextOut(left + NamePadding, top + NamePadding, name);
  }
}
