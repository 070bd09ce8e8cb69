/*
 * Receives Qt's events for a form's native window and passes them to the TWindowClient, and
 * carries out the client's requests for size, full screen and system moves. Pointer places are
 * shifted by FClientOffset on the way in, and painting is shifted by it on the way out, so the
 * client works in its own coordinates. Most calls into the client run inside Guard. On X11,
 * WatchExposure must run once the native window exists; from then on the raw xcb events arrive
 * too. A drag handed to the window system is polled by a timer, and the first sign of a released
 * button ends it.
 */
#include "FormWindow.h"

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
#include <QRegion>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>

#include <xcb/xcb.h>

#include "System.h"

namespace {

// The dark colour around the content when the window is larger than the content.
constexpr QRgb kSurround = 0xFF202020;

// Buttons other than these three give nullopt, and the press, double-click and release handlers
// then drop the event, so the client hears of neither half of such a click.
std::optional<TMouseButton> Button(Qt::MouseButton button) {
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

// Returns 0 for a key without a code here; keyPressEvent then skips KeyDown and still delivers the
// text the key types.
int Key(int key) {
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
    case Qt::Key_F1:
      return VK_F1;
    case Qt::Key_F10:
      return VK_F10;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_Menu:
      return VK_APPS;
    case Qt::Key_F11:
      return VK_F11;
    default:
      // A letter's code is its capital, as the toolkit's is.
      return key >= Qt::Key_A && key <= Qt::Key_Z ? key : 0;
  }
}

// The keys held, as shift-state flags.
TShiftState Keys(Qt::KeyboardModifiers keys) {
  TShiftState shift = 0;
  if (keys & Qt::ShiftModifier) shift |= ssShift;
  if (keys & Qt::AltModifier) shift |= ssAlt;
  if (keys & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

// The key's code as the form knows it, with the keys that mean something only with Ctrl held
// (plus, minus and the digits, which are characters otherwise) and the keypad's plus and minus.
int KeyOf(const QKeyEvent* event) {
  bool keypad = event->modifiers() & Qt::KeypadModifier;
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  int key = event->key();
  if (keypad && key == Qt::Key_Plus) return VK_ADD;
  if (keypad && key == Qt::Key_Minus) return VK_SUBTRACT;
  // Keypad digits go this way even with Ctrl held and come out as 0, so Ctrl with a keypad digit
  // is not taken for Ctrl with a digit of the main row.
  if (!ctrl || keypad) return Key(key);
  // Plus and equals often share a key, so Ctrl with that key gives the same code whether or not
  // Shift is held; minus and underscore are paired likewise.
  if (key == Qt::Key_Plus || key == Qt::Key_Equal) return VK_OEM_PLUS;
  if (key == Qt::Key_Minus || key == Qt::Key_Underscore) return VK_OEM_MINUS;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  return Key(key);
}

// Qt's buttons() is the state after the event: a press includes its own button, a release no
// longer does.
TShiftState Shift(const QMouseEvent* event) {
  TShiftState shift = Keys(event->modifiers());
  Qt::MouseButtons buttons = event->buttons();
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

}  // namespace

// Action runs at once, inside the call, so the lambdas may capture the handler's locals and its
// event by reference.
template <class F>
void TFormWindow::Guard(F&& Action) {
  try {
    Action();
  } catch (...) {
    FClient.HandleError(std::current_exception());
  }
}

TFormWindow::TFormWindow(TWindowClient& Client) : FClient(Client) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Qt clears nothing before a paint, so paintEvent has to cover every pixel of the region itself:
  // the surround here, the rest through the client.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt sends moves only while a button is down, and the form could not follow
  // the pointer for enter, leave and cursor changes.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  FSystemMoveWatch.setInterval(50);
  QObject::connect(&FSystemMoveWatch, &QTimer::timeout, [this] { WatchSystemMove(); });
  setAcceptDrops(true);
}

void TFormWindow::WatchExposure() {
  // A call before the native window exists leaves the flag unset, so a later call can still
  // succeed; after that, further calls do nothing and the filters are not installed twice.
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
  // Setting the event mask replaces this connection's whole selection on the window. Sending the
  // visibility bit alone would cut Qt off from its own events, hence the OR with the current mask.
  uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  // An xcb reply is allocated with malloc and belongs to the caller.
  free(attributes);
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

bool TFormWindow::StartSystemMove() {
  // The timer starts only once the window system has taken the drag; on false nothing has changed
  // and the caller can move the window itself.
  if (!windowHandle() || !windowHandle()->startSystemMove()) return false;
  FSystemMoveWatch.start();
  return true;
}

void TFormWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QRect client(FClientOffset, QSize(FClient.ClientWidth(), FClient.ClientHeight()));
  QRegion surround = event->region() - client;
  for (const QRect& r : surround) painter.fillRect(r, QColor(kSurround));
  painter.translate(FClientOffset);
  Guard([&] {
    // Each rectangle of the region is a PaintClient call of its own. QRect's right and bottom are
    // the last pixels inside, while TRect's lie one past them: a strip from 0, 10 wide, has
    // right() 9 and is passed as 10.
    for (const QRect& r : (event->region() & client).translated(-FClientOffset))
      FClient.PaintClient(painter, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  });
}

void TFormWindow::resizeEvent(QResizeEvent*) {
  // The form hears of the new size before CentreClient reads the client's size back to work out
  // the offset.
  if (FSizeable) Guard([&] { FClient.WindowResized(width(), height()); });
  CentreClient();
}

void TFormWindow::SetSizeable(bool Value) {
  FSizeable = Value;
  // Changing the flags of a visible window makes Qt hide it, so it has to be shown again
  // afterwards.
  setWindowFlags(Value ? Qt::Window : Qt::Window | Qt::FramelessWindowHint);
}

bool TFormWindow::FullScreen() const {
  return FBareFullScreen || (windowState() & Qt::WindowFullScreen);
}

void TFormWindow::SetFullScreen(bool Value) {
  // Asking twice for full screen must not reach the code below, which would overwrite
  // FNormalGeometry with the screen's own geometry.
  if (Value == FullScreen()) return;
  // Without a window manager nobody acts on a full-screen request, so the window is given the
  // screen's geometry directly.
  if (Value && QueryBareX() && screen()) {
    FNormalGeometry = geometry();
    FBareFullScreen = true;
    setGeometry(screen()->geometry());
    return;
  }
  // The way back follows the flag, not a new query: a window enlarged by hand is restored by hand
  // even if a window manager has started since.
  if (!Value && FBareFullScreen) {
    FBareFullScreen = false;
    setGeometry(FNormalGeometry);
    return;
  }
  if (Value)
    showFullScreen();
  else
    showNormal();
}

void TFormWindow::CentreClient() {
  // An 800 wide client in a 1000 wide window starts at 100. In a window smaller than the client
  // the offset stays 0, so the top left corner remains visible.
  QPoint offset(std::max(0, (width() - FClient.ClientWidth()) / 2),
                std::max(0, (height() - FClient.ClientHeight()) / 2));
  if (offset == FClientOffset) return;
  FClientOffset = offset;
  // A new offset shifts both the content and the surround, so the whole window is repainted.
  update();
}

void TFormWindow::FitClient(int Width, int Height) {
  if (FSizeable) {
    // An earlier setFixedSize leaves the least and greatest size equal; both are lifted here, or
    // the user could not resize the window.
    setMinimumSize(1, 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!FullScreen() && !(windowState() & Qt::WindowMaximized)) resize(Width, Height);
    // Resizing to the size the window already has brings no resize event, so the offset is brought
    // up to date here as well.
    CentreClient();
    return;
  }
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

void TFormWindow::mousePressEvent(QMouseEvent* event) {
  if (auto button = Button(event->button())) {
    // A window manager may have come or gone since the last press.
    if (*button == mbLeft) FOnBareX = QueryBareX();
    // ClientPoint also tells the form where the window was seen, so it runs before the press is
    // delivered.
    QPoint p = ClientPoint(event);
    Guard([&] { FClient.MouseDown(*button, Shift(event), p.x(), p.y()); });
  }
}

void TFormWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (auto button = Button(event->button())) {
    if (*button == mbLeft) FOnBareX = QueryBareX();
    QPoint p = ClientPoint(event);
    // Qt sends a double click in place of the second press. Passing it on as a press, marked
    // ssDouble, gives the release that follows a press to belong to.
    Guard([&] { FClient.MouseDown(*button, Shift(event) | ssDouble, p.x(), p.y()); });
  }
}

void TFormWindow::wheelEvent(QWheelEvent* event) {
  FWheelRest += event->angleDelta().y();
  // A notch is 120 units and the division drops the fraction towards zero, in both directions.
  // Three turns of 50 add up to 150: one notch is reported and 30 is kept for the next event.
  int notches = FWheelRest / 120;
  if (!notches) return;
  FWheelRest -= notches * 120;
  QPoint p = event->position().toPoint() - FClientOffset;
  TShiftState shift = Keys(event->modifiers());
  Guard([&] { FClient.MouseWheel(shift, notches * 120, p.x(), p.y()); });
}

void TFormWindow::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = ClientPoint(event);
  // A move without the left button shows that the system move is over. It is ended first, because
  // the form cuts its handling of a move short while SystemMoving holds.
  if (!(event->buttons() & Qt::LeftButton)) EndSystemMove(p);
  Guard([&] { FClient.MouseMove(Shift(event), p.x(), p.y()); });
}

void TFormWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (auto button = Button(event->button())) {
    QPoint p = ClientPoint(event);
    Guard([&] { FClient.MouseUp(*button, Shift(event), p.x(), p.y()); });
  }
}

void TFormWindow::enterEvent(QEnterEvent* event) {
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
    EndSystemMove(event->position().toPoint() - FClientOffset);
}

void TFormWindow::leaveEvent(QEvent*) {
  // A Wayland compositor keeps the pointer on the window while it moves it and tells nobody
  // of the release: the pointer leaving the window is the first sign that the move is over.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    EndSystemMove(mapFromGlobal(QCursor::pos()) - FClientOffset);
  // This comes after the end of the move, since the form ignores the pointer leaving while a
  // system move is on.
  Guard([&] { FClient.MouseLeaveWindow(); });
}

void TFormWindow::moveEvent(QMoveEvent* event) {
  FClient.WindowMoved(event->pos().x(), event->pos().y());
}

bool TFormWindow::eventFilter(QObject* watched, QEvent* event) {
  // Expose events go to the QWindow, not to the widget, which is why this object filters its
  // window handle. The event is only observed and still takes its normal course.
  if (event->type() == QEvent::Expose && watched == windowHandle()) ReportExposure();
  return QWidget::eventFilter(watched, event);
}

bool TFormWindow::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client rather than generated by the server; it is
  // masked off to get the type.
  switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      // A window manager that leaves a move of the program's undone says so in a configure
      // report of its own, in screen coordinates, which the toolkit passes over when the place
      // did not change. The toolkit's own reports arrive as moves.
      auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      // Only sent reports count here: in a generated one, x and y are relative to the parent,
      // which may be the window manager's frame.
      if (!(event->response_type & 0x80) || configure->window != winId()) break;
      QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
      QPoint place = FromDisplay(QPoint(configure->x, configure->y)) - frame;
      FClient.WindowMoved(place.x(), place.y());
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
        FClient.WindowLost();
      break;
  }
  // False lets Qt process the event as well; nothing is swallowed here.
  return false;
}

void TFormWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window by itself; what happens next is up to the
  // client's Close.
  event->ignore();
  FClient.Close();
}

void TFormWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (FClient.AcceptsDrops() && !DroppedFile(event->mimeData()).empty())
    event->acceptProposedAction();
}

void TFormWindow::dropEvent(QDropEvent* event) {
  std::string path = DroppedFile(event->mimeData());
  // Checked again at the drop, as the client's answer may have changed since the drag entered.
  if (!FClient.AcceptsDrops() || path.empty()) return;
  event->acceptProposedAction();
  Guard([&] { FClient.DropFile(path); });
}

std::string TFormWindow::DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return "";
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  return "";
}

void TFormWindow::keyPressEvent(QKeyEvent* event) {
  TShiftState shift = Keys(event->modifiers());
  int key = KeyOf(event);
  // Qt reports Shift+Tab as Backtab, which Key turns into plain VK_TAB; the flag keeps the
  // backward direction even if the modifiers lack Shift.
  if (event->key() == Qt::Key_Backtab) shift |= ssShift;
  Guard([&] {
    // A key the client handles in KeyDown types nothing. Otherwise its text follows, unless Ctrl,
    // Alt or Meta is held, so that an unused shortcut does not end up as a character.
    if (key && FClient.KeyDown(key, shift)) return;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
    // Going through UCS-4 makes a character beyond U+FFFF one KeyPress instead of two surrogate
    // halves.
    for (char32_t c : event->text().toUcs4()) FClient.KeyPress(c);
  });
}

void TFormWindow::TakeInputMethod(bool Value) {
  if (testAttribute(Qt::WA_InputMethodEnabled) == Value) return;
  setAttribute(Qt::WA_InputMethodEnabled, Value);
  // The update makes the input method query ImEnabled again, and inputMethodQuery answers from the
  // attribute, so the attribute is set first.
  if (QInputMethod* method = QGuiApplication::inputMethod()) method->update(Qt::ImEnabled);
}

void TFormWindow::inputMethodEvent(QInputMethodEvent* event) {
  Guard([&] {
    // Only committed text is typed; text still being composed is not passed on.
    for (char32_t c : event->commitString().toUcs4()) FClient.KeyPress(c);
  });
  event->accept();
}

QVariant TFormWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return testAttribute(Qt::WA_InputMethodEnabled);
  // The focused control's bounds, shifted to window coordinates, tell the input method where to
  // place its own windows. With nothing focused, Qt's default answer is used.
  if (query == Qt::ImCursorRectangle) {
    if (std::optional<TRect> r = FClient.FocusedBounds())
      return QRect(FClientOffset.x() + r->Left, FClientOffset.y() + r->Top, r->Width(),
                   r->Height());
  }
  return QWidget::inputMethodQuery(query);
}

QPoint TFormWindow::ClientPoint(const QMouseEvent* event) {
  QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
  QPoint local = event->position().toPoint();
  QPoint global = event->globalPosition().toPoint();
  // With the pointer at 500 on the screen and 100 in the window, and no frame, the window was at
  // 400. If moves are pending and the form's Left is already 390, the pointer counts as 110 in the
  // window, not 100.
  QPoint origin = global - local - frame;
  FClient.WindowSeenAt(origin.x(), origin.y());
  QPoint window =
      FClient.MovesPending() ? global - QPoint(FClient.Left(), FClient.Top()) - frame : local;
  return window - FClientOffset;
}

QPoint TFormWindow::FromDisplay(QPoint P) const {
  QScreen* shown = screen();
  if (!shown) return P;
  QPoint origin = shown->geometry().topLeft();
  // On a screen starting at 1920 with scale 2, display pixel 2120 is 200 pixels in and becomes
  // 1920 + 100 = 2020.
  return origin + (P - origin) / devicePixelRatioF();
}

void TFormWindow::EndSystemMove(QPoint P) {
  // Outside a system move this does nothing, so the move, enter, leave and timer handlers can call
  // it without checking first.
  if (!FClient.SystemMoving()) return;
  FSystemMoveWatch.stop();
  Guard([&] { FClient.SystemMoveEnded(P.x(), P.y()); });
}

void TFormWindow::WatchSystemMove() {
  // The form can end the move without this window, as it does on a left release, so the timer
  // stops itself at its next tick.
  if (!FClient.SystemMoving()) {
    FSystemMoveWatch.stop();
    return;
  }
  // The high bit means the button is down now, so the drag is still going on.
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return;
  EndSystemMove(mapFromGlobal(QCursor::pos()) - FClientOffset);
}

bool TFormWindow::SystemFramed() {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
  // The platform is tested as well because QueryBareX is also false where there is no X server at
  // all.
  return QGuiApplication::platformName() == QLatin1String("xcb") && !QueryBareX();
}

bool TFormWindow::QueryBareX() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return false;
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, screen->root), nullptr);
  if (!attributes) return false;
  // Only one client at a time may select substructure redirection on the root, and a window
  // manager needs it, so its absence from all clients' masks means none is running. Each failure
  // above returns false, which counts as managed.
  bool bare = !(attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
  free(attributes);
  return bare;
}

void TFormWindow::ReportExposure() {
  // FFullyCovered changes only through X visibility events; elsewhere it stays false and Qt's
  // exposure alone decides.
  bool exposed = windowHandle() && windowHandle()->isExposed() && !FFullyCovered;
  Guard([&] { FClient.WindowExposed(exposed); });
}
