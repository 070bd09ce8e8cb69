/*
 * Swaps a file's content by writing a hidden sibling and renaming it over the target.
 * ResolveTarget first turns a link into the file behind it, and Writable then looks for anything
 * that would block the swap. CheckReplaceable stops there, while ReplaceFile goes on to create the
 * sibling, has the caller's Fill write it, carries over owner and mode, flushes and renames. A
 * TTempFile holds the sibling's name meanwhile, so an early return removes it. The step hook is
 * the only state kept between calls.
 */
#include "ReplaceFile.h"

#include <fcntl.h>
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

void Step(const char* Name) {
  // Loaded once, so a hook cleared by another thread between the test and the call cannot lead to
  // a null call.
  if (auto hook = StepHook.load()) hook(Name);
}

TReplaceResult Failure(TReplaceStatus Status, std::string Message) {
  return {Status, std::move(Message)};
}

std::string Reason(const std::string& What, int Error) {
  return What + ": " + std::strerror(Error);
}

bool IsReadOnlyError(int Error) {
  return Error == EACCES || Error == EPERM || Error == EROFS;
}

// The file a replacement of Path writes: Path itself, or the file a link there points to.
bool ResolveTarget(const std::string& Path, std::string& Target, std::string& Message) {
  struct stat status;
  Target = Path;
  // lstat looks at the link itself. A missing or plain path passes through unchanged; Writable
  // deals with it next.
  if (lstat(Path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
  char resolved[PATH_MAX];
  if (!realpath(Path.c_str(), resolved)) {
    Message = Reason(Path + " is a link that leads nowhere", errno);
    return false;
  }
  Target = resolved;
  return true;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string FolderOf(const std::string& Path) {
  std::size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
  std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Whether the existing file Target and its folder may be written by this process.
TReplaceResult Writable(const std::string& Target) {
  struct stat status;
  if (stat(Target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode))
      return Failure(TReplaceStatus::Failed, Target + " is not a regular file");
    // A rename needs write permission on the folder only, so without this check a write-protected
    // file would be replaced all the same.
    if (faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0 && IsReadOnlyError(errno))
      return Failure(TReplaceStatus::ReadOnly, "The file " + Target + " is read-only.");
  } else if (errno != ENOENT) {
    return Failure(TReplaceStatus::Failed, Reason(Target, errno));
  }
  std::string folder = FolderOf(Target);
  // Creating the sibling and renaming it both change the folder's entries, which takes write and
  // search permission, also when the target doesn't exist yet.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (IsReadOnlyError(errno))
      return Failure(TReplaceStatus::ReadOnly, "The folder " + folder + " is read-only.");
    return Failure(TReplaceStatus::Failed, Reason(folder, errno));
  }
  // Here Replaced means only that no obstacle was found; ReplaceFile goes on when it sees it.
  return {TReplaceStatus::Replaced, ""};
}

// A name for a new file beside Target that no sidecar or photo search takes for one of its own:
// hidden, and ending in neither ".xmp" nor the photo's extension.
std::string TempName(const std::string& Target, unsigned Attempt) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%lx-%u.saving", static_cast<long>(getpid()),
                static_cast<unsigned long>(now.tv_nsec), Attempt);
  std::string folder = FolderOf(Target);
  // For "/a/b.jpg", process 12, 255 nanoseconds and attempt 0 this gives
  // "/a/.b.jpg.12-ff-0.saving". The root folder becomes an empty prefix so that the path doesn't
  // start with two slashes.
  return (folder == "/" ? "" : folder) + "/." + NameOf(Target) + suffix;
}

// Removes the new file unless it was renamed over the old one.
class TTempFile {
 public:
  ~TTempFile() {
    if (!Path.empty()) unlink(Path.c_str());
  }
  std::string Path;
};

}  // namespace

void SetReplaceStepHook(void (*Hook)(const char* Step)) {
  StepHook = Hook;
}

TReplaceResult CheckReplaceable(const std::string& Path) {
  std::string target, message;
  if (!ResolveTarget(Path, target, message)) return Failure(TReplaceStatus::Failed, message);
  return Writable(target);
}

TReplaceResult ReplaceFile(const std::string& Path, unsigned NewMode, const TFillFile& Fill) {
  std::string target, message;
  if (!ResolveTarget(Path, target, message)) return Failure(TReplaceStatus::Failed, message);
  TReplaceResult writable = Writable(target);
  if (writable.Status != TReplaceStatus::Replaced) return writable;

  struct stat old;
  bool exists = stat(target.c_str(), &old) == 0;
  mode_t mode = exists ? old.st_mode & 07777 : static_cast<mode_t>(NewMode & 07777);

  TTempFile temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string name = TempName(target, attempt);
    // O_EXCL makes open fail with EEXIST on a taken name instead of reusing that file, and the
    // loop then tries another. Mode 0600 keeps the content private until the final mode is set.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      temp.Path = name;
    } else if (errno != EEXIST) {
      if (IsReadOnlyError(errno))
        return Failure(TReplaceStatus::ReadOnly,
                       "The folder " + FolderOf(target) + " is read-only.");
      return Failure(TReplaceStatus::Failed, Reason("A new file beside " + target, errno));
    }
  }
  if (fd < 0)
    return Failure(TReplaceStatus::Failed, "No free name for a new file beside " + target);
  close(fd);

  std::string reason;
  if (!Fill(temp.Path, reason)) return Failure(TReplaceStatus::Failed, reason);
  Step("written");

  // The content may have been written through a file of its own that took the name: reopen it.
  fd = open(temp.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Failure(TReplaceStatus::Failed, Reason(temp.Path, errno));
  struct stat written;
  bool ok = fstat(fd, &written) == 0 && S_ISREG(written.st_mode);
  // Skipped when the owner and group already match, as changing them may need privileges the
  // process lacks.
  if (ok && exists && (written.st_uid != old.st_uid || written.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    int error = errno;
    close(fd);
    return Failure(TReplaceStatus::Failed,
                   Reason("The owner of " + target + " could not be kept", error));
  }
  // Set after the owner, because a change of owner can clear the set-user-ID and set-group-ID
  // bits.
  if (ok && fchmod(fd, mode) != 0) ok = false;
  // Must come before the rename: otherwise a power cut could leave the target's name on a file
  // whose data never reached the disk.
  if (ok && fsync(fd) != 0) ok = false;
  int error = errno;
  close(fd);
  if (!ok) return Failure(TReplaceStatus::Failed, Reason("Writing " + target, error));
  Step("flushed");

  if (rename(temp.Path.c_str(), target.c_str()) != 0)
    return Failure(TReplaceStatus::Failed, Reason("Renaming the new file over " + target, errno));
  // The sibling's name no longer exists, so the destructor must have nothing left to unlink.
  temp.Path.clear();
  Step("renamed");

  // The rename is a change to the folder, so that is flushed too. The new file is already in place
  // by now, so a failure here doesn't alter the result.
  int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return {TReplaceStatus::Replaced, ""};
}
