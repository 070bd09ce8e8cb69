// Watching the caption file: when bursts of changes are reported (with made-up times), and which
// edits of a real file in a real folder are reported.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>

#include "FileWatch.h"

namespace {

using namespace std::chrono_literals;
using TTime = TChangeCoalescer::TTime;

// Feeds changes at the given times (ms from 0) and fires the timer when it falls due before the
// next change, as the event loop would; returns the times of the reports.
std::vector<long> Reports(const std::vector<long>& changes) {
  TChangeCoalescer coalescer;
  const TTime zero{};
  std::optional<TTime> due;
  std::vector<long> reports;
  auto fireUntil = [&](TTime now) {
    if (due && *due <= now) {
      coalescer.Reported(*due);
      reports.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*due - zero).count());
      due.reset();
    }
  };
  for (long change : changes) {
    const TTime now = zero + std::chrono::milliseconds(change);
    fireUntil(now);
    if (auto when = coalescer.Changed(now)) due = when;
  }
  fireUntil(TTime::max());
  return reports;
}

TEST(ChangeCoalescer, OneReportABurstAtMostOneEvery50ms) {
  struct {
    const char* Name;
    std::vector<long> Changes;
    std::vector<long> Reported;
  } cases[] = {
      {"one change", {0}, {15}},
      {"a burst", {0, 1, 2, 2, 9, 14}, {15}},
      {"a burst ending as the report falls due", {0, 15}, {15, 65}},
      {"a change just after a report waits out the gap", {0, 20}, {15, 65}},
      {"a burst just after a report", {0, 20, 21, 40, 64}, {15, 65}},
      {"changes far apart", {0, 100, 1000}, {15, 115, 1015}},
      {"the gap counts from the report", {0, 60}, {15, 75}},
      {"nothing changes", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Reports(c.Changes), c.Reported) << c.Name;
}

// A change every 3 ms for 2 s: reports at least 50 ms apart, and every change is followed by a
// report within 100 ms.
TEST(ChangeCoalescer, SteadyStream) {
  std::vector<long> changes;
  for (long t = 0; t < 2000; t += 3) changes.push_back(t);
  const std::vector<long> reports = Reports(changes);
  ASSERT_FALSE(reports.empty());
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i] - reports[i - 1], 50);
  for (long change : changes) {
    auto next = std::lower_bound(reports.begin(), reports.end(), change);
    ASSERT_NE(next, reports.end()) << change;
    EXPECT_LE(*next - change, 100) << change;
  }
}

// Runs the event loop until `done` or a guard against hangs runs out.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = 10s) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Runs the event loop for a while (longer than any burst takes to be reported).
void RunFor(std::chrono::milliseconds span) {
  RunUntil([] { return false; }, span);
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class FileWatching : public ::testing::Test {
 protected:
  FileWatching() {
    path = dir.filePath("data.ini");
    Write(path, "[seznam]\nkey=1\n");
    watch = std::make_unique<TFileWatch>(path.toStdString());
    watch->OnChange = [this] { ++reports; };
  }

  // Makes the edit, waits for its report, and then checks that no second one follows.
  void ExpectOneReport(const std::function<void()>& edit, const char* name) {
    reports = 0;
    edit();
    EXPECT_TRUE(RunUntil([&] { return reports > 0; })) << name << ": no report";
    RunFor(200ms);
    EXPECT_EQ(reports, 1) << name;
  }

  QTemporaryDir dir;
  QString path;
  std::unique_ptr<TFileWatch> watch;
  int reports = 0;
};

TEST_F(FileWatching, EveryKindOfEditIsReportedOnce) {
  ASSERT_TRUE(watch->Active());
  const QString other = dir.filePath("other.ini");
  const QString target = dir.filePath("target.ini");
  struct {
    const char* Name;
    std::function<void()> Edit;
  } edits[] = {
      {"written in place", [&] { Write(path, "[seznam]\nkey=2\n"); }},
      {"written in several pieces",
       [&] {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         for (int i = 0; i < 20; ++i) {
           file.write("[seznam]\nkey=3\n");
           file.flush();
         }
       }},
      {"replaced by a rename",
       [&] {
         Write(other, "[seznam]\nkey=4\n");
         ASSERT_EQ(::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
       }},
      {"deleted", [&] { ASSERT_TRUE(QFile::remove(path)); }},
      {"created again", [&] { Write(path, "[seznam]\nkey=5\n"); }},
      {"replaced by a directory",
       [&] {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkdir(path));
       }},
      {"the directory replaced by a link",
       [&] {
         ASSERT_TRUE(QDir(path).removeRecursively());
         Write(target, "[seznam]\nkey=6\n");
         ASSERT_TRUE(QFile::link(target, path));
       }},
      {"the link's target written in place", [&] { Write(target, "[seznam]\nkey=7\n"); }},
      {"permissions changed", [&] { ASSERT_EQ(chmod(target.toLocal8Bit().constData(), 0600), 0); }},
      {"the file moved away", [&] { ASSERT_TRUE(QFile::rename(path, dir.filePath("old.ini"))); }},
      {"moved in where no file was",
       [&] {
         Write(other, "[seznam]\nkey=8\n");
         ASSERT_EQ(::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
       }},
  };
  for (const auto& e : edits) ExpectOneReport(e.Edit, e.Name);
}

TEST_F(FileWatching, OtherFilesInTheFolderAreNotReported) {
  Write(dir.filePath("notes.txt"), "x");
  ASSERT_TRUE(QFile::rename(dir.filePath("notes.txt"), dir.filePath("notes.bak")));
  ASSERT_TRUE(QDir().mkdir(dir.filePath("data.ini.d")));
  Write(dir.filePath("data.ini~"), "x");
  RunFor(200ms);
  EXPECT_EQ(reports, 0);
}

TEST_F(FileWatching, TheFolderGoingAwayIsReported) {
  ExpectOneReport([&] { ASSERT_TRUE(dir.remove()); }, "folder removed");
}

// A watch of any letter case reports the other spellings of the name and lists them; one of
// the exact name does neither.
TEST(FileWatch, AnyLetterCaseIsTheSameFile) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("photo.xmp").toStdString();
  TFileWatch anyCase(path, true), exact(path);
  int anyReports = 0, exactReports = 0;
  anyCase.OnChange = [&] { ++anyReports; };
  exact.OnChange = [&] { ++exactReports; };
  EXPECT_TRUE(anyCase.Files().empty());
  Write(dir.filePath("Photo.XMP"), "x");
  Write(dir.filePath("photo.xmp.bak"), "x");
  EXPECT_TRUE(RunUntil([&] { return anyReports > 0; }));
  RunFor(200ms);
  EXPECT_EQ(exactReports, 0);
  EXPECT_EQ(anyCase.Files(), std::vector<std::string>{dir.filePath("Photo.XMP").toStdString()});
  EXPECT_TRUE(exact.Files().empty());
  Write(dir.filePath("photo.xmp"), "x");
  EXPECT_TRUE(RunUntil([&] { return exactReports > 0; }));
  EXPECT_EQ(anyCase.Files(),
            (std::vector<std::string>{path, dir.filePath("Photo.XMP").toStdString()}));
}

TEST(FileWatch, MissingFolderWatchesNothing) {
  TFileWatch watch("/nonexistent-folder-for-a-test/data.ini");
  EXPECT_FALSE(watch.Active());
}

}  // namespace
