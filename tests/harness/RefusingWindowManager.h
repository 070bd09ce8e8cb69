#pragma once

// A window manager for tests that carries out no window's move: it maps windows and lets them
// change size, but keeps each where it was made; as a kiosk it gives every window the whole
// screen instead. Runs on a connection and a thread of its own from construction to destruction.

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

class TRefusingWindowManager {
 public:
  // How the manager answers a move it leaves undone.
  enum TAnswer {
    waReport,  // a configure report of the unchanged place, as window managers are meant to
    waSilent,  // nothing at all
    waKiosk,   // the whole screen for every window, whatever it asks
  };

  explicit TRefusingWindowManager(TAnswer Answer);
  ~TRefusingWindowManager();
  TRefusingWindowManager(const TRefusingWindowManager&) = delete;
  TRefusingWindowManager& operator=(const TRefusingWindowManager&) = delete;

  // False when it could not take the display (another manager holds it, or no display).
  bool Running() const { return FRunning; }
  // Moves asked of it so far.
  int MovesRefused() const { return FMovesRefused.load(); }

 private:
  void Run();
  void Map(Window window);
  void Configure(const XConfigureRequestEvent& request);

  TAnswer FAnswer;
  Display* FDisplay = nullptr;
  int FStopFd = -1;  // an event counter that ends the thread
  bool FRunning = false;
  std::atomic<int> FMovesRefused{0};
  std::thread FThread;
};
