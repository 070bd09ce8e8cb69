// Measures the band of a program running as a native Wayland client, from outside: each program
// runs alone under a headless weston of its own (no display needed), the programs taking turns,
// the order turning round by round.
//
//   native_band_bench ROUNDS SECONDS LABEL PROGRAM [LABEL PROGRAM ...]
//     per run: processor time and wake-ups (voluntary context switches) of all the program's
//     threads over SECONDS while its window shows and only the band moves; then over SECONDS
//     more once the compositor, idle, has put its output to sleep (it then sends no more frame
//     callbacks, the only sign a Wayland client gets that nobody sees it).
//
// Prints lines of "LABEL_name value" for bench/run.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Harness.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Time for the program to start and draw before the first spell, and after the output went to
// sleep for the toolkit to notice the missing frame callbacks.
constexpr auto kSettle = 2s;

// A headless weston whose output sleeps `idleSeconds` after it starts; a runtime folder of its
// own.
class THeadlessWeston {
 public:
  explicit THeadlessWeston(int idleSeconds) {
    char folder[] = "/tmp/foto-bench-weston-XXXXXX";
    if (!mkdtemp(folder)) return;
    FFolder = folder;
    std::ofstream(FFolder + "/weston.ini")
        << "[shell]\nbackground-color=0xff305070\npanel-position=none\nlocking=false\n";
    std::vector<std::string> args = {"weston",
                                     "--backend=headless-backend.so",
                                     "--use-pixman",
                                     "--width=1024",
                                     "--height=768",
                                     "--idle-time=" + std::to_string(idleSeconds),
                                     "--socket=wayland-bench",
                                     "--config=" + FFolder + "/weston.ini",
                                     "--log=" + FFolder + "/weston.log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    TEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", FFolder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&FPid, "weston", &actions, nullptr, argv.data(), environ)) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    FStart = TClock::now();
    if (FPid > 0) WaitFor([&] { return access((FFolder + "/wayland-bench").c_str(), F_OK) == 0; });
  }
  ~THeadlessWeston() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder);
  }
  THeadlessWeston(const THeadlessWeston&) = delete;
  THeadlessWeston& operator=(const THeadlessWeston&) = delete;

  bool Ready() const { return FPid > 0 && access((FFolder + "/wayland-bench").c_str(), F_OK) == 0; }
  const std::string& Folder() const { return FFolder; }
  TClock::time_point Start() const { return FStart; }

 private:
  pid_t FPid = -1;
  std::string FFolder;
  TClock::time_point FStart;
};

// Processor time (% of one core) and wake-ups a second of a process over `seconds`.
std::pair<double, double> Measure(pid_t pid, int seconds) {
  double cpu = ProcessorSeconds(pid);
  long wakeUps = WakeUps(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return {(ProcessorSeconds(pid) - cpu) * 100 / seconds,
          static_cast<double>(WakeUps(pid) - wakeUps) / seconds};
}

struct TTotals {
  double Cpu = 0, WakeUps = 0, RestCpu = 0, RestWakeUps = 0;
  int Runs = 0;
};

}  // namespace

namespace {

int Run(int argc, char** argv) {
  if (argc < 5 || (argc - 3) % 2) {
    std::fprintf(stderr, "usage: %s ROUNDS SECONDS LABEL PROGRAM [LABEL PROGRAM ...]\n", argv[0]);
    return 2;
  }
  int rounds = std::atoi(argv[1]), seconds = std::atoi(argv[2]);
  std::vector<std::pair<std::string, std::string>> programs;
  for (int i = 3; i + 1 < argc; i += 2) programs.emplace_back(argv[i], argv[i + 1]);
  std::map<std::string, TTotals> totals;
  // The output sleeps once the first spell is over.
  const int idle =
      static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kSettle).count()) +
      seconds + 2;
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < programs.size(); ++k) {
      const auto& [label, program] = programs[(k + static_cast<size_t>(round)) % programs.size()];
      THeadlessWeston weston(idle);
      if (!weston.Ready()) {
        std::fprintf(stderr, "native_band_bench: weston did not start\n");
        return 1;
      }
      std::unique_ptr<TProcess> run;
      {
        TEnvironment environment;
        environment.Set("XDG_RUNTIME_DIR", weston.Folder());
        environment.Set("WAYLAND_DISPLAY", std::string("wayland-bench"));
        environment.Set("DISPLAY", std::nullopt);
        environment.Set("QT_QPA_PLATFORM", std::nullopt);
        run = std::make_unique<TProcess>(program, "/dev/null");
      }
      std::this_thread::sleep_for(kSettle);
      auto [cpu, wakeUps] = Measure(run->Pid(), seconds);
      std::this_thread::sleep_until(weston.Start() + std::chrono::seconds(idle) + kSettle);
      auto [restCpu, restWakeUps] = Measure(run->Pid(), seconds);
      TTotals& t = totals[label];
      t.Cpu += cpu;
      t.WakeUps += wakeUps;
      t.RestCpu += restCpu;
      t.RestWakeUps += restWakeUps;
      ++t.Runs;
    }
  }
  for (const auto& [label, t] : totals) {
    std::printf("%s_native_band_cpu_percent %.7g\n", label.c_str(), t.Cpu / t.Runs);
    std::printf("%s_native_band_wakeups_per_s %.7g\n", label.c_str(), t.WakeUps / t.Runs);
    std::printf("%s_native_asleep_cpu_percent %.7g\n", label.c_str(), t.RestCpu / t.Runs);
    std::printf("%s_native_asleep_wakeups_per_s %.7g\n", label.c_str(), t.RestWakeUps / t.Runs);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A program that cannot start ends the run, its compositor and runtime folder with it.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "native_band_bench: %s\n", error.what());
    return 1;
  }
}
