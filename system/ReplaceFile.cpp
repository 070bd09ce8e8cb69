/*
 * Replaces a file through a temporary neighbour in the same folder. PrepareReplacement follows a
 * link to its target, checks permissions, clears stale temporaries, lets the caller's Fill write
 * the new one, then sets owner and mode and flushes it. The result travels as a TPreparedFile,
 * which owns the temporary: its destructor unlinks it unless CommitReplacement has renamed it and
 * emptied FTemp. Errors pass through errno to StatusOf and FileErrorText, so errno must be read
 * before another call can change it. The two hooks are shared by the whole process.
 */
#include "ReplaceFile.h"

#include "Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::atomic<void (*)(const char*)> StepHook{nullptr};
std::atomic<int (*)(const char*)> FaultHook{nullptr};

void Step(const char* Name) {
  if (auto hook = StepHook.load()) hook(Name);
}

// Zero, or the error the fault hook makes the call Name fail with (errno set to it).
int Fault(const char* Name) {
  // Loaded once, so a hook reset meanwhile cannot turn null between the test and the call. Callers
  // test Fault before the real call: an injected error skips that call and leaves errno as if it
  // had failed.
  auto hook = FaultHook.load();
  int error = hook ? hook(Name) : 0;
  if (error) errno = error;
  return error;
}

TReplaceResult Failure(TReplaceStatus Status, std::string Message) {
  return {Status, std::move(Message)};
}

bool IsReadOnlyError(int Error) {
  return Error == EACCES || Error == EPERM || Error == EROFS;
}

TReplaceStatus StatusOf(int Error) {
  return IsReadOnlyError(Error) ? TReplaceStatus::ReadOnly : TReplaceStatus::Failed;
}

// The file a replacement of Path writes: Path itself, or the file a link there points to.
bool ResolveTarget(const std::string& Path, std::string& Target, std::string& Message) {
  struct stat status;
  Target = Path;
  // A missing path also counts as resolved, so that a new file can be made; other lstat errors are
  // left for Writable to report.
  if (lstat(Path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
  char resolved[PATH_MAX];
  // realpath needs the whole chain to exist, so a dangling link is refused here instead of being
  // replaced by a regular file.
  if (!realpath(Path.c_str(), resolved)) {
    Message = FileErrorText(Path + " is a link that leads nowhere", errno);
    return false;
  }
  Target = resolved;
  return true;
}

// Whether the existing file Target and its folder may be written by this process.
TReplaceResult Writable(const std::string& Target) {
  struct stat status;
  if (stat(Target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode))
      return Failure(TReplaceStatus::Failed, Target + " is not a regular file");
    // Renaming over a file needs no write permission on the file itself, so only this check keeps
    // a read-only file from being replaced. AT_EACCESS tests the effective ids, as open does.
    if (faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0 && IsReadOnlyError(errno))
      return Failure(TReplaceStatus::ReadOnly, errno == EROFS
                                                   ? "The disk holding " + Target + " is read-only."
                                                   : "The file " + Target + " is read-only.");
  } else if (errno != ENOENT) {
    return Failure(TReplaceStatus::Failed, FileErrorText(Target, errno));
  }
  std::string folder = FolderOf(Target);
  // Creating and renaming entries takes both write and search permission on the folder.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (IsReadOnlyError(errno))
      return Failure(TReplaceStatus::ReadOnly, errno == EROFS
                                                   ? "The disk holding " + folder + " is read-only."
                                                   : "The folder " + folder + " is read-only.");
    return Failure(TReplaceStatus::Failed, FileErrorText(folder, errno));
  }
  // Here Replaced means only that nothing stands in the way.
  return {TReplaceStatus::Replaced, ""};
}

// A name for a new file beside Target that no sidecar or photo search takes for one of its own:
// hidden, and ending in neither ".xmp" nor the photo's extension. The process's id is part of
// it, so that a file left by a process that ended can be told.
std::string TempPrefix(const std::string& Target) {
  return "." + FileNameOf(Target) + ".";
}

// For b.jpg, process 4242, 255 nanoseconds and attempt 0 the name is ".b.jpg.4242-ff-0.saving".
// RemoveLeftovers parses this form, so the two must change together.
std::string TempName(const std::string& Target, unsigned Attempt) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%ld-%lx-%u.saving", static_cast<long>(getpid()),
                static_cast<unsigned long>(now.tv_nsec), Attempt);
  std::string folder = FolderOf(Target);
  return (folder == "/" ? "" : folder) + "/" + TempPrefix(Target) + suffix;
}

// Removes the new files beside Target that replacements of it by processes no longer running
// left behind (killed before the rename); those of running processes may still be renamed.
void RemoveLeftovers(const std::string& Target) {
  std::string folder = FolderOf(Target), prefix = TempPrefix(Target);
  DIR* entries = opendir(folder.c_str());
  if (!entries) return;
  // The bound limits the time spent in a huge folder; leftovers beyond the first 100000 entries
  // stay.
  for (int count = 0; count < 100000; ++count) {
    dirent* entry = readdir(entries);
    if (!entry) break;
    std::string name = entry->d_name;
    const std::string suffix = ".saving";
    // The strict length test leaves at least one character between prefix and suffix, and keeps
    // the position given to compare within the name.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string rest = name.substr(prefix.size());
    char* end = nullptr;
    long pid = std::strtol(rest.c_str(), &end, 10);
    // From "4242-ff-0.saving" strtol reads 4242 and stops at the dash. Zero and negative numbers
    // must not reach kill, where they address process groups; our own id is skipped because
    // another thread may be using that file.
    if (end == rest.c_str() || *end != '-' || pid <= 0 || pid == getpid()) continue;
    // Signal 0 only probes. ESRCH alone proves the process gone; EPERM means it runs under another
    // user, so its file stays.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = (folder == "/" ? "" : folder) + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !Fault("unlink"))
      unlink(path.c_str());
  }
  closedir(entries);
}

}  // namespace

std::string FileErrorText(const std::string& What, int Error) {
  switch (Error) {
    case ENOSPC:
    case EDQUOT:
      return What + ": the disk is full";
    case EROFS:
      return What + ": the disk is read-only";
    case EIO:
      return What + ": the disk reported an error (input/output error)";
    case EACCES:
    case EPERM:
      return What + ": permission denied";
    default:
      return What + ": " + std::strerror(Error);
  }
}

void SetReplaceStepHook(void (*Hook)(const char* Step)) {
  StepHook = Hook;
}

void SetReplaceFaultHook(int (*Hook)(const char* Call)) {
  FaultHook = Hook;
}

TPreparedFile::~TPreparedFile() {
  if (!FTemp.empty() && !Fault("unlink")) unlink(FTemp.c_str());
}

TPreparedFile::TPreparedFile(TPreparedFile&& Other) noexcept
    : FTarget(std::move(Other.FTarget)), FTemp(std::move(Other.FTemp)) {
  // A moved-from string has an unspecified value; without the clear both objects could unlink the
  // same file.
  Other.FTemp.clear();
}

TPreparedFile& TPreparedFile::operator=(TPreparedFile&& Other) noexcept {
  if (this != &Other) {
    if (!FTemp.empty()) unlink(FTemp.c_str());
    FTarget = std::move(Other.FTarget);
    FTemp = std::move(Other.FTemp);
    Other.FTemp.clear();
  }
  return *this;
}

bool WriteFileBytes(const std::string& Path, const std::string& Bytes, std::string& Reason) {
  // Without O_CREAT a missing file is an error, and O_NOFOLLOW refuses a link as the last part of
  // the path. The old content is gone once this open succeeds.
  int fd = Fault("open") ? -1 : open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    Reason = FileErrorText(Path + " could not be written", errno);
    return false;
  }
  std::size_t done = 0;
  while (done < Bytes.size()) {
    std::size_t chunk = std::min<std::size_t>(Bytes.size() - done, 1 << 20);
    ssize_t n = Fault("write") ? -1 : write(fd, Bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      int error = n < 0 ? errno : ENOSPC;
      close(fd);
      Reason = FileErrorText(Path + " could not be written", error);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  int injected = Fault("close");
  // An injected error must still release the descriptor; the injected number is reported, since
  // this close may change errno.
  if (injected) close(fd);
  if (injected || close(fd) != 0) {
    Reason = FileErrorText(Path + " could not be written", injected ? injected : errno);
    return false;
  }
  return true;
}

TReplaceResult CheckReplaceable(const std::string& Path) {
  std::string target, message;
  if (!ResolveTarget(Path, target, message)) return Failure(TReplaceStatus::Failed, message);
  return Writable(target);
}

TReplaceResult PrepareReplacement(const std::string& Path, unsigned NewMode, const TFillFile& Fill,
                                  TPreparedFile& Prepared) {
  // Drops, and unlinks, whatever an earlier preparation left in the caller's object.
  Prepared = TPreparedFile();
  std::string target, message;
  if (!ResolveTarget(Path, target, message)) return Failure(TReplaceStatus::Failed, message);
  TReplaceResult writable = Writable(target);
  if (writable.Status != TReplaceStatus::Replaced) return writable;
  RemoveLeftovers(target);

  struct stat old;
  bool exists = stat(target.c_str(), &old) == 0;
  // Keeps the setuid, setgid and sticky bits along with the permissions. The mode is applied by
  // fchmod, so the umask does not reduce NewMode.
  mode_t mode = exists ? old.st_mode & 07777 : static_cast<mode_t>(NewMode & 07777);

  // Owns the new file until the end: each failure return below removes it through the destructor.
  TPreparedFile temp;
  temp.FTarget = target;
  int fd = -1;
  // Only a taken name (EEXIST) leads to another attempt. O_EXCL ensures the file is newly made,
  // and 0600 keeps its content private until the final mode is set.
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string name = TempName(target, attempt);
    fd = Fault("open")
             ? -1
             : open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      temp.FTemp = name;
    } else if (errno != EEXIST) {
      int error = errno;
      if (IsReadOnlyError(error))
        return Failure(TReplaceStatus::ReadOnly,
                       error == EROFS ? "The disk holding " + FolderOf(target) + " is read-only."
                                      : "The folder " + FolderOf(target) + " is read-only.");
      return Failure(TReplaceStatus::Failed,
                     FileErrorText("A new file beside " + target + " could not be made", error));
    }
  }
  if (fd < 0)
    return Failure(TReplaceStatus::Failed, "No free name for a new file beside " + target);
  close(fd);

  std::string reason;
  if (!Fill(temp.FTemp, reason)) return Failure(TReplaceStatus::Failed, reason);
  Step("written");

  // The content may have been written through a file of its own that took the name: reopen it.
  fd = open(temp.FTemp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Failure(StatusOf(errno), FileErrorText(temp.FTemp, errno));
  struct stat written;
  bool ok = fstat(fd, &written) == 0 && S_ISREG(written.st_mode);
  // The owner is set before the mode because changing it can clear the setuid and setgid bits.
  if (ok && exists && (written.st_uid != old.st_uid || written.st_gid != old.st_gid) &&
      (Fault("fchown") || fchown(fd, old.st_uid, old.st_gid) != 0)) {
    int error = errno;
    close(fd);
    return Failure(TReplaceStatus::Failed,
                   FileErrorText("The owner of " + target + " could not be kept", error));
  }
  if (ok && (Fault("fchmod") || fchmod(fd, mode) != 0)) ok = false;
  if (ok && (Fault("fsync") || fsync(fd) != 0)) ok = false;
  // Saved before close, which may overwrite errno.
  int error = errno;
  close(fd);
  if (!ok) return Failure(StatusOf(error), FileErrorText(target + " could not be written", error));
  Step("flushed");
  Prepared = std::move(temp);
  return {TReplaceStatus::Replaced, ""};
}

TReplaceResult CommitReplacement(TPreparedFile& Prepared) {
  if (Prepared.FTemp.empty()) return Failure(TReplaceStatus::Failed, "Nothing was prepared");
  const std::string& target = Prepared.FTarget;
  // Both names are in one folder, so the rename is atomic. On failure Prepared still owns the
  // temporary.
  if (Fault("rename") || rename(Prepared.FTemp.c_str(), target.c_str()) != 0)
    return Failure(StatusOf(errno),
                   FileErrorText("The new file could not be put in the place of " + target, errno));
  Prepared.FTemp.clear();
  Step("renamed");

  // Flushing the folder makes the rename itself durable. A failure here does not alter the result,
  // as the new file is already in place.
  int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    if (!Fault("fsync")) fsync(folder);
    close(folder);
  }
  return {TReplaceStatus::Replaced, ""};
}

TReplaceResult ReplaceFile(const std::string& Path, unsigned NewMode, const TFillFile& Fill) {
  TPreparedFile prepared;
  TReplaceResult result = PrepareReplacement(Path, NewMode, Fill, prepared);
  if (result.Status != TReplaceStatus::Replaced) return result;
  return CommitReplacement(prepared);
}
