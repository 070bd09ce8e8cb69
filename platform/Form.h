#pragma once

// A form: one native window (borderless, or sizeable with the window system's frame) that owns its
// windowless controls, paints them, dispatches the pointer to them and walks them with the
// keyboard. The native window is a TFormWindow (FormWindow.h) and its place on the screen a
// TWindowPlacement; the form's pointer dispatch is in FormPointer.cpp, its keyboard walk in
// FormKeyboard.cpp, its painting and focus ring in FormPaint.cpp.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Canvas.h"
#include "Control.h"
#include "TypeAhead.h"
#include "WindowClient.h"
#include "WindowPlacement.h"

class TBitmap;
class TFormWindow;
class QObject;
class QWidget;

// What forms tell the application object, which sits above them and installs itself as their
// host (SetHost). Without a host, errors are dropped and the reports go unheard.
class TFormHost {
 public:
  // Close hid the form.
  virtual void FormClosed(TForm* Form) = 0;
  // The program's one error boundary: an error raised by a form's code inside a toolkit event.
  virtual void HandleException(std::exception_ptr Error) = 0;
  // A form's native window was destroyed from outside.
  virtual void WindowLost() = 0;

 protected:
  ~TFormHost() = default;
};

class TForm : public TWinControl, private TWindowClient {
 public:
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Creates a control owned by this form, on this form, above every control made before it.
  template <class T, class... Args>
  T* Create(Args&&... args) {
    auto control = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* result = control.get();
    Adopt(std::move(control));
    return result;
  }
  // Destroys a control now; it gets no further event.
  void Free(TControl* Control);

  const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
  // The control with this name, or none.
  TControl* FindControl(const std::string& Name) const;

  // Position of the window on the screen and size of its client area. The position is where the
  // window system last reported the window, or the place the program asked for last while the
  // window system has not reported on that move yet.
  int Left() const override { return FPlacement.Left(); }
  int Top() const override { return FPlacement.Top(); }
  void SetLeft(int Value);
  void SetTop(int Value);
  int ClientWidth() const override { return FClientWidth; }
  int ClientHeight() const override { return FClientHeight; }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  TRect ClientRect() const { return {0, 0, FClientWidth, FClientHeight}; }

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // Sets the window's icon from an XPM picture.
  void SetIcon(const char* const* Xpm);

  void Show();
  // Hides the window, unless OnCloseQuery says no; closing the application's main form ends the
  // message loop.
  void Close() override;
  std::function<bool()> OnCloseQuery;
  bool Showing() const;

  // Tells every control that its settings are in place, then runs OnCreate.
  void AfterConstruction();
  TNotifyEvent OnCreate;

  // Pointer entry points, in client coordinates: the native window calls these, and so can
  // tests. Moves outside the client area are possible while a control holds the capture.
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // The pointer left the window.
  void MouseLeaveWindow() override;
  // The wheel turned by Delta (120 a notch; positive away from the user) with the pointer at
  // client X, Y: OnMouseWheel hears of it.
  void MouseWheel(TShiftState Shift, int Delta, int X, int Y) override;
  std::function<void(TShiftState Shift, int Delta, int X, int Y)> OnMouseWheel;
  // See every move and release first, in client coordinates, before the control under the
  // pointer or holding the capture does (a drag over the controls, such as a pan).
  std::function<void(TShiftState Shift, int X, int Y)> OnMouseMovePreview;
  std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUpPreview;

  // A sizeable window has the window system's frame, title and buttons, and its client area
  // follows the size the user gives it: ClientWidth and ClientHeight then ask for a size, and
  // each size the window system gives is reported by OnResize. Set before the window shows;
  // otherwise the window is borderless and keeps the client size the program sets.
  bool Sizeable() const { return FSizeable; }
  void SetSizeable(bool Value);
  // Whether the window system draws a sizeable window's frame, title and buttons now: a window
  // manager on X11 (XWayland's too) or a Wayland compositor; not an X server without a window
  // manager, where a window has no frame at all, nor a display off the screen.
  bool SystemFramed() const;
  void WindowResized(int Width, int Height) override;
  TNotifyEvent OnResize;
  // A sizeable window over the whole screen, without its frame (on a bare X server, where no
  // window manager does that, the window covers the screen itself), and back.
  bool FullScreen() const;
  void SetFullScreen(bool Value);
  // Whether a sizeable window is maximised, and maximises it.
  bool Maximized() const;
  void SetMaximized(bool Value);
  // The screen the window shows on: its whole area and its name.
  TRect ScreenArea() const;
  std::string ScreenName() const;
  // Sees every press first, in client coordinates, before the control under it does.
  std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
  // Hears every release last, in client coordinates, once the controls have had it.
  std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;
  // The window system reports the window at X, Y on the screen: either one of the program's own
  // moves arriving (perhaps after a newer one was asked for), which changes nothing, or a place
  // of the window system's own choosing (its own move, or one of the program's moves clamped or
  // refused), which the form takes as its position.
  void WindowMoved(int X, int Y) override;
  // A pointer event showed the window at X, Y on the screen when the pointer moved. That confirms
  // the program's moves up to one asked for at that place; the older place is no news while later
  // moves may still be under way, but moves the window system leaves unreported for long were
  // refused.
  void WindowSeenAt(int X, int Y) override;
  // True while moves the program asked for have not been reported yet: pointer events then
  // measure from where the window is about to be, not from where it was when the pointer moved.
  bool MovesPending() const override { return FPlacement.MovesPending(); }

  // A drag of the window by the pointer, for a control that moves the window (a title bar).
  // Where the window system carries out the program's own moves (an X server without a window
  // manager) the program moves the window itself, by DragBy. Elsewhere BeginDrag, called on the
  // press, hands the whole drag to the window system, which moves the window until the button is
  // released (DragBy tries again if it could not); the control holding the pointer hears of that
  // release as usual, whichever way the move ends.
  void BeginDrag();
  void DragBy(int DX, int DY);
  // True while the window system moves the window for a drag handed to it.
  bool SystemMoving() const override { return FPlacement.SystemMoving(); }
  // The window system reports that the button is up while a drag handed to it ran: the pointer
  // capture ends as on a release at client X, Y.
  void SystemMoveEnded(int X, int Y) override;

  // Whether some part of the window can be seen, as the window system last reported: false
  // before it is first shown and while it is hidden, minimised, unmapped or fully covered.
  bool Exposed() const { return FExposed; }
  // The window system reports that the window came into sight or went out of it: the native
  // window calls this, and so can tests. Every control hears of each change (ExposedChanged),
  // and a control made while the window is reported out of sight hears of it at once.
  void WindowExposed(bool Exposed) override;

  // The topmost visible control under the point (the one created last), or none.
  TControl* ControlAtPos(int X, int Y) const;
  // The control holding the pointer capture, or none.
  TControl* CaptureControl() const { return FCaptureControl; }
  // The control last recorded under the pointer, or none.
  TControl* MouseControl() const { return FMouseControl; }
  // The control that received the button press still held, or none once every button pressed on
  // it is released. A move handler that acts on a held button acts only while this is its
  // control: a move queued before the press never takes part in a drag.
  TControl* PressedControl() const { return FPressedControl; }
  // The cursor shown over the window now.
  TCursor CurrentCursor() const { return FCurrentCursor; }

  // Keyboard entry points: the native window calls these, and so can tests. KeyDown takes a key
  // by its virtual-key code and returns true when it used the key (no character follows then);
  // KeyPress takes a typed character. Tab and Shift+Tab walk the tab stops, the arrow keys move
  // to the nearest tab stop of the same TabOrder in that direction, typed letters move to the
  // next one whose name starts with what was typed within the last second, Enter and Space
  // click the focused control, and Escape takes the focus away. OnKeyDown sees every key first.
  // TypingAhead is true while typed letters go on with a name begun (a space is one of them).
  bool KeyDown(int Key, TShiftState Shift) override;
  void KeyPress(char32_t Char) override;
  TKeyEvent OnKeyDown;
  // How typed letters compare with the names of the tab stops (empty: ShownTextStartsWith).
  TNameStart TypedNameStart;
  bool TypingAhead() const { return FTypeAhead.Typing(); }
  // A file from the desktop was dropped onto the window: its path. Without a handler the window
  // takes no drops.
  std::function<void(const std::string& Path)> OnDropFile;

  // The control holding the keyboard focus, or none. Setting it sends the old one exit, then the
  // new one enter.
  TControl* FocusedControl() const override { return FFocusControl; }
  void SetFocusedControl(TControl* Control);
  // The visible tab stops in the order Tab walks them.
  std::vector<TControl*> TabSequence() const;
  // True while the focused control is marked by a focus ring (two bands of 2 pixels, black at
  // the control's edge and white within): from a key until the pointer
  // moves, so a pointer user never sees it.
  bool FocusRectVisible() const { return FFocusRectVisible; }
  // Clicks the control without the pointer (keyboard, screen reader).
  void ClickControl(TControl* Control);

  // The name a screen reader reads for the window (code page 1250); the title stays Caption.
  const std::string& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const std::string& Value) { FAccessibleName = Value; }
  // The client area within the native window: the content is centred when the window system
  // gives the window more room than asked (a kiosk, a tiling manager).
  TRect ClientBounds() const;
  // What a screen reader says of the window after its name: how to use it (code page 1250).
  const std::string& AccessibleDescription() const { return FAccessibleDescription; }
  void SetAccessibleDescription(const std::string& Value) { FAccessibleDescription = Value; }
  // The native window (for the class library itself).
  QWidget* Handle() const;
  // The form whose native window this is, or none.
  static TForm* FromHandle(const QObject* Handle);

  // The application object that hears of every form, or none.
  static TFormHost* Host();
  static void SetHost(TFormHost* Value);

  // Marks a rectangle of the client area for painting later / paints it now.
  void InvalidateRect(const TRect& Rect) override;
  void RepaintRect(const TRect& Rect) override;
  // Renders the whole client area afresh (tests and measurements), as a screen of `Scale` device
  // pixels per pixel shows it: the bitmap gets that many times the client area's size.
  void PaintTo(TBitmap& Bitmap, double Scale = 1);
  // Reads back what the window system shows of the client area now, painted piece by piece as
  // it was (tests).
  void ShownTo(TBitmap& Bitmap);

 private:
  void Adopt(std::unique_ptr<TControl> Control);
  // A release to the control holding the capture or under the pointer: its click first.
  void DeliverRelease(TMouseButton Button, TShiftState Shift, int X, int Y);
  // Paints the part `Dirty` of the client area on `Painter`: background, then every visible
  // control that meets it, in creation order, each clipped and translated to itself.
  void PaintClient(QPainter& Painter, const TRect& Dirty) override;
  // Records the control under the pointer and sends leave and enter as it changes.
  void TrackMouseControl(TControl* Now);
  void UpdateCursor() override;
  void ShowFocusRect(bool Value);
  void PaintFocusRect(QPainter& Painter, const TRect& Dirty);
  // Moves the focus along the tab sequence by Step (1 or -1), round at either end.
  void StepFocus(int Step);
  // Moves the focus to the nearest tab stop of its group in the arrow key's direction.
  void MoveFocus(int Key);
  // The tab stops of the focused control's TabOrder (or the first one's), in tab order.
  std::vector<TControl*> FocusGroup() const;
  // Moves the focus by what has been typed.
  void TypeAhead(char32_t Char);
  std::optional<TRect> FocusedBounds() const override;
  bool AcceptsDrops() const override { return static_cast<bool>(OnDropFile); }
  void DropFile(const std::string& Path) override { OnDropFile(Path); }
  void HandleError(std::exception_ptr Error) override;
  void WindowLost() override;

  std::vector<std::unique_ptr<TControl>> FControls;
  std::unique_ptr<TFormWindow> FWindow;
  TWindowPlacement FPlacement;
  TControl* FCaptureControl = nullptr;
  TControl* FMouseControl = nullptr;
  TControl* FPressedControl = nullptr;
  unsigned FPressedButtons = 0;  // buttons pressed on FPressedControl and not yet released
  TCursor FCurrentCursor = crDefault;
  bool FExposed = false;
  bool FSizeable = false;
  bool FExposureReported = false;  // the window system has reported on the window at least once
  int FClientWidth = 0;
  int FClientHeight = 0;
  TColor FColor = clBtnFace;
  TFont FFont;
  std::string FCaption;
  TControl* FFocusControl = nullptr;
  bool FFocusRectVisible = false;
  TTypeAhead FTypeAhead;
  std::string FAccessibleName;
  std::string FAccessibleDescription;
};
