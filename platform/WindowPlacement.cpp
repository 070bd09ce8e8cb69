#include "WindowPlacement.h"

#include <algorithm>

#include "FormWindow.h"
#include "System.h"

namespace {

// How long a window manager may take to carry out a move before the form takes it as refused.
constexpr uint32_t kMoveReportLimit = 500;

}  // namespace

void TWindowPlacement::MoveTo(int Left, int Top) {
  FLeft = Left;
  FTop = Top;
  // Reports of the window's place arrive later than the moves asked for; a report of an older
  // move must not undo a newer one (a drag sets the left, then the top, from this place).
  FPendingMoves.push_back({FLeft, FTop, GetTickCount()});
  // A window system that never reports some moves must not make the list grow for ever.
  if (FPendingMoves.size() > 64) FPendingMoves.pop_front();
  FWindow.move(FLeft, FTop);
}

void TWindowPlacement::WindowMoved(int X, int Y) {
  FReportedLeft = X;
  FReportedTop = Y;
  auto own = std::find_if(FPendingMoves.begin(), FPendingMoves.end(),
                          [&](const TPendingMove& m) { return m.Left == X && m.Top == Y; });
  if (own != FPendingMoves.end()) {
    FPendingMoves.erase(FPendingMoves.begin(), own + 1);
    if (FPendingMoves.empty()) TakeReportedPlace();
    return;
  }
  // Another place than every move still under way: the window system chose it.
  if (!FPendingMoves.empty()) FMovesRefused = true;
  TakeReportedPlace();
}

void TWindowPlacement::WindowSeenAt(int X, int Y) {
  auto own = std::find_if(FPendingMoves.begin(), FPendingMoves.end(),
                          [&](const TPendingMove& m) { return m.Left == X && m.Top == Y; });
  if (own != FPendingMoves.end()) {
    WindowMoved(X, Y);
    return;
  }
  if (FPendingMoves.empty()) {
    FReportedLeft = X;
    FReportedTop = Y;
    TakeReportedPlace();
    return;
  }
  // An X server without a window manager carries out every move; its reports only lag.
  if (!FWindow.WindowManaged() || GetTickCount() - FPendingMoves.back().Tick < kMoveReportLimit)
    return;
  FMovesRefused = true;
  FReportedLeft = X;
  FReportedTop = Y;
  TakeReportedPlace();
}

void TWindowPlacement::TakeReportedPlace() {
  FPendingMoves.clear();
  FLeft = FReportedLeft;
  FTop = FReportedTop;
}

void TWindowPlacement::BeginDrag() {
  bool movesItself = !FWindow.WindowManaged() && !FMovesRefused;
  if (!FSystemMoving && !movesItself && FWindow.StartSystemMove()) FSystemMoving = true;
}

void TWindowPlacement::DragBy(int DX, int DY) {
  BeginDrag();
  if (FSystemMoving || (DX == 0 && DY == 0)) return;
  MoveTo(FLeft + DX, FTop);
  MoveTo(FLeft, FTop + DY);
}

bool TWindowPlacement::EndSystemMove() {
  if (!FSystemMoving) return false;
  FSystemMoving = false;
  return true;
}
