// Opening a big photo: from the exec of a viewer to the first frame that shows what its window
// shows once settled (the whole photo, fitted), and the peak resident memory by then, for this
// program beside the image viewers people use and the floor, each on an Xvfb of its own, the
// programs taking turns run by run.
//
// Usage: photo_bench PHOTO RUNS CPUS NAME=COMMAND...
//   COMMAND gets the photo as its last argument; CPUS (as taskset takes them, "0,1") are where
//   the viewers and their X servers run, the benchmark itself runs beside them.
// Prints one line a program: "photo NAME min_ms median_ms median_peak_MB runs".
//
// The screen is read straight from the X server's frame buffer (Xvfb -fbdir, a shared file
// mapping), a sample of every eighth pixel of every eighth row each millisecond, which costs the
// server nothing. The screen has settled once only a few sample points (an animation, such as
// foto's waiting band) changed in the last 1.5 s; a frame counts once every other point shows
// its settled value.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

cpu_set_t CpuSet(const std::string& Cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream list(Cpus);
  for (std::string item; std::getline(list, item, ',');) {
    std::size_t dash = item.find('-');
    int from = std::atoi(item.c_str()),
        to = dash == std::string::npos ? from : std::atoi(item.c_str() + dash + 1);
    for (int cpu = from; cpu <= to; ++cpu) CPU_SET(cpu, &set);
  }
  return set;
}

// Starts Args with the environment changed by Env, on the processors of Cpus; its output goes
// to Log.
pid_t Spawn(const std::vector<std::string>& Args, const std::vector<std::string>& Env,
            const cpu_set_t& Cpus, const std::string& Log, int ExtraFd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  sched_setaffinity(0, sizeof Cpus, &Cpus);
  for (const std::string& pair : Env) putenv(const_cast<char*>(pair.c_str()));
  int out = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  if (ExtraFd >= 0) dup2(ExtraFd, 3);
  std::vector<char*> argv;
  for (const std::string& arg : Args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// An Xvfb of its own, whose screen is a file the benchmark maps.
class TServer {
 public:
  TServer(const std::string& Folder, const cpu_set_t& Cpus) : FFolder(Folder) {
    fs::create_directories(Folder);
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-fbdir", Folder,
                  "-noreset", "-nolisten", "tcp"},
                 {}, Cpus, Folder + "/xvfb.log", fds[1]);
    close(fds[1]);
    char number[32] = {};
    ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got <= 0) return;
    FDisplay = ":" + std::string(number, number + std::strcspn(number, "\n"));
    int fd = open((Folder + "/Xvfb_screen0").c_str(), O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) return;
    FSize = static_cast<std::size_t>(status.st_size);
    void* map = mmap(nullptr, FSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    FMap = static_cast<const uint8_t*>(map);
    auto field = [this](int Index) {
      const uint8_t* at = FMap + Index * 4;
      return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
    };
    FWidth = static_cast<int>(field(4));
    FHeight = static_cast<int>(field(5));
    FStride = field(12);
    FPixels = field(0) + field(19) * 12;
  }
  ~TServer() {
    if (FMap) munmap(const_cast<uint8_t*>(FMap), FSize);
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    std::error_code error;
    fs::remove_all(FFolder, error);
  }
  bool Ready() const { return FMap && FWidth > 0; }
  const std::string& Display() const { return FDisplay; }

  // A sample of the screen: every eighth pixel of every eighth row.
  void Sample(std::vector<uint32_t>& Into) const {
    Into.clear();
    for (int y = 0; y < FHeight; y += 8) {
      const auto* row = reinterpret_cast<const uint32_t*>(FMap + FPixels + y * FStride);
      for (int x = 0; x < FWidth; x += 8) Into.push_back(row[x] & 0xFFFFFF);
    }
  }

 private:
  std::string FFolder, FDisplay;
  pid_t FPid = -1;
  const uint8_t* FMap = nullptr;
  std::size_t FSize = 0, FPixels = 0, FStride = 0;
  int FWidth = 0, FHeight = 0;
};

long PeakKb(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct TContender {
  std::string Name;
  std::vector<std::string> Command;
  std::unique_ptr<TServer> Server;
  std::string Home;
  std::vector<double> Ms;
  std::vector<long> PeakKb;
};

// One run: the time to the first frame that shows the settled screen, and the peak memory.
std::optional<std::pair<double, long>> RunOnce(TContender& Who, const std::string& Photo,
                                               const cpu_set_t& Cpus) {
  constexpr double Quiet = 1500;  // ms without a change that make a point settled
  const TServer& server = *Who.Server;
  std::vector<uint32_t> bare, now;
  server.Sample(bare);
  std::vector<std::string> args = Who.Command;
  args.push_back(Photo);
  std::vector<std::string> env = {
      "DISPLAY=" + server.Display(), "HOME=" + Who.Home, "XDG_RUNTIME_DIR=" + Who.Home + "/run",
      "XDG_CONFIG_HOME=" + Who.Home + "/config", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  std::vector<std::pair<double, std::vector<uint32_t>>> frames;
  std::vector<double> changedAt(bare.size(), -1);
  TClock::time_point start = TClock::now();
  pid_t pid = Spawn(args, env, Cpus, Who.Home + "/log");
  long peak = 0;
  bool settled = false;
  for (int tick = 0; !settled; ++tick) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(tick + 1));
    double at = MsSince(start);
    server.Sample(now);
    const std::vector<uint32_t>& before = frames.empty() ? bare : frames.back().second;
    if (now != before) {
      for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i]) changedAt[i] = at;
      frames.push_back({at, now});
    }
    if (tick % 5 == 0) peak = std::max(peak, PeakKb(pid));
    if (!frames.empty() && at - frames.front().first > Quiet && now != bare) {
      std::size_t moving = 0;
      for (double changed : changedAt) moving += changed >= 0 && at - changed < Quiet;
      settled = moving * 20 < now.size();
    }
    if (!settled && (at > 20000 || waitpid(pid, nullptr, WNOHANG) == pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return std::nullopt;
    }
  }
  double end = MsSince(start);
  peak = std::max(peak, PeakKb(pid));
  kill(pid, SIGTERM);
  TClock::time_point ending = TClock::now();
  while (waitpid(pid, nullptr, WNOHANG) != pid) {
    if (MsSince(ending) > 2000) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The screen bare again before the next run on this server.
  for (server.Sample(now); now != bare && MsSince(ending) < 5000; server.Sample(now))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The first frame whose settled points all show their final value.
  const std::vector<uint32_t>& last = frames.back().second;
  for (const auto& [at, sample] : frames) {
    bool shown = true;
    for (std::size_t i = 0; i < sample.size() && shown; ++i)
      shown = sample[i] == last[i] || end - changedAt[i] < Quiet;
    if (shown) return std::make_pair(at, peak);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PHOTO RUNS CPUS NAME=COMMAND...\n", argv[0]);
    return 2;
  }
  std::string photo = argv[1];
  int runs = std::max(1, std::atoi(argv[2]));
  cpu_set_t cpus = CpuSet(argv[3]);
  // The benchmark on a processor beside those it measures, when there is one.
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) == 0) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all) && !CPU_ISSET(cpu, &cpus)) CPU_SET(cpu, &mine);
    if (CPU_COUNT(&mine) > 0) sched_setaffinity(0, sizeof mine, &mine);
  }
  fs::path base = fs::temp_directory_path() / ("photo_bench." + std::to_string(getpid()));
  std::vector<TContender> contenders;
  for (int a = 4; a < argc; ++a) {
    std::string contender = argv[a];
    std::size_t equals = contender.find('=');
    if (equals == std::string::npos) continue;
    TContender who;
    who.Name = contender.substr(0, equals);
    std::istringstream words(contender.substr(equals + 1));
    for (std::string word; words >> word;) who.Command.push_back(word);
    if (who.Command.empty()) continue;
    who.Home = base / who.Name;
    fs::create_directories(who.Home + "/run");
    fs::permissions(who.Home + "/run", fs::perms::owner_all);
    who.Server = std::make_unique<TServer>(base / (who.Name + "-x"), cpus);
    if (!who.Server->Ready()) {
      std::fprintf(stderr, "photo_bench: no Xvfb for %s\n", who.Name.c_str());
      continue;
    }
    contenders.push_back(std::move(who));
  }
  // Run by run, each program in turn, the order turning round so that none always goes first.
  for (int run = 0; run < runs; ++run)
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      TContender& who = contenders[(i + static_cast<std::size_t>(run)) % contenders.size()];
      auto result = RunOnce(who, photo, cpus);
      if (!result) {
        std::fprintf(stderr, "photo_bench: %s showed no settled photo in run %d\n",
                     who.Name.c_str(), run + 1);
        continue;
      }
      who.Ms.push_back(result->first);
      who.PeakKb.push_back(result->second);
    }
  for (TContender& who : contenders) {
    if (who.Ms.empty()) continue;
    std::vector<double> ms = who.Ms;
    std::vector<long> peaks = who.PeakKb;
    std::sort(ms.begin(), ms.end());
    std::sort(peaks.begin(), peaks.end());
    std::printf("photo %s %.1f %.1f %.0f %zu\n", who.Name.c_str(), ms.front(), ms[ms.size() / 2],
                peaks[peaks.size() / 2] / 1024.0, ms.size());
  }
  contenders.clear();
  std::error_code error;
  fs::remove_all(base, error);
  return 0;
}
