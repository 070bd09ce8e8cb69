/*
 * Keeps an off-screen picture in one QImage and lends it to a canvas that draws straight into it.
 * The canvas holds a raw pointer to that QImage from construction on, so resizing replaces its
 * contents and never the object. Reading a pixel outside the picture gives black.
 */
#include "Bitmap.h"

#include <QImage>
#include <QPainter>

TBitmap::TBitmap() : FImage(std::make_unique<QImage>()) {
  FCanvas.FImage = FImage.get();
}

TBitmap::TBitmap(int Width, int Height) : TBitmap() {
  SetSize(Width, Height);
}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
  return FImage->width();
}
int TBitmap::Height() const {
  return FImage->height();
}
void TBitmap::SetWidth(int Value) {
  SetSize(Value, Height());
}
void TBitmap::SetHeight(int Value) {
  SetSize(Width(), Value);
}

void TBitmap::SetSize(int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  QImage resized;
  if (Width > 0 && Height > 0) {
    resized = QImage(Width, Height, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!FImage->isNull()) {
      QPainter painter(&resized);
      // Source mode copies the old pixels as they are instead of blending them over the white.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, *FImage);
    }
  }
  *FImage = std::move(resized);
}

TColor TBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FImage->width() || Y >= FImage->height()) return clBlack;
  QRgb p = FImage->pixel(X, Y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}
