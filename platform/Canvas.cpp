/*
 * Carries out a canvas's drawing calls with the toolkit's painter, on a form's window or on a
 * bitmap's pixels. The public calls first turn away empty input, then hand their drawing step to
 * Paint, which picks the surface. Brush and Font are read afresh at each call, so a change to them
 * affects only later drawing. Measuring text needs no surface and bypasses Paint.
 */
#include "Canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include "Picture.h"
#include "Text.h"
#include "Toolkit.h"

namespace {

// Device pixels per pixel of what the painter paints on.
double DevicePixelRatio(const QPainter& painter) {
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

}  // namespace

template <class F>
void TCanvas::Paint(F&& draw) {
  // A form's painter outlives the call, so hints, font and pen set on it carry over to the next
  // one; a bitmap's painter lasts for this call only. With neither a painter nor pixels, the
  // drawing is silently skipped.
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

void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect) {
  if (Dest.IsEmpty() || SourceRect.IsEmpty() || !Source.FImage) return;
  Paint([&](QPainter& p) {
    // Set explicitly because StretchDrawPart may have left smoothing on in the same painter.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(ToQRect(Dest), *Source.FImage, ToQRect(SourceRect));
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

void TCanvas::StretchDrawPart(const TRect& Rect, const TGraphic& Graphic, double SourceLeft,
                              double SourceTop, double SourceWidth, double SourceHeight) {
  if (Graphic.Empty() || Rect.IsEmpty() || SourceWidth <= 0 || SourceHeight <= 0) return;
  Paint([&](QPainter& p) {
    const QImage& image = Graphic.ImageFor(DevicePixelRatio(p));
    // A graphic drawn in more detail has more pixels for the same size.
    double ratio = static_cast<double>(image.width()) / Graphic.Width();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // With a 100 pixel wide graphic whose image is 200 wide, the ratio is 2, so a part at left 10,
    // 30 wide, is read from 20, 60 wide. The width's ratio serves both axes.
    p.drawImage(
        QRectF(ToQRect(Rect)), image,
        QRectF(SourceLeft * ratio, SourceTop * ratio, SourceWidth * ratio, SourceHeight * ratio));
  });
}

void TCanvas::FrameRect(const TRect& Rect, int Width) {
  if (Brush.Style == bsClear || Rect.IsEmpty() || Width <= 0) return;
  // The limits keep each strip inside a small rectangle: at height 3 and Width 5, the top and
  // bottom strips both cover rows 0 to 3.
  FillRect({Rect.Left, Rect.Top, Rect.Right, std::min(Rect.Bottom, Rect.Top + Width)});
  FillRect({Rect.Left, std::max(Rect.Top, Rect.Bottom - Width), Rect.Right, Rect.Bottom});
  FillRect({Rect.Left, Rect.Top, std::min(Rect.Right, Rect.Left + Width), Rect.Bottom});
  FillRect({std::max(Rect.Left, Rect.Right - Width), Rect.Top, Rect.Right, Rect.Bottom});
}

void TCanvas::TextOut(int X, int Y, const TProfileText& Text) {
  QString text = ToQString(Text);
  Paint([&](QPainter& p) {
    p.setFont(ToQFont(Font));
    p.setPen(ToQColor(Font.Color));
    p.drawText(QRect(X, Y, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               text);
  });
}

TRect TCanvas::TextExtent(const TProfileText& Text) const {
  QFontMetrics metrics(ToQFont(Font));
  // Same box and flags as in TextOut, so the measured size matches what is drawn.
  QRect box =
      metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(Text));
  return {0, 0, box.width(), box.height()};
}
