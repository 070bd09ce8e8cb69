// The form's painting: the client area's background, each control on a canvas of its own, the
// focus ring, and renderings for tests.

#include "Form.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cmath>

#include "Bitmap.h"
#include "FormWindow.h"
#include "Toolkit.h"

void TForm::InvalidateRect(const TRect& Rect) {
  if (!Rect.IsEmpty()) FWindow->update(ToQRect(Rect).translated(FWindow->ClientOffset()));
}

void TForm::RepaintRect(const TRect& Rect) {
  if (!Rect.IsEmpty() && FWindow->isVisible())
    FWindow->repaint(ToQRect(Rect).translated(FWindow->ClientOffset()));
}

void TForm::PaintClient(QPainter& Painter, const TRect& Dirty) {
  Painter.save();
  // At a scale other than 1 pictures are drawn smoothly rather than as blocky copies.
  Painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        Painter.device()->devicePixelRatioF() != 1.0);
  Painter.setClipRect(ToQRect(Dirty));
  Painter.fillRect(ToQRect(Dirty), ToQColor(FColor));
  TCanvas canvas(&Painter);
  for (const auto& owned : FControls) {
    if (!owned->Visible() || !owned->BoundsRect().Intersects(Dirty)) continue;
    auto* control = dynamic_cast<TGraphicControl*>(owned.get());
    if (!control) continue;
    // Lends the canvas to the control for this paint, clipped and translated to it.
    struct TPaintScope {
      QPainter& Painter;
      TGraphicControl* Control;
      ~TPaintScope() {
        Control->FCanvas = nullptr;
        Painter.restore();
      }
    } scope{Painter, control};
    Painter.save();
    Painter.setClipRect(ToQRect(control->BoundsRect()), Qt::IntersectClip);
    Painter.translate(control->Left(), control->Top());
    canvas.Brush = TBrush{};
    canvas.Font = FFont;
    control->FCanvas = &canvas;
    control->Paint();
  }
  PaintFocusRect(Painter, Dirty);
  Painter.restore();
}

void TForm::PaintTo(TBitmap& Bitmap, double Scale) {
  Bitmap.SetSize(static_cast<int>(std::ceil(FClientWidth * Scale)),
                 static_cast<int>(std::ceil(FClientHeight * Scale)));
  if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  QImage& image = Bitmap.Image();
  image.setDevicePixelRatio(Scale);
  {
    QPainter painter(&image);
    PaintClient(painter, ClientRect());
  }
  image.setDevicePixelRatio(1);
}

void TForm::ShownTo(TBitmap& Bitmap) {
  Bitmap.SetSize(FClientWidth, FClientHeight);
  QScreen* screen = FWindow->screen();
  if (!screen || Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  QPoint offset = FWindow->ClientOffset();
  QImage shown = screen->grabWindow(FWindow->winId(), offset.x(), offset.y()).toImage();
  QPainter painter(&Bitmap.Image());
  painter.drawImage(0, 0, shown);
}

void TForm::ShowFocusRect(bool Value) {
  if (FFocusRectVisible == Value) return;
  FFocusRectVisible = Value;
  if (FFocusControl) InvalidateRect(FFocusControl->BoundsRect());
}

void TForm::PaintFocusRect(QPainter& Painter, const TRect& Dirty) {
  if (!FFocusRectVisible || !FFocusControl || !FFocusControl->Visible() ||
      !FFocusControl->BoundsRect().Intersects(Dirty))
    return;
  // Two bands inside the control's edge, dark outside and light within: whatever lies under
  // the ring, one of the two differs from it by more than 3:1 (4.5:1 at least), and the two
  // from each other by 21:1.
  constexpr int band = 2;
  auto paintBand = [&](const QRect& r, Qt::GlobalColor color) {
    Painter.fillRect(QRect(r.left(), r.top(), r.width(), band), color);
    Painter.fillRect(QRect(r.left(), r.bottom() - band + 1, r.width(), band), color);
    Painter.fillRect(QRect(r.left(), r.top(), band, r.height()), color);
    Painter.fillRect(QRect(r.right() - band + 1, r.top(), band, r.height()), color);
  };
  QRect edge = ToQRect(FFocusControl->BoundsRect());
  paintBand(edge, Qt::black);
  paintBand(edge.adjusted(band, band, -band, -band), Qt::white);
}
