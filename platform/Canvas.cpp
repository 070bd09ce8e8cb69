#include "Canvas.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include "Bitmap.h"
#include "Picture.h"
#include "Toolkit.h"

QFont ToQFont(const TFont& font) {
  QFont result;
  result.setFamilies({QString::fromStdString(font.Name), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  result.setPixelSize(font.Height < 0 ? -font.Height : std::max(font.Height * 3 / 4, 1));
  result.setBold(font.Style & fsBold);
  return result;
}

namespace {

// Device pixels per pixel of what the painter paints on.
double DevicePixelRatio(const QPainter& painter) {
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

}  // namespace

template <class F>
void TCanvas::Paint(F&& draw) {
  if (FPainter) {
    draw(*FPainter);
  } else if (FImage && !FImage->isNull()) {
    QPainter painter(FImage);
    draw(painter);
  }
}

void TCanvas::FillRect(const TRect& Rect) {
  if (Brush.Style == bsClear || Rect.IsEmpty()) return;
  QColor color = ToQColor(Brush.Color);
  Paint([&](QPainter& p) { p.fillRect(ToQRect(Rect), color); });
}

void TCanvas::CopyRect(const TRect& Dest, const TBitmap& Bitmap, const TRect& Source) {
  if (Dest.IsEmpty() || Source.IsEmpty()) return;
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(ToQRect(Dest), Bitmap.Image(), ToQRect(Source));
  });
}

void TCanvas::Draw(int X, int Y, const TGraphic& Graphic) {
  if (Graphic.Empty()) return;
  Paint([&](QPainter& p) { p.drawImage(QPoint(X, Y), Graphic.ImageFor(DevicePixelRatio(p))); });
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic& Graphic) {
  if (Graphic.Empty() || Rect.IsEmpty()) return;
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(ToQRect(Rect), Graphic.ImageFor(DevicePixelRatio(p)));
  });
}
