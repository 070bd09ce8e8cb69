#pragma once

// Replacing a file so that a crash, a kill or a power cut at any moment leaves either the old
// file or the new one whole: the new content goes into a new file beside the old one, which is
// flushed to disk, given the old one's owner and permission bits and renamed over it. Several
// files replaced together are all written and flushed before the first is renamed.

#include <functional>
#include <string>

// How a replacement ended.
enum class TReplaceStatus {
  Replaced,
  ReadOnly,  // the file, its folder or its disk may not be written; nothing was changed
  Failed     // anything else (a full disk too); nothing was changed
};

struct TReplaceResult {
  TReplaceStatus Status = TReplaceStatus::Failed;
  // One line for a person saying what went wrong, in plain words; empty when replaced.
  std::string Message;
};

// Fills the new file at TempPath (made empty, owned by the caller) with the new content; false,
// with the reason, when that fails.
using TFillFile = std::function<bool(const std::string& TempPath, std::string& Reason)>;

// A new content for a file, written and flushed to disk beside it but not yet in its place;
// removed again unless committed.
class TPreparedFile {
 public:
  TPreparedFile() = default;
  ~TPreparedFile();
  TPreparedFile(TPreparedFile&& Other) noexcept;
  TPreparedFile& operator=(TPreparedFile&& Other) noexcept;
  TPreparedFile(const TPreparedFile&) = delete;
  TPreparedFile& operator=(const TPreparedFile&) = delete;

  // The file the new content replaces (the one a link points to), and the new file itself.
  const std::string& Target() const { return FTarget; }
  const std::string& Temp() const { return FTemp; }

 private:
  friend TReplaceResult PrepareReplacement(const std::string&, unsigned, const TFillFile&,
                                           TPreparedFile&);
  friend TReplaceResult CommitReplacement(TPreparedFile&);
  std::string FTarget, FTemp;
};

// Writes the new content of the file at Path (made when missing, with the permission bits
// NewMode) through Fill into a new file beside it, flushed to disk with the old one's owner and
// permissions. New files that a replacement of the same file by a process no longer running left
// behind are removed first. On any failure nothing is left.
TReplaceResult PrepareReplacement(const std::string& Path, unsigned NewMode, const TFillFile& Fill,
                                  TPreparedFile& Prepared);
// Renames the prepared file over the old one.
TReplaceResult CommitReplacement(TPreparedFile& Prepared);

// Replaces the file at Path (made when missing, with the permission bits NewMode) with what Fill
// writes: prepared and committed at once. A link at Path: the file it points to is replaced, the
// link stays. On any failure the new file is removed and the old one is left as it was.
TReplaceResult ReplaceFile(const std::string& Path, unsigned NewMode, const TFillFile& Fill);

// Whether the file at Path could be replaced now (ReadOnly when it or its folder may not be
// written), without changing anything.
TReplaceResult CheckReplaceable(const std::string& Path);

// Writes Bytes as the whole content of the existing file at Path; false with the reason in plain
// words (a full disk says so) when that fails.
bool WriteFileBytes(const std::string& Path, const std::string& Bytes, std::string& Reason);

// What went wrong with a file in plain words: What, then the reason the error Error gives ("the
// disk is full", "the disk is read-only", ...).
std::string FileErrorText(const std::string& What, int Error);

// Called with "written", "flushed" and "renamed" as a replacement passes each step (tests stop
// the process there); none by default.
void SetReplaceStepHook(void (*Hook)(const char* Step));
// Called before each system call that writes, flushes, renames or removes a file in a
// replacement, with the call's name ("open", "write", "fsync", "rename", ...); a hook that
// returns an error number makes the call fail with it (tests inject faults or stop the process
// there). None by default.
void SetReplaceFaultHook(int (*Hook)(const char* Call));
