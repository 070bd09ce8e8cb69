/*
 * Shows one picture in a control at its own size, centred or stretched. A change of the picture
 * runs PictureChanged, which may resize the control and then asks for a repaint; Paint takes the
 * position from DestRect.
 */
#include "Image.h"

TImage::TImage(TForm* AOwner) : TGraphicControl(AOwner) {
  FPicture.OnChange = [this] { PictureChanged(); };
}

void TImage::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  PictureChanged();
}

void TImage::SetCenter(bool Value) {
  SetAndInvalidate(FCenter, Value);
}

void TImage::SetStretch(bool Value) {
  SetAndInvalidate(FStretch, Value);
}

void TImage::SetTransparent(bool Value) {
  SetAndInvalidate(FTransparent, Value);
}

void TImage::PictureChanged() {
  // A cleared picture measures 0 x 0, so the control then keeps its last size.
  if (FAutoSize && FPicture.Width() > 0 && FPicture.Height() > 0)
    SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
  Invalidate();
}

TRect TImage::DestRect() const {
  int w = FPicture.Width();
  int h = FPicture.Height();
  if (w <= 0 || h <= 0) return {};
  if (FStretch) return {0, 0, Width(), Height()};
  if (FCenter) {
    // Negative for a picture wider than the control: widths 100 and 140 give -20, an equal
    // overhang on both sides.
    int x = (Width() - w) / 2;
    int y = (Height() - h) / 2;
    return {x, y, x + w, y + h};
  }
  return {0, 0, w, h};
}

void TImage::Paint() {
  const TGraphic* graphic = FPicture.Graphic();
  if (!graphic || graphic->Empty() || !Canvas()) return;
  TRect dest = DestRect();
  if (FStretch)
    Canvas()->StretchDraw(dest, *graphic);
  else
    Canvas()->Draw(dest.Left, dest.Top, *graphic);
}
