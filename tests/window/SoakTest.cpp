// A long run of the real program under random use: the pointer wanders over the people, presses,
// clicks and drags, and now and then moves the window by its bar, while another process keeps
// rewriting the caption file beside the program (shorter, longer, cut off mid-write, replaced by
// a directory, removed, filled with garbage). Throughout, the program must keep answering, never
// write to its folder and keep its memory flat; at the end it closes on the close button.
//
// The run lasts FOTO_SOAK_SECONDS seconds (120 when unset, 30 at least).

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "People.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Everything below the bar, in client coordinates: a line between two such points never comes
// near the bar or the close button.
constexpr int kBelowBarLeft = 0, kBelowBarRight = 784, kBelowBarTop = 22, kBelowBarBottom = 481;
// Where the window opens, and the caption line under the photograph (client coordinates).
constexpr int kHomeLeft = 231, kHomeTop = 231;

// The names the caption-file writer uses in the program's folder, and nothing else does.
const char* const kCaptionFile = "data.ini";
const char* const kWriterNewFile = "data.ini.soak-new";
const char* const kWriterAsideFile = "data.ini.soak-aside";

std::string CheckedText(const std::string& key) {
  return "Checked caption of " + key + " (" + std::to_string(key.size()) + " letters)";
}

// The caption file the checks rely on: every person has a text of its own.
std::string GoodIni() {
  std::string text = "[seznam]\r\n";
  for (const TSpot& s : kSpots) text += std::string(s.Key) + "=" + CheckedText(s.Key) + "\r\n";
  return text;
}

std::string Describe(const std::optional<std::array<int, 4>>& box) {
  if (!box) return "nothing differs";
  std::ostringstream text;
  text << "differs in x " << (*box)[0] << "-" << (*box)[2] << ", y " << (*box)[1] << "-"
       << (*box)[3];
  return text.str();
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Waits up to `limit` for `fd` to become readable.
bool Readable(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Reads up to the end of a line (or of the stream), waiting at most `limit` in all.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds limit) {
  const auto end = TClock::now() + limit;
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
    if (left.count() <= 0 || !Readable(fd, left)) return std::nullopt;
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += c;
  }
}

// Waits up to `limit` for a child to end; its exit status, or none.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pointer of the run: moves and presses are sent without waiting, so that thousands of small
// moves cost no round trip each; they reach the server in the order they were sent.
class TPointer {
 public:
  TPointer() = default;
  ~TPointer() {
    if (FButtonDown) PointerUp(1);
  }
  TPointer(const TPointer&) = delete;
  TPointer& operator=(const TPointer&) = delete;

  // Screen coordinates.
  void Move(int x, int y) {
    PointerMove(x, y, psQueue);
    FX = x;
    FY = y;
    ++FMoves;
  }
  void Down() {
    PointerDown(1, psQueue);
    FButtonDown = true;
  }
  void Up() {
    PointerUp(1, psQueue);
    FButtonDown = false;
    ++FClicks;
  }

  // Waits until the server has carried out every request so far and the pointer is where it
  // was last sent.
  ::testing::AssertionResult Sync() {
    auto at = PointerPosition();
    if (!at) return ::testing::AssertionFailure() << "the display does not answer";
    if (FMoves > 0 && (at->first != FX || at->second != FY))
      return ::testing::AssertionFailure() << "the pointer is not where it was sent (" << FX << ", "
                                           << FY << "): " << at->first << ", " << at->second;
    return ::testing::AssertionSuccess();
  }

  long Moves() const { return FMoves; }
  long Clicks() const { return FClicks; }

 private:
  int FX = 0, FY = 0;
  bool FButtonDown = false;
  long FMoves = 0;
  long FClicks = 0;
};

// The other process: keeps changing data.ini in the program's folder until told otherwise. It
// touches only data.ini and two names of its own beside it.
class TCaptionWriter {
 public:
  enum TKind { Shorter, Longer, CutMidWrite, Directory, Removed, Garbage, KindCount };

  TCaptionWriter(const std::string& folder, unsigned seed)
      : FFile(folder + "/" + kCaptionFile),
        FNew(folder + "/" + kWriterNewFile),
        FAside(folder + "/" + kWriterAsideFile),
        FRandom(seed) {}

  // One change, then a short pause.
  void Step() {
    TKind kind = static_cast<TKind>(Uniform(0, KindCount - 1));
    switch (kind) {
      case Shorter:
        Store(ShorterText());
        break;
      case Longer:
        Store(LongerText());
        break;
      case CutMidWrite:
        WriteCut(Uniform(0, 2) == 0 ? GoodIni() : LongerText());
        break;
      case Directory:
        ReplaceByDirectory();
        break;
      case Removed:
        unlink(FFile.c_str());
        Nap(0, 30);
        break;
      case Garbage:
        Store(GarbageText());
        break;
      case KindCount:
        break;
    }
    ++FCounts[kind];
    Nap(0, 20);
  }

  // Leaves the known caption file in place and nothing else of the writer's.
  void WriteGood() {
    struct stat info;
    if (lstat(FFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) rmdir(FFile.c_str());
    unlink(FAside.c_str());
    WriteFile(FNew, GoodIni());
    rename(FNew.c_str(), FFile.c_str());
  }

  std::string Report() const {
    static const char* const names[] = {"shorter",   "longer",  "cut mid-write",
                                        "directory", "removed", "garbage"};
    std::string text;
    long total = 0;
    for (int k = 0; k < KindCount; ++k) {
      text += std::string(k ? ", " : "") + names[k] + " " + std::to_string(FCounts[k]);
      total += FCounts[k];
    }
    return std::to_string(total) + " changes (" + text + ")";
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  void Nap(int low, int high) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Uniform(low, high)));
  }

  static bool WriteFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes.data(), bytes.size());
    close(fd);
    return written;
  }

  // In place, or written beside and renamed over it.
  void Store(const std::string& bytes) {
    if (Uniform(0, 1) == 0) {
      WriteFile(FFile, bytes);
    } else if (WriteFile(FNew, bytes)) {
      rename(FNew.c_str(), FFile.c_str());
    }
  }

  // Emptied, half written, a pause, then the rest.
  void WriteCut(const std::string& bytes) {
    int fd = open(FFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const size_t half = bytes.size() / 2;
    WriteAll(fd, bytes.data(), half);
    Nap(1, 25);
    WriteAll(fd, bytes.data() + half, bytes.size() - half);
    close(fd);
  }

  void ReplaceByDirectory() {
    bool setAside = rename(FFile.c_str(), FAside.c_str()) == 0;
    if (mkdir(FFile.c_str(), 0755) != 0) return;
    Nap(5, 40);
    rmdir(FFile.c_str());
    if (setAside) rename(FAside.c_str(), FFile.c_str());
  }

  std::string RandomValue(int low, int high) {
    std::string value(static_cast<size_t>(Uniform(low, high)), ' ');
    for (char& c : value) c = static_cast<char>(Uniform(0x20, 0xFF));
    return value;
  }

  const char* LineEnd() {
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    return ends[Uniform(0, 2)];
  }

  const char* SomeKey() { return kSpots[Uniform(0, kSpotCount - 1)].Key; }

  // A few people, or none, or no section at all.
  std::string ShorterText() {
    switch (Uniform(0, 3)) {
      case 0:
        return "";
      case 1:
        return std::string(SomeKey()) + "=" + RandomValue(1, 40) + "\r\n";
      default: {
        std::string text = "[seznam]\r\n";
        for (int n = Uniform(1, 5); n > 0; --n)
          text += std::string(SomeKey()) + "=" + RandomValue(1, 60) + LineEnd();
        return text;
      }
    }
  }

  // Up to about 100 kB: other sections, comments, long values, the people somewhere in it.
  std::string LongerText() {
    const size_t size = static_cast<size_t>(Uniform(4'000, 100'000));
    const size_t section = static_cast<size_t>(Uniform(0, static_cast<int>(size)));
    std::string text;
    bool placed = false;
    while (text.size() < size) {
      if (!placed && text.size() >= section) {
        text += std::string("[seznam]") + LineEnd();
        for (int n = Uniform(5, 40); n > 0; --n)
          text += std::string(SomeKey()) + " = " + RandomValue(0, 3000) + LineEnd();
        placed = true;
        continue;
      }
      switch (Uniform(0, 3)) {
        case 0:
          text += "[section" + std::to_string(Uniform(0, 99)) + "]" + LineEnd();
          break;
        case 1:
          text += "; " + RandomValue(0, 200) + LineEnd();
          break;
        default:
          text += std::string(SomeKey()) + "=" + RandomValue(0, 1500) + LineEnd();
          break;
      }
    }
    return text;
  }

  // Any bytes; often under the section header, so that they show as someone's text.
  std::string GarbageText() {
    std::string text;
    if (Uniform(0, 1) == 0) text = "[seznam]\r\n" + std::string(SomeKey()) + "=";
    const size_t size = static_cast<size_t>(Uniform(0, 30'000));
    for (size_t i = 0; i < size; ++i) text += static_cast<char>(Uniform(0, 255));
    return text;
  }

  std::string FFile, FNew, FAside;
  std::mt19937 FRandom;
  long FCounts[KindCount] = {};
};

// Runs the writer in a child process, idle until resumed. Commands over a socket: 'r' runs,
// 'p' pauses with the known file in place and answers 'k', 'q' ends with the known file in
// place after sending the writer's report.
class TWriterProcess {
 public:
  TWriterProcess(const std::string& folder, unsigned seed) {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
      throw std::runtime_error("cannot make the writer's channel");
    const pid_t parent = getpid();
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("cannot start the writer");
    if (FPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(3);
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != channel[1]) close(fd);
      Serve(folder, seed, channel[1]);
    }
    close(channel[1]);
    FChannel = channel[0];
  }

  ~TWriterProcess() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FChannel);
  }

  TWriterProcess(const TWriterProcess&) = delete;
  TWriterProcess& operator=(const TWriterProcess&) = delete;

  bool Resume() { return Send('r'); }

  // True once the writer has stopped and the known file is in place.
  bool Pause() {
    if (!Send('p')) return false;
    char answer = 0;
    return Readable(FChannel, 5s) && read(FChannel, &answer, 1) == 1 && answer == 'k';
  }

  // The writer's report, once it has ended with status 0.
  std::optional<std::string> Stop() {
    if (!Send('q')) return std::nullopt;
    auto report = ReadLine(FChannel, 5s);
    auto status = Reap(FPid, 5s);
    if (!status) return std::nullopt;
    FPid = -1;
    if (*status != 0) return std::nullopt;
    return report;
  }

 private:
  bool Send(char command) { return send(FChannel, &command, 1, MSG_NOSIGNAL) == 1; }

  [[noreturn]] static void Serve(const std::string& folder, unsigned seed, int channel) {
    TCaptionWriter writer(folder, seed);
    bool running = false;
    for (;;) {
      pollfd p{channel, POLLIN, 0};
      int ready = poll(&p, 1, running ? 0 : -1);
      if (ready < 0 && errno != EINTR) _exit(4);
      if (ready <= 0) {
        if (running) writer.Step();
        continue;
      }
      char command = 0;
      if (read(channel, &command, 1) != 1) _exit(5);
      if (command == 'r') {
        running = true;
      } else if (command == 'p') {
        running = false;
        writer.WriteGood();
        if (send(channel, "k", 1, MSG_NOSIGNAL) != 1) _exit(6);
      } else if (command == 'q') {
        writer.WriteGood();
        std::string report = writer.Report() + "\n";
        _exit(WriteAll(channel, report.data(), report.size()) ? 0 : 7);
      }
    }
  }

  pid_t FPid = -1;
  int FChannel = -1;
};

// Every change made in the program's folder, by name: the writer's names are expected, anything
// else can only come from the program. Files closed after reading only are counted apart: the
// program reads the caption file on every move, which shows that the watch sees it at work (the
// count is a lower bound: the kernel merges an event with an equal one queued just before it).
class TFolderWatch {
 public:
  explicit TFolderWatch(const std::string& folder) {
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0 || inotify_add_watch(FFd, folder.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_CLOSE_NOWRITE) < 0)
      throw std::runtime_error("cannot watch the program's folder");
  }
  ~TFolderWatch() { close(FFd); }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  // Takes the queued events; each one whose name is not in `expected` is foreign.
  void Drain(const std::set<std::string>& expected) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t got = read(FFd, buffer, sizeof buffer);
      if (got <= 0) return;
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        ++FEvents;
        if (event->mask & IN_Q_OVERFLOW) {
          FForeign.push_back("(events lost: the queue overflowed)");
          continue;
        }
        std::string name = event->len ? event->name : "";
        if ((event->mask & ~IN_ISDIR) == IN_CLOSE_NOWRITE) {
          if (name == kCaptionFile) ++FCaptionFileReads;
        } else if (!expected.count(name)) {
          FForeign.push_back((name.empty() ? std::string("(the folder)") : name) + ", mask 0x" +
                             ToHex(event->mask));
        }
      }
    }
  }

  long Events() const { return FEvents; }
  long CaptionFileReads() const { return FCaptionFileReads; }
  const std::vector<std::string>& Foreign() const { return FForeign; }

 private:
  static std::string ToHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
  }

  int FFd = -1;
  long FEvents = 0;
  long FCaptionFileReads = 0;
  std::vector<std::string> FForeign;
};

// What /proc/PID/fd shows of the program's open files in its folder. The program holds the
// caption file open for a few microseconds per move, so a look starts with the cheapest call.
struct TOpenFiles {
  long Samples = 0;
  long CaptionFileSeen = 0;
  long FlagsRead = 0;
  std::vector<std::string> Writable;

  void Sample(pid_t pid, const std::string& folder) {
    ++Samples;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    const std::string infos = "/proc/" + std::to_string(pid) + "/fdinfo/";
    DIR* list = opendir(fds.c_str());
    if (!list) return;
    while (const dirent* entry = readdir(list)) {
      if (entry->d_name[0] == '.') continue;
      const std::string fd = fds + entry->d_name;
      std::string target = Link(fd);
      if (target.rfind(folder + "/", 0) != 0) continue;
      if (target == folder + "/" + kCaptionFile) ++CaptionFileSeen;
      auto info = FlagsAndInode(infos + entry->d_name);
      // The flags belong to the file still open there, and it is still in the folder.
      struct stat now;
      if (!info || stat(fd.c_str(), &now) != 0 || now.st_ino != info->second ||
          Link(fd).rfind(folder + "/", 0) != 0)
        continue;
      ++FlagsRead;
      if ((info->first & O_ACCMODE) != O_RDONLY) {
        char flags[32];
        std::snprintf(flags, sizeof flags, "0%lo", info->first);
        Writable.push_back(target + " (flags " + flags + ")");
      }
    }
    closedir(list);
  }

 private:
  static std::string Link(const std::string& path) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
  }

  static std::optional<std::pair<unsigned long, ino_t>> FlagsAndInode(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[512];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return std::nullopt;
    text[length] = '\0';
    const char* flags = std::strstr(text, "flags:");
    const char* inode = std::strstr(text, "ino:");
    if (!flags || !inode) return std::nullopt;
    return std::pair{std::strtoul(flags + 6, nullptr, 8),
                     static_cast<ino_t>(std::strtoull(inode + 4, nullptr, 10))};
  }
};

unsigned SoakSeconds() {
  const char* text = std::getenv("FOTO_SOAK_SECONDS");
  long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  if (seconds <= 0) seconds = 120;
  // Long enough for a warm-up and for two groups of memory samples after it.
  return static_cast<unsigned>(std::max(seconds, 30L));
}

class Soak : public ::testing::Test {
 protected:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

  TShot Caption() const {
    return FRun->CaptureClient(kCaptionLeft, kCaptionTop, kCaptionWidth, kCaptionHeight);
  }

  // A point on someone, anywhere in the hot spot.
  TPoint OnSomeone() {
    const TSpot& s = kSpots[Uniform(0, kSpotCount - 1)];
    return {Uniform(s.Left, s.Left + s.Width - 1), Uniform(s.Top, s.Top + s.Height - 1)};
  }

  // A point below the bar on no one.
  TPoint OnNoOne() {
    for (;;) {
      TPoint p{Uniform(kBelowBarLeft, kBelowBarRight), Uniform(kBelowBarTop, kBelowBarBottom)};
      if (!OnAnyone(p)) return p;
    }
  }

  void Jump(TPoint client) {
    FPointer->Move(FLeft + client.X, FTop + client.Y);
    FAt = client;
  }

  // Small moves along the line from where the pointer is to `client`.
  void Walk(TPoint client) {
    const int dx = client.X - FAt.X, dy = client.Y - FAt.Y;
    const double length = std::hypot(dx, dy);
    const int steps = std::max(1, static_cast<int>(length / Uniform(2, 6)));
    for (int i = 1; i <= steps; ++i) {
      FPointer->Move(FLeft + FAt.X + dx * i / steps, FTop + FAt.Y + dy * i / steps);
      std::this_thread::sleep_for(1ms);
    }
    FAt = client;
  }

  ::testing::AssertionResult CaptionBecomes(const TShot& expected, const char* what) {
    if (WaitFor([&] { return Caption() == expected; }, 5s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after 5 s the caption is still not " << what << ": it "
                                         << Describe(Caption().DiffBox(expected));
  }

  // One random thing a person might do below the bar; the pointer ends with no button held.
  void RandomUse() {
    const int pick = Uniform(0, 99);
    if (pick < 45) {
      Walk(Uniform(0, 1) ? OnSomeone() : OnNoOne());
    } else if (pick < 60) {
      for (int n = Uniform(2, 5); n > 0; --n) Walk(OnSomeone());
    } else if (pick < 68) {
      FPointer->Down();
      FPointer->Up();
    } else if (pick < 80) {
      Walk(OnSomeone());
      FPointer->Down();
      FPointer->Up();
      ++FPersonClicks;
    } else if (pick < 90) {
      Walk(OnNoOne());
      FPointer->Down();
      for (int n = Uniform(1, 3); n > 0; --n) Walk(Uniform(0, 2) ? OnNoOne() : OnSomeone());
      FPointer->Up();
      ++FPhotoDrags;
    } else {
      Walk(OnSomeone());
      FPointer->Down();
      for (int n = Uniform(2, 4); n > 0; --n) Walk(OnSomeone());
      FPointer->Up();
      ++FPeopleDrags;
    }
    ASSERT_TRUE(FPointer->Sync());
  }

  ::testing::AssertionResult WindowAt(int left, int top) {
    int l = 0, t = 0, w, h;
    if (WaitFor([&] { return FRun->Geometry(l, t, w, h) && l == left && t == top; }, 5s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after 5 s the window is at " << l << ", " << t
                                         << " instead of " << left << ", " << top;
  }

  // Drags the window at (left, top) by the bar under the pointer by (dx, dy) in small steps. The
  // program follows a drag by asking for the button's state when it handles a move, not by the
  // state the move came with; so each step waits until the window has followed, and the button
  // goes up only after the last one.
  void DragWindow(int dx, int dy, int& left, int& top) {
    const int fromX = left + FAt.X, fromY = top + FAt.Y;
    const int steps = Uniform(3, 10);
    FPointer->Down();
    for (int i = 1; i <= steps; ++i) {
      FPointer->Move(fromX + dx * i / steps, fromY + dy * i / steps);
      ASSERT_TRUE(WindowAt(left + dx * i / steps, top + dy * i / steps)) << "step " << i;
    }
    FPointer->Up();
    left += dx;
    top += dy;
  }

  // From someone whose text shows, onto the bar: once the caption has emptied, the program has
  // seen the pointer on the bar and a press there starts a drag. Then a little way and back.
  void MoveWindowAndBack() {
    Jump({Uniform(100, 700), Uniform(3, 16)});
    ASSERT_TRUE(CaptionBecomes(FEmpty, "empty"));
    const int dx = Uniform(-40, 40), dy = Uniform(-30, 30);
    int left = FLeft, top = FTop;
    DragWindow(dx, dy, left, top);
    if (HasFatalFailure()) return;
    DragWindow(-dx, -dy, left, top);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FPointer->Sync());
    ASSERT_TRUE(WindowAt(kHomeLeft, kHomeTop));
    ++FWindowMoves;
  }

  // With the writer paused and the known file in place: someone's known text shows, and
  // leaving empties the caption (every other time by way of moving the window); meanwhile
  // nothing changes in the folder.
  void CheckAnswering() {
    ASSERT_TRUE(FWriter->Pause()) << "the writer did not pause";
    // Everything the writer did is queued by now; from here on, nothing may change the folder.
    FWatch->Drain(FWriterNames);
    ExpectAnswering(FChecks % 2 == 1);
    if (HasFatalFailure()) return;
    FWatch->Drain({});
    ++FChecks;
    ASSERT_TRUE(FWriter->Resume());
  }

  void ExpectAnswering(bool moveWindow) {
    const int which = Uniform(0, static_cast<int>(FChecked.size()) - 1);
    Jump(OnNoOne());
    ASSERT_TRUE(CaptionBecomes(FEmpty, "empty"));
    Jump(Probe(FChecked[which]));
    ASSERT_TRUE(CaptionBecomes(FReference[which], kSpots[FChecked[which]].Name));
    if (moveWindow) {
      MoveWindowAndBack();
      if (HasFatalFailure()) return;
    }
    Jump(OnNoOne());
    ASSERT_TRUE(CaptionBecomes(FEmpty, "empty"));
  }

  std::mt19937 FRandom{20240611};
  std::unique_ptr<TProgramRun> FRun;
  std::unique_ptr<TFolderWatch> FWatch;
  std::unique_ptr<TWriterProcess> FWriter;
  std::unique_ptr<TPointer> FPointer;
  const std::set<std::string> FWriterNames{kCaptionFile, kWriterNewFile, kWriterAsideFile};
  int FLeft = kHomeLeft, FTop = kHomeTop;
  TPoint FAt;
  TShot FEmpty;
  std::vector<int> FChecked;
  std::vector<TShot> FReference;
  TOpenFiles FOpenFiles;
  long FChecks = 0, FPersonClicks = 0, FPhotoDrags = 0, FPeopleDrags = 0, FWindowMoves = 0;
};

TEST_F(Soak, RandomUseWhileTheCaptionFileChanges) {
  const auto length = std::chrono::seconds(SoakSeconds());
  const auto warmUp = std::min<TClock::duration>(10s, length / 3);
  constexpr size_t kGroup = 5;

  PointerMove(5, 1000);  // well away from where the window opens
  FRun = std::make_unique<TProgramRun>(GoodIni());
  FWatch = std::make_unique<TFolderWatch>(FRun->Folder());
  FWriter = std::make_unique<TWriterProcess>(FRun->Folder(), 7);
  FPointer = std::make_unique<TPointer>();
  ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
  int left = 0, top = 0, width, height;
  ASSERT_TRUE(FRun->Geometry(left, top, width, height));
  ASSERT_EQ(left, kHomeLeft);
  ASSERT_EQ(top, kHomeTop);
  const pid_t pid = FRun->Pid();

  // The empty caption, and the known texts of a few people, while the file stays as it is.
  Jump(OnNoOne());
  ASSERT_TRUE(FPointer->Sync());
  // A window just mapped is black until its first paint: the empty caption is the photograph
  // behind it, drawn and still.
  ASSERT_TRUE(WaitFor(
      [&] {
        TShot before = Caption();
        std::this_thread::sleep_for(100ms);
        FEmpty = Caption();
        return FEmpty == before && std::any_of(FEmpty.Pixels.begin(), FEmpty.Pixels.end(),
                                               [&](uint32_t p) { return p != FEmpty.Pixels[0]; });
      },
      10s))
      << "the caption line was never drawn";
  for (int index : {0, 5, 12, 20, 27, 31}) {
    FChecked.push_back(index);
    // By way of no one: once the caption is empty, the next text it shows is this person's
    // (from one person straight to the next, the previous text would still stand until the
    // program has handled the move, and could pass for settled).
    Jump(OnNoOne());
    ASSERT_TRUE(CaptionBecomes(FEmpty, "empty"));
    Jump(Probe(index));
    ASSERT_TRUE(WaitFor([&] { return !(Caption() == FEmpty); }, 5s)) << kSpots[index].Name;
    TShot last = Caption();
    ASSERT_TRUE(WaitFor(
        [&] {
          std::this_thread::sleep_for(50ms);
          TShot now = Caption();
          bool same = now == last;
          last = now;
          return same;
        },
        5s));
    for (const TShot& other : FReference) ASSERT_FALSE(last == other) << kSpots[index].Name;
    FReference.push_back(last);
  }
  Jump(OnNoOne());
  ASSERT_TRUE(CaptionBecomes(FEmpty, "empty"));
  FWatch->Drain({});
  ASSERT_TRUE(FWatch->Foreign().empty()) << FWatch->Foreign().front();

  std::vector<long> rss, anonymous;
  const auto start = TClock::now();
  auto nextCheck = start + 4s, nextSample = start + warmUp;
  ASSERT_TRUE(FWriter->Resume());
  // The program's open files, looked at about a thousand times a second meanwhile.
  std::jthread sampler([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      FOpenFiles.Sample(pid, FRun->Folder());
      std::this_thread::sleep_for(1ms);
    }
  });
  while (TClock::now() - start < length) {
    RandomUse();
    if (HasFatalFailure()) return;
    FWatch->Drain(FWriterNames);
    const auto ended = FRun->WaitForExit(0ms);
    ASSERT_FALSE(ended) << "the program ended with status " << *ended;
    if (TClock::now() >= nextSample) {
      auto kb = StatusKb(pid, "VmRSS:");
      auto anon = StatusKb(pid, "RssAnon:");
      ASSERT_TRUE(kb && anon);
      rss.push_back(*kb);
      anonymous.push_back(*anon);
      nextSample += 1s;
    }
    if (TClock::now() >= nextCheck) {
      CheckAnswering();
      if (HasFatalFailure()) return;
      nextCheck = TClock::now() + 4s;
    }
  }

  sampler.request_stop();
  sampler.join();
  auto report = FWriter->Stop();
  ASSERT_TRUE(report) << "the writer did not end cleanly";
  FWatch->Drain(FWriterNames);
  ExpectAnswering(false);
  if (HasFatalFailure()) return;
  FWatch->Drain({});

  // Memory: the median of the last few samples against the median of the first few after the
  // warm-up (by then every kind of caption file has been read and every glyph drawn once). A
  // single sample moves by a page or two as the toolkit's caches and the allocator come and go;
  // the medians of a clean run stay within about 50 kB of each other. The program reads the
  // caption file hundreds of times a second here, so keeping even 48 bytes per read (a short
  // caption with the allocator's header) grows VmRSS by more than 1 MB a minute, far past the
  // bound.
  ASSERT_GE(rss.size(), 2 * kGroup);
  auto first = [&](const std::vector<long>& v) {
    return Median(std::vector<long>(v.begin(), v.begin() + kGroup));
  };
  auto last = [&](const std::vector<long>& v) {
    return Median(std::vector<long>(v.end() - kGroup, v.end()));
  };
  const long growth = last(rss) - first(rss);
#if defined(__SANITIZE_ADDRESS__)
  // Built with the address sanitizer, the program holds freed memory back in quarantine on
  // purpose, so its size grows however clean it is; leaks are the sanitizer's own report then.
  (void)growth;
#else
  EXPECT_LE(growth, 256) << "VmRSS grew from " << first(rss) << " kB to " << last(rss) << " kB";
#endif

  // Nothing in the folder but the program, the caption file and none of the writer's leftovers;
  // the program is byte for byte the one copied there.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(FRun->Folder()))
    names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"foto", kCaptionFile}));
  EXPECT_TRUE(ReadWholeFile(FRun->Folder() + "/foto") == ReadWholeFile(BuiltProgram()));
  EXPECT_EQ(ReadWholeFile(FRun->Folder() + "/" + kCaptionFile), GoodIni());

  // The close button ends the program with status 0, and it leaves the folder as it was.
  Jump({774, 10});
  ASSERT_TRUE(FPointer->Sync());
  FPointer->Down();
  FPointer->Up();
  auto status = FRun->WaitForExit(5s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0);
  FWatch->Drain({});

  EXPECT_TRUE(FOpenFiles.Writable.empty()) << "opened for writing: " << FOpenFiles.Writable.front();
  EXPECT_TRUE(FWatch->Foreign().empty())
      << FWatch->Foreign().size() << " changes in the folder not made by the writer, first "
      << FWatch->Foreign().front();

  std::ostringstream summary;
  summary << FPointer->Moves() << " moves, " << FPointer->Clicks() << " presses (" << FPersonClicks
          << " clicks on people, " << FPhotoDrags << " drags on the photo, " << FPeopleDrags
          << " across people), " << FWindowMoves << " window moves and back, " << FChecks
          << " checks\n";
  summary << "writer: " << *report << "\n";
  summary << "folder: " << FWatch->Events() << " events, data.ini closed after reading "
          << FWatch->CaptionFileReads() << " times; open files looked at " << FOpenFiles.Samples
          << " times, data.ini open in " << FOpenFiles.CaptionFileSeen << ", its flags read "
          << FOpenFiles.FlagsRead << " times\n";
  summary << "memory: VmRSS " << first(rss) << " -> " << last(rss) << " kB (samples from "
          << *std::min_element(rss.begin(), rss.end()) << " to "
          << *std::max_element(rss.begin(), rss.end()) << "), RssAnon " << first(anonymous)
          << " -> " << last(anonymous) << " kB";
  std::printf("%s\n", summary.str().c_str());
  RecordProperty("summary", summary.str());
}

}  // namespace
