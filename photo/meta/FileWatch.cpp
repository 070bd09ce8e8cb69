/*
 * Turns the kernel's inotify events into single, delayed calls of OnChange. The notifier wakes
 * ReadEvents, which empties the queue and asks the coalescer whether a report is to be timed; the
 * timer then runs Report. One watch on the folder catches names that come and go, a second on the
 * file itself follows a link to its target.
 */
#include "FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "Path.h"

std::optional<TChangeCoalescer::TTime> TChangeCoalescer::Changed(TTime Now) {
  if (FPending) return std::nullopt;
  FPending = true;
  TTime due = Now + Settle;
  // If the last report was at 15 ms and a change comes at 20 ms, settling alone would give 35 ms,
  // but the gap moves the report to 65 ms.
  if (FLastReport) due = std::max(due, *FLastReport + MinGap);
  return due;
}

void TChangeCoalescer::Reported(TTime Now) {
  FPending = false;
  FLastReport = Now;
}

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF;

}  // namespace

TFileWatch::TFileWatch(std::string FileName, bool AnyCase)
    : FFileName(std::move(FileName)), FAnyCase(AnyCase) {
  FFolder = Beside(FFileName, "");
  if (FFolder.empty()) FFolder = "./";
  const std::string& folder = FFolder;
  FName = FileNameOf(FFileName);
  // The notifier and the timer need the application's event loop; without it the watch stays
  // inactive.
  if (!QCoreApplication::instance()) return;
  FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FFd < 0) return;
  FFolderWatch = inotify_add_watch(FFd, folder.c_str(), kFolderEvents);
  if (FFolderWatch < 0) {
    close(FFd);
    FFd = -1;
    return;
  }
  WatchTarget();
  FTimer = std::make_unique<QTimer>();
  FTimer->setSingleShot(true);
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Report(); });
  FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

TFileWatch::~TFileWatch() {
  // The notifier goes before its descriptor is closed, so it never listens on a closed one.
  FNotifier.reset();
  FTimer.reset();
  if (FFd >= 0) close(FFd);
}

void TFileWatch::WatchTarget() {
  // Adding the same file again gives the same watch; a new file behind the name gets its own.
  FFileWatch = inotify_add_watch(FFd, FFileName.c_str(), kFileEvents);
}

void TFileWatch::ReadEvents() {
  alignas(inotify_event) char buffer[8192];
  bool changed = false;
  // Reads until the non-blocking descriptor has nothing left, so that a burst is handled in one
  // go.
  for (;;) {
    const ssize_t got = read(FFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events vary in length, as the name follows the fixed part and len counts its padding too.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The queue overflowed and events were lost, so a change is assumed. This is tested first
      // because such an event has watch -1, which is also FFileWatch when the file could not be
      // watched.
      if (event->mask & IN_Q_OVERFLOW) {
        changed = true;
      } else if (event->wd == FFolderWatch) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) changed = true;
        if (event->len > 0 && SameName(event->name)) changed = true;
      } else if (event->wd == FFileWatch && !(event->mask & IN_IGNORED)) {
        changed = true;
      }
    }
  }
  if (!changed) return;
  if (auto due = FCoalescer.Changed(std::chrono::steady_clock::now())) {
    // Rounded up to whole milliseconds so the timer is not set short of the due time; a time
    // already past becomes 0.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    FTimer->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
  }
}

bool TFileWatch::SameName(const std::string& Name) const {
  return Name == FName || (FAnyCase && SameNameAnyCase(Name, FName));
}

std::vector<std::string> TFileWatch::Files() const {
  if (FAnyCase) return SpellingsOf(Beside(FFileName, ""), FName);
  std::error_code error;
  // The link itself is looked at, not its target, so a dangling link still counts as there.
  if (std::filesystem::exists(std::filesystem::symlink_status(FFileName, error)))
    return {FFileName};
  return {};
}

void TFileWatch::Report() {
  FCoalescer.Reported(std::chrono::steady_clock::now());
  // Watched again before OnChange runs, so that a new file behind the name is already covered
  // while the callback reads it.
  WatchTarget();
  if (OnChange) OnChange();
}
