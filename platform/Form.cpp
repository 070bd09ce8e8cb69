#include "Form.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include <xcb/xcb.h>

#include "Application.h"
#include "Bitmap.h"
#include "Toolkit.h"

// The form's one native window: it turns the toolkit's events into the form's entry points.
// It also reads the display's own events, for the one report the toolkit leaves out: whether the
// window is fully covered by others.
class TFormWindow : public QWidget, public QAbstractNativeEventFilter {
 public:
  explicit TFormWindow(TForm& form) : FForm(form) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
  }

  // Starts the reports of the window coming into sight and going out of it; the native window
  // exists from the first show on.
  void WatchExposure() {
    if (FWatchingExposure || !windowHandle()) return;
    FWatchingExposure = true;
    windowHandle()->installEventFilter(this);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // The toolkit does not ask for the window's visibility changes; the form adds them to what
    // the window already receives.
    xcb_connection_t* connection = x11->connection();
    if (!connection) return;
    auto window = static_cast<xcb_window_t>(winId());
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) return;
    uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    qGuiApp->installNativeEventFilter(this);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    // At a scale other than 1 pictures are drawn smoothly rather than as blocky copies.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, devicePixelRatio() != 1.0);
    Guard([&] {
      for (const QRect& r : event->region())
        FForm.PaintArea(painter, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    });
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (auto button = Button(event->button())) {
      QPoint p = ClientPoint(event);
      Guard([&] { FForm.MouseDown(*button, Shift(event), p.x(), p.y()); });
    }
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

  void mouseMoveEvent(QMouseEvent* event) override {
    QPoint p = ClientPoint(event);
    Guard([&] { FForm.MouseMove(Shift(event), p.x(), p.y()); });
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (auto button = Button(event->button())) {
      QPoint p = ClientPoint(event);
      Guard([&] { FForm.MouseUp(*button, Shift(event), p.x(), p.y()); });
    }
  }

  void leaveEvent(QEvent*) override {
    Guard([&] { FForm.MouseLeaveWindow(); });
  }

  void moveEvent(QMoveEvent* event) override {
    FForm.WindowMoved(event->pos().x(), event->pos().y());
  }

  // The window system destroyed the window under the program (a desktop closing it by force):
  // nothing can be shown any more, so the program ends.
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override {
    if (eventType == "xcb_generic_event_t") {
      auto* event = static_cast<xcb_generic_event_t*>(message);
      if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
          reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == winId())
        Application().WindowLost();
    }
    return QWidget::nativeEvent(eventType, message, result);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && watched == windowHandle()) ReportExposure();
    return QWidget::eventFilter(watched, event);
  }

  // The display's events, before the toolkit handles them: the window's visibility changes.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
    auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
    if (visibility->window != winId()) return false;
    FFullyCovered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
    ReportExposure();
    return false;
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    FForm.Close();
  }

 private:
  // The pointer's place in client coordinates, from its place on the screen and where the
  // program last put the window. The window system measures from where the window was when the
  // pointer moved, which lags behind the program's own moves while a drag moves the window.
  QPoint ClientPoint(const QMouseEvent* event) const {
    QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
    return event->globalPosition().toPoint() - QPoint(FForm.FLeft, FForm.FTop) - frame;
  }

  // What the form's code raises ends at the application's error boundary, never in the toolkit.
  template <class F>
  static void Guard(F&& Action) {
    try {
      Action();
    } catch (...) {
      Application().HandleException(std::current_exception());
    }
  }

  static std::optional<TMouseButton> Button(Qt::MouseButton button) {
    switch (button) {
      case Qt::LeftButton:
        return mbLeft;
      case Qt::RightButton:
        return mbRight;
      case Qt::MiddleButton:
        return mbMiddle;
      default:
        return std::nullopt;
    }
  }

  static TShiftState Shift(const QMouseEvent* event) {
    TShiftState shift = 0;
    Qt::KeyboardModifiers keys = event->modifiers();
    Qt::MouseButtons buttons = event->buttons();
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
  }

  // Some part of the window can be seen: it is mapped (the toolkit's exposure) and not fully
  // covered.
  void ReportExposure() {
    bool exposed = windowHandle() && windowHandle()->isExposed() && !FFullyCovered;
    Guard([&] { FForm.WindowExposed(exposed); });
  }

  TForm& FForm;
  bool FWatchingExposure = false;
  bool FFullyCovered = false;  // as the display last reported
};

TForm::TForm() : FWindow(std::make_unique<TFormWindow>(*this)) {}

TForm::~TForm() {
  // Controls go last-made first; links to each are cleared before it goes.
  while (!FControls.empty()) Free(FControls.back().get());
}

void TForm::Adopt(std::unique_ptr<TControl> Control) {
  TControl* control = Control.get();
  FControls.push_back(std::move(Control));
  control->SetParent(this);
  if (FExposureReported && !FExposed) control->ExposedChanged(false);
}

void TForm::WindowExposed(bool Exposed) {
  if (FExposureReported && Exposed == FExposed) return;
  FExposureReported = true;
  FExposed = Exposed;
  for (std::size_t i = 0; i < FControls.size(); ++i) FControls[i]->ExposedChanged(Exposed);
}

void TForm::Free(TControl* Control) {
  auto it = std::find_if(FControls.begin(), FControls.end(),
                         [&](const auto& owned) { return owned.get() == Control; });
  if (it == FControls.end()) return;
  if (FCaptureControl == Control) FCaptureControl = nullptr;
  if (FMouseControl == Control) FMouseControl = nullptr;
  if (FPressedControl == Control) {
    FPressedControl = nullptr;
    FPressedButtons = 0;
  }
  InvalidateRect(Control->BoundsRect());
  // Taken out of the list first, so nothing reaches it while its destructor runs.
  std::unique_ptr<TControl> owned = std::move(*it);
  FControls.erase(it);
  owned.reset();
  UpdateCursor();
}

TControl* TForm::FindControl(const std::string& Name) const {
  for (const auto& control : FControls)
    if (control->Name() == Name) return control.get();
  return nullptr;
}

void TForm::SetLeft(int Value) {
  FLeft = Value;
  MoveWindow();
}

void TForm::SetTop(int Value) {
  FTop = Value;
  MoveWindow();
}

void TForm::MoveWindow() {
  // Reports of the window's place arrive later than the moves asked for; a report of an older
  // move must not undo a newer one (a drag sets the left, then the top, from this place).
  FPendingMoves.emplace_back(FLeft, FTop);
  // A window system that never reports some moves must not make the list grow for ever.
  if (FPendingMoves.size() > 64) FPendingMoves.pop_front();
  FWindow->move(FLeft, FTop);
}

void TForm::WindowMoved(int X, int Y) {
  auto own = std::find(FPendingMoves.begin(), FPendingMoves.end(), std::pair{X, Y});
  if (own != FPendingMoves.end()) {
    FPendingMoves.erase(FPendingMoves.begin(), own + 1);
    return;
  }
  FPendingMoves.clear();
  FLeft = X;
  FTop = Y;
}

void TForm::SetClientWidth(int Value) {
  FClientWidth = Value;
  FWindow->setFixedSize(FClientWidth, FClientHeight);
}

void TForm::SetClientHeight(int Value) {
  FClientHeight = Value;
  FWindow->setFixedSize(FClientWidth, FClientHeight);
}

void TForm::SetColor(TColor Value) {
  FColor = Value;
  FWindow->update();
}

void TForm::SetFont(const TFont& Value) {
  FFont = Value;
  FWindow->setFont(ToQFont(FFont));
}

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  FWindow->setWindowTitle(QString::fromStdString(Value));
}

void TForm::SetIcon(const char* const* Xpm) {
  FWindow->setWindowIcon(QIcon(QPixmap(Xpm)));
}

void TForm::Show() {
  FWindow->move(FLeft, FTop);
  FWindow->show();
  FWindow->WatchExposure();
}

void TForm::Close() {
  FWindow->hide();
  if (Application().MainForm() == this) Application().Terminate();
}

bool TForm::Showing() const {
  return FWindow->isVisible();
}

void TForm::AfterConstruction() {
  for (std::size_t i = 0; i < FControls.size(); ++i) FControls[i]->Loaded();
  if (OnCreate) OnCreate(this);
}

TControl* TForm::ControlAtPos(int X, int Y) const {
  if (!ClientRect().Contains(X, Y)) return nullptr;
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if ((*it)->Visible() && (*it)->BoundsRect().Contains(X, Y)) return it->get();
  return nullptr;
}

void TForm::TrackMouseControl(TControl* Now) {
  if (Now == FMouseControl) return;
  TControl* old = FMouseControl;
  FMouseControl = Now;
  // While a control holds the capture, only that control hears of entering and leaving.
  if (old && (!FCaptureControl || old == FCaptureControl)) old->MouseLeave();
  if (FMouseControl == Now && Now && (!FCaptureControl || Now == FCaptureControl))
    Now->MouseEnter();
  UpdateCursor();
}

void TForm::UpdateCursor() {
  TCursor cursor = FMouseControl ? FMouseControl->Cursor() : crDefault;
  if (cursor == FCurrentCursor) return;
  FCurrentCursor = cursor;
  FWindow->setCursor(cursor == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

namespace {

unsigned ButtonBit(TMouseButton Button) {
  return 1u << Button;
}

}  // namespace

void TForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!FCaptureControl) TrackMouseControl(ControlAtPos(X, Y));
  TControl* target = FCaptureControl ? FCaptureControl : ControlAtPos(X, Y);
  if (!target) return;
  if (Button == mbLeft) FCaptureControl = target;
  if (FPressedControl != target) FPressedButtons = 0;
  FPressedControl = target;
  FPressedButtons |= ButtonBit(Button);
  target->MouseDown(Button, Shift, X - target->Left(), Y - target->Top());
}

void TForm::MouseMove(TShiftState Shift, int X, int Y) {
  if (!FCaptureControl) {
    // Leave and enter first, so that moving from one control onto another never passes
    // through neither.
    TrackMouseControl(ControlAtPos(X, Y));
    if (FMouseControl)
      FMouseControl->MouseMove(Shift, X - FMouseControl->Left(), Y - FMouseControl->Top());
    return;
  }
  // The capturing control hears the move first; the control under the pointer is worked out
  // afterwards, from where the pointer is relative to the window then: the handler may have
  // moved the window under the pointer (the drag bar does).
  TControl* target = FCaptureControl;
  int screenX = FLeft + X;
  int screenY = FTop + Y;
  target->MouseMove(Shift, X - target->Left(), Y - target->Top());
  TrackMouseControl(ControlAtPos(screenX - FLeft, screenY - FTop));
}

void TForm::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  FPressedButtons &= ~ButtonBit(Button);
  if (!FPressedButtons) FPressedControl = nullptr;
  TControl* target = FCaptureControl ? FCaptureControl : ControlAtPos(X, Y);
  if (!target) return;
  bool endsCapture = Button == mbLeft && target == FCaptureControl;
  int x = X - target->Left();
  int y = Y - target->Top();
  if (endsCapture) {
    FCaptureControl = nullptr;
    if (TRect{0, 0, target->Width(), target->Height()}.Contains(x, y)) {
      target->Click();
      // The click handler may have freed the control.
      if (std::none_of(FControls.begin(), FControls.end(),
                       [&](const auto& owned) { return owned.get() == target; }))
        target = nullptr;
    }
  }
  if (target) target->MouseUp(Button, Shift, x, y);
  if (endsCapture) TrackMouseControl(ControlAtPos(X, Y));
}

void TForm::MouseLeaveWindow() {
  TrackMouseControl(nullptr);
}

void TForm::InvalidateRect(const TRect& Rect) {
  if (!Rect.IsEmpty()) FWindow->update(ToQRect(Rect));
}

void TForm::RepaintRect(const TRect& Rect) {
  if (!Rect.IsEmpty() && FWindow->isVisible()) FWindow->repaint(ToQRect(Rect));
}

void TForm::PaintArea(QPainter& Painter, const TRect& Dirty) {
  Painter.save();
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
  Painter.restore();
}

void TForm::PaintTo(TBitmap& Bitmap) {
  Bitmap.SetSize(FClientWidth, FClientHeight);
  if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  QPainter painter(&Bitmap.Image());
  PaintArea(painter, ClientRect());
}
