// The form's pointer dispatch: hit testing, the capture, the control under the pointer and its
// cursor.

#include "Form.h"

#include <algorithm>

#include "FormWindow.h"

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
  if (FPlacement.SystemMoving() && Button == mbLeft) SystemMoveEnded(X, Y);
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
  if (OnMouseMovePreview) OnMouseMovePreview(Shift, X, Y);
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
  int screenX = Left() + X;
  int screenY = Top() + Y;
  target->MouseMove(Shift, X - target->Left(), Y - target->Top());
  // The window system moves the window with the pointer: it stays on the control it pressed.
  if (FPlacement.SystemMoving()) return;
  TrackMouseControl(ControlAtPos(screenX - Left(), screenY - Top()));
}

void TForm::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  DeliverRelease(Button, Shift, X, Y);
  if (OnMouseUp) OnMouseUp(Button, Shift, X, Y);
}

void TForm::DeliverRelease(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) FPlacement.EndSystemMove();
  if (OnMouseUpPreview) OnMouseUpPreview(Button, Shift, X, Y);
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
  if (FPlacement.SystemMoving()) return;
  TrackMouseControl(nullptr);
}

void TForm::MouseWheel(TShiftState Shift, int Delta, int X, int Y) {
  if (OnMouseWheel) OnMouseWheel(Shift, Delta, X, Y);
}
