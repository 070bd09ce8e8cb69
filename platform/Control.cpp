/*
 * Keeps a control's stored settings and its picture on the form in step, and passes pointer and
 * focus hooks on to the events. Painting is asked of the parent in the parent's coordinates, so a
 * control without a parent just stores its values. The one accessible observer is shared by all
 * controls.
 */
#include "Control.h"

#include <algorithm>

namespace {

TAccessibleObserver* gAccessibleObserver = nullptr;

}  // namespace

TAccessibleObserver* AccessibleObserver() {
  return gAccessibleObserver;
}

// The observer is not owned: it must be replaced or set to null before it goes, as controls call
// it even while they are destroyed.
void SetAccessibleObserver(TAccessibleObserver* Value) {
  gAccessibleObserver = Value;
}

TControl::TControl(TForm* AOwner) : FOwner(AOwner) {}

TControl::~TControl() {
  if (gAccessibleObserver) gAccessibleObserver->ControlGone(this);
}

void TControl::SetParent(TWinControl* Value) {
  if (FParent == Value) return;
  // Asked once of the old parent and once of the new, so that the control vanishes from one and
  // appears on the other.
  Invalidate();
  FParent = Value;
  Invalidate();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TRect bounds{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
  if (bounds == FBounds) return;
  bool resized = bounds.Width() != FBounds.Width() || bounds.Height() != FBounds.Height();
  Invalidate();
  FBounds = bounds;
  Invalidate();
  if (resized) Resize();
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // Invalidate would do nothing here when hiding, as FVisible is already false.
  if (FParent) FParent->InvalidateRect(FBounds);
}

void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Invalidate();
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  if (FParent) FParent->UpdateCursor();
}

void TControl::Invalidate() {
  if (FParent && FVisible) FParent->InvalidateRect(FBounds);
}

void TControl::Repaint() {
  if (FParent && FVisible) FParent->RepaintRect(FBounds);
}

void TControl::Repaint(const TRect& Area) {
  // Clipped to the control, then moved to the parent's coordinates: {-5, 0, 20, 10} in a 50 by 30
  // control at 100, 40 becomes {100, 40, 120, 50}.
  TRect area{std::max(Area.Left, 0), std::max(Area.Top, 0), std::min(Area.Right, Width()),
             std::min(Area.Bottom, Height())};
  if (FParent && FVisible && !area.IsEmpty()) FParent->RepaintRect(area.Offset(Left(), Top()));
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

bool TControl::Focused() const {
  return FParent && FParent->FocusedControl() == this;
}

TProfileText TControl::AccessibleName() const {
  return OnGetAccessibleName ? OnGetAccessibleName() : FAccessibleName;
}

void TControl::AccessibleNameChanged() {
  if (gAccessibleObserver) gAccessibleObserver->NameChanged(this);
}

void TControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
  if (OnExit) OnExit(this);
}
