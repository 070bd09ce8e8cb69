#include "Form.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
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
    FSystemMoveWatch.setInterval(50);
    QObject::connect(&FSystemMoveWatch, &QTimer::timeout, [this] { WatchSystemMove(); });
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

  // Where the client area starts in the native window: the window system may give the window
  // more room than asked (a kiosk, a tiling manager), and the content then sits in its middle.
  QPoint ClientOffset() const { return FClientOffset; }

  // True when the program moves its window itself: an X server without a window manager, which
  // carries out every move at once, and no move refused so far. Elsewhere a drag goes to the
  // window system.
  bool MovesItself() const { return FOnBareX && !FForm.FMovesRefused; }

  // Hands a drag of the pressed button to the window system; false when it cannot take it.
  bool StartSystemMove() {
    if (!windowHandle() || !windowHandle()->startSystemMove()) return false;
    FSystemMoveWatch.start();
    return true;
  }

  // True when the display has a window manager: a move of the program's may then be refused.
  bool WindowManaged() const { return !FOnBareX; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    QRect client(FClientOffset, QSize(FForm.FClientWidth, FForm.FClientHeight));
    QRegion surround = event->region() - client;
    for (const QRect& r : surround) painter.fillRect(r, QColor(kSurround));
    painter.translate(FClientOffset);
    Guard([&] {
      for (const QRect& r : (event->region() & client).translated(-FClientOffset))
        FForm.PaintArea(painter, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    });
  }

  void resizeEvent(QResizeEvent*) override { CentreClient(); }

  // The content's place: centred when the window system gave the window more room than asked.
  void CentreClient() {
    QPoint offset(std::max(0, (width() - FForm.FClientWidth) / 2),
                  std::max(0, (height() - FForm.FClientHeight) / 2));
    if (offset == FClientOffset) return;
    FClientOffset = offset;
    update();
  }

 public:
  // Asks for a window of the content's size. An X window manager may force another size on any
  // window; a Wayland compositor offers one (a kiosk, a tiling compositor) that the toolkit
  // would cut down to a fixed size: there the content's size is only the least.
  void FitClient(int Width, int Height) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      setFixedSize(Width, Height);
      return;
    }
    setMinimumSize(Width, Height);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A window the compositor keeps at its own size stays at it.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) resize(Width, Height);
    CentreClient();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (auto button = Button(event->button())) {
      // A window manager may have come or gone since the last press.
      if (*button == mbLeft) FOnBareX = QueryBareX();
      QPoint p = ClientPoint(event);
      Guard([&] { FForm.MouseDown(*button, Shift(event), p.x(), p.y()); });
    }
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

  void mouseMoveEvent(QMouseEvent* event) override {
    QPoint p = ClientPoint(event);
    if (!(event->buttons() & Qt::LeftButton)) EndSystemMove(p);
    Guard([&] { FForm.MouseMove(Shift(event), p.x(), p.y()); });
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (auto button = Button(event->button())) {
      QPoint p = ClientPoint(event);
      Guard([&] { FForm.MouseUp(*button, Shift(event), p.x(), p.y()); });
    }
  }

  void enterEvent(QEnterEvent* event) override {
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
      EndSystemMove(event->position().toPoint() - FClientOffset);
  }

  void leaveEvent(QEvent*) override {
    // A Wayland compositor keeps the pointer on the window while it moves it and tells nobody
    // of the release: the pointer leaving the window is the first sign that the move is over.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
      EndSystemMove(mapFromGlobal(QCursor::pos()) - FClientOffset);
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
      case XCB_CONFIGURE_NOTIFY: {
        // A window manager that leaves a move of the program's undone says so in a configure
        // report of its own, in screen coordinates, which the toolkit passes over when the place
        // did not change. The toolkit's own reports arrive as moves.
        auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (!(event->response_type & 0x80) || configure->window != winId()) break;
        QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
        QPoint place = FromDisplay(QPoint(configure->x, configure->y)) - frame;
        FForm.WindowMoved(place.x(), place.y());
        break;
      }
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

  // An input method (for scripts typed by composition) serves an edit field that has the focus;
  // what it composes arrives as typed characters.
 public:
  void TakeInputMethod(bool Value) {
    if (testAttribute(Qt::WA_InputMethodEnabled) == Value) return;
    setAttribute(Qt::WA_InputMethodEnabled, Value);
    if (QInputMethod* method = QGuiApplication::inputMethod()) method->update(Qt::ImEnabled);
  }

 protected:
  void inputMethodEvent(QInputMethodEvent* event) override {
    Guard([&] {
      for (char32_t c : event->commitString().toUcs4()) FForm.KeyPress(c);
    });
    event->accept();
  }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    if (query == Qt::ImEnabled) return testAttribute(Qt::WA_InputMethodEnabled);
    if (query == Qt::ImCursorRectangle && FForm.FocusedControl()) {
      const TRect& r = FForm.FocusedControl()->BoundsRect();
      TRect client = FForm.ClientBounds();
      return QRect(client.Left + r.Left, client.Top + r.Top, r.Width(), r.Height());
    }
    return QWidget::inputMethodQuery(query);
  }

  // Tab walks the form's own controls, never to another widget.
  bool focusNextPrevChild(bool) override { return false; }
  // The window's look does not change with the focus: no repaint.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}

 private:
  // The dark colour around the content when the window is larger than the content.
  static constexpr QRgb kSurround = 0xFF202020;

  // The pointer's place in client coordinates. The window system measures from where the window
  // was when the pointer moved, which is exact unless the program has since asked for moves not
  // yet carried out (a drag moving the window): then the place is taken from the pointer's place
  // on the screen and where the window is about to be.
  QPoint ClientPoint(const QMouseEvent* event) {
    QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
    QPoint local = event->position().toPoint();
    QPoint global = event->globalPosition().toPoint();
    QPoint origin = global - local - frame;
    FForm.WindowSeenAt(origin.x(), origin.y());
    QPoint window = FForm.MovesPending() ? global - QPoint(FForm.FLeft, FForm.FTop) - frame : local;
    return window - FClientOffset;
  }

  // A point of the display's own, in its pixels, in the toolkit's coordinates: at a scale
  // other than 1 a screen keeps its place and scales its size.
  QPoint FromDisplay(QPoint P) const {
    QScreen* shown = screen();
    if (!shown) return P;
    QPoint origin = shown->geometry().topLeft();
    return origin + (P - origin) / devicePixelRatioF();
  }

  // Ends a drag handed to the window system, once the button is seen up, at client point P.
  void EndSystemMove(QPoint P) {
    if (!FForm.SystemMoving()) return;
    FSystemMoveWatch.stop();
    Guard([&] { FForm.SystemMoveEnded(P.x(), P.y()); });
  }

  // Watches the button while the window system moves the window: the release goes to the
  // window system, and whether the program hears of it differs between window systems.
  void WatchSystemMove() {
    if (!FForm.SystemMoving()) {
      FSystemMoveWatch.stop();
      return;
    }
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return;
    EndSystemMove(mapFromGlobal(QCursor::pos()) - FClientOffset);
  }

  // True on an X server whose root window no client redirects: no window manager.
  bool QueryBareX() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, screen->root), nullptr);
    if (!attributes) return false;
    bool bare = !(attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    free(attributes);
    return bare;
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
      case Qt::Key_Backspace:
        return VK_BACK;
      case Qt::Key_Home:
        return VK_HOME;
      case Qt::Key_End:
        return VK_END;
      case Qt::Key_Insert:
        return VK_INSERT;
      case Qt::Key_Delete:
        return VK_DELETE;
      case Qt::Key_F2:
        return VK_F2;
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
  QPoint FClientOffset;
  bool FOnBareX = QueryBareX();
  QTimer FSystemMoveWatch;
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
  FPendingMoves.push_back({FLeft, FTop, GetTickCount()});
  // A window system that never reports some moves must not make the list grow for ever.
  if (FPendingMoves.size() > 64) FPendingMoves.pop_front();
  FWindow->move(FLeft, FTop);
}

namespace {

// How long a window manager may take to carry out a move before the form takes it as refused.
constexpr uint32_t kMoveReportLimit = 500;

}  // namespace

void TForm::WindowMoved(int X, int Y) {
  FReportedLeft = X;
  FReportedTop = Y;
  auto own = std::find_if(FPendingMoves.begin(), FPendingMoves.end(),
                          [&](const TPendingMove& m) { return m.Left == X && m.Top == Y; });
  if (own != FPendingMoves.end()) {
    FPendingMoves.erase(FPendingMoves.begin(), own + 1);
    if (FPendingMoves.empty()) TakeReportedPlace();
    return;
  }
  // Another place than every move still under way: the window system chose it.
  if (!FPendingMoves.empty()) FMovesRefused = true;
  TakeReportedPlace();
}

void TForm::WindowSeenAt(int X, int Y) {
  auto own = std::find_if(FPendingMoves.begin(), FPendingMoves.end(),
                          [&](const TPendingMove& m) { return m.Left == X && m.Top == Y; });
  if (own != FPendingMoves.end()) {
    WindowMoved(X, Y);
    return;
  }
  if (FPendingMoves.empty()) {
    FReportedLeft = X;
    FReportedTop = Y;
    TakeReportedPlace();
    return;
  }
  // An X server without a window manager carries out every move; its reports only lag.
  if (!FWindow->WindowManaged() || GetTickCount() - FPendingMoves.back().Tick < kMoveReportLimit)
    return;
  FMovesRefused = true;
  FReportedLeft = X;
  FReportedTop = Y;
  TakeReportedPlace();
}

void TForm::TakeReportedPlace() {
  FPendingMoves.clear();
  FLeft = FReportedLeft;
  FTop = FReportedTop;
}

void TForm::BeginDrag() {
  if (!FSystemMoving && !FWindow->MovesItself() && FWindow->StartSystemMove()) FSystemMoving = true;
}

void TForm::DragBy(int DX, int DY) {
  BeginDrag();
  if (FSystemMoving || (DX == 0 && DY == 0)) return;
  SetLeft(FLeft + DX);
  SetTop(FTop + DY);
}

void TForm::SystemMoveEnded(int X, int Y) {
  if (!FSystemMoving) return;
  FSystemMoving = false;
  MouseUp(mbLeft, 0, X, Y);
}

void TForm::SetClientWidth(int Value) {
  FClientWidth = Value;
  FWindow->FitClient(FClientWidth, FClientHeight);
}

void TForm::SetClientHeight(int Value) {
  FClientHeight = Value;
  FWindow->FitClient(FClientWidth, FClientHeight);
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
  if (OnCloseQuery && !OnCloseQuery()) return;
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
  Qt::CursorShape shape = cursor == crHandPoint  ? Qt::PointingHandCursor
                          : cursor == crCross    ? Qt::CrossCursor
                          : cursor == crIBeam    ? Qt::IBeamCursor
                          : cursor == crSizeNESW ? Qt::SizeBDiagCursor
                          : cursor == crSizeNS   ? Qt::SizeVerCursor
                          : cursor == crSizeNWSE ? Qt::SizeFDiagCursor
                          : cursor == crSizeWE   ? Qt::SizeHorCursor
                          : cursor == crSizeAll  ? Qt::SizeAllCursor
                                                 : Qt::ArrowCursor;
  FWindow->setCursor(shape);
}

namespace {

unsigned ButtonBit(TMouseButton Button) {
  return 1u << Button;
}

}  // namespace

void TForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A new press of the button proves that the one held for a move handed to the window system
  // was released, whether or not the window system said so: the drag ends before the press.
  if (FSystemMoving && Button == mbLeft) SystemMoveEnded(X, Y);
  if (OnMouseDown) OnMouseDown(Button, Shift, X, Y);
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
  // The window system moves the window with the pointer: it stays on the control it pressed.
  if (FSystemMoving) return;
  TrackMouseControl(ControlAtPos(screenX - FLeft, screenY - FTop));
}

void TForm::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) FSystemMoving = false;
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
  // The window system takes the pointer for a move it carries out, and the window moves with
  // it: the pointer stays where it was pressed.
  if (FSystemMoving) return;
  TrackMouseControl(nullptr);
}

void TForm::InvalidateRect(const TRect& Rect) {
  if (!Rect.IsEmpty()) FWindow->update(ToQRect(Rect).translated(FWindow->ClientOffset()));
}

void TForm::RepaintRect(const TRect& Rect) {
  if (!Rect.IsEmpty() && FWindow->isVisible())
    FWindow->repaint(ToQRect(Rect).translated(FWindow->ClientOffset()));
}

void TForm::PaintArea(QPainter& Painter, const TRect& Dirty) {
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
    PaintArea(painter, ClientRect());
  }
  image.setDevicePixelRatio(1);
}

TRect TForm::ClientBounds() const {
  QPoint offset = FWindow->ClientOffset();
  return {offset.x(), offset.y(), offset.x() + FClientWidth, offset.y() + FClientHeight};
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
  if (FFocusControl && FFocusControl->KeyDown(Key, Shift)) {
    FTyped.clear();
    return true;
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
  if (FFocusControl && FFocusControl->KeyPress(Char)) return;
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
  FWindow->TakeInputMethod(FFocusControl && FFocusControl->AccessibleRole() == arEditableText);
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
  else
    MessageBeep(0);
}

bool TForm::Typing() const {
  return !FTyped.empty() && GetTickCount() - FTypedTick <= 1000;
}

void TForm::TypeAhead(char32_t Char) {
  if (!Typing()) FTyped.clear();
  FTyped += Char;
  FTypedTick = GetTickCount();
  std::vector<TControl*> group = FocusGroup();
  std::vector<TProfileText> names;
  for (TControl* control : group) names.push_back(control->AccessibleName());
  auto at = static_cast<std::size_t>(std::find(group.begin(), group.end(), FFocusControl) -
                                     group.begin());
  // A word no name starts with: the bell, as for an arrow with no one that way.
  if (std::optional<std::size_t> found = TypedMatch(names, at, FTyped))
    SetFocusedControl(group[*found]);
  else
    MessageBeep(0);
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

void TForm::ShownTo(TBitmap& Bitmap) {
  Bitmap.SetSize(FClientWidth, FClientHeight);
  QScreen* screen = FWindow->screen();
  if (!screen || Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  QPoint offset = FWindow->ClientOffset();
  QImage shown = screen->grabWindow(FWindow->winId(), offset.x(), offset.y()).toImage();
  QPainter painter(&Bitmap.Image());
  painter.drawImage(0, 0, shown);
}
