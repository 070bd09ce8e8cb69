// TThread: starting, counted pausing, terminating a sleeping or paused worker, hand-overs to the
// user-interface thread (also while it waits for a worker), a hand-over followed by a sleep on the
// steady clock with one wake-up, waiting for a condition, and ending by destruction.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "Thread.h"
#include "ThreadTesting.h"

namespace {

// Puts a sleeper in for the life of the guard.
class TSleeperGuard {
 public:
  // SetSleeper is static, so the sleeper put in here serves every TThread in the process, not one
  // thread. It is held by address and must outlive the guard.
  explicit TSleeperGuard(TThreadSleeper& Sleeper) { TThread::SetSleeper(&Sleeper); }
  // Ends with no sleeper at all rather than the one that was in before, so guards do not nest:
  // after an inner guard ends, sleeps go by the steady clock although the outer guard is still
  // alive.
  ~TSleeperGuard() { TThread::SetSleeper(nullptr); }
  // A copy would take the sleeper out when it is destroyed, while the first guard still stands.
  TSleeperGuard(const TSleeperGuard&) = delete;
  TSleeperGuard& operator=(const TSleeperGuard&) = delete;
};

// A thread whose work is given as a function of the thread.
class TProbeThread : public TThread {
 public:
  using TBody = std::function<void(TProbeThread&)>;
  // FBody is built after the TThread base, so the worker must not reach Execute before this
  // constructor is done. That is why the tests construct directly only with Suspended and go
  // through TThread::Create for Running.
  TProbeThread(TThreadStart Start, TBody Body) : TThread(Start), FBody(std::move(Body)) {}
  // The worker has to be joined here, while FBody and the override of Execute still exist; the
  // base destructor would be too late. Terminate comes first, or WaitFor would wait forever for a
  // body that loops until terminated.
  ~TProbeThread() override {
    Terminate();
    WaitFor();
  }

  using TThread::Sleep;
  using TThread::Synchronize;
  using TThread::SynchronizeThenSleep;
  using TThread::WaitUntil;
  using TThread::Wake;

 protected:
  void Execute() override { FBody(*this); }

 private:
  TBody FBody;
};

// Sleeps until terminated, counting its rounds.
TProbeThread::TBody SleepLoop(std::atomic<int>& Rounds, uint32_t Milliseconds = 10) {
  // The counter is captured by reference and must outlive the worker, so the tests declare it
  // before the thread. The length is copied, as the parameter is gone once this function returns.
  return [&Rounds, Milliseconds](TProbeThread& self) {
    while (!self.Terminated()) {
      // Counted before the sleep, so a worker lying in its first sleep has made round 1, and the
      // count moves to 2 only when that sleep has returned and the loop goes on.
      ++Rounds;
      self.Sleep(Milliseconds);
    }
  };
}

class ThreadTest : public ::testing::Test {
 protected:
  TManualSleeper FSleeper;
  // Declared after FSleeper, so it is destroyed first and the sleeper is taken out before it goes
  // away.
  TSleeperGuard FGuard{FSleeper};
};

TEST_F(ThreadTest, MadeSuspendedRunsNothingUntilResumed) {
  std::atomic<bool> ran = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread&) { ran = true; });
  EXPECT_EQ(thread.State(), TThreadState::Unstarted);
  EXPECT_TRUE(thread.Suspended());
  EXPECT_FALSE(ran);

  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(thread.Suspended());
}

TEST_F(ThreadTest, MadeRunningStartsOnceWhole) {
  std::atomic<bool> ran = false;
  // Create hands back an owning pointer to a thread already started; no Resume is needed.
  auto thread =
      TThread::Create<TProbeThread>(TThreadStart::Running, [&](TProbeThread&) { ran = true; });
  ASSERT_TRUE(SpinUntil([&] { return thread->Finished(); }));
  EXPECT_TRUE(ran);
}

TEST_F(ThreadTest, TerminatedBeforeItStartsNeverRunsItsWork) {
  std::atomic<bool> ran = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread&) { ran = true; });
  thread.Terminate();
  // The thread still has to be resumed to reach Finished: it starts, finds itself terminated and
  // ends without calling the body.
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
  EXPECT_FALSE(ran);
}

TEST_F(ThreadTest, NeverStartedIsFreedWithoutWaiting) {
  std::atomic<bool> ran = false;
  {
    // Declared before the thread and so destroyed after it: the watchdog covers the WaitFor below
    // and also the one in the destructor.
    TWatchdog watchdog("freeing a thread that never started");
    TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread&) { ran = true; });
    thread.WaitFor();
  }
  EXPECT_FALSE(ran);
}

// Each case: pauses (false) and resumes (true) given to a running worker asleep, and whether the
// worker then stays held.
struct TPauseCase {
  const char* Name;
  std::vector<bool> Resumes;
  bool Held;
};

TEST_F(ThreadTest, PausesCountAndTheWorkerStopsAtItsNextSafePoint) {
  // The count of pauses never goes below 0. With resume, resume, suspend it goes 0, 0, 1 and the
  // worker is held; if it could reach -2, the suspend would only bring it to -1 and the worker
  // would run on.
  const TPauseCase cases[] = {
      {"suspend", {false}, true},
      {"suspend, resume", {false, true}, false},
      {"suspend twice, resume once", {false, false, true}, true},
      {"suspend twice, resume twice", {false, false, true, true}, false},
      {"resume at 0 stays at 0", {true, true, false}, true},
      {"resume at 0, then suspend and resume", {true, false, true}, false},
  };
  for (const TPauseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::atomic<int> rounds = 0;
    TProbeThread thread(TThreadStart::Suspended, SleepLoop(rounds));
    // The sleeper is shared by all the cases and its count of sleeps keeps growing, so each case
    // measures from the value before its own worker starts.
    int entered = FSleeper.Entered();
    thread.Resume();
    ASSERT_TRUE(SpinUntil([&] { return FSleeper.Entered() == entered + 1; }));

    for (bool resume : c.Resumes) resume ? thread.Resume() : thread.Suspend();
    // The pause shows in Suspended at once, though the worker is still asleep and has not reached
    // a safe point.
    EXPECT_EQ(thread.Suspended(), c.Held);
    FSleeper.Release();
    // Waits for either outcome, the pause or a second sleep, so a wrong one shows in the
    // expectations below instead of as a timeout.
    ASSERT_TRUE(SpinUntil([&] {
      return thread.State() == TThreadState::Paused || FSleeper.Entered() == entered + 2;
    }));
    EXPECT_EQ(thread.State() == TThreadState::Paused, c.Held);
    // A held worker stops before Sleep returns to the loop, so the second round is not counted
    // until it is resumed.
    EXPECT_EQ(rounds, c.Held ? 1 : 2);

    // Each held case ends with a count of 1 (for example 2 suspends less 1 resume), so a single
    // Resume sets the worker going.
    if (c.Held) {
      thread.Resume();
      ASSERT_TRUE(SpinUntil([&] { return FSleeper.Entered() == entered + 2; }));
      EXPECT_EQ(rounds, 2);
    }
  }
}

TEST_F(ThreadTest, APausedWorkerStopsBeforeItsHandOver) {
  std::atomic<bool> go = false;
  std::atomic<bool> ran = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
    while (!go) std::this_thread::yield();
    self.Synchronize([&] { ran = true; });
  });
  thread.Resume();
  thread.Suspend();
  // Set only after Suspend, so the worker cannot ask for its hand-over before the pause is in
  // force.
  go = true;
  ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::Paused; }));
  // Nothing was waiting to be run: the worker paused before it put its request in the queue, not
  // after.
  EXPECT_FALSE(Application().CheckSynchronize());
  EXPECT_FALSE(ran);

  thread.Resume();
  // PumpUntil and not SpinUntil, because the worker can finish only once this thread has run its
  // hand-over.
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(ran);
}

// Each case: how the worker's sleep passes; none of them ends a 60 s sleep by itself within the
// hang guard.
struct TSleeperCase {
  const char* Name;
  bool Manual;
};

TEST_F(ThreadTest, TerminateWakesASleepingWorker) {
  for (TSleeperCase c : {TSleeperCase{"steady clock", false}, TSleeperCase{"by hand", true}}) {
    SCOPED_TRACE(c.Name);
    // Takes out the fixture's sleeper for this case, so the sleep is timed by the steady clock.
    if (!c.Manual) TThread::SetSleeper(nullptr);
    std::atomic<bool> slept = false;
    TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
      self.Sleep(60000);
      slept = true;
    });
    thread.Resume();
    ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::Sleeping; }));
    thread.Terminate();
    ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
    // Terminate makes Sleep return early in the normal way; it does not throw, so code after a
    // sleep still runs and must check Terminated itself.
    EXPECT_TRUE(slept);
    TThread::SetSleeper(&FSleeper);
  }
}

TEST_F(ThreadTest, TerminateWakesAPausedWorker) {
  std::atomic<int> rounds = 0;
  TProbeThread thread(TThreadStart::Suspended, SleepLoop(rounds));
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return FSleeper.Entered() == 1; }));
  thread.Suspend();
  FSleeper.Release();
  ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::Paused; }));

  thread.Terminate();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
  EXPECT_EQ(rounds, 1);
  // Terminate lets a paused worker go without undoing the pause, so the count is still 1 here.
  EXPECT_TRUE(thread.Suspended());
}

TEST_F(ThreadTest, DestructionEndsAndJoinsAPausedOrSleepingWorker) {
  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "sleeping");
    // Both flags live outside the inner block because the worker may write them until the
    // destructor has joined it.
    std::atomic<int> rounds = 0;
    std::atomic<bool> ended = false;
    {
      TWatchdog watchdog("destroying a thread");
      TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
        SleepLoop(rounds)(self);
        // Still running code after the loop: only a join makes the flag certain below.
        std::this_thread::sleep_for(1ms);
        ended = true;
      });
      int entered = FSleeper.Entered();
      thread.Resume();
      ASSERT_TRUE(SpinUntil([&] { return FSleeper.Entered() == entered + 1; }));
      // In the other case the worker is left in its sleep with no Release, so only the Terminate
      // in the destructor can wake it.
      if (paused) {
        thread.Suspend();
        FSleeper.Release();
        ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::Paused; }));
      }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(FSleeper.Sleeping(), 0);
  }
}

TEST_F(ThreadTest, WaitForRunsHandOversWhileItWaits) {
  std::atomic<bool> handingOver = false;
  std::atomic<bool> ranOnMainThread = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
    handingOver = true;
    self.Synchronize([&] { ranOnMainThread = Application().InMainThread(); });
  });
  thread.Resume();
  // The flag is set just before Synchronize, so the request may be queued already or come while
  // WaitFor waits; it has to run in both cases.
  ASSERT_TRUE(SpinUntil([&] { return handingOver.load(); }));
  {
    TWatchdog watchdog("WaitFor with a hand-over pending");
    thread.WaitFor();
  }
  EXPECT_TRUE(thread.Finished());
  EXPECT_TRUE(ranOnMainThread);
  EXPECT_FALSE(Application().CheckSynchronize());
}

TEST_F(ThreadTest, HandOversRunInOrderOnTheMainThread) {
  // Needs no lock, as entries are added on the main thread alone. A hand-over run elsewhere would
  // leave its number out and fail the comparison.
  std::vector<int> log;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
    for (int i = 0; i < 5; ++i)
      self.Synchronize([&, i] {
        if (Application().InMainThread()) log.push_back(i);
      });
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Several workers ask at once: their hand-overs run in the order they were asked for.
TEST_F(ThreadTest, HandOversOfSeveralThreadsRunInTheOrderAsked) {
  constexpr int kThreads = 5;
  std::vector<int> log;
  // Declared after the log, so if a check fails early the threads are joined while the log their
  // hand-overs write to still exists.
  std::vector<std::unique_ptr<TProbeThread>> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<TProbeThread>(
        TThreadStart::Suspended,
        [&log, i](TProbeThread& self) { self.Synchronize([&log, i] { log.push_back(i); }); }));
    threads.back()->Resume();
    // The next one asks only once this one's request waits.
    ASSERT_TRUE(SpinUntil([&] { return Application().PendingSynchronize() == size_t(i) + 1; }));
  }
  // All of them wait now; taken up at once, they run in the order they were asked for.
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(threads.begin(), threads.end(), [](auto& t) { return t->Finished(); });
  }));
  // The list is written out for kThreads = 5 and has to change with it.
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ThreadTest, AnErrorInAHandOverComesOutInTheWorker) {
  std::string caught;
  std::atomic<bool> ranAfter = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
    try {
      self.Synchronize([] { throw std::runtime_error("broken"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    // A second hand-over after the one that threw shows that the worker can go on using
    // Synchronize.
    self.Synchronize([&] { ranAfter = true; });
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  // The caught text is a plain string written by the worker, so it is read only after the worker
  // has been waited for.
  thread.WaitFor();
  EXPECT_EQ(caught, "broken");
  EXPECT_TRUE(ranAfter);
  EXPECT_FALSE(thread.FatalException());
}

TEST_F(ThreadTest, AnErrorThatEscapesTheWorkIsKept) {
  TProbeThread thread(TThreadStart::Suspended, [](TProbeThread& self) {
    // The error travels from the main thread into the worker, leaves the body uncaught and is kept
    // by the thread instead of ending the process.
    self.Synchronize([] { throw std::runtime_error("lost"); });
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  thread.WaitFor();
  // Has to stop the test when empty, since rethrowing a null exception pointer is undefined.
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

TEST_F(ThreadTest, AWorkerCannotWaitForItself) {
  std::atomic<bool> refused = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
    try {
      // Waiting for itself could never end, so WaitFor throws a logic_error when called on the
      // worker's own thread.
      self.WaitFor();
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(refused);
}

TEST_F(ThreadTest, SleepsGoThroughTheSleeperWithTheirLength) {
  TProbeThread thread(TThreadStart::Suspended, [](TProbeThread& self) {
    self.Sleep(1234);
    self.Sleep(7);
  });
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return FSleeper.Entered() == 1; }));
  EXPECT_EQ(FSleeper.LastMilliseconds(), 1234u);
  EXPECT_EQ(thread.State(), TThreadState::Sleeping);
  // One Release ends one sleep, so the worker goes on to the 7 ms sleep and stays there until the
  // next.
  FSleeper.Release();
  ASSERT_TRUE(SpinUntil([&] { return FSleeper.Entered() == 2; }));
  EXPECT_EQ(FSleeper.LastMilliseconds(), 7u);
  FSleeper.Release();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
}

TEST_F(ThreadTest, ReleasesCarryOverToLaterSleeps) {
  // Given before any sleep has begun, the two releases are stored, and each of the two minute-long
  // sleeps uses one up.
  FSleeper.Release(2);
  TProbeThread thread(TThreadStart::Suspended, [](TProbeThread& self) {
    self.Sleep(60000);
    self.Sleep(60000);
  });
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
  EXPECT_EQ(FSleeper.Entered(), 2);
}

// Hands over a tick and then sleeps `Length` milliseconds on the steady clock, until terminated;
// the tick counts itself and notes whether it ran on the user-interface thread.
TProbeThread::TBody TickAndSleep(std::atomic<int>& Ticks, std::atomic<bool>& OffMain,
                                 std::atomic<uint32_t>& Length) {
  // The captures refer to the caller's atomics, which must outlive the worker; the fixture's
  // members do.
  return [&](TProbeThread& self) {
    while (!self.Terminated())
      self.SynchronizeThenSleep(
          [&] {
            // Set once and never cleared, so a single tick on the wrong thread is still seen at
            // the end of the test.
            if (!Application().InMainThread()) OffMain = true;
            ++Ticks;
          },
          [&] { return Length.load(); });
  };
}

// No sleeper put in: the sleep is timed by the steady clock, the worker's one-wake-up path.
class SteadyThreadTest : public ::testing::Test {
 protected:
  std::atomic<int> FTicks = 0;
  std::atomic<bool> FOffMain = false;
  std::atomic<uint32_t> FLength = 1;
};

TEST_F(SteadyThreadTest, AHandOverThenASleepWhoseLengthIsReadAsItBegins) {
  TProbeThread thread(TThreadStart::Suspended, TickAndSleep(FTicks, FOffMain, FLength));
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return FTicks >= 3; }));
  // A length written before a sleep begins applies to that sleep: a minute, now.
  FLength = 60000;
  int ticks = FTicks;
  // The sleep under way may still have the old length of 1 ms. One more tick is needed, because
  // the sleep after it is sure to read 60000.
  ASSERT_TRUE(PumpUntil([&] { return FTicks > ticks; }));
  ASSERT_TRUE(PumpUntil([&] { return thread.State() == TThreadState::Sleeping; }));
  ticks = FTicks;
  // Goes on running hand-overs for at least 50 ms, so a tick asked for too early would be run and
  // counted rather than stay unseen in the queue.
  for (int i = 0; i < 50; ++i) {
    Application().CheckSynchronize();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(FTicks, ticks) << "no tick within the minute's sleep";
  EXPECT_EQ(thread.State(), TThreadState::Sleeping);
  EXPECT_FALSE(FOffMain) << "every tick ran on the user-interface thread";
  {
    TWatchdog watchdog("terminating a worker asleep for a minute");
    thread.Terminate();
    thread.WaitFor();
  }
  // The woken worker finds itself terminated and leaves its loop without another tick.
  EXPECT_EQ(FTicks, ticks);
}

TEST_F(SteadyThreadTest, TerminatedInTheHandOverTheWorkerStillWaitsForIt) {
  TProbeThread thread(TThreadStart::Suspended, TickAndSleep(FTicks, FOffMain, FLength));
  thread.Resume();
  // Hand-overs are not run here, so the first stays pending.
  ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::HandingOver; }));
  // Terminate does not cancel the request. The queued call refers to objects on the worker's
  // stack, so the worker may not leave before it has run.
  thread.Terminate();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(thread.Finished()) << "the worker left before its hand-over had run";
  {
    TWatchdog watchdog("waiting for a worker terminated in its hand-over");
    thread.WaitFor();
  }
  // WaitFor ran the pending tick, and the loop then ended before asking for a second.
  EXPECT_EQ(FTicks, 1);
  EXPECT_TRUE(thread.Finished());
}

TEST_F(SteadyThreadTest, APauseHoldsTheWorkerAtASafePointUntilResumed) {
  TProbeThread thread(TThreadStart::Suspended, TickAndSleep(FTicks, FOffMain, FLength));
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return FTicks >= 2; }));
  thread.Suspend();
  // The worker may be in a hand-over when it is suspended, so this thread has to keep running them
  // for it to get to a safe point.
  ASSERT_TRUE(PumpUntil([&] { return thread.State() == TThreadState::Paused; }));
  int ticks = FTicks;
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return FTicks > ticks; }));
}

TEST_F(ThreadTest, WaitUntilHoldsTheWorkerUntilWokenWithItsConditionTrue) {
  std::atomic<bool> go = false;
  std::atomic<bool> passed = false;
  TProbeThread thread(TThreadStart::Suspended, [&](TProbeThread& self) {
    self.WaitUntil([&] { return go.load(); });
    // WaitUntil also returns when the thread is terminated; this tells that end from the condition
    // coming true.
    passed = !self.Terminated();
  });
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::Waiting; }));
  thread.Wake();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(thread.State(), TThreadState::Waiting) << "woken with its condition still false";
  // Set before Wake: the other way round, the worker could check the condition while still false
  // and wait again with nobody left to wake it.
  go = true;
  thread.Wake();
  ASSERT_TRUE(SpinUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(passed);
}

TEST_F(ThreadTest, TerminateEndsAWaitUntil) {
  // The condition is never true, so only Terminate can end the wait.
  TProbeThread thread(TThreadStart::Suspended,
                      [](TProbeThread& self) { self.WaitUntil([] { return false; }); });
  thread.Resume();
  ASSERT_TRUE(SpinUntil([&] { return thread.State() == TThreadState::Waiting; }));
  TWatchdog watchdog("terminating a worker in WaitUntil");
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
}

TEST_F(ThreadTest, FreeOnTerminateIsAlwaysFalse) {
  TProbeThread thread(TThreadStart::Suspended, [](TProbeThread&) {});
  EXPECT_NO_THROW(thread.SetFreeOnTerminate(false));
  // A thread here is always freed by its owner, so asking it to free itself is refused with an
  // exception and not ignored.
  EXPECT_THROW(thread.SetFreeOnTerminate(true), std::invalid_argument);
  EXPECT_FALSE(thread.FreeOnTerminate());
}

}  // namespace
