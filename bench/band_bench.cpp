// Measures the waiting band as the photo window runs it (784 x 10, band 100, navy end, 25 ms):
//   1. the beat: over 400 ticks, the mean tick period against Interval plus the time one tick
//      takes on the user-interface thread; then, with the ticker's own sleep on the steady clock
//      (its one-wake-up path), the mean period from one paint to the next over 400 more;
//   2. the processor time the process uses while only the band moves, as % of one core;
//   3. the time from the start of the control's destruction until its ticker has been joined,
//      for Interval 25 and 10000.
// It runs off-screen (QT_QPA_PLATFORM=offscreen unless set). The ticks are timed by a sleeper that
// waits exactly as the default one does and only takes the time around each sleep; paints are
// timed by a subclass that wraps Paint. Neither changes what the band does.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "Application.h"
#include "Form.h"
#include "QFWaitingGradient.h"
#include "Thread.h"

namespace {

using TClock = std::chrono::steady_clock;
using TMilliseconds = std::chrono::duration<double, std::milli>;

constexpr uint32_t kInterval = 25;
constexpr int kWarmUpTicks = 10;
constexpr int kMeasuredTicks = 400;
constexpr auto kCpuWindow = std::chrono::seconds(10);
constexpr int kDestroyRuns = 20;

double Ms(TClock::duration d) {
  return TMilliseconds(d).count();
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits as the default sleeper does (on the steady clock, ended early by termination) and notes
// when each sleep began and ended.
class TTimingSleeper : public TThreadSleeper {
 public:
  void Sleep(uint32_t Milliseconds, TThreadAlarm& Alarm) override {
    TClock::time_point begin = TClock::now();
    Alarm.WaitFor(Milliseconds, [] { return false; });
    TClock::time_point end = TClock::now();
    std::lock_guard lock(FLock);
    FBegins.push_back(begin);
    FEnds.push_back(end);
  }

  int Count() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FBegins.size());
  }

  // Sleep starts and ends so far.
  void Copy(std::vector<TClock::time_point>& Begins, std::vector<TClock::time_point>& Ends) const {
    std::lock_guard lock(FLock);
    Begins = FBegins;
    Ends = FEnds;
  }

 private:
  mutable std::mutex FLock;
  std::vector<TClock::time_point> FBegins;
  std::vector<TClock::time_point> FEnds;
};

TTimingSleeper gSleeper;

// The band with its paints timed, and the hook that moves the benchmark on from phase to phase
// (paints run on the user-interface thread, once a tick).
class TTimedBand : public TQFWaitingGradient {
 public:
  using TQFWaitingGradient::TQFWaitingGradient;

  std::function<void()> OnPainted;
  TClock::duration PaintTime{};
  int Paints = 0;

 protected:
  void Paint() override {
    TClock::time_point begin = TClock::now();
    TQFWaitingGradient::Paint();
    PaintTime += TClock::now() - begin;
    ++Paints;
    if (OnPainted) OnPainted();
  }
};

void Setup(TQFWaitingGradient& Band, int Top, uint32_t Interval) {
  Band.SetBounds(0, Top, 784, 10);
  Band.SetGradientWidth(100);
  Band.SetEndColor(clNavy);
  Band.SetInterval(Interval);
}

struct TResults {
  double MeanPeriod = 0;
  double MeanTakeUp = 0;  // from the end of a sleep to the start of the next: hand-over and step
  double MeanSleep = 0;
  double MeanPaint = 0;
  double MeanSteadyPeriod = 0;  // paint to paint, the ticker sleeping on the steady clock
  double CpuPercent = 0;
  double CpuWallSeconds = 0;
  double QuitToFreed = 0;
  TClock::time_point QuitAt;
};

TResults gResults;

// The main form: the photo window's client size with the band along its bottom edge.
class TBenchForm : public TForm {
 public:
  TBenchForm() {
    SetClientWidth(784);
    SetClientHeight(482);
    Band = Create<TTimedBand>();
    Setup(*Band, 472, kInterval);
    Band->OnPainted = [this] { Advance(); };
  }

  TTimedBand* Band;

 private:
  enum class TPhase { WarmUp, Beat, SteadyBeat, Cpu, Done };

  void Advance() {
    int ticks = gSleeper.Count();
    switch (FPhase) {
      case TPhase::WarmUp:
        if (ticks >= kWarmUpTicks) {
          FPhase = TPhase::Beat;
          FFirstTick = ticks;
          FPaintTimeBefore = Band->PaintTime;
          FPaintsBefore = Band->Paints;
        }
        break;
      case TPhase::Beat:
        if (ticks >= FFirstTick + kMeasuredTicks + 1) {
          SummariseBeat();
          // From the next sleep on, the ticker sleeps as the program's does.
          TThread::SetSleeper(nullptr);
          FPhase = TPhase::SteadyBeat;
          FSteadyPaints = -2;
        }
        break;
      case TPhase::SteadyBeat:
        // The first paint after the switch may still follow a timed sleep.
        if (++FSteadyPaints == 0) FSteadyFirst = TClock::now();
        if (FSteadyPaints == kMeasuredTicks) {
          gResults.MeanSteadyPeriod = Ms(TClock::now() - FSteadyFirst) / kMeasuredTicks;
          FPhase = TPhase::Cpu;
          FCpuBefore = CpuSeconds();
          FWallBefore = TClock::now();
        }
        break;
      case TPhase::Cpu:
        if (TClock::now() - FWallBefore >= kCpuWindow) {
          double wall = std::chrono::duration<double>(TClock::now() - FWallBefore).count();
          gResults.CpuPercent = 100.0 * (CpuSeconds() - FCpuBefore) / wall;
          gResults.CpuWallSeconds = wall;
          FPhase = TPhase::Done;
          gResults.QuitAt = TClock::now();
          Application().Terminate();
        }
        break;
      case TPhase::Done:
        break;
    }
  }

  void SummariseBeat() {
    std::vector<TClock::time_point> begins, ends;
    gSleeper.Copy(begins, ends);
    double period = 0, takeUp = 0, sleep = 0;
    for (int k = FFirstTick; k < FFirstTick + kMeasuredTicks; ++k) {
      period += Ms(begins[k + 1] - begins[k]);
      takeUp += Ms(begins[k + 1] - ends[k]);
      sleep += Ms(ends[k] - begins[k]);
    }
    gResults.MeanPeriod = period / kMeasuredTicks;
    gResults.MeanTakeUp = takeUp / kMeasuredTicks;
    gResults.MeanSleep = sleep / kMeasuredTicks;
    gResults.MeanPaint = Ms(Band->PaintTime - FPaintTimeBefore) / (Band->Paints - FPaintsBefore);
  }

  TPhase FPhase = TPhase::WarmUp;
  int FSteadyPaints = 0;
  TClock::time_point FSteadyFirst;
  int FFirstTick = 0;
  TClock::duration FPaintTimeBefore{};
  int FPaintsBefore = 0;
  double FCpuBefore = 0;
  TClock::time_point FWallBefore;
};

struct TDestroyTimes {
  double Mean = 0;
  double Max = 0;
};

// Destroys a running band at varying moments and times each destruction.
TDestroyTimes TimeDestruction(uint32_t Interval) {
  std::mt19937 random(Interval);
  std::vector<double> times;
  for (int run = 0; run < kDestroyRuns; ++run) {
    TForm form;
    form.SetClientWidth(784);
    form.SetClientHeight(10);
    auto* band = form.Create<TQFWaitingGradient>();
    Setup(*band, 0, Interval);
    form.Show();
    // Let it run a while, carrying out its ticks, until it sleeps; then let a part of an
    // interval pass without carrying out ticks, so that it is caught asleep or in a hand-over.
    TClock::time_point until = TClock::now() + std::chrono::milliseconds(100 + random() % 100);
    while (TClock::now() < until || band->Thread()->State() != TThreadState::Sleeping) {
      Application().CheckSynchronize();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (1000 * 30)));
    TClock::time_point begin = TClock::now();
    form.Free(band);
    times.push_back(Ms(TClock::now() - begin));
  }
  return {std::accumulate(times.begin(), times.end(), 0.0) / times.size(),
          *std::max_element(times.begin(), times.end())};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application().Initialize(argc, argv);
  // Run ends by closing the toolkit, so the destruction runs come first.
  TDestroyTimes fast = TimeDestruction(kInterval);
  TDestroyTimes slow = TimeDestruction(10000);

  TThread::SetSleeper(&gSleeper);
  TBenchForm* form = nullptr;
  Application().CreateForm(form);
  Application().Run();
  gResults.QuitToFreed = Ms(TClock::now() - gResults.QuitAt);
  TThread::SetSleeper(nullptr);

  std::printf("waiting band, 784 x 10, band 100, Interval %u ms, off-screen\n\n", kInterval);
  std::printf("%-58s %10s\n", "measure", "value");
  std::printf("%-58s %7.3f ms\n", "mean tick period (400 ticks)", gResults.MeanPeriod);
  std::printf("%-58s %7.3f ms\n", "  mean sleep", gResults.MeanSleep);
  std::printf("%-58s %7.3f ms\n", "  mean take-up (hand-over + step on the UI thread)",
              gResults.MeanTakeUp);
  std::printf("%-58s %7.3f ms\n", "  of which paint", gResults.MeanPaint);
  std::printf("%-58s %7.3f ms\n", "Interval + take-up", kInterval + gResults.MeanTakeUp);
  std::printf("%-58s %7.3f ms\n", "mean tick period, steady clock (paint to paint, 400)",
              gResults.MeanSteadyPeriod);
  std::printf("%-58s %+7.3f ms\n", "period - (Interval + take-up)",
              gResults.MeanPeriod - kInterval - gResults.MeanTakeUp);
  std::printf("%-58s %7.2f %%\n", "CPU while only the band moves (% of one core)",
              gResults.CpuPercent);
  std::printf("%-58s %7.1f s\n", "  over wall time", gResults.CpuWallSeconds);
  std::printf("%-58s %7.3f ms\n", "quit request to Run returned (forms freed, toolkit closed)",
              gResults.QuitToFreed);
  std::printf("%-58s %7.3f ms (max %.3f)\n", "destruction to ticker joined, Interval 25", fast.Mean,
              fast.Max);
  std::printf("%-58s %7.3f ms (max %.3f)\n", "destruction to ticker joined, Interval 10000",
              slow.Mean, slow.Max);
  std::fflush(stdout);
  return 0;
}
