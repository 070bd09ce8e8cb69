#pragma once

// Where a form's window is on the screen, as the program asked and as the window system
// reported it, and drags of the window by the pointer.

#include <cstdint>
#include <deque>

class TFormWindow;

class TWindowPlacement {
 public:
  explicit TWindowPlacement(TFormWindow& Window) : FWindow(Window) {}

  // Where the window system last reported the window, or the place the program asked for last
  // while the window system has not reported on that move yet.
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  // Asks the window system to put the window at Left, Top.
  void MoveTo(int Left, int Top);
  // The window system reports the window at X, Y: one of the program's own moves arriving
  // (perhaps after a newer one was asked for), which changes nothing, or a place of the window
  // system's own choosing, which becomes the window's place.
  void WindowMoved(int X, int Y);
  // A pointer event showed the window at X, Y: that confirms the program's moves up to one asked
  // for at that place; the older place is no news while later moves may still be under way, but
  // moves the window system leaves unreported for long were refused.
  void WindowSeenAt(int X, int Y);
  // True while moves the program asked for have not been reported yet.
  bool MovesPending() const { return !FPendingMoves.empty(); }

  // Hands a drag of the pressed button to the window system, unless the program moves the window
  // itself (an X server without a window manager, no move refused so far) or the window system
  // cannot take it.
  void BeginDrag();
  // Moves the window by DX, DY for a drag the program carries out itself, after trying to hand
  // it to the window system (BeginDrag).
  void DragBy(int DX, int DY);
  // True while the window system moves the window for a drag handed to it.
  bool SystemMoving() const { return FSystemMoving; }
  // The drag handed to the window system is over; false when none ran.
  bool EndSystemMove();

 private:
  // Forgets the moves asked for and takes the place the window system reported.
  void TakeReportedPlace();

  TFormWindow& FWindow;
  int FLeft = 0;
  int FTop = 0;
  // A position asked of the window system whose report has not arrived yet, and when it was
  // asked (GetTickCount).
  struct TPendingMove {
    int Left, Top;
    uint32_t Tick;
  };
  // Moves asked of the window system and not reported yet, oldest first.
  std::deque<TPendingMove> FPendingMoves;
  // Where the window system last reported the window.
  int FReportedLeft = 0;
  int FReportedTop = 0;
  bool FSystemMoving = false;  // a drag was handed to the window system and has not ended
  // A move of the program's was refused or left unreported: later drags go to the window system.
  bool FMovesRefused = false;
};
