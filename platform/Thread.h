#pragma once

// Worker threads: a thread class whose worker can be paused and resumed (counted), told to
// terminate, and which hands work to the user-interface thread; and the sleep its workers take,
// through a sleeper that tests can replace.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "System.h"
#include "Types.h"

// A method of an object, called with no further arguments; an empty one is skipped.
using TThreadMethod = std::function<void()>;

// How a thread begins: at once, or held until the first Resume.
enum class TThreadStart { Running, Suspended };

// Where a worker is, as last recorded by the worker itself.
enum class TThreadState {
  Unstarted,    // no worker yet: not started, or never resumed
  Running,      // running its own code
  Sleeping,     // in Sleep
  Paused,       // held at a safe point until resumed or told to terminate
  HandingOver,  // in Synchronize, committed to the hand-over
  Waiting,      // in WaitUntil, until its condition holds or it is told to terminate
  Finished,     // Execute has returned; WaitFor returns at once
};

// What a sleeping worker waits on. Its thread rings it when told to terminate, which ends every
// wait on it at once and for good; Poke makes waiters look at their own condition again.
class TThreadAlarm {
 public:
  bool Rung() const;
  // Waits until the alarm rings or `Until` returns true (`Until` runs under the alarm's lock).
  void Wait(const std::function<bool()>& Until);
  // The same, for at most `Milliseconds` of the steady clock.
  void WaitFor(uint32_t Milliseconds, const std::function<bool()>& Until);
  // Wakes the waiters so that they test `Until` again.
  void Poke();

 private:
  friend class TThread;
  void Ring();

  mutable std::mutex FLock;
  std::condition_variable FSignal;
  bool FRung = false;
};

// How a worker's sleep passes. The default sleeper waits on the steady clock; tests put in their
// own (TManualSleeper) to see when workers sleep and to decide when their sleeps end.
class TThreadSleeper {
 public:
  virtual ~TThreadSleeper() = default;
  // Sleeps the calling worker for `Milliseconds`. Waits only through `Alarm`, so the sleep ends at
  // once when the worker's thread is told to terminate.
  virtual void Sleep(uint32_t Milliseconds, TThreadAlarm& Alarm) = 0;
};

// A thread whose worker runs Execute.
//
// Pausing counts as the system counts thread suspensions: each Suspend adds one, each Resume takes
// one away (never below 0), and the worker runs only at 0. A paused worker stops at its next safe
// point: at the start, before each hand-over (Synchronize) and at the end of each Sleep.
//
// Terminate only asks: Execute tests Terminated and returns. It also wakes a worker that sleeps or
// is paused, at once. Destruction terminates and waits, so no worker outlives its thread object;
// a class whose Execute uses its own members does the same in its own destructor (Terminate, then
// WaitFor), because those members are gone before this destructor runs.
//
// A thread is always freed by its owner: FreeOnTerminate is false and cannot be set.
class TThread : public TObject {
 public:
  // A thread made Running starts in AfterConstruction, once the whole object exists; Create
  // makes one and calls it. A thread made Suspended starts at the Resume that brings its pause
  // count to 0.
  explicit TThread(TThreadStart Start);
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Makes a thread of class T and calls its AfterConstruction.
  template <class T, class... Args>
  static std::unique_ptr<T> Create(Args&&... args) {
    auto thread = std::make_unique<T>(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
  }
  // Starts a thread made Running (once; nothing for one made Suspended).
  void AfterConstruction();

  // Takes one pause away; starts the worker the first time the count reaches 0.
  void Resume();
  // Adds one pause; the worker stops at its next safe point.
  void Suspend();
  // True while the pause count is above 0.
  bool Suspended() const;

  // Asks the worker to end, and wakes it when it sleeps or is paused.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  TThreadState State() const { return FState.load(); }
  bool Finished() const { return State() == TThreadState::Finished; }

  // Waits until the worker has ended and joins it; at once for a worker never started. On the
  // user-interface thread it keeps running the hand-overs of all threads while it waits, so a
  // worker caught in Synchronize finishes. Not from the worker itself.
  void WaitFor();

  // What escaped Execute, if anything (read once Finished).
  std::exception_ptr FatalException() const { return FFatalException; }

  bool FreeOnTerminate() const { return false; }
  // Only false is accepted (std::invalid_argument otherwise): owners free their threads.
  void SetFreeOnTerminate(bool Value);

  // Puts in the sleeper every worker sleeps through from its next Sleep on; none restores the
  // steady clock. The sleeper is not owned and must outlive the sleeps it serves.
  static void SetSleeper(TThreadSleeper* Sleeper);

 protected:
  // The worker's work. Returns when Terminated is true, or when the work is done.
  virtual void Execute() = 0;

  // Runs `Method` on the user-interface thread and returns when it has run there; an exception
  // it throws comes out here. A safe point: a paused worker stops here first.
  void Synchronize(const TThreadMethod& Method);

  // Sleeps `Milliseconds` through the sleeper; ends at once when terminated. A safe point: a
  // worker paused meanwhile stays here until resumed or terminated.
  void Sleep(uint32_t Milliseconds);

  // Synchronize, then Sleep for `Milliseconds()` (read as the sleep begins), with one wake-up
  // for both where the steady clock times the sleep: the user-interface thread starts the sleep
  // on a timer as it finishes `Method`, so the worker is not woken in between. An error that
  // `Method` raises comes out once the sleep is over. Through a sleeper put in with SetSleeper,
  // exactly Synchronize followed by Sleep.
  void SynchronizeThenSleep(const TThreadMethod& Method,
                            const std::function<uint32_t()>& Milliseconds);

  // Blocks the worker, with no timeout and so no wake-ups, until `Ready` returns true or the
  // thread is told to terminate. `Ready` runs under the alarm's lock; whoever makes it true
  // calls Wake afterwards.
  void WaitUntil(const std::function<bool()>& Ready);
  // Makes a worker in WaitUntil (or asleep) test its condition again.
  void Wake();

 private:
  // Holds the worker while it is paused, unless it is told to terminate.
  void CheckPaused();
  void Start();
  void Run();

  TThreadStart FStart;
  std::atomic<bool> FTerminated = false;
  std::atomic<TThreadState> FState = TThreadState::Unstarted;
  TPauseCount FPause;  // the constructor takes one, which the starting Resume gives back
  TThreadAlarm FAlarm;
  std::exception_ptr FFatalException;  // written by the worker before it records Finished
  int FTimerFd = -1;       // the timer SynchronizeThenSleep sleeps on; -1 when there is none
  int FStopFd = -1;        // an event counter that Terminate sets, ending that sleep for good
  std::mutex FHandleLock;  // guards starting and joining the worker
  bool FStarted = false;
  std::thread FHandle;
};

// A sleeper driven by hand (tests and tools): a sleep ends only when released, or when its thread
// is told to terminate, however long it asked for. It counts and records the sleeps it serves.
class TManualSleeper : public TThreadSleeper {
 public:
  void Sleep(uint32_t Milliseconds, TThreadAlarm& Alarm) override;

  // Lets `Count` more sleeps end (the ones waiting now first, then later ones).
  void Release(int Count = 1);
  // Lets every sleep end at once from now on (or again hold them).
  void SetFreeRunning(bool Value);

  // Sleeps begun so far, and the length the latest one asked for.
  int Entered() const { return FEntered.load(); }
  uint32_t LastMilliseconds() const { return FLastMilliseconds.load(); }
  // Sleeps under way now.
  int Sleeping() const;

 private:
  void PokeAll();

  std::atomic<int> FEntered = 0;
  std::atomic<uint32_t> FLastMilliseconds = 0;
  std::atomic<int> FReleases = 0;
  std::atomic<bool> FFreeRunning = false;
  mutable std::mutex FLock;
  std::multiset<TThreadAlarm*> FSleeping;  // the alarms of the sleeps under way (not owned)
};
