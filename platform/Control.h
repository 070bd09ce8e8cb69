#pragma once

// Windowless controls: plain objects owned by a form, drawn by the form's paint handler and fed
// pointer events by the form's dispatch.

#include <string>

#include "Canvas.h"
#include "Color.h"
#include "System.h"
#include "Types.h"

class TControl;
class TForm;

// What a control lies on, as the control sees it: the form, which owns the native window,
// implements it. The rectangles are in the client area's coordinates.
class TWinControl : public TObject {
 public:
  // Marks a rectangle for painting later / paints it now.
  virtual void InvalidateRect(const TRect& Rect) = 0;
  virtual void RepaintRect(const TRect& Rect) = 0;
  // The cursor of a control changed: the pointer's shape follows the control under it.
  virtual void UpdateCursor() = 0;
  // The control holding the keyboard focus, or none.
  virtual TControl* FocusedControl() const = 0;
};

// What a control is to a screen reader. A list item tells its place among the other parts of
// its accessible parent ("3 of 32"), which is a list or a graphic holding them.
enum class TAccessibleRole {
  arNone,
  arGraphic,
  arLabel,
  arListItem,
  arPushButton,
  arTitleBar,
  arEditableText,
  arList
};
using enum TAccessibleRole;

// A windowless control: a rectangle on its form with pointer events.
class TControl : public TObject {
 public:
  explicit TControl(TForm* AOwner);
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TForm* Owner() const { return FOwner; }
  // The form the control lies on: none until it is set (the form sets it when it adopts the
  // control).
  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* Value);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  int Left() const { return FBounds.Left; }
  int Top() const { return FBounds.Top; }
  int Width() const { return FBounds.Width(); }
  int Height() const { return FBounds.Height(); }
  const TRect& BoundsRect() const { return FBounds; }
  void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
  // Moves and sizes the control; a change of size calls Resize.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);

  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }

  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }

  // A tab stop takes the keyboard focus. The form walks the tab stops by TabOrder, those of one
  // TabOrder in reading order; the arrow keys and typed letters stay among one TabOrder.
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value) { FTabOrder = Value; }
  // True while the control holds its form's keyboard focus.
  bool Focused() const;

  TAccessibleRole AccessibleRole() const { return FAccessibleRole; }
  void SetAccessibleRole(TAccessibleRole Value) { FAccessibleRole = Value; }
  // The name a screen reader reads and typed letters search, with "&" marks like a caption and
  // its encoding like a text read from the caption file: what OnGetAccessibleName gives at the
  // moment of asking, when it is set. SetAccessibleName takes code page 1250.
  virtual TProfileText AccessibleName() const;
  void SetAccessibleName(const std::string& Value) { FAccessibleName = {Value}; }
  // The control this one is a part of for a screen reader (the photograph of a person), or none
  // for the form itself. Not owned; the form clears the link when that control goes.
  TControl* AccessibleParent() const { return FAccessibleParent; }
  void SetAccessibleParent(TControl* Value) { FAccessibleParent = Value; }
  std::function<TProfileText()> OnGetAccessibleName;
  // The value a screen reader reads after the name (an edit field's text), UTF-8.
  virtual std::string AccessibleValue() const { return {}; }
  // Tells a listening screen reader that the name changed; one reads out the new name of the
  // control that has the focus.
  void AccessibleNameChanged();

  // Asks the form to repaint the control's rectangle later.
  void Invalidate();
  // Repaints the control's rectangle at once, before returning.
  void Repaint();
  // Repaints at once only the part `Area` (in the control's coordinates) of the control.
  void Repaint(const TRect& Area);

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnResize;
  TNotifyEvent OnEnter;  // the control got the keyboard focus
  TNotifyEvent OnExit;   // the control lost the keyboard focus

 protected:
  friend class TForm;

  // Pointer hooks, called by the form's dispatch; X and Y are relative to the control. The
  // defaults call the matching On... event.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Click();
  // The pointer came onto / went off the control.
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  // The size changed; the default calls OnResize.
  virtual void Resize();
  // Writes a setting that changes the look: nothing when it is unchanged, else the value and
  // a repaint.
  template <class T>
  void SetAndInvalidate(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Invalidate();
  }
  // All stored settings are in place (called once, before the form's OnCreate).
  virtual void Loaded() {}
  // Keys while the control holds the focus, after the form's OnKeyDown and before the form's own
  // use of them (Tab, the arrows, typed letters): true when the control used the key.
  virtual bool KeyDown(int /*Key*/, TShiftState /*Shift*/) { return false; }
  virtual bool KeyPress(char32_t /*Char*/) { return false; }
  // The control got / lost the keyboard focus; the defaults call OnEnter / OnExit.
  virtual void DoEnter();
  virtual void DoExit();
  // The form's window came into sight (some part of it can be seen) or went out of it (hidden,
  // minimised, unmapped or fully covered, as far as the window system tells).
  virtual void ExposedChanged(bool /*Exposed*/) {}

 private:
  TForm* FOwner;
  TWinControl* FParent = nullptr;
  std::string FName;
  TRect FBounds{0, 0, 0, 0};
  bool FVisible = true;
  TColor FColor = clBtnFace;
  TCursor FCursor = crDefault;
  std::string FHint;
  int FTag = 0;
  bool FTabStop = false;
  int FTabOrder = 0;
  TAccessibleRole FAccessibleRole = arNone;
  TProfileText FAccessibleName;
  TControl* FAccessibleParent = nullptr;
};

// A windowless control that draws itself on a canvas clipped to its rectangle.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TForm* AOwner) : TControl(AOwner) {}

  // The canvas to draw on while the control paints, or none outside painting.
  TCanvas* Canvas() const { return FCanvas; }

 protected:
  friend class TForm;
  // Draws the control on Canvas(), in the control's own coordinates.
  virtual void Paint() {}

 private:
  TCanvas* FCanvas = nullptr;
};

// What a screen reader's bridge hears of forms and controls. The bridge sits above them and
// installs itself (SetAccessibleObserver); until it does, nobody is told.
class TAccessibleObserver {
 public:
  // A form was made, with its native window.
  virtual void FormMade(TForm* Form) = 0;
  // The keyboard focus of `Form` moved to `Control` (none: to the form's window itself).
  virtual void FocusChanged(TForm* Form, TControl* Control) = 0;
  // The name of `Control` changed (a label's caption).
  virtual void NameChanged(TControl* Control) = 0;
  // The control is going.
  virtual void ControlGone(TControl* Control) = 0;

 protected:
  ~TAccessibleObserver() = default;
};

// The observer told of every form and control, or none.
TAccessibleObserver* AccessibleObserver();
void SetAccessibleObserver(TAccessibleObserver* Value);
