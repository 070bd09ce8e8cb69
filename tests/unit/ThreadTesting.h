#pragma once

// Waiting in thread tests: conditions polled with a guard against hangs, hand-overs run while
// waiting as the event loop would run them, and a watchdog for blocking calls.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Application.h"

using namespace std::chrono_literals;

// Upper bound for conditions that should come true almost at once: only a guard against hangs.
constexpr auto kHangGuard = 30s;

// Waits until `Done` is true without running hand-overs. False when the guard runs out.
inline bool SpinUntil(const std::function<bool()>& Done) {
  auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

// Waits until `Done` is true, running hand-overs meanwhile, as the event loop would.
inline bool PumpUntil(const std::function<bool()>& Done) {
  return SpinUntil([&] {
    Application().CheckSynchronize();
    return Done();
  });
}

// Ends the process with a message when a blocking call has not returned within the guard.
class TWatchdog {
 public:
  explicit TWatchdog(std::string What)
      : FWhat(std::move(What)), FThread([this] {
          std::unique_lock lock(FLock);
          if (!FSignal.wait_for(lock, kHangGuard, [this] { return FDone; })) {
            std::fprintf(stderr, "hung: %s\n", FWhat.c_str());
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard lock(FLock);
      FDone = true;
    }
    FSignal.notify_all();
    FThread.join();
  }

 private:
  std::string FWhat;
  std::mutex FLock;
  std::condition_variable FSignal;
  bool FDone = false;
  std::thread FThread;
};
