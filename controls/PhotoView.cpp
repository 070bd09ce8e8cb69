#include "PhotoView.h"

TPhotoView::TPhotoView(TForm* AOwner) : TImage(AOwner) {
  SetCenter(true);
}

void TPhotoView::SetZoom(double Value) {
  SetAndInvalidate(FZoom, Value);
}

void TPhotoView::SetPan(double X, double Y) {
  if (X == FPanX && Y == FPanY) return;
  FPanX = X;
  FPanY = Y;
  Invalidate();
}

TViewTransform TPhotoView::Transform() const {
  return {BoundsRect(), Picture().Width(), Picture().Height(), FZoom, FPanX, FPanY};
}

void TPhotoView::Paint() {
  const TGraphic* graphic = Picture().Graphic();
  if (!graphic || graphic->Empty() || !Canvas()) return;
  TRect shown = Transform().Shown().Offset(-Left(), -Top());
  // Fitted, the photo's pixels land one for one; zoomed, they are scaled to the shown size.
  if (shown.Width() == Picture().Width() && shown.Height() == Picture().Height())
    Canvas()->Draw(shown.Left, shown.Top, *graphic);
  else
    Canvas()->StretchDraw(shown, *graphic);
}
