#include "QFWaitingGradient.h"

#include <algorithm>
#include <cmath>

#include "System.h"

namespace {

// Rounds to the nearest integer, halves to the even neighbour (the default rounding mode).
int RoundHalfEven(double Value) {
  return static_cast<int>(std::nearbyint(Value));
}

// Byte `Index` (0 red, 1 green, 2 blue) of a 24-bit colour.
int Channel(TColor Color, int Index) {
  return (Color >> (8 * Index)) & 0xFF;
}

}  // namespace

TQFWaitingThread::TQFWaitingThread(TThreadStart Start) : TThread(Start) {}

TQFWaitingThread::~TQFWaitingThread() {
  Terminate();
  WaitFor();
}

void TQFWaitingThread::Execute() {
  while (!Terminated()) {
    Synchronize([this] { DoTick(); });
    Sleep(FInterval.load());
  }
}

void TQFWaitingThread::DoTick() {
  if (FOnTick) FOnTick();
}

TQFWaitingGradient::TQFWaitingGradient(TForm* AOwner) : TGraphicControl(AOwner) {
  SetParent(AOwner);
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 100, 10);
  FInterval = 50;
  FEnabled = true;
  FStarTColor = clBtnFace;
  FEndColor = clBlack;
  FGradientWidth = 50;
  FPosition = -50;
  FBitmap = std::make_unique<TBitmap>();
  BuildGradient();
  FSourceRect = Rect(0, 0, FGradientWidth, Height());
  FDestRect = Rect(0, 0, FGradientWidth, Height());
  FMovingLeft = false;
  FThread = std::make_unique<TQFWaitingThread>(TThreadStart::Suspended);
  FThread->SetFreeOnTerminate(false);
  FThread->SetInterval(FInterval);
  FThread->SetOnTick([this] { Step(); });
  FThread->Resume();
  FCreating = false;
}

TQFWaitingGradient::~TQFWaitingGradient() {
  FBitmap.reset();
  FThread->Terminate();
  FThread.reset();
}

void TQFWaitingGradient::SetGradientWidth(int Value) {
  if (Value <= 0) {
    MessageBeep(0);
    return;
  }
  FGradientWidth = Value;
  FPosition = -Value;
  FSourceRect = Rect(0, 0, Value, Height());
  FDestRect = Rect(0, 0, Value, Height());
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
  FSourceRect = Rect(0, 0, FGradientWidth, Height());
  FDestRect = Rect(0, 0, FGradientWidth, Height());
  if (!FCreating) BuildGradient();
}

TColor TQFWaitingGradient::ResolveColor(TColor Value) {
  if (Value < 0) return static_cast<TColor>(GetSysColor(Value & 0x7FFFFFFF));
  return Value;
}

void TQFWaitingGradient::BuildGradient() {
  if (!FBitmap) return;
  TColor start = ResolveColor(FStarTColor);
  TColor end = ResolveColor(FEndColor);
  FFromColor = FMovingLeft ? end : start;
  FToColor = FMovingLeft ? start : end;
  // Both sizes at once: a bitmap with no height would not keep a width on its own.
  FBitmap->SetSize(FGradientWidth, Height());
  int n = std::min(FGradientWidth, Width());
  if (n <= 0) return;
  double from[3];
  double delta[3];
  for (int c = 0; c < 3; ++c) {
    from[c] = Channel(FFromColor, c);
    delta[c] = (Channel(FToColor, c) - from[c]) / n;
  }
  double step = static_cast<double>(FGradientWidth) / n;
  TCanvas& canvas = FBitmap->Canvas();
  canvas.Brush.Style = bsSolid;
  for (int i = 0; i < n; ++i) {
    int rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = RoundHalfEven(from[c] + i * delta[c]) & 0xFF;
    canvas.Brush.Color = RGB(rgb[0], rgb[1], rgb[2]);
    canvas.FillRect(Rect(RoundHalfEven(i * step), 0, RoundHalfEven((i + 1) * step), Height()));
  }
}

void TQFWaitingGradient::Step() {
  if (!FBitmap) return;
  try {
    TRect before = FDestRect;
    bool rebuilt = false;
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
      Repaint(TRect{std::min(before.Left, FDestRect.Left), 0,
                    std::max(before.Right, FDestRect.Right), Height()});
  } catch (...) {
    // A failed tick leaves the band as it is; the next tick tries again.
  }
}

void TQFWaitingGradient::Paint() {
  TCanvas* canvas = Canvas();
  if (!canvas) return;
  int bandWidth = FBitmap ? FBitmap->Width() : 0;
  canvas->Brush.Style = bsSolid;
  canvas->Brush.Color = Color();
  canvas->FillRect(Rect(0, 0, FPosition, Height()));
  canvas->FillRect(Rect(FPosition + bandWidth, 0, Width(), Height()));
  if (FBitmap) canvas->CopyRect(FDestRect, *FBitmap, FSourceRect);
}
