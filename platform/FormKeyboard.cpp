// The form's keyboard walk: keys to the focused control first, then Tab, the arrows, typed
// letters, Enter, Space and Escape; the focus and its order.

#include "Form.h"

#include <algorithm>

#include "FocusOrder.h"
#include "FormWindow.h"

// OnKeyDown comes first, then the focused control, then the form's own keys. False means that
// nobody used the key, so its character may still arrive through KeyPress.
bool TForm::KeyDown(int Key, TShiftState Shift) {
  ShowFocusRect(true);
  if (OnKeyDown) {
    OnKeyDown(this, Key, Shift);
    // A handler uses up a key by setting it to 0; neither the control nor the form then acts on
    // it.
    if (Key == 0) return true;
  }
  if (FFocusControl && FFocusControl->KeyDown(Key, Shift)) {
    FTypeAhead.Clear();
    return true;
  }
  // Combinations with Ctrl or Alt are left to others once the handler and the focused control have
  // passed them up, so Ctrl+Tab does not walk the focus.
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
      if (FTypeAhead.Typing()) return false;
      [[fallthrough]];
    case VK_RETURN:
      if (FFocusControl) ClickControl(FFocusControl);
      break;
    default:
      return false;
  }
  // Only keys the form used get here. Letters, and a space within a name, returned false above,
  // which keeps the name begun.
  FTypeAhead.Clear();
  return true;
}

void TForm::KeyPress(char32_t Char) {
  // Control characters, such as the 0x0D of Enter, are keys for KeyDown and never text.
  if (Char < 0x20 || Char == 0x7F) return;
  ShowFocusRect(true);
  if (FFocusControl && FFocusControl->KeyPress(Char)) return;
  TypeAhead(Char);
}

void TForm::SetFocusedControl(TControl* Control) {
  if (Control == FFocusControl) return;
  TControl* old = FFocusControl;
  // Set before the handlers run, so DoExit already sees the new focus.
  FFocusControl = Control;
  if (FFocusRectVisible) {
    if (old) InvalidateRect(old->BoundsRect());
    if (Control) InvalidateRect(Control->BoundsRect());
  }
  if (old) old->DoExit();
  // DoExit may have moved the focus again or freed the new control. The enter is sent only if the
  // focus is still where this call put it.
  if (Control && FFocusControl == Control) Control->DoEnter();
  // Goes by FFocusControl, not Control, because the handlers above may have changed it.
  FWindow->TakeInputMethod(FFocusControl && FFocusControl->AccessibleRole() == arEditableText);
  if (TAccessibleObserver* observer = AccessibleObserver())
    observer->FocusChanged(this, FFocusControl);
}

std::vector<TControl*> TForm::TabSequence() const {
  std::vector<TControl*> stops;
  for (const auto& control : FControls)
    if (control->TabStop() && control->Visible()) stops.push_back(control.get());
  // Brings equal TabOrders together: 2, 1, 2 becomes 1, 2, 2, which the loop below treats as two
  // runs.
  std::stable_sort(stops.begin(), stops.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  // Each run of one TabOrder in reading order.
  for (auto first = stops.begin(); first != stops.end();) {
    auto last = std::find_if(first, stops.end(),
                             [&](TControl* c) { return c->TabOrder() != (*first)->TabOrder(); });
    // A copy, because the run is written back over its own place in stops.
    std::vector<TControl*> run(first, last);
    std::vector<TRect> rects;
    for (TControl* c : run) rects.push_back(c->BoundsRect());
    std::vector<std::size_t> order = ReadingOrder(rects);
    for (std::size_t i = 0; i < order.size(); ++i) first[i] = run[order[i]];
    first = last;
  }
  return stops;
}

// When the focus is on none of the visible tab stops, the group is that of the first stop. The
// result is empty only when there are no stops.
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
  // Adding n before the second remainder keeps the index from going negative: of 5 stops, a step
  // back from 0 gives -1, then 4, and a step on from 4 gives 0. With no stop focused, Tab starts
  // at the first and Shift+Tab at the last.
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
  // rects runs parallel to group, so positions in one serve for the other. Arrows do not wrap
  // round: with nothing in that direction the focus stays and a beep sounds.
  if (auto next = NearestInDirection(rects, at - group.begin(), direction))
    SetFocusedControl(group[*next]);
  else
    MessageBeep(0);
}

void TForm::TypeAhead(char32_t Char) {
  std::vector<TControl*> group = FocusGroup();
  std::vector<TProfileText> names;
  for (TControl* control : group) names.push_back(control->AccessibleName());
  // Equals group.size() when no control of the group has the focus.
  auto at = static_cast<std::size_t>(std::find(group.begin(), group.end(), FFocusControl) -
                                     group.begin());
  // Without a match the focus stays where it is.
  if (std::optional<std::size_t> found = FTypeAhead.Type(Char, names, at, TypedNameStart))
    SetFocusedControl(group[*found]);
}

void TForm::ClickControl(TControl* Control) {
  if (Control) Control->Click();
}

// No focus gives an empty optional, not an empty rectangle, so callers can tell it from a focused
// control without size.
std::optional<TRect> TForm::FocusedBounds() const {
  if (!FFocusControl) return std::nullopt;
  return FFocusControl->BoundsRect();
}
