/*
 * Draws a frame around each face and then a name label beside it, reading the list that SetFaces
 * replaces. SetFaces also invalidates the control, so a new list reaches the screen at the next
 * paint. The control starts hidden, and setting faces does not show it.
 */
#include "FaceOverlay.h"

#include <algorithm>

namespace {

// A light frame inside a dark one, and white names on black: each stays plain on any photo.
constexpr TColor FrameDark = clBlack;
constexpr TColor FrameLight = 0x0000FFFF;  // yellow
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

void TFaceOverlay::Paint() {
  PaintFaces(FFaces);
}

void TFaceOverlay::PaintFaces(const std::vector<TFace>& Faces) {
  TCanvas* canvas = Canvas();
  canvas->Font = TFont{"MS Sans Serif", -11, fsBold, clWhite};
  for (const TFace& face : Faces) {
    canvas->Brush = {FrameDark, bsSolid};
    canvas->FrameRect(face.Box, 3);
    canvas->Brush = {FrameLight, bsSolid};
    canvas->FrameRect(
        {face.Box.Left + 1, face.Box.Top + 1, face.Box.Right - 1, face.Box.Bottom - 1});
  }
  for (const TFace& face : Faces) {
    TRect text = canvas->TextExtent(face.Name);
    int width = text.Width() + 2 * NamePadding, height = text.Height() + 2 * NamePadding;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a label
    // wider than the control starts at 0. With width 200 and a 60-pixel label, a box at 170 gets
    // its label at 140.
    int left = std::clamp(face.Box.Left, 0, std::max(0, Width() - width));
    // In a control 100 high, a 15-pixel label for a box from 70 to 95 would end at 110, so it goes
    // above, at 55.
    int top =
        face.Box.Bottom + height <= Height() ? face.Box.Bottom : std::max(0, face.Box.Top - height);
    canvas->Brush = {NameBack, bsSolid};
    canvas->FillRect({left, top, left + width, top + height});
    canvas->TextOut(left + NamePadding, top + NamePadding, face.Name);
  }
}
