#include "Form.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include <xcb/xcb.h>

#include "Accessible.h"
#include "Application.h"
#include "Bitmap.h"
#include "FocusOrder.h"
#include "System.h"
#include "Toolkit.h"

// The form's one native window: it turns the toolkit's events into the form's entry points.
// It also reads the display's own events, for the reports the toolkit leaves out: whether the
// window is fully covered by others, and whether it was destroyed from outside.
class TFormWindow : public QWidget, public QAbstractNativeEventFilter {
 public:
  explicit TFormWindow(TForm& form) : FForm(form) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Installed after the toolkit's own factories, so it is asked first.
    static const bool accessibleFactory = (QAccessible::installFactory(AccessibleFactory), true);
    (void)accessibleFactory;
  }

  // Starts the reports of the window coming into sight and going out of it; the native window
  // exists from the first show on.
  void WatchExposure() {
    if (FWatchingExposure || !windowHandle()) return;
    FWatchingExposure = true;
    windowHandle()->installEventFilter(this);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    qGuiApp->installNativeEventFilter(this);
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

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && watched == windowHandle()) ReportExposure();
    return QWidget::eventFilter(watched, event);
  }

  // The display's events, before the toolkit handles them: the window's visibility changes, and
  // the window destroyed under the program (a desktop closing it by force), after which nothing
  // can be shown any more, so the program ends.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_VISIBILITY_NOTIFY: {
        auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
        if (visibility->window != winId()) break;
        FFullyCovered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
        ReportExposure();
        break;
      }
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == winId())
          Application().WindowLost();
        break;
    }
    return false;
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    FForm.Close();
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (FForm.OnDropFile && !DroppedFile(event->mimeData()).empty()) event->acceptProposedAction();
  }

  void dropEvent(QDropEvent* event) override {
    std::string path = DroppedFile(event->mimeData());
    if (!FForm.OnDropFile || path.empty()) return;
    event->acceptProposedAction();
    Guard([&] { FForm.OnDropFile(path); });
  }

  // The first local file among dropped data, or "".
  static std::string DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return "";
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) return url.toLocalFile().toStdString();
    return "";
  }

  void keyPressEvent(QKeyEvent* event) override {
    TShiftState shift = Keys(event->modifiers());
    int key = Key(event->key());
    if (event->key() == Qt::Key_Backtab) shift |= ssShift;
    Guard([&] {
      if (key && FForm.KeyDown(key, shift)) return;
      if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
      for (char32_t c : event->text().toUcs4()) FForm.KeyPress(c);
    });
  }

  // Tab walks the form's own controls, never to another widget.
  bool focusNextPrevChild(bool) override { return false; }
  // The window's look does not change with the focus: no repaint.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}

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

  // Screen readers meet the window through an interface that shows the windowless controls.
  static QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
    auto* window = dynamic_cast<TFormWindow*>(object);
    return window ? CreateFormAccessible(window, &window->FForm) : nullptr;
  }

  static int Key(int key) {
    switch (key) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        return VK_TAB;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return VK_RETURN;
      case Qt::Key_Escape:
        return VK_ESCAPE;
      case Qt::Key_Space:
        return VK_SPACE;
      case Qt::Key_Left:
        return VK_LEFT;
      case Qt::Key_Up:
        return VK_UP;
      case Qt::Key_Right:
        return VK_RIGHT;
      case Qt::Key_Down:
        return VK_DOWN;
      default:
        // A letter's code is its capital, as the toolkit's is.
        return key >= Qt::Key_A && key <= Qt::Key_Z ? key : 0;
    }
  }

  // The keys held, as shift-state flags.
  static TShiftState Keys(Qt::KeyboardModifiers keys) {
    TShiftState shift = 0;
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    return shift;
  }

  static TShiftState Shift(const QMouseEvent* event) {
    TShiftState shift = Keys(event->modifiers());
    Qt::MouseButtons buttons = event->buttons();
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
  if (FFocusControl == Control) FFocusControl = nullptr;
  for (const auto& other : FControls)
    if (other->AccessibleParent() == Control) other->SetAccessibleParent(nullptr);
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
  FWindow->activateWindow();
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
  ShowFocusRect(false);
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
  PaintFocusRect(Painter, Dirty);
  Painter.restore();
}

void TForm::PaintTo(TBitmap& Bitmap) {
  Bitmap.SetSize(FClientWidth, FClientHeight);
  if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  QPainter painter(&Bitmap.Image());
  PaintArea(painter, ClientRect());
}

QWidget* TForm::Handle() const {
  return FWindow.get();
}

bool TForm::KeyDown(int Key, TShiftState Shift) {
  ShowFocusRect(true);
  if (OnKeyDown) {
    OnKeyDown(this, Key, Shift);
    if (Key == 0) return true;
  }
  if (Shift & (ssCtrl | ssAlt)) return false;
  switch (Key) {
    case VK_TAB:
      StepFocus(Shift & ssShift ? -1 : 1);
      break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      MoveFocus(Key);
      break;
    case VK_ESCAPE:
      SetFocusedControl(nullptr);
      break;
    case VK_SPACE:
      // Within a name being typed, a space is one more letter.
      if (Typing()) return false;
      [[fallthrough]];
    case VK_RETURN:
      if (FFocusControl) ClickControl(FFocusControl);
      break;
    default:
      return false;
  }
  FTyped.clear();
  return true;
}

void TForm::KeyPress(char32_t Char) {
  if (Char < 0x20 || Char == 0x7F) return;
  ShowFocusRect(true);
  TypeAhead(Char);
}

void TForm::SetFocusedControl(TControl* Control) {
  if (Control == FFocusControl) return;
  TControl* old = FFocusControl;
  FFocusControl = Control;
  if (FFocusRectVisible) {
    if (old) InvalidateRect(old->BoundsRect());
    if (Control) InvalidateRect(Control->BoundsRect());
  }
  if (old) old->DoExit();
  if (Control && FFocusControl == Control) Control->DoEnter();
  AccessibleFocusChanged(this, FFocusControl);
}

std::vector<TControl*> TForm::TabSequence() const {
  std::vector<TControl*> stops;
  for (const auto& control : FControls)
    if (control->TabStop() && control->Visible()) stops.push_back(control.get());
  std::stable_sort(stops.begin(), stops.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  // Each run of one TabOrder in reading order.
  for (auto first = stops.begin(); first != stops.end();) {
    auto last = std::find_if(first, stops.end(),
                             [&](TControl* c) { return c->TabOrder() != (*first)->TabOrder(); });
    std::vector<TControl*> run(first, last);
    std::vector<TRect> rects;
    for (TControl* c : run) rects.push_back(c->BoundsRect());
    std::vector<std::size_t> order = ReadingOrder(rects);
    for (std::size_t i = 0; i < order.size(); ++i) first[i] = run[order[i]];
    first = last;
  }
  return stops;
}

std::vector<TControl*> TForm::FocusGroup() const {
  std::vector<TControl*> sequence = TabSequence();
  if (sequence.empty()) return sequence;
  auto focused = std::find(sequence.begin(), sequence.end(), FFocusControl);
  int order = (focused != sequence.end() ? *focused : sequence.front())->TabOrder();
  std::erase_if(sequence, [&](TControl* c) { return c->TabOrder() != order; });
  return sequence;
}

void TForm::StepFocus(int Step) {
  std::vector<TControl*> sequence = TabSequence();
  if (sequence.empty()) return;
  auto n = static_cast<std::ptrdiff_t>(sequence.size());
  std::ptrdiff_t at = std::find(sequence.begin(), sequence.end(), FFocusControl) - sequence.begin();
  std::ptrdiff_t next = at == n ? (Step > 0 ? 0 : n - 1) : ((at + Step) % n + n) % n;
  SetFocusedControl(sequence[next]);
}

void TForm::MoveFocus(int Key) {
  std::vector<TControl*> group = FocusGroup();
  if (group.empty()) return;
  auto at = std::find(group.begin(), group.end(), FFocusControl);
  if (at == group.end()) {
    // Nothing focused yet: the first arrow starts where Tab would.
    SetFocusedControl(group.front());
    return;
  }
  std::vector<TRect> rects;
  for (TControl* c : group) rects.push_back(c->BoundsRect());
  TDirection direction = Key == VK_LEFT    ? drLeft
                         : Key == VK_UP    ? drUp
                         : Key == VK_RIGHT ? drRight
                                           : drDown;
  if (auto next = NearestInDirection(rects, at - group.begin(), direction))
    SetFocusedControl(group[*next]);
}

bool TForm::Typing() const {
  return !FTyped.empty() && GetTickCount() - FTypedTick <= 1000;
}

void TForm::TypeAhead(char32_t Char) {
  if (!Typing()) FTyped.clear();
  FTyped += Char;
  FTypedTick = GetTickCount();
  std::vector<TControl*> group = FocusGroup();
  auto n = static_cast<std::ptrdiff_t>(group.size());
  std::ptrdiff_t at = std::find(group.begin(), group.end(), FFocusControl) - group.begin();
  // The first letter looks past the focused control, later ones from it on.
  auto find = [&](const std::u32string& typed, std::ptrdiff_t from) -> TControl* {
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      TControl* c = group[(from + i) % n];
      if (ShownTextStartsWith(c->AccessibleName(), typed)) return c;
    }
    return nullptr;
  };
  std::ptrdiff_t start = at == n ? 0 : (FTyped.size() == 1 ? at + 1 : at);
  TControl* found = find(FTyped, start);
  // The same letter again and again steps through the names that start with it.
  if (!found && FTyped.find_first_not_of(FTyped[0]) == std::u32string::npos)
    found = find(FTyped.substr(0, 1), at == n ? 0 : at + 1);
  if (found) SetFocusedControl(found);
}

void TForm::ClickControl(TControl* Control) {
  if (Control) Control->Click();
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
  // A thin line along the control's edge, dotted white on black, seen on light and dark alike.
  QRect edge = ToQRect(FFocusControl->BoundsRect()).adjusted(0, 0, -1, -1);
  Painter.save();
  Painter.setBrush(Qt::NoBrush);
  Painter.setPen(QPen(Qt::black, 1));
  Painter.drawRect(edge);
  Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
  Painter.drawRect(edge);
  Painter.restore();
}

void TForm::ShownTo(TBitmap& Bitmap) {
  Bitmap.SetSize(FClientWidth, FClientHeight);
  QScreen* screen = FWindow->screen();
  if (!screen || Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  QImage shown = screen->grabWindow(FWindow->winId()).toImage();
  QPainter painter(&Bitmap.Image());
  painter.drawImage(0, 0, shown);
}
