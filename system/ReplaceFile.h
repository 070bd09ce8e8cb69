#pragma once

// Replacing a file so that a crash, a kill or a power cut at any moment leaves either the old
// file or the new one whole: the new content goes into a new file beside the old one, which is
// flushed to disk, given the old one's owner and permission bits and renamed over it.

#include <functional>
#include <string>

// How a replacement ended.
enum class TReplaceStatus {
  Replaced,
  ReadOnly,  // the file or its folder may not be written; nothing was changed
  Failed     // anything else; nothing was changed
};

struct TReplaceResult {
  TReplaceStatus Status = TReplaceStatus::Failed;
  // One line for a person saying what went wrong; empty when replaced.
  std::string Message;
};

// Fills the new file at TempPath (made empty, owned by the caller) with the new content; false,
// with the reason, when that fails.
using TFillFile = std::function<bool(const std::string& TempPath, std::string& Reason)>;

// Replaces the file at Path (made when missing, with the permission bits NewMode) with what Fill
// writes. A link at Path: the file it points to is replaced, the link stays. On any failure the
// new file is removed and the old one is left as it was.
TReplaceResult ReplaceFile(const std::string& Path, unsigned NewMode, const TFillFile& Fill);

// Whether the file at Path could be replaced now (ReadOnly when it or its folder may not be
// written), without changing anything.
TReplaceResult CheckReplaceable(const std::string& Path);

// Called with "written", "flushed" and "renamed" as a replacement passes each step (tests stop
// the process there); none by default.
void SetReplaceStepHook(void (*Hook)(const char* Step));
