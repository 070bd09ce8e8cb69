#pragma once

// Typed scripts of pointer events for the off-screen tests. Each step goes to the form through
// the entry point the native window uses (TForm::MouseMove, MouseDown, MouseUp,
// MouseLeaveWindow), with no keys held.

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Form.h"

// One pointer event. The point is in the form's client coordinates or, when `Control` names one
// of the form's controls, relative to that control's top left corner.
struct TPointerStep {
  enum TKind { Move, Down, Up, Click, LeaveWindow };

  TKind Kind = Move;
  TMouseButton Button = mbLeft;
  int X = 0, Y = 0;
  const char* Control = nullptr;
};

inline TPointerStep Move(int x, int y) {
  return {TPointerStep::Move, mbLeft, x, y};
}
inline TPointerStep Move(const char* control, int x, int y) {
  return {TPointerStep::Move, mbLeft, x, y, control};
}
inline TPointerStep Down(TMouseButton button, int x, int y) {
  return {TPointerStep::Down, button, x, y};
}
inline TPointerStep Down(TMouseButton button, const char* control, int x, int y) {
  return {TPointerStep::Down, button, x, y, control};
}
inline TPointerStep Up(TMouseButton button, int x, int y) {
  return {TPointerStep::Up, button, x, y};
}
inline TPointerStep Up(TMouseButton button, const char* control, int x, int y) {
  return {TPointerStep::Up, button, x, y, control};
}
// A press and a release at the same point.
inline TPointerStep Click(TMouseButton button, int x, int y) {
  return {TPointerStep::Click, button, x, y};
}
inline TPointerStep Click(TMouseButton button, const char* control, int x, int y) {
  return {TPointerStep::Click, button, x, y, control};
}
// The pointer leaves the window.
inline TPointerStep LeaveWindow() {
  return {TPointerStep::LeaveWindow};
}

// The step as a line of text: "move 50 25", "down L A 0 0", "click R 10 10", "leave".
inline std::string ToString(const TPointerStep& step) {
  static const char* const verbs[] = {"move", "down", "up", "click", "leave"};
  std::string text = verbs[step.Kind];
  if (step.Kind == TPointerStep::LeaveWindow) return text;
  if (step.Kind != TPointerStep::Move)
    text += step.Button == mbLeft ? " L" : step.Button == mbRight ? " R" : " M";
  if (step.Control) text += std::string(" ") + step.Control;
  return text + " " + std::to_string(step.X) + " " + std::to_string(step.Y);
}

inline void PrintTo(const TPointerStep& step, std::ostream* out) {
  *out << ToString(step);
}

// Sends one step to the form.
inline void Play(TForm& form, const TPointerStep& step) {
  int x = step.X, y = step.Y;
  if (step.Control) {
    const TControl* found = nullptr;
    for (const auto& control : form.Controls())
      if (control->Name() == step.Control) found = control.get();
    if (!found) throw std::invalid_argument(std::string("no control named ") + step.Control);
    x += found->Left();
    y += found->Top();
  }
  switch (step.Kind) {
    case TPointerStep::Move:
      form.MouseMove(0, x, y);
      break;
    case TPointerStep::Down:
      form.MouseDown(step.Button, 0, x, y);
      break;
    case TPointerStep::Up:
      form.MouseUp(step.Button, 0, x, y);
      break;
    case TPointerStep::Click:
      form.MouseDown(step.Button, 0, x, y);
      form.MouseUp(step.Button, 0, x, y);
      break;
    case TPointerStep::LeaveWindow:
      form.MouseLeaveWindow();
      break;
  }
}

// Sends the steps to the form, one after the other.
inline void Play(TForm& form, const std::vector<TPointerStep>& steps) {
  for (const TPointerStep& step : steps) Play(form, step);
}
