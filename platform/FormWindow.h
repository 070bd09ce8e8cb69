#pragma once

// A form's one native window: it turns the toolkit's events into calls of its client (the form)
// and carries out what the form asks of the window system. It also reads the display's own
// events, for the reports the toolkit leaves out: whether the window is fully covered by others,
// and whether it was destroyed from outside.

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <string>

#include "WindowClient.h"

class QMimeData;

class TFormWindow : public QWidget, public QAbstractNativeEventFilter {
 public:
  explicit TFormWindow(TWindowClient& Client);

  TWindowClient& Client() const { return FClient; }

  // Starts the reports of the window coming into sight and going out of it; the native window
  // exists from the first show on.
  void WatchExposure();

  // Where the client area starts in the native window: the window system may give the window
  // more room than asked (a kiosk, a tiling manager), and the content then sits in its middle.
  QPoint ClientOffset() const { return FClientOffset; }

  // True when the display has a window manager: a move of the program's may then be refused,
  // where an X server without one carries out every move at once.
  bool WindowManaged() const { return !FOnBareX; }
  // True where the window system draws a sizeable window's frame, title and buttons, as it is
  // now: an X window manager (XWayland's too) or a Wayland compositor (or the toolkit's own
  // frame, where the compositor leaves that to its clients). False on an X server without a
  // window manager and off the screen.
  static bool SystemFramed();

  // Hands a drag of the pressed button to the window system; false when it cannot take it.
  bool StartSystemMove();

  // Asks for a window of the content's size. An X window manager may force another size on any
  // window; a Wayland compositor offers one (a kiosk, a tiling compositor) that the toolkit
  // would cut down to a fixed size: there the content's size is only the least.
  void FitClient(int Width, int Height);
  // A sizeable window: the window system's frame, and a client area of the window's whole size,
  // reported to the form as it changes.
  void SetSizeable(bool Value);
  // Over the whole screen and back (on a bare X server the window covers the screen itself).
  bool FullScreen() const;
  void SetFullScreen(bool Value);

  // An input method (for scripts typed by composition) serves an edit field that has the focus;
  // what it composes arrives as typed characters.
  void TakeInputMethod(bool Value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent*) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The display's events, before the toolkit handles them: the window's visibility changes, and
  // the window destroyed under the program (a desktop closing it by force), after which nothing
  // can be shown any more.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // Tab walks the form's own controls, never to another widget.
  bool focusNextPrevChild(bool) override { return false; }
  // The window's look does not change with the focus: no repaint.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}

 private:
  // The content's place: centred when the window system gave the window more room than asked.
  void CentreClient();
  // The pointer's place in client coordinates. The window system measures from where the window
  // was when the pointer moved, which is exact unless the program has since asked for moves not
  // yet carried out (a drag moving the window): then the place is taken from the pointer's place
  // on the screen and where the window is about to be.
  QPoint ClientPoint(const QMouseEvent* event);
  // A point of the display's own, in its pixels, in the toolkit's coordinates: at a scale
  // other than 1 a screen keeps its place and scales its size.
  QPoint FromDisplay(QPoint P) const;
  // Ends a drag handed to the window system, once the button is seen up, at client point P.
  void EndSystemMove(QPoint P);
  // Watches the button while the window system moves the window: the release goes to the
  // window system, and whether the program hears of it differs between window systems.
  void WatchSystemMove();
  // True on an X server whose root window no client redirects: no window manager.
  static bool QueryBareX();
  // Some part of the window can be seen: it is mapped (the toolkit's exposure) and not fully
  // covered.
  void ReportExposure();
  // What the form's code raises ends at its error boundary, never in the toolkit.
  template <class F>
  void Guard(F&& Action);
  // The first local file among dropped data, or "".
  static std::string DroppedFile(const QMimeData* data);

  TWindowClient& FClient;
  QPoint FClientOffset;
  bool FOnBareX = QueryBareX();
  QTimer FSystemMoveWatch;
  bool FWatchingExposure = false;
  bool FFullyCovered = false;  // as the display last reported
  bool FSizeable = false;
  // Full screen on a bare X server, and the place and size to go back to.
  bool FBareFullScreen = false;
  QRect FNormalGeometry;
  // The wheel's turn not yet reported (a fine wheel reports less than a notch at a time).
  int FWheelRest = 0;
};
