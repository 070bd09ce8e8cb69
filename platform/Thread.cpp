#include "Thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "Application.h"

namespace {

// The default: the sleep lasts its time on the steady clock, unless the alarm rings first.
class TSteadySleeper : public TThreadSleeper {
 public:
  void Sleep(uint32_t Milliseconds, TThreadAlarm& Alarm) override {
    Alarm.WaitFor(Milliseconds, [] { return false; });
  }
};

TSteadySleeper gSteadySleeper;

// Records the worker as running again when a hand-over ends, however it ends.
struct TBackToRunning {
  std::atomic<TThreadState>& State;
  ~TBackToRunning() { State.store(TThreadState::Running); }
};
std::atomic<TThreadSleeper*> gSleeper = nullptr;

}  // namespace

bool TThreadAlarm::Rung() const {
  std::lock_guard lock(FLock);
  return FRung;
}

void TThreadAlarm::Wait(const std::function<bool()>& Until) {
  std::unique_lock lock(FLock);
  FSignal.wait(lock, [&] { return FRung || Until(); });
}

void TThreadAlarm::WaitFor(uint32_t Milliseconds, const std::function<bool()>& Until) {
  std::unique_lock lock(FLock);
  FSignal.wait_for(lock, std::chrono::milliseconds(Milliseconds), [&] { return FRung || Until(); });
}

void TThreadAlarm::Poke() {
  { std::lock_guard lock(FLock); }
  FSignal.notify_all();
}

void TThreadAlarm::Ring() {
  {
    std::lock_guard lock(FLock);
    FRung = true;
  }
  FSignal.notify_all();
}

TThread::TThread(TThreadStart Start) : FStart(Start) {
  FPause.Suspend();
  FTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  FStopFd = eventfd(0, EFD_CLOEXEC);
}

TThread::~TThread() {
  Terminate();
  WaitFor();
  if (FTimerFd >= 0) close(FTimerFd);
  if (FStopFd >= 0) close(FStopFd);
}

void TThread::AfterConstruction() {
  if (FStart != TThreadStart::Running) return;
  FStart = TThreadStart::Suspended;
  Resume();
}

void TThread::Resume() {
  if (FPause.Resume() == 1) Start();
}

void TThread::Suspend() {
  FPause.Suspend();
}

bool TThread::Suspended() const {
  return FPause.Count() > 0;
}

void TThread::Terminate() {
  FTerminated.store(true);
  FAlarm.Ring();
  FPause.Wake();
  if (FStopFd >= 0) {
    uint64_t one = 1;
    if (write(FStopFd, &one, sizeof one) < 0) {
      // The counter is full: it is set already.
    }
  }
}

void TThread::WaitFor() {
  std::unique_lock lock(FHandleLock);
  if (!FStarted) return;
  if (FHandle.get_id() == std::this_thread::get_id())
    throw std::logic_error("a thread cannot wait for itself");
  if (!FHandle.joinable()) return;
  lock.unlock();
  // The worker records Finished and then wakes the user-interface thread, which meanwhile runs
  // whatever the worker (or any other thread) hands over.
  if (Application().InMainThread())
    Application().WaitWithSynchronize([this] { return Finished(); });
  lock.lock();
  if (FHandle.joinable()) FHandle.join();
}

void TThread::SetFreeOnTerminate(bool Value) {
  if (Value) throw std::invalid_argument("a thread is always freed by its owner");
}

void TThread::SetSleeper(TThreadSleeper* Sleeper) {
  gSleeper.store(Sleeper);
}

void TThread::Synchronize(const TThreadMethod& Method) {
  CheckPaused();
  FState.store(TThreadState::HandingOver);
  TBackToRunning backToRunning{FState};
  // What the method raises comes back here: the application hands the error over by move, so
  // that from then on only the worker holds it.
  if (Method) Application().Synchronize(Method);
}

void TThread::SynchronizeThenSleep(const TThreadMethod& Method,
                                   const std::function<uint32_t()>& Milliseconds) {
  if (gSleeper.load() || FTimerFd < 0 || FStopFd < 0 || !Method) {
    Synchronize(Method);
    Sleep(Milliseconds());
    return;
  }
  CheckPaused();
  FState.store(TThreadState::HandingOver);
  // Runs on the user-interface thread once the method has run: the sleep begins.
  std::function<void()> startSleep = [&] {
    FState.store(TThreadState::Sleeping);
    uint32_t ms = Milliseconds();
    itimerspec due{};
    due.it_value.tv_sec = ms / 1000;
    due.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000 + (ms == 0 ? 1 : 0);
    timerfd_settime(FTimerFd, 0, &due, nullptr);
  };
  // Runs on the worker: until the sleep ends, or the thread is told to terminate.
  std::function<void()> waitForSleep = [&] {
    pollfd events[2] = {{FTimerFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
    while (poll(events, 2, -1) < 0 && errno == EINTR) {
    }
    uint64_t expirations;
    if ((events[0].revents & POLLIN) && read(FTimerFd, &expirations, sizeof expirations) < 0) {
      // Nothing to take: the timer is read again at its next expiry.
    }
  };
  TBackToRunning backToRunning{FState};
  Application().Synchronize(Method, startSleep, waitForSleep);
  FState.store(TThreadState::Running);
  CheckPaused();
}

void TThread::Sleep(uint32_t Milliseconds) {
  if (!Terminated()) {
    FState.store(TThreadState::Sleeping);
    TThreadSleeper* sleeper = gSleeper.load();
    (sleeper ? *sleeper : gSteadySleeper).Sleep(Milliseconds, FAlarm);
    FState.store(TThreadState::Running);
  }
  CheckPaused();
}

void TThread::WaitUntil(const std::function<bool()>& Ready) {
  if (Terminated()) return;
  FState.store(TThreadState::Waiting);
  FAlarm.Wait(Ready);
  FState.store(TThreadState::Running);
}

void TThread::Wake() {
  FAlarm.Poke();
}

void TThread::CheckPaused() {
  if (!Suspended() || Terminated()) return;
  FState.store(TThreadState::Paused);
  FPause.WaitWhilePaused([this] { return Terminated(); });
  FState.store(TThreadState::Running);
}

void TThread::Start() {
  std::lock_guard lock(FHandleLock);
  if (FStarted) return;
  FStarted = true;
  FState.store(TThreadState::Running);
  FHandle = std::thread([this] { Run(); });
}

void TThread::Run() {
  CheckPaused();
  if (!Terminated()) {
    try {
      Execute();
    } catch (...) {
      FFatalException = std::current_exception();
    }
  }
  FState.store(TThreadState::Finished);
  Application().WakeMainThread();
}

void TManualSleeper::Sleep(uint32_t Milliseconds, TThreadAlarm& Alarm) {
  FLastMilliseconds.store(Milliseconds);
  {
    std::lock_guard lock(FLock);
    FSleeping.insert(&Alarm);
  }
  FEntered.fetch_add(1);
  Alarm.Wait([this] {
    if (FFreeRunning.load()) return true;
    int releases = FReleases.load();
    while (releases > 0)
      if (FReleases.compare_exchange_weak(releases, releases - 1)) return true;
    return false;
  });
  std::lock_guard lock(FLock);
  FSleeping.erase(FSleeping.find(&Alarm));
}

void TManualSleeper::Release(int Count) {
  FReleases.fetch_add(Count);
  PokeAll();
}

void TManualSleeper::SetFreeRunning(bool Value) {
  FFreeRunning.store(Value);
  PokeAll();
}

int TManualSleeper::Sleeping() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FSleeping.size());
}

void TManualSleeper::PokeAll() {
  std::lock_guard lock(FLock);
  for (TThreadAlarm* alarm : FSleeping) alarm->Poke();
}
