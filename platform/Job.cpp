#include "Job.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "Thread.h"

// The worker of one job: runs the job's work once.
class TJobThread : public TThread {
 public:
  explicit TJobThread(std::function<void()> Body)
      : TThread(TThreadStart::Running), FBody(std::move(Body)) {}
  ~TJobThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override { FBody(); }

 private:
  std::function<void()> FBody;
};

namespace {

// Runs Method on the user-interface thread, from its message loop, while Alive still holds.
void Post(const std::weak_ptr<int>& Alive, std::function<void()> Method) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [Alive, Method = std::move(Method)] {
        if (Alive.lock()) Method();
      },
      Qt::QueuedConnection);
}

}  // namespace

void TJobControl::Progress(double Done) {
  if (FReport) FReport(Done);
}

TJob::TJob(TWork Work) : FWork(std::move(Work)) {
  FControl.FReport = [this](double Done) {
    FProgress.store(Done);
    if (!FProgressPosted.exchange(true)) Post(FAliveToken, [this] { TakeProgress(); });
  };
  FThread = TThread::Create<TJobThread>([this] { Run(); });
}

TJob::~TJob() {
  FControl.FCancelled.store(true);
  FThread.reset();
}

void TJob::Run() {
  try {
    FResult = FWork(FControl);
  } catch (...) {
    FError = std::current_exception();
  }
  Post(FAliveToken, [this] { Finish(); });
}

void TJob::Cancel() {
  if (FState != TJobState::Running || FControl.Cancelled()) return;
  FControl.FCancelled.store(true);
  FThread->Terminate();
}

void TJob::TakeProgress() {
  FProgressPosted.store(false);
  if (FState != TJobState::Running || FControl.Cancelled() || !OnProgress) return;
  // A handler may free the job: it runs on a copy.
  auto handler = OnProgress;
  handler(FProgress.load());
}

void TJob::Finish() {
  // The worker has returned: joining it takes no time.
  FThread->WaitFor();
  // A handler may free the job: each runs on a copy.
  if (FControl.Cancelled()) {
    FState = TJobState::Cancelled;
    if (auto handler = OnCancelled) handler();
  } else if (FError) {
    FState = TJobState::Failed;
    if (auto handler = OnError) handler(ErrorMessage(FError));
  } else {
    FState = TJobState::Done;
    if (auto result = std::move(FResult)) result();
  }
}

std::string TJob::ErrorMessage(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "the work ended with an unknown error";
  }
}
