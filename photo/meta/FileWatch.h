#pragma once

// Watching one file for changes made by editors and scripts, without polling: the kernel
// reports changes in the file's folder (inotify) and the application's loop wakes only then.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

// When to report a burst of changes: once a burst, a short while after its first change (so
// that the rest of the burst is in), and never sooner than MinGap after the last report.
class TChangeCoalescer {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TDuration = std::chrono::steady_clock::duration;

  static constexpr TDuration Settle = std::chrono::milliseconds(15);
  static constexpr TDuration MinGap = std::chrono::milliseconds(50);

  // A change was seen at Now. Returns when the report falls due if none was due yet (the caller
  // sets its timer for then); none when a report is already due for this burst.
  std::optional<TTime> Changed(TTime Now);
  // The timer went off: the report is made now (at Now), and the next burst starts.
  void Reported(TTime Now);
  bool Pending() const { return FPending; }

 private:
  bool FPending = false;
  std::optional<TTime> FLastReport;
};

// Watches the file `FileName` through its folder: OnChange runs on the user-interface thread
// after the file was written in place, replaced by a rename, deleted, created again or replaced
// by a directory (and after the folder itself went away). Bursts are reported as
// TChangeCoalescer says. A file that is a symbolic link is also watched where it points. With
// AnyCase, every name in the folder that differs from the file's only in letter case (ASCII)
// is the file too: a sidecar "photo.xmp" may be "Photo.XMP".
class TFileWatch {
 public:
  explicit TFileWatch(std::string FileName, bool AnyCase = false);
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // Whether the kernel watches the folder (false without the toolkit running, or when the
  // folder cannot be watched).
  bool Active() const { return FFolderWatch >= 0; }
  const std::string& FileName() const { return FFileName; }
  // The files the watch covers that are there now: FileName, then (with AnyCase) the other
  // spellings of its name in the folder, in sorted order; paths in FileName's folder.
  std::vector<std::string> Files() const;

  std::function<void()> OnChange;

 private:
  void ReadEvents();
  void WatchTarget();
  void Report();
  // True when Name, a name in the folder, is the file's.
  bool SameName(const std::string& Name) const;

  std::string FFileName;
  std::string FFolder;  // the folder's path, with its slash ("./" for none)
  std::string FName;    // the file's name within its folder
  bool FAnyCase = false;
  int FFd = -1;
  int FFolderWatch = -1;
  int FFileWatch = -1;  // the file itself, so that a link's target is watched too
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::unique_ptr<QTimer> FTimer;
  TChangeCoalescer FCoalescer;
};
