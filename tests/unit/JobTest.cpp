// TJob: the work runs on a worker, its progress and its result are handed over on the
// user-interface thread, Cancel stops it with no result, an error comes back as a message, and a
// job may be freed by its own handler or while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "Application.h"
#include "EventLoop.h"
#include "Job.h"

namespace {

TEST(Job, TheResultIsHandedOverOnTheUserInterfaceThread) {
  // The worker thread writes this without a lock. The test reads it only after the wait below has
  // seen the job leave Running.
  std::thread::id worker;
  std::string result;
  bool onMainThread = false;
  std::unique_ptr<TJob> job = TJob::Start<std::string>(
      [&worker](TJobControl&) {
        worker = std::this_thread::get_id();
        return std::string("tags read");
      },
      [&](std::string Value) {
        result = std::move(Value);
        onMainThread = Application().InMainThread();
      });
  ASSERT_TRUE(RunEventsUntil([&] { return job->State() != TJobState::Running; }));
  EXPECT_EQ(job->State(), TJobState::Done);
  EXPECT_EQ(result, "tags read");
  EXPECT_TRUE(onMainThread);
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(Job, ProgressReachesTheUserInterfaceThreadWhileTheWorkRuns) {
  // Holds the worker between its two progress reports, so the checks for Running and for a result
  // of 0 can't race with the end of the work. It is declared before job and so destroyed after it,
  // which keeps the reference held by the work valid.
  std::atomic<bool> go = false;
  std::vector<double> seen;
  int result = 0;
  std::unique_ptr<TJob> job = TJob::Start<int>(
      [&go](TJobControl& Control) {
        Control.Progress(0.5);
        while (!go.load() && !Control.Cancelled()) std::this_thread::yield();
        Control.Progress(1);
        return 7;
      },
      [&result](int Value) { result = Value; });
  // Setting the handler after Start loses no report: progress is delivered on this thread, and
  // only once RunEventsUntil handles events.
  job->OnProgress = [&seen](double Done) {
    EXPECT_TRUE(Application().InMainThread());
    seen.push_back(Done);
  };
  ASSERT_TRUE(RunEventsUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen.front(), 0.5);
  EXPECT_EQ(job->State(), TJobState::Running);
  EXPECT_EQ(result, 0);
  go.store(true);
  ASSERT_TRUE(RunEventsUntil([&] { return job->State() != TJobState::Running; }));
  EXPECT_EQ(result, 7);
  // The last report, 1.0, must have arrived by the time the job is seen to have ended.
  EXPECT_EQ(seen.back(), 1.0);
}

TEST(Job, CancelStopsTheWorkAndHandsNoResultOver) {
  std::atomic<bool> started = false;
  bool gotResult = false, gotProgress = false;
  int cancelled = 0;
  std::unique_ptr<TJob> job = TJob::Start<int>(
      [&started](TJobControl& Control) {
        started.store(true);
        while (!Control.Cancelled()) Control.Progress(0.1);
        // The work still returns a value after it notices the cancel; that value must be dropped,
        // not handed over.
        return 1;
      },
      [&gotResult](int) { gotResult = true; });
  job->OnCancelled = [&cancelled] { ++cancelled; };
  // Waits until the work has begun, so that Cancel meets a running loop and not a job yet to
  // start.
  ASSERT_TRUE(RunEventsUntil([&] { return started.load(); }));
  job->Cancel();
  // Set only after Cancel, so reports delivered earlier don't count, while one still queued at
  // that moment would set gotProgress and fail the test.
  job->OnProgress = [&gotProgress](double) { gotProgress = true; };
  ASSERT_TRUE(RunEventsUntil([&] { return job->State() != TJobState::Running; }));
  EXPECT_EQ(job->State(), TJobState::Cancelled);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(gotResult);
  EXPECT_FALSE(gotProgress);
  // Once ended, a job is not cancelled again.
  job->Cancel();
  // The condition is never true, so this handles events for 20 ms, time for a wrong second
  // OnCancelled to show up. Its return value is of no interest.
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(cancelled, 1);
}

struct TErrorCase {
  const char* Name;
  std::function<int()> Fail;
  const char* Message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const TErrorCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class JobError : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(JobError, AnErrorOfTheWorkComesBackAsAMessage) {
  const TErrorCase& c = GetParam();
  std::string message;
  bool gotResult = false;
  std::unique_ptr<TJob> job = TJob::Start<int>([&c](TJobControl&) { return c.Fail(); },
                                               [&gotResult](int) { gotResult = true; });
  job->OnError = [&message](const std::string& Message) {
    EXPECT_TRUE(Application().InMainThread());
    message = Message;
  };
  ASSERT_TRUE(RunEventsUntil([&] { return job->State() != TJobState::Running; }));
  EXPECT_EQ(job->State(), TJobState::Failed);
  EXPECT_EQ(message, c.Message);
  EXPECT_FALSE(gotResult);
}

// The two cases differ in what is thrown: a std::exception passes on its what() text, while the
// int 42 has none and gives the fixed message.
INSTANTIATE_TEST_SUITE_P(
    Errors, JobError,
    ::testing::Values(
        TErrorCase{"Standard", []() -> int { throw std::runtime_error("the disk is full"); },
                   "the disk is full"},
        TErrorCase{"Other", []() -> int { throw 42; }, "the work ended with an unknown error"}),
    [](const ::testing::TestParamInfo<TErrorCase>& Info) { return std::string(Info.param.Name); });

TEST(Job, AJobMayBeFreedByItsOwnHandlerOrWhileItRuns) {
  std::unique_ptr<TJob> job;
  int result = 0;
  job = TJob::Start<int>([](TJobControl&) { return 3; },
                         [&](int Value) {
                           // Stored before the reset, because freeing the job may also free this
                           // handler and its captures.
                           result = Value;
                           job.reset();
                         });
  // Tests the pointer and not State(), since the handler leaves job null.
  ASSERT_TRUE(RunEventsUntil([&] { return job == nullptr; }));
  EXPECT_EQ(result, 3);

  // Freeing a running job cancels it and waits for its worker; nothing is handed over after.
  std::atomic<bool> started = false, stopped = false;
  bool handedOver = false;
  job = TJob::Start<int>(
      [&](TJobControl& Control) {
        started.store(true);
        while (!Control.Cancelled()) Control.Progress(0.5);
        stopped.store(true);
        return 0;
      },
      [&handedOver](int) { handedOver = true; });
  job->OnProgress = [&handedOver](double) { handedOver = true; };
  ASSERT_TRUE(RunEventsUntil([&] { return started.load(); }));
  // Progress may have arrived during the wait above; clearing the flag makes the final check cover
  // only what comes after it.
  handedOver = false;
  job.reset();
  // The work sets stopped after leaving its loop, so finding it true right after reset shows that
  // reset waited for the worker.
  EXPECT_TRUE(stopped.load());
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(handedOver);
}

}  // namespace
