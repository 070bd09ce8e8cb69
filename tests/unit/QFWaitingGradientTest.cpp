// TQFWaitingGradient: construction, the band's strips, a whole cycle of steps, the property
// writers, pausing the ticker, resting it while the window is out of sight, the picture on the
// form, and ending while the ticker is busy.
// The ticker sleeps through a hand-driven sleeper, so no test waits on the clock.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Form.h"
#include "QFWaitingGradient.h"
#include "System.h"
#include "Thread.h"
#include "ThreadTesting.h"

namespace {

struct TRGB {
  int R, G, B;
  bool operator==(const TRGB&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRGB& c) {
  return out << "(" << c.R << ", " << c.G << ", " << c.B << ")";
}

TRGB Split(TColor c) {
  return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
}

// Numerator / Denominator (> 0) to the nearest integer, halves to the even one, in integers.
long DivideHalfEven(long Numerator, long Denominator) {
  long quotient = Numerator / Denominator;
  long remainder = Numerator % Denominator;
  if (remainder < 0) {
    quotient -= 1;
    remainder += Denominator;
  }
  if (2 * remainder > Denominator || (2 * remainder == Denominator && quotient % 2 != 0))
    ++quotient;
  return quotient;
}

// The band as the drawing rule has it, worked out with exact fractions: n = min(band, control)
// strips; strip i covers [i * band / n, (i + 1) * band / n) rounded, and each channel is
// from + i * (to - from) / n rounded.
std::vector<TRGB> ExpectedBand(TRGB From, TRGB To, int Band, int ControlWidth) {
  int n = std::min(Band, ControlWidth);
  std::vector<TRGB> columns(Band);
  for (int i = 0; i < n; ++i) {
    auto channel = [&](int from, int to) {
      return static_cast<int>(DivideHalfEven(long{from} * n + long{to - from} * i, n)) & 0xFF;
    };
    TRGB colour{channel(From.R, To.R), channel(From.G, To.G), channel(From.B, To.B)};
    for (long x = DivideHalfEven(long{i} * Band, n); x < DivideHalfEven(long{i + 1} * Band, n); ++x)
      columns[x] = colour;
  }
  return columns;
}

class QFWaitingGradientTest : public ::testing::Test {
 protected:
  QFWaitingGradientTest() {
    TThread::SetSleeper(&FSleeper);
    FForm = std::make_unique<TForm>();
  }
  ~QFWaitingGradientTest() override {
    Application().OnException = nullptr;
    FForm.reset();
    TThread::SetSleeper(nullptr);
    SetMessageBeepSink(nullptr);
  }

  // A band whose ticker has made its first tick and now sleeps until the test releases it.
  TQFWaitingGradient* MakeBand(int Width = 100) {
    int entered = FSleeper.Entered();
    auto* band = FForm->Create<TQFWaitingGradient>();
    band->SetBounds(0, 0, Width, 10);
    EXPECT_TRUE(PumpUntil([&] { return FSleeper.Entered() == entered + 1; }));
    return band;
  }

  // Lets the ticker make one more tick and waits until it has run and the ticker sleeps again.
  void Tick() {
    int entered = FSleeper.Entered();
    FSleeper.Release();
    ASSERT_TRUE(PumpUntil([&] { return FSleeper.Entered() == entered + 1; }));
  }

  // Steps the band until it travels the given way, at most `Limit` steps.
  static void StepUntilMoving(TQFWaitingGradient& Band, bool Left, int Limit = 10000) {
    for (int i = 0; i < Limit && Band.MovingLeft() != Left; ++i) Band.Step();
    ASSERT_EQ(Band.MovingLeft(), Left);
  }

  // Sends what reaches the application's error boundary to FErrors (their messages) and returns it
  // (empty).
  std::vector<std::string>& CatchErrors() {
    Application().OnException = [this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        FErrors.push_back(e.what());
      }
    };
    return FErrors;
  }

  // Shows the form and lets the window system take it up, so that paints reach the window.
  void ShowForm() {
    FForm->Show();
    QCoreApplication::processEvents();
    FForm->RepaintRect(FForm->ClientRect());
  }

  TRGB BitmapColumn(const TQFWaitingGradient& Band, int X, int Y = 0) {
    return Split(Band.Bitmap()->Pixel(X, Y));
  }

  TManualSleeper FSleeper;
  std::unique_ptr<TForm> FForm;
  std::vector<std::string> FErrors;
};

const TRGB kButtonFace = Split(static_cast<TColor>(GetSysColor(15)));
const TRGB kNavy{0, 0, 128};

TEST_F(QFWaitingGradientTest, ConstructionSetsTheDefaultsAndStartsTheTicker) {
  auto* band = FForm->Create<TQFWaitingGradient>();
  // Nothing has been handed over yet: this is the state the constructor left.
  EXPECT_EQ(band->Parent(), FForm.get());
  EXPECT_EQ(band->Color(), clBtnFace);
  EXPECT_EQ(band->Width(), 100);
  EXPECT_EQ(band->Height(), 10);
  EXPECT_EQ(band->GradientWidth(), 50);
  EXPECT_EQ(band->StarTColor(), clBtnFace);
  EXPECT_EQ(band->EndColor(), clBlack);
  EXPECT_EQ(band->Interval(), 50u);
  EXPECT_TRUE(band->Enabled());
  EXPECT_EQ(band->Position(), -50);
  EXPECT_FALSE(band->MovingLeft());
  EXPECT_EQ(band->SourceRect(), Rect(0, 0, 50, 10));
  EXPECT_EQ(band->DestRect(), Rect(0, 0, 50, 10));
  EXPECT_EQ(Split(band->FromColor()), kButtonFace);
  EXPECT_EQ(Split(band->ToColor()), (TRGB{0, 0, 0}));
  ASSERT_NE(band->Bitmap(), nullptr);
  EXPECT_EQ(band->Bitmap()->Width(), 50);
  EXPECT_EQ(band->Bitmap()->Height(), 10);
  EXPECT_EQ(band->Thread()->Interval(), 50u);
  EXPECT_FALSE(band->Thread()->Suspended());
  EXPECT_FALSE(band->Thread()->FreeOnTerminate());

  // The ticker's first tick moves the band on the user-interface thread, then it sleeps.
  ASSERT_TRUE(PumpUntil([&] { return FSleeper.Entered() == 1; }));
  EXPECT_EQ(band->Position(), -48);
  EXPECT_EQ(band->DestRect(), Rect(-48, 0, 2, 10));
  EXPECT_EQ(FSleeper.LastMilliseconds(), 50u);
}

// Each case: control and band widths, the two colours, and strips to compare with known values.
struct TStripCase {
  const char* Name;
  int ControlWidth;
  int Band;
  TColor Start;
  TColor End;
  std::vector<std::pair<int, TRGB>> Known;  // column, colour
};

TEST_F(QFWaitingGradientTest, TheBandIsDrawnAsStripsFromTheStartColourTowardsTheEnd) {
  const TStripCase cases[] = {
      {"the photo window's band",
       784,
       100,
       clBtnFace,
       clNavy,
       {{0, {212, 208, 200}}, {50, {106, 104, 164}}, {99, {2, 2, 129}}}},
      {"one strip per pixel, control as wide as the band", 100, 100, clBtnFace, clNavy, {}},
      {"band wider than the control: strips of 2 and 3 pixels, halves to even",
       4,
       10,
       RGB(0, 100, 7),
       RGB(2, 98, 13),
       {{0, {0, 100, 7}},
        {1, {0, 100, 7}},
        {2, {0, 100, 8}},
        {4, {0, 100, 8}},
        {5, {1, 99, 10}},
        {7, {1, 99, 10}},
        {8, {2, 98, 12}},
        {9, {2, 98, 12}}}},
      {"band wider than the control, uneven strips", 3, 7, clNavy, clWhite, {}},
      {"system colours both ends", 50, 20, clWindow, clBtnFace, {}},
  };
  for (const TStripCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* band = MakeBand(c.ControlWidth);
    band->SetGradientWidth(c.Band);
    band->SetStarTColor(c.Start);
    band->SetEndColor(c.End);
    ASSERT_EQ(band->Bitmap()->Width(), c.Band);
    ASSERT_EQ(band->Bitmap()->Height(), 10);

    TRGB from = Split(ColorToRGB(c.Start));
    TRGB to = Split(ColorToRGB(c.End));
    EXPECT_EQ(Split(band->FromColor()), from);
    EXPECT_EQ(Split(band->ToColor()), to);
    std::vector<TRGB> expected = ExpectedBand(from, to, c.Band, c.ControlWidth);
    for (int x = 0; x < c.Band; ++x)
      for (int y : {0, 9}) EXPECT_EQ(BitmapColumn(*band, x, y), expected[x]) << "x " << x;
    for (const auto& [x, colour] : c.Known) EXPECT_EQ(BitmapColumn(*band, x), colour) << "x " << x;
    FForm->Free(band);
  }
}

TEST_F(QFWaitingGradientTest, AWholeCycleOfThePhotoWindowsBand) {
  auto* band = MakeBand(784);
  band->SetGradientWidth(100);
  band->SetEndColor(clNavy);
  ASSERT_EQ(band->Position(), -100);

  // Right-going: from -100 by 2 until the band's right edge reaches the control's; then one step
  // puts it just beyond the right edge, going left; left-going back to 0; then one step puts it
  // just beyond the left edge, going right again.
  const int width = 784;
  const int gradient = 100;
  // Landmarks of the cycle: the last step of the right-going pass, the jump at the right edge,
  // the first left-going step, the band back at 0, the jump at the left edge.
  const struct {
    int Step, Position;
    bool Left;
  } landmarks[] = {{1, -98, false},  {392, 684, false}, {393, 784, true},
                   {394, 782, true}, {785, 0, true},    {786, -100, false}};
  int expected = -gradient;
  bool left = false;
  int jumps = 0;
  int steps = 0;
  for (; steps < 10000; ++steps) {
    bool jump = left ? expected <= 0 : expected + gradient >= width;
    if (jump) {
      left = !left;
      expected = left ? width : -gradient;
      ++jumps;
    } else {
      expected += left ? -2 : 2;
    }
    band->Step();
    for (const auto& landmark : landmarks)
      if (landmark.Step == steps + 1) {
        EXPECT_EQ(band->Position(), landmark.Position) << "step " << landmark.Step;
        EXPECT_EQ(band->MovingLeft(), landmark.Left) << "step " << landmark.Step;
      }
    ASSERT_EQ(band->Position(), expected) << "step " << steps + 1;
    ASSERT_EQ(band->MovingLeft(), left) << "step " << steps + 1;
    ASSERT_EQ(band->DestRect(), Rect(expected, 0, expected + gradient, 10));
    ASSERT_EQ(band->SourceRect(), Rect(0, 0, gradient, 10));
    if (jump) {
      SCOPED_TRACE("after jump " + std::to_string(jumps));
      // The navy end leads: at the left end going left, at the right end going right.
      TRGB leading = BitmapColumn(*band, left ? 0 : gradient - 1);
      TRGB trailing = BitmapColumn(*band, left ? gradient - 1 : 0);
      EXPECT_EQ(Split(band->FromColor()), left ? kNavy : kButtonFace);
      EXPECT_EQ(Split(band->ToColor()), left ? kButtonFace : kNavy);
      EXPECT_EQ(left ? leading : trailing, Split(band->FromColor()));
      EXPECT_LT(std::abs(leading.B - kNavy.B), std::abs(trailing.B - kNavy.B));
      EXPECT_LT(leading.R, trailing.R);
    }
    if (jumps == 2) break;
  }
  EXPECT_EQ(steps + 1, 786);
  EXPECT_EQ(band->Position(), -100);
  EXPECT_FALSE(band->MovingLeft());
}

TEST_F(QFWaitingGradientTest, AWidthOfZeroOrLessBeepsAndChangesNothing) {
  std::vector<unsigned> beeps;
  SetMessageBeepSink([&](unsigned type) { beeps.push_back(type); });
  auto* band = MakeBand(200);
  band->SetGradientWidth(30);
  StepUntilMoving(*band, true);
  for (int value : {0, -5}) {
    SCOPED_TRACE(value);
    beeps.clear();
    int position = band->Position();
    TRect source = band->SourceRect();
    TRect dest = band->DestRect();
    TColor from = band->FromColor();
    band->SetGradientWidth(value);
    EXPECT_EQ(beeps, (std::vector<unsigned>{0}));
    EXPECT_EQ(band->GradientWidth(), 30);
    EXPECT_EQ(band->Position(), position);
    EXPECT_TRUE(band->MovingLeft());
    EXPECT_EQ(band->SourceRect(), source);
    EXPECT_EQ(band->DestRect(), dest);
    EXPECT_EQ(band->FromColor(), from);
    EXPECT_EQ(band->Bitmap()->Width(), 30);
  }
  beeps.clear();
  band->SetGradientWidth(1);
  EXPECT_TRUE(beeps.empty());
  EXPECT_EQ(band->GradientWidth(), 1);
}

TEST_F(QFWaitingGradientTest, WritingTheWidthRestartsTheBandJustBeyondTheLeftEdge) {
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "moving left" : "moving right");
    auto* band = MakeBand(40);
    band->SetGradientWidth(10);
    band->SetEndColor(clNavy);
    StepUntilMoving(*band, left);
    for (int i = 0; i < 3; ++i) band->Step();
    ASSERT_EQ(band->MovingLeft(), left);

    band->SetGradientWidth(6);
    EXPECT_EQ(band->GradientWidth(), 6);
    EXPECT_EQ(band->Position(), -6);
    EXPECT_EQ(band->MovingLeft(), left);
    EXPECT_EQ(band->SourceRect(), Rect(0, 0, 6, 10));
    EXPECT_EQ(band->DestRect(), Rect(0, 0, 6, 10));
    EXPECT_EQ(band->Bitmap()->Width(), 6);
    EXPECT_EQ(Split(band->FromColor()), left ? kNavy : kButtonFace);
    EXPECT_EQ(BitmapColumn(*band, 0), Split(band->FromColor()));

    // Going left from beyond the left edge, the next step turns the band about.
    band->Step();
    EXPECT_EQ(band->MovingLeft(), false);
    EXPECT_EQ(band->Position(), left ? -6 : -4);
    EXPECT_EQ(Split(band->FromColor()), kButtonFace);
    FForm->Free(band);
  }
}

// Each case: the direction of travel and which colour is written.
struct TColourCase {
  const char* Name;
  bool Left;
  bool WriteStart;
};

TEST_F(QFWaitingGradientTest, WritingAColourRebuildsTheBandForTheCurrentDirection) {
  const TColourCase cases[] = {
      {"start colour, moving right", false, true},
      {"end colour, moving right", false, false},
      {"start colour, moving left", true, true},
      {"end colour, moving left", true, false},
  };
  const TColor start = RGB(10, 20, 30);
  const TColor end = RGB(200, 100, 50);
  for (const TColourCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* band = MakeBand(100);
    band->SetGradientWidth(20);
    band->SetStarTColor(c.WriteStart ? clNavy : start);
    band->SetEndColor(c.WriteStart ? end : clNavy);
    StepUntilMoving(*band, c.Left);
    int position = band->Position();

    if (c.WriteStart)
      band->SetStarTColor(start);
    else
      band->SetEndColor(end);
    EXPECT_EQ(band->StarTColor(), start);
    EXPECT_EQ(band->EndColor(), end);
    TRGB from = Split(c.Left ? end : start);
    TRGB to = Split(c.Left ? start : end);
    EXPECT_EQ(Split(band->FromColor()), from);
    EXPECT_EQ(Split(band->ToColor()), to);
    std::vector<TRGB> expected = ExpectedBand(from, to, 20, 100);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(BitmapColumn(*band, x), expected[x]) << "x " << x;
    EXPECT_EQ(band->Position(), position);
    EXPECT_EQ(band->MovingLeft(), c.Left);
    FForm->Free(band);
  }
}

TEST_F(QFWaitingGradientTest, TheIntervalReachesTheTickerFromItsNextSleep) {
  auto* band = MakeBand();
  int position = band->Position();
  band->SetInterval(1234);
  EXPECT_EQ(band->Interval(), 1234u);
  EXPECT_EQ(band->Thread()->Interval(), 1234u);
  EXPECT_EQ(FSleeper.LastMilliseconds(), 50u);
  Tick();
  EXPECT_EQ(FSleeper.LastMilliseconds(), 1234u);
  EXPECT_EQ(band->Position(), position + 2);
}

// Each case: Enabled writes in order, and whether the band then stands still.
struct TEnabledCase {
  const char* Name;
  std::vector<bool> Writes;
  bool Stopped;
};

TEST_F(QFWaitingGradientTest, EnabledPausesTheTickerAndPausesNest) {
  const TEnabledCase cases[] = {
      {"false", {false}, true},
      {"false, true", {false, true}, false},
      {"false twice, true once", {false, false, true}, true},
      {"false twice, true twice", {false, false, true, true}, false},
      {"true while running, then false", {true, false}, true},
  };
  for (const TEnabledCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* band = MakeBand();
    int position = band->Position();
    for (bool value : c.Writes) band->SetEnabled(value);
    EXPECT_EQ(band->Enabled(), c.Writes.back());

    int entered = FSleeper.Entered();
    FSleeper.Release();
    ASSERT_TRUE(PumpUntil([&] {
      return band->Thread()->State() == TThreadState::Paused || FSleeper.Entered() == entered + 1;
    }));
    EXPECT_EQ(band->Thread()->State() == TThreadState::Paused, c.Stopped);
    EXPECT_EQ(band->Position(), c.Stopped ? position : position + 2);

    if (c.Stopped) {
      // It goes on from where it stood.
      band->SetEnabled(true);
      ASSERT_TRUE(PumpUntil([&] { return FSleeper.Entered() == entered + 1; }));
      EXPECT_EQ(band->Position(), position + 2);
    }
    FForm->Free(band);
  }
}

TEST_F(QFWaitingGradientTest, TheTickerRestsWhileTheWindowIsOutOfSightAndGoesOnWhenItShows) {
  auto* band = MakeBand();
  int position = band->Position();
  FForm->WindowExposed(true);
  EXPECT_FALSE(band->Thread()->Resting());
  Tick();
  EXPECT_EQ(band->Position(), position + 2);

  // Out of sight: the sleep under way ends, and the ticker then waits without handing over a
  // tick or sleeping again, for as long as the window stays out of sight.
  FForm->WindowExposed(false);
  EXPECT_TRUE(band->Thread()->Resting());
  int entered = FSleeper.Entered();
  FSleeper.Release();
  ASSERT_TRUE(PumpUntil([&] { return band->Thread()->State() == TThreadState::Waiting; }));
  FSleeper.SetFreeRunning(true);
  for (int i = 0; i < 20; ++i) {
    Application().CheckSynchronize();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(band->Thread()->State(), TThreadState::Waiting);
  EXPECT_EQ(FSleeper.Entered(), entered);
  EXPECT_EQ(band->Position(), position + 2);
  FSleeper.SetFreeRunning(false);

  // In sight again: the next tick follows at once, from where the band stood.
  FForm->WindowExposed(true);
  EXPECT_FALSE(band->Thread()->Resting());
  ASSERT_TRUE(PumpUntil([&] { return FSleeper.Entered() == entered + 1; }));
  EXPECT_EQ(band->Position(), position + 4);
}

// What a test does to the band: write Enabled, or take the window out of sight or back.
enum class TBandStep { Disable, Enable, Hide, Show };

// Each case: steps in order, and whether the band then stands still.
struct TRestCase {
  const char* Name;
  std::vector<TBandStep> Steps;
  bool Stopped;
};

TEST_F(QFWaitingGradientTest, RestingLeavesTheCountedPausesAsTheyAre) {
  using enum TBandStep;
  const TRestCase cases[] = {
      {"hidden, then shown", {Hide, Show}, false},
      {"hidden: Enabled true does not wake it", {Hide, Enable}, true},
      {"hidden twice, shown once: resting does not count", {Hide, Hide, Show}, false},
      {"shown twice, hidden once", {Show, Show, Hide}, true},
      {"false twice, hidden, true once, shown", {Disable, Disable, Hide, Enable, Show}, true},
      {"false twice, true once, hidden, shown", {Disable, Disable, Enable, Hide, Show}, true},
      {"false twice, hidden, shown, true twice",
       {Disable, Disable, Hide, Show, Enable, Enable},
       false},
      {"hidden, false, shown", {Hide, Disable, Show}, true},
      {"hidden, false, true, shown", {Hide, Disable, Enable, Show}, false},
      {"true while running, hidden, shown, then false", {Enable, Hide, Show, Disable}, true},
  };
  for (const TRestCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* band = MakeBand();
    int position = band->Position();
    for (TBandStep step : c.Steps) {
      if (step == Disable || step == Enable)
        band->SetEnabled(step == Enable);
      else
        FForm->WindowExposed(step == Show);
    }

    int entered = FSleeper.Entered();
    FSleeper.Release();
    auto held = [&] {
      TThreadState state = band->Thread()->State();
      return state == TThreadState::Paused || state == TThreadState::Waiting;
    };
    ASSERT_TRUE(PumpUntil([&] { return held() || FSleeper.Entered() == entered + 1; }));
    EXPECT_EQ(held(), c.Stopped);
    EXPECT_EQ(band->Position(), c.Stopped ? position : position + 2);
    FForm->Free(band);
    FForm->WindowExposed(true);
  }
}

// Each case: where the ticker is when its control is destroyed.
enum class TTickerAt { HandOver, Sleep, SteadySleep, Pause, Rest };

struct TDestroyCase {
  const char* Name;
  TTickerAt At;
};

TEST_F(QFWaitingGradientTest, DestroyingTheControlEndsItsTickerWhereverItIs) {
  const TDestroyCase cases[] = {
      {"waiting in a hand-over", TTickerAt::HandOver},
      {"asleep", TTickerAt::Sleep},
      {"asleep on the steady clock for a minute", TTickerAt::SteadySleep},
      {"paused", TTickerAt::Pause},
      {"resting while the window is out of sight", TTickerAt::Rest},
  };
  for (const TDestroyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQFWaitingGradient* band;
    if (c.At == TTickerAt::SteadySleep) {
      TThread::SetSleeper(nullptr);
      band = FForm->Create<TQFWaitingGradient>();
      band->SetInterval(60000);
      ASSERT_TRUE(PumpUntil([&] { return band->Thread()->State() == TThreadState::Sleeping; }));
    } else {
      band = MakeBand();
    }
    if (c.At == TTickerAt::HandOver) {
      // Not running hand-overs here: the tick stays pending until the destructor runs it.
      FSleeper.Release();
      ASSERT_TRUE(SpinUntil([&] { return band->Thread()->State() == TThreadState::HandingOver; }));
    }
    if (c.At == TTickerAt::Pause) {
      band->SetEnabled(false);
      FSleeper.Release();
      ASSERT_TRUE(SpinUntil([&] { return band->Thread()->State() == TThreadState::Paused; }));
    }
    if (c.At == TTickerAt::Rest) {
      FForm->WindowExposed(false);
      FSleeper.Release();
      ASSERT_TRUE(SpinUntil([&] { return band->Thread()->State() == TThreadState::Waiting; }));
    }
    {
      TWatchdog watchdog(std::string("destroying the band ") + c.Name);
      FForm->Free(band);
    }
    EXPECT_TRUE(FForm->Controls().empty());
    EXPECT_FALSE(Application().CheckSynchronize());
    EXPECT_EQ(FSleeper.Sleeping(), 0);
    TThread::SetSleeper(&FSleeper);
    FForm->WindowExposed(true);
  }
}

TEST_F(QFWaitingGradientTest, AControlOfWidthZeroHasAnEmptyBand) {
  auto* band = MakeBand(0);
  EXPECT_NO_THROW(band->SetGradientWidth(20));
  EXPECT_NO_THROW(band->SetEndColor(clNavy));
  EXPECT_NO_THROW(band->SetStarTColor(clWhite));
  EXPECT_EQ(band->Bitmap()->Width(), 20);
  EXPECT_EQ(band->Bitmap()->Height(), 10);
  EXPECT_EQ(band->Position(), -20);

  // Both edges are the same: every step, the ticker's too, turns the band about.
  for (int i = 0; i < 4; ++i) {
    bool wasLeft = band->MovingLeft();
    if (i < 3)
      band->Step();
    else
      Tick();
    EXPECT_NE(band->MovingLeft(), wasLeft) << "step " << i;
    EXPECT_EQ(band->Position(), band->MovingLeft() ? 0 : -20) << "step " << i;
  }

  FForm->SetClientWidth(10);
  FForm->SetClientHeight(10);
  TBitmap picture;
  EXPECT_NO_THROW(FForm->PaintTo(picture));
}

TEST_F(QFWaitingGradientTest, AResizeRunsOnResizeFirstThenFitsTheBand) {
  auto* band = MakeBand(100);
  band->SetGradientWidth(30);
  band->SetEndColor(clNavy);
  for (int i = 0; i < 5; ++i) band->Step();
  int position = band->Position();
  int calls = 0;
  TRect sourceSeen;
  band->OnResize = [&](TObject* Sender) {
    EXPECT_EQ(Sender, band);
    ++calls;
    sourceSeen = band->SourceRect();
  };

  band->SetBounds(0, 0, 10, 16);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sourceSeen, Rect(0, 0, 30, 10));
  EXPECT_EQ(band->SourceRect(), Rect(0, 0, 30, 16));
  EXPECT_EQ(band->DestRect(), Rect(0, 0, 30, 16));
  EXPECT_EQ(band->Position(), position);
  ASSERT_EQ(band->Bitmap()->Width(), 30);
  ASSERT_EQ(band->Bitmap()->Height(), 16);
  std::vector<TRGB> expected = ExpectedBand(kButtonFace, kNavy, 30, 10);
  for (int x = 0; x < 30; ++x)
    for (int y : {0, 15}) EXPECT_EQ(BitmapColumn(*band, x, y), expected[x]) << "x " << x;
}

// Each case: steps taken from just beyond the left edge, before the picture is taken.
struct TPaintCase {
  const char* Name;
  int Steps;
};

TEST_F(QFWaitingGradientTest, ThePictureShowsTheBandOnTheControlsBackground) {
  const int left = 10;
  const int top = 5;
  const int width = 100;
  const int gradient = 20;
  const TColor background = RGB(10, 200, 30);
  FForm->SetClientWidth(140);
  FForm->SetClientHeight(20);
  FForm->SetColor(clWhite);
  const TPaintCase cases[] = {
      {"entering at the left edge", 1},         {"inside", 11},
      {"reaching the right edge", 50},          {"just beyond the right edge", 51},
      {"coming back in at the right edge", 53},
  };
  for (const TPaintCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* band = MakeBand(width);
    band->SetBounds(left, top, width, 10);
    band->SetColor(background);
    band->SetGradientWidth(gradient);
    band->SetStarTColor(RGB(250, 0, 0));
    band->SetEndColor(RGB(0, 0, 250));
    for (int i = 0; i < c.Steps; ++i) band->Step();
    int position = band->Position();

    TBitmap picture;
    FForm->PaintTo(picture);
    for (int x = 0; x < 140; ++x) {
      for (int y : {top - 1, top, top + 9, top + 10}) {
        int cx = x - left;
        bool onControl = cx >= 0 && cx < width && y >= top && y < top + 10;
        TRGB expected = Split(clWhite);
        if (onControl && cx >= position && cx < position + gradient)
          expected = BitmapColumn(*band, cx - position, y - top);
        else if (onControl)
          expected = Split(background);
        ASSERT_EQ(Split(picture.Pixel(x, y)), expected) << "x " << x << " y " << y;
      }
    }
    if (c.Steps == 51) {
      EXPECT_EQ(position, width);
      for (int x = left; x < left + width; ++x)
        EXPECT_EQ(Split(picture.Pixel(x, top)), Split(background)) << "x " << x;
    }
    FForm->Free(band);
  }
}

// What the window shows after each tick, painted piece by piece, is what painting the whole
// form afresh gives: a tick that repaints too little would leave a trail behind the band. A
// whole cycle and a little more, so the band goes both ways and turns at both edges.
TEST_F(QFWaitingGradientTest, AfterEveryTickTheWindowShowsWhatAFullRepaintGives) {
  FForm->SetClientWidth(784);
  FForm->SetClientHeight(10);
  auto* band = MakeBand(784);
  band->SetGradientWidth(100);
  band->SetEndColor(clNavy);
  ShowForm();
  TBitmap shown, full;
  for (int tick = 0; tick < 800; ++tick) {
    band->Step();
    FForm->ShownTo(shown);
    FForm->PaintTo(full);
    ASSERT_EQ(shown.Width(), 784);
    ASSERT_EQ(shown.Height(), 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 784; ++x)
        ASSERT_EQ(shown.Pixel(x, y), full.Pixel(x, y))
            << "tick " << tick << " at " << x << ", " << y << " (band at " << band->Position()
            << (band->MovingLeft() ? ", moving left)" : ", moving right)");
  }
  FForm->Close();
}

// A band whose next paint fails, when told so.
class TFailingBand : public TQFWaitingGradient {
 public:
  using TQFWaitingGradient::TQFWaitingGradient;
  bool FailNextPaint = false;

 protected:
  void Paint() override {
    if (std::exchange(FailNextPaint, false)) throw std::runtime_error("paint failed");
    TQFWaitingGradient::Paint();
  }
};

// An error raised inside a tick goes to the application's error boundary; the ticker goes on
// and the next tick moves the band as usual.
TEST_F(QFWaitingGradientTest, AnErrorInsideATickIsSwallowedAndTheNextTickRuns) {
  std::vector<std::string>& errors = CatchErrors();
  FForm->SetClientWidth(100);
  FForm->SetClientHeight(10);
  ShowForm();
  int entered = FSleeper.Entered();
  auto* band = FForm->Create<TFailingBand>();
  band->SetBounds(0, 0, 100, 10);
  ASSERT_TRUE(PumpUntil([&] { return FSleeper.Entered() == entered + 1; }));
  band->FailNextPaint = true;
  int before = band->Position();
  Tick();
  EXPECT_EQ(errors, std::vector<std::string>{"paint failed"});
  EXPECT_EQ(band->Position(), before + 2) << "the step itself ran";
  Tick();
  EXPECT_EQ(band->Position(), before + 4) << "the next tick moves the band as usual";
  EXPECT_FALSE(band->Thread()->Finished());
  TBitmap shown, full;
  FForm->ShownTo(shown);
  FForm->PaintTo(full);
  for (int x = 0; x < 100; ++x)
    ASSERT_EQ(shown.Pixel(x, 0), full.Pixel(x, 0)) << "the band is drawn where it now is, x " << x;

  FForm->Close();
}

// An error that the tick itself raises, outside any paint, ends at the boundary the same way.
TEST_F(QFWaitingGradientTest, AnErrorRaisedByATickLeavesTheTickerRunning) {
  std::vector<std::string>& errors = CatchErrors();
  TQFWaitingThread ticker(TThreadStart::Suspended);
  int ticks = 0;
  ticker.SetOnTick([&] {
    if (++ticks == 1) throw std::runtime_error("tick failed");
  });
  int entered = FSleeper.Entered();
  ticker.Resume();
  ASSERT_TRUE(PumpUntil([&] { return FSleeper.Entered() == entered + 1; }));
  EXPECT_EQ(errors, std::vector<std::string>{"tick failed"});
  FSleeper.Release();
  ASSERT_TRUE(PumpUntil([&] { return ticks == 2; }));
  EXPECT_FALSE(ticker.Finished());
  EXPECT_EQ(ticker.FatalException(), nullptr);
}

}  // namespace
