#pragma once

// The waiting band: a windowless strip along which a colour gradient slides back and forth, two
// pixels a tick, driven by a ticker thread of its own.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Bitmap.h"
#include "Color.h"
#include "Control.h"
#include "Thread.h"

// The band's ticker. Until told to terminate, it hands a tick to the user-interface thread, waits
// until the tick has run there, then sleeps Interval milliseconds. Ticks never pile up: while the
// user-interface thread is busy, the ticker waits for it. While it rests (nobody can see the
// band), it hands over nothing and waits without waking until it is told to go on.
class TQFWaitingThread : public TThread {
 public:
  explicit TQFWaitingThread(TThreadStart Start);
  ~TQFWaitingThread() override;

  // Milliseconds between ticks; a new value applies from the next sleep on.
  uint32_t Interval() const { return FInterval.load(); }
  void SetInterval(uint32_t Value) { FInterval.store(Value); }

  // Called on the user-interface thread at every tick; set it before the ticker starts. What it
  // raises goes to the application's error boundary.
  const TThreadMethod& OnTick() const { return FOnTick; }
  void SetOnTick(TThreadMethod Value) { FOnTick = std::move(Value); }

  // Resting holds the ticker before its next hand-over, apart from the counted pauses: a rest
  // neither adds a pause nor takes one away, and the ticker runs only when neither holds it.
  // Going on wakes it at once, and its next tick follows straight away.
  bool Resting() const { return FResting.load(); }
  void SetResting(bool Value);

 protected:
  void Execute() override;

 private:
  // Runs on the user-interface thread: calls OnTick when it is assigned.
  void DoTick();

  // Written by the user-interface thread and read by the ticker, so atomic.
  std::atomic<uint32_t> FInterval = 50;
  std::atomic<bool> FResting = false;
  // Read only on the user-interface thread (in DoTick), written before the ticker starts.
  TThreadMethod FOnTick;
};

// A band FGradientWidth pixels wide, from StarTColor to EndColor, moving across the control's
// background (Color). The end colour always lies at the end of the band that leads in its
// direction of travel: each time the band has left the control at one edge, it comes back in at
// that edge, the other way, with its colours reversed.
class TQFWaitingGradient : public TGraphicControl {
 public:
  // Makes the control on AOwner, 100 x 10, with its ticker running.
  explicit TQFWaitingGradient(TForm* AOwner);
  // Drops the band, then ends the ticker and waits for it; a tick it has already handed over
  // runs meanwhile and finds no band.
  ~TQFWaitingGradient() override;

  // The band's width in pixels, always above 0. Writing 0 or less beeps and changes nothing;
  // writing a width puts the band just beyond the left edge, keeping its direction.
  int GradientWidth() const { return FGradientWidth; }
  void SetGradientWidth(int Value);

  // The colour the band starts from (spelled with a capital T, as it always was).
  TColor StarTColor() const { return FStarTColor; }
  void SetStarTColor(TColor Value);

  // The colour of the band's leading end.
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);

  // Milliseconds between ticks.
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);

  // True runs the ticker, false pauses it. Every write counts, as thread pauses do: false twice
  // and true once leaves it paused.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);

  // The share of a piece of work done, from 0 to 1: the strip is filled that far from its left
  // edge in EndColor, over the band, which goes on sliding. Negative (as made): no share, only
  // the band.
  double Progress() const { return FProgress; }
  void SetProgress(double Value);

  // One tick: moves the band two pixels, turning it about where it has left the control, and
  // repaints at once where the band was and where it is now (all of it after a turn). Does nothing
  // once the band is gone. The ticker runs it on the user-interface thread.
  void Step();

  // Read-only views of the band's state (tests and measurements).
  int Position() const { return FPosition; }
  bool MovingLeft() const { return FMovingLeft; }
  TColor FromColor() const { return FFromColor; }
  TColor ToColor() const { return FToColor; }
  const TRect& SourceRect() const { return FSourceRect; }
  const TRect& DestRect() const { return FDestRect; }
  const TBitmap* Bitmap() const { return FBitmap.get(); }
  const TQFWaitingThread* Thread() const { return FThread.get(); }

 protected:
  // Background on both sides of the band, then the band, then the share done.
  void Paint() override;
  // OnResize first, then the band is fitted to the new height.
  void Resize() override;
  // The ticker rests while the form's window cannot be seen, and goes on as soon as any part
  // of it shows; the band goes on from where it stood.
  void ExposedChanged(bool Exposed) override;

 private:
  // The band's source and destination: the whole band, at the control's left edge.
  void FitBandRects();
  // Draws the band into FBitmap: strips from FFromColor towards FToColor, one per pixel of the
  // band or, when the control is narrower than the band, one per pixel of the control.
  void BuildGradient();
  // How far from the left edge the share done fills the strip (0 without one).
  int DoneWidth() const;

  bool FMovingLeft = false;  // false: travelling to the right
  std::unique_ptr<TBitmap> FBitmap;
  int FPosition = -50;  // x of the band's left edge within the control
  int FGradientWidth = 50;
  TColor FFromColor = 0;  // colour of the band's left end
  TColor FToColor = 0;    // colour the band tends to at its right end
  TColor FStarTColor = clBtnFace;
  TColor FEndColor = clBlack;
  TRect FSourceRect;        // the part of FBitmap that is copied
  TRect FDestRect;          // where it lands on the control
  bool FCreating = true;    // holds back rebuilding of the band while the constructor runs
  uint32_t FInterval = 50;  // the ticker keeps its own copy
  bool FEnabled = true;
  double FProgress = -1;
  std::unique_ptr<TQFWaitingThread> FThread;
};
