/*
 * Slides a prepared gradient bitmap back and forth across a strip, one move per tick of a separate
 * thread. The thread only times the ticks: Execute hands DoTick to the user-interface thread,
 * where Step moves the band and repaints it. BuildGradient redraws the bitmap when a size, a
 * colour or the direction changes, while ordinary ticks only copy it to a new place. The tick
 * handler must be set before the thread is resumed, and the thread must end before the control's
 * remaining members go.
 */
#include "QFWaitingGradient.h"

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "System.h"

namespace {

// Rounds to the nearest integer, halves to the even neighbour (the default rounding mode).
int RoundHalfEven(double Value) {
  return static_cast<int>(std::nearbyint(Value));
}

}  // namespace

TQFWaitingThread::TQFWaitingThread(TThreadStart Start) : TThread(Start) {}

TQFWaitingThread::~TQFWaitingThread() {
  // Must come before WaitFor, since Execute loops until termination is requested.
  Terminate();
  WaitFor();
}

void TQFWaitingThread::SetResting(bool Value) {
  // Stored before waking, so that the ticker finds its waiting condition met when it looks again.
  FResting.store(Value);
  if (!Value) Wake();
}

void TQFWaitingThread::Execute() {
  while (!Terminated()) {
    if (FResting.load()) {
      WaitUntil([this] { return !FResting.load(); });
      // Termination can also end the wait, and then no further tick may be handed over.
      if (Terminated()) break;
    }
    SynchronizeThenSleep([this] { DoTick(); }, [this] { return FInterval.load(); });
  }
}

void TQFWaitingThread::DoTick() {
  if (!FOnTick) return;
  // A failed tick goes to the application's error boundary; the next tick runs as usual.
  try {
    FOnTick();
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
}

TQFWaitingGradient::TQFWaitingGradient(TForm* AOwner) : TGraphicControl(AOwner) {
  SetParent(AOwner);
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 100, 10);
  FBitmap = std::make_unique<TBitmap>();
  BuildGradient();
  FitBandRects();
  // Starts suspended, so the interval and the handler are in place before the first tick.
  FThread = std::make_unique<TQFWaitingThread>(TThreadStart::Suspended);
  FThread->SetInterval(FInterval);
  FThread->SetOnTick([this] { Step(); });
  FThread->Resume();
  FCreating = false;
}

TQFWaitingGradient::~TQFWaitingGradient() {
  // The band goes first, so that a tick already handed over finds nothing to do; then the
  // ticker is told to end and waited for.
  FBitmap.reset();
  FThread.reset();
}

void TQFWaitingGradient::FitBandRects() {
  FSourceRect = Rect(0, 0, FGradientWidth, Height());
  FDestRect = Rect(0, 0, FGradientWidth, Height());
}

void TQFWaitingGradient::SetGradientWidth(int Value) {
  if (Value <= 0) {
    MessageBeep(0);
    return;
  }
  FGradientWidth = Value;
  // The band's right edge then lies at 0, just outside the control.
  FPosition = -Value;
  FitBandRects();
  if (!FCreating) BuildGradient();
  Invalidate();
}

void TQFWaitingGradient::SetStarTColor(TColor Value) {
  FStarTColor = Value;
  if (!FCreating) BuildGradient();
  Invalidate();
}

void TQFWaitingGradient::SetEndColor(TColor Value) {
  FEndColor = Value;
  if (!FCreating) BuildGradient();
  Invalidate();
}

void TQFWaitingGradient::SetInterval(uint32_t Value) {
  FInterval = Value;
  FThread->SetInterval(Value);
}

void TQFWaitingGradient::SetEnabled(bool Value) {
  FEnabled = Value;
  if (Value)
    FThread->Resume();
  else
    FThread->Suspend();
}

void TQFWaitingGradient::Resize() {
  TGraphicControl::Resize();
  FitBandRects();
  if (!FCreating) BuildGradient();
}

void TQFWaitingGradient::ExposedChanged(bool Exposed) {
  FThread->SetResting(!Exposed);
}

void TQFWaitingGradient::BuildGradient() {
  if (!FBitmap) return;
  TColor start = ColorToRGB(FStarTColor);
  TColor end = ColorToRGB(FEndColor);
  FFromColor = FMovingLeft ? end : start;
  FToColor = FMovingLeft ? start : end;
  // Both sizes at once: a bitmap with no height would not keep a width on its own.
  FBitmap->SetSize(FGradientWidth, Height());
  // One strip per visible pixel at most. A band of 50 in a control of 20 gets 20 strips, each 2.5
  // wide before rounding.
  int n = std::min(FGradientWidth, Width());
  if (n <= 0) return;
  const double from[3] = {double(GetRValue(FFromColor)), double(GetGValue(FFromColor)),
                          double(GetBValue(FFromColor))};
  const double to[3] = {double(GetRValue(FToColor)), double(GetGValue(FToColor)),
                        double(GetBValue(FToColor))};
  double delta[3];
  // Divided by n, so the last strip stops one step short of the target: from 0 to 100 in 50
  // strips, it is 98.
  for (int c = 0; c < 3; ++c) delta[c] = (to[c] - from[c]) / n;
  double step = static_cast<double>(FGradientWidth) / n;
  TCanvas& canvas = FBitmap->Canvas();
  canvas.Brush.Style = bsSolid;
  for (int i = 0; i < n; ++i) {
    int rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = RoundHalfEven(from[c] + i * delta[c]) & 0xFF;
    canvas.Brush.Color = RGB(rgb[0], rgb[1], rgb[2]);
    // A strip's right edge is rounded from the same value as the next one's left edge, so no gaps
    // or overlaps arise: with a step of 2.5 the edges are 0, 2, 5, 8, 10.
    canvas.FillRect(Rect(RoundHalfEven(i * step), 0, RoundHalfEven((i + 1) * step), Height()));
  }
}

void TQFWaitingGradient::Step() {
  if (!FBitmap) return;
  TRect before = FDestRect;
  bool rebuilt = false;
  // In a control 100 wide, a band of 50 climbs from -50 to 50, where its right edge meets the
  // control's. The next tick turns it and puts it at 100; leftwards it falls to 0, then restarts
  // at -50.
  if (!FMovingLeft) {
    if (FPosition + FGradientWidth < Width()) {
      FPosition += 2;
    } else {
      FMovingLeft = true;
      BuildGradient();
      rebuilt = true;
      FPosition = Width();
    }
  } else {
    if (FPosition > 0) {
      FPosition -= 2;
    } else {
      FMovingLeft = false;
      BuildGradient();
      rebuilt = true;
      FPosition = -FGradientWidth;
    }
  }
  FDestRect.Left = FPosition;
  FDestRect.Right = FPosition + FGradientWidth;
  // Only where the band was and where it is now can a pixel change, unless it was rebuilt.
  if (rebuilt)
    Repaint();
  else
    Repaint(TRect{std::min(before.Left, FDestRect.Left), 0, std::max(before.Right, FDestRect.Right),
                  Height()});
}

void TQFWaitingGradient::Paint() {
  TCanvas* canvas = Canvas();
  if (!canvas) return;
  // The background is filled only beside the band, so the band is not erased before it is copied.
  // Without a bitmap the width is 0.
  int bandWidth = FBitmap ? FBitmap->Width() : 0;
  canvas->Brush.Style = bsSolid;
  canvas->Brush.Color = Color();
  canvas->FillRect(Rect(0, 0, FPosition, Height()));
  canvas->FillRect(Rect(FPosition + bandWidth, 0, Width(), Height()));
  if (FBitmap) canvas->CopyRect(FDestRect, FBitmap->Canvas(), FSourceRect);
  if (int done = DoneWidth()) {
    canvas->Brush.Color = FEndColor;
    canvas->FillRect(Rect(0, 0, done, Height()));
  }
}

int TQFWaitingGradient::DoneWidth() const {
  if (FProgress < 0) return 0;
  // Progress above 1 fills the whole strip and no more; 0.5 of 101 pixels rounds to 51.
  return static_cast<int>(std::lround(std::min(FProgress, 1.0) * Width()));
}

void TQFWaitingGradient::SetProgress(double Value) {
  // All negative values become one, so switching from one to another causes no repaint.
  if (Value < 0) Value = -1;
  if (Value == FProgress) return;
  FProgress = Value;
  Invalidate();
}
