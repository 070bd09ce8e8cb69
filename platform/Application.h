#pragma once

// The application object: the toolkit's start-up, the main form, the message loop, the
// application-wide hint colour, and the hand-over of work from other threads to the
// user-interface thread.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Color.h"
#include "Form.h"

class QApplication;
class QSocketNotifier;

// Called with an error that reached the program's error boundary.
using TExceptionEvent = std::function<void(std::exception_ptr Error)>;

class TApplication : public TObject, private TFormHost {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the toolkit. Without a display, says so in one line on standard error and returns
  // false: the program then ends with status 1.
  bool Initialize(int argc, char** argv);
  // True once Initialize has run (tests may start the toolkit themselves).
  bool Initialized() const;

  // Creates a form of class T and sets `Reference` to it; the first form made is the main form.
  // The application owns its forms.
  template <class T, class... Args>
  void CreateForm(T*& Reference, Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    Reference = form.get();
    form->AfterConstruction();
    AddForm(std::move(form));
  }
  TForm* MainForm() const { return FMainForm.get(); }

  // Shows the main form and runs the message loop until the main form closes; then finalizes.
  // Returns the program's exit status: 0, or 1 when the window was lost.
  int Run();
  // Frees the forms, then closes the toolkit. Must run before the program's exit handlers,
  // which take the toolkit's own globals away.
  void Finalize();
  // Ends the message loop.
  void Terminate();

  // The program's one error boundary: an error raised by the program's code inside a toolkit
  // callback or a tick ends here. It goes to OnException when assigned, else it is dropped (the
  // program shows no dialogs and keeps no log).
  void HandleException(std::exception_ptr Error) override;
  TExceptionEvent OnException;

  // The main window was destroyed from outside: says so in one line on standard error and ends
  // the message loop; Run returns 1.
  void WindowLost() override;
  // The connection to the display broke: says so in one line on standard error and ends the
  // process with status 1 at once (the toolkit cannot be closed without its display).
  [[noreturn]] static void DisplayLost();

  // The full path of the running program.
  std::string ExeName() const;
  // The part of the main screen that windows may cover (without panels and docks), in pixels.
  TRect WorkArea() const;
  // Device pixels per pixel on the main screen (2 on a HiDPI screen scaled twice).
  double ScreenScale() const;
  // The program's version, as its version record gives it.
  void SetVersion(const std::string& Version);
  std::string Version() const;

  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor Value) { FHintColor = Value; }

  // Runs `Method` on the user-interface thread and returns when it has run there. Called on the
  // user-interface thread, it runs it at once.
  void Synchronize(const std::function<void()>& Method);
  // The same for a sender that goes to sleep next and wants to wake only once: `AfterRun` runs
  // on the user-interface thread as soon as `Method` has run there (whether or not it raised),
  // to start the sender's sleep; the sender waits in `Wait` instead of waiting to be told, and
  // then for the hand-over as usual (at once, normally), so that a request never outlives it.
  void Synchronize(const std::function<void()>& Method, const std::function<void()>& AfterRun,
                   const std::function<void()>& Wait);
  // Runs the hand-overs waiting now (user-interface thread only). True when any ran.
  bool CheckSynchronize();
  // Waits on the user-interface thread until `Done` returns true, running hand-overs meanwhile.
  // Whoever makes `Done` true calls WakeMainThread.
  void WaitWithSynchronize(const std::function<bool()>& Done);
  // Wakes WaitWithSynchronize so that it checks again.
  void WakeMainThread();
  // Hand-overs asked for and not yet taken up (tests).
  std::size_t PendingSynchronize() const;
  bool InMainThread() const;

 private:
  struct TSyncRequest;
  void AddForm(std::unique_ptr<TForm> Form);
  // Closing the main form ends the message loop.
  void FormClosed(TForm* Form) override;
  void PostWake();

  std::unique_ptr<QApplication> FToolkit;
  int FWakeFd = -1;  // counts hand-overs waiting to wake the user-interface thread
  std::unique_ptr<QSocketNotifier> FWakeNotifier;
  std::unique_ptr<TForm> FMainForm;
  std::vector<std::unique_ptr<TForm>> FForms;  // forms made after the main form
  bool FTerminated = false;
  int FExitCode = 0;
  TColor FHintColor = clInfoBk;

  mutable std::mutex FSyncLock;
  std::condition_variable FSyncSignal;
  std::deque<TSyncRequest*> FSyncQueue;  // requests waiting; each lives on its sender's stack
  unsigned long FWakeCount = 0;          // counts wake-ups, so a waiter never misses one
};

// The program's one application object.
TApplication& Application();
