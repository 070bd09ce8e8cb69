#pragma once

// The basic types of the class library: objects, events, rectangles, pointer buttons and shift
// states, cursors.

#include <functional>
#include <string>

// Base of everything that can send an event.
class TObject {
 public:
  virtual ~TObject() = default;
};

// A method of an object, called with the sending object; an empty one is skipped.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Keys and buttons held during a pointer event, as a set of flags.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1 << 0;
constexpr TShiftState ssAlt = 1 << 1;
constexpr TShiftState ssCtrl = 1 << 2;
constexpr TShiftState ssLeft = 1 << 3;
constexpr TShiftState ssRight = 1 << 4;
constexpr TShiftState ssMiddle = 1 << 5;
// The press is the second of a double click.
constexpr TShiftState ssDouble = 1 << 6;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// A key went down: `Key` is its virtual-key code; setting it to 0 uses the key up.
using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;

// Pointer shapes.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crSizeAll = -22;

// A rectangle in pixels; right and bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  bool Intersects(const TRect& r) const {
    return !IsEmpty() && !r.IsEmpty() && Left < r.Right && r.Left < Right && Top < r.Bottom &&
           r.Top < Bottom;
  }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int Left, int Top, int Right, int Bottom) {
  return {Left, Top, Right, Bottom};
}

// Binds a method of an object into an event: OnClick = Method(this, &TForm1::QFImage2Click).
template <class C, class R, class... A>
auto Method(C* self, R (C::*method)(A...)) {
  return [self, method](A... args) { return (self->*method)(args...); };
}
