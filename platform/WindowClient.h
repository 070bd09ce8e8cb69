#pragma once

// What a form's native window asks of its form and tells it.

#include <exception>
#include <optional>
#include <string>

#include "Types.h"

class QPainter;

// What the native window asks of and tells its form; positions are in the form's client
// coordinates unless they are on the screen.
class TWindowClient {
 public:
  // The size of the content.
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  // Paints the part `Dirty` of the content.
  virtual void PaintClient(QPainter& Painter, const TRect& Dirty) = 0;

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
  virtual void MouseMove(TShiftState Shift, int X, int Y) = 0;
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
  virtual void MouseLeaveWindow() = 0;
  // The wheel turned by Delta (120 a notch; positive away from the user) with the pointer at X, Y.
  virtual void MouseWheel(TShiftState Shift, int Delta, int X, int Y) = 0;
  // The window system gave a sizeable window a client area of Width x Height.
  virtual void WindowResized(int Width, int Height) = 0;
  // A key by its virtual-key code: true when the form used it (no character follows then).
  virtual bool KeyDown(int Key, TShiftState Shift) = 0;
  virtual void KeyPress(char32_t Char) = 0;
  // Where an input method shows what it composes: the focused control's rectangle, if any.
  virtual std::optional<TRect> FocusedBounds() const = 0;

  // Where the program last asked to have the window on the screen, and whether some of its
  // moves are still unreported (pointer events then measure from there).
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual bool MovesPending() const = 0;
  // The window system reports the window at X, Y on the screen / a pointer event showed it there.
  virtual void WindowMoved(int X, int Y) = 0;
  virtual void WindowSeenAt(int X, int Y) = 0;
  // True while the window system moves the window for a drag; the button was seen up at X, Y.
  virtual bool SystemMoving() const = 0;
  virtual void SystemMoveEnded(int X, int Y) = 0;

  // Some part of the window came into sight, or none is in sight any more.
  virtual void WindowExposed(bool Exposed) = 0;
  // The window system asks to close the window.
  virtual void Close() = 0;
  // Whether the form takes dropped files, and one dropped.
  virtual bool AcceptsDrops() const = 0;
  virtual void DropFile(const std::string& Path) = 0;
  // An error raised by the form's code inside a toolkit event: it goes no further.
  virtual void HandleError(std::exception_ptr Error) = 0;
  // The native window was destroyed from outside.
  virtual void WindowLost() = 0;

 protected:
  ~TWindowClient() = default;
};
