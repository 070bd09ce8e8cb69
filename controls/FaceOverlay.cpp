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
  // The photo as shown, as far as the view shows it (a zoomed photo reaches past the view; a
  // transform without a view has the photo alone).
  TRect shown = Value.Shown();
  const TRect& view = Value.View();
  if (!view.IsEmpty())
    shown = {std::max(shown.Left, view.Left), std::max(shown.Top, view.Top),
             std::min(shown.Right, view.Right), std::min(shown.Bottom, view.Bottom)};
  SetBounds(shown.Left, shown.Top, std::max(0, shown.Width()), std::max(0, shown.Height()));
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
