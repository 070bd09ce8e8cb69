#pragma once

// Background work: one piece of work run off the user-interface thread (decoding, finding faces,
// exporting), which reports its progress, can be cancelled, and hands its result, or its error as
// a message, back on the user-interface thread.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class TJobThread;

// What the work sees of its job, on the worker.
class TJobControl {
 public:
  // True once the job was cancelled: the work returns as soon as it can (its result is dropped).
  bool Cancelled() const { return FCancelled.load(); }
  // How far the work is, from 0 to 1. The user-interface thread sees the latest value reported
  // (values reported faster than it takes them up are skipped); never blocks the worker.
  void Progress(double Done);

 private:
  friend class TJob;
  std::atomic<bool> FCancelled = false;
  std::function<void(double)> FReport;
};

// Where a job is, as the user-interface thread knows it.
enum class TJobState {
  Running,    // the work runs, or its end is not handed over yet
  Done,       // the result was handed over
  Failed,     // the work raised an error; OnError had its message
  Cancelled,  // cancelled before its result was handed over; OnCancelled ran
};

// A job starts its work at once, on a worker of its own. Every handler runs on the user-interface
// thread, from its message loop, and never after the job is freed or (but OnCancelled) after
// Cancel; a handler may free its own job. Handlers may be set after the start, on that thread.
// Freeing a job cancels it and waits for its worker, which therefore must look at Cancelled.
class TJob {
 public:
  // The work: runs on the worker, and returns what hands its result over (run on the
  // user-interface thread unless the job was cancelled meanwhile).
  using TWork = std::function<std::function<void()>(TJobControl& Control)>;

  explicit TJob(TWork Work);
  ~TJob();
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  // Starts Work, whose result of type T goes to OnResult on the user-interface thread.
  template <class T, class TFunction>
  static std::unique_ptr<TJob> Start(TFunction Work, std::function<void(T)> OnResult) {
    return std::make_unique<TJob>([Work = std::move(Work), OnResult = std::move(OnResult)](
                                      TJobControl& Control) -> std::function<void()> {
      auto result = std::make_shared<T>(Work(Control));
      return [result, OnResult] {
        if (OnResult) OnResult(std::move(*result));
      };
    });
  }

  // Asks the work to stop; no result, progress or error is handed over from now on, and
  // OnCancelled runs once the worker has stopped. Nothing once the job has ended.
  void Cancel();
  TJobState State() const { return FState; }

  std::function<void(double Done)> OnProgress;
  std::function<void(const std::string& Message)> OnError;
  std::function<void()> OnCancelled;

  // The message an error of the work gives: its what(), or a plain line for anything else.
  static std::string ErrorMessage(std::exception_ptr Error);

 private:
  void Run();
  // On the user-interface thread: the latest progress, and the end of the work.
  void TakeProgress();
  void Finish();

  TWork FWork;
  TJobControl FControl;
  TJobState FState = TJobState::Running;
  // Handed from the worker to the user-interface thread once the work has returned.
  std::function<void()> FResult;
  std::exception_ptr FError;
  std::atomic<double> FProgress = 0;
  std::atomic<bool> FProgressPosted = false;
  // Lives as long as the job: what the worker posted and the user-interface thread takes up
  // after the job was freed finds it gone.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::weak_ptr<int> FAliveToken = FAlive;
  std::unique_ptr<TJobThread> FThread;
};
