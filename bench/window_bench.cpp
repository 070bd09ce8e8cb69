// Measures a program in its real window under X, from outside: the program gets no switch and
// no timing code. The program is copied into a folder of its own beside the sample data.ini and
// started from "/"; the screen is read with XGetImage, the pointer moved and pressed through
// XTest, memory and processor time read from /proc (the window harness of the tests does all of
// that but the processor time). Both the photo window and the floor
// programs place a 785 x 482 frameless window at 231,231.
//
//   window_bench startup RUNS LABEL PROGRAM [LABEL PROGRAM ...]
//     the programs take turns; per run: process start -> every sample area (photograph, bar,
//     logo, close button) shows what it shows in the settled window; VmRSS 2 s after start;
//     press and release on the close button -> process ended (timed from the release, when
//     the click happens).
//   window_bench caption MOVES LABEL PROGRAM
//     pointer moves alternating between a person and an empty spot; each time from the move to
//     the first change of the caption line on the screen.
//   window_bench soak MOVES IDLE_S CPU_S LABEL PROGRAM
//     VmRSS after a warm-up, after MOVES pointer moves over the people (one every 1.5 ms), and
//     after IDLE_S more seconds with the pointer outside the window; processor time over the
//     last CPU_S of those; band frames seen on the screen meanwhile.
//   window_bench band ROUNDS SECONDS LABEL PROGRAM [LABEL PROGRAM ...]
//     only the band moves: per round, each program in turn (the order turning round by round),
//     two spells of SECONDS each: one counting the band frames on the screen, one without the
//     counter for the X server's processor time (FOTO_BENCH_XSERVER_PID), which the counter's
//     own screen reads would swell; processor time of all the program's threads and wake-ups
//     (voluntary context switches) over both.
//   window_bench hidden SECONDS LABEL PROGRAM
//     the window unmapped: processor time and wake-ups (voluntary context switches) of all the
//     program's threads over SECONDS, from 2 s after the unmap.
//
// Prints lines of "LABEL_name value" for bench/run.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "People.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWindowLeft = 231;
constexpr int kWindowTop = 231;

// A rectangle in client coordinates of the window.
struct TArea {
  int Left, Top, Width, Height;
};

const std::vector<TArea> kStartAreas = {
    {380, 200, 16, 16},  // photograph, middle
    {120, 360, 16, 16},  // photograph, lower left
    {300, 4, 16, 12},    // drag bar
    {16, 2, 40, 14},     // logo
    {766, 2, 14, 14},    // close button
};
const TArea kCaptionArea{4, 432, 777, 37};
const TArea kBandRow{0, 476, 784, 1};
constexpr int kEmptyX = 20;  // a spot of the photograph with no person on it
constexpr int kEmptyY = 350;
constexpr int kCloseX = 773;
constexpr int kCloseY = 9;
constexpr int kParkX = 10;  // screen coordinates outside the window
constexpr int kParkY = 10;

std::string gLabel;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Print(const char* name, double value) {
  std::printf("%s_%s %.7g\n", gLabel.c_str(), name, value);
  std::fflush(stdout);
}

void PrintList(const char* name, const std::vector<double>& values) {
  std::printf("%s_%s", gLabel.c_str(), name);
  for (double v : values) std::printf(" %.1f", v);
  std::printf("\n");
}

// The raw bytes of an area of the window: cheap enough to poll.
std::string Grab(Display* display, const TArea& area) {
  return CaptureBytes(display, kWindowLeft + area.Left, kWindowTop + area.Top, area.Width,
                      area.Height);
}

std::string Grab(const TArea& area) {
  return Grab(TestDisplay(), area);
}

std::vector<std::string> GrabAll(const std::vector<TArea>& areas) {
  std::vector<std::string> shots;
  for (const TArea& area : areas) shots.push_back(Grab(area));
  return shots;
}

// Pointer moves are sent without waiting for the server's answer: a figure timed from a move
// starts when the move leaves, and a run of moves keeps its pace.
void PointerToScreen(int x, int y) {
  PointerMove(x, y, psQueue);
}

void PointerTo(int clientX, int clientY) {
  PointerToScreen(kWindowLeft + clientX, kWindowTop + clientY);
}

void Button(bool down) {
  if (down)
    PointerDown(1, psQueue);
  else
    PointerUp(1, psQueue);
}

// A line of /proc/PID/status in kB ("VmRSS:", "RssAnon:"), -1 when the process is gone.
long Kb(pid_t pid, const char* field) {
  return StatusKb(pid, field).value_or(-1);
}

// User and system time of the whole process (all its threads, living and ended), in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::atof(field.c_str());
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Time on the processor of each living thread (task id -> name and nanoseconds), to the
// nanosecond: /proc/PID/task/TID/schedstat.
std::map<std::string, std::pair<std::string, double>> ThreadTimes(pid_t pid) {
  std::map<std::string, std::pair<std::string, double>> times;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::ifstream comm(task.path() / "comm");
    double ns = 0;
    std::string name;
    if (stat >> ns && std::getline(comm, name)) times[task.path().filename().string()] = {name, ns};
  }
  return times;
}

// The display server's process, when the caller names it (bench/run starts its own Xvfb).
std::optional<pid_t> XServerPid() {
  const char* pid = std::getenv("FOTO_BENCH_XSERVER_PID");
  if (!pid || !*pid) return std::nullopt;
  return static_cast<pid_t>(std::atol(pid));
}

// The sample data.ini, read once.
const std::string& SampleDataIni() {
  static const std::string bytes = ReadWholeFile(FOTO_SAMPLE_DATA_INI);
  return bytes;
}

// A copy of the program in a temporary folder with the sample data.ini beside it.
class TBenchFolder : public TProgramFolder {
 public:
  explicit TBenchFolder(const std::string& program) : TProgramFolder(program, SampleDataIni()) {}
  std::string Log() const { return Folder() + "/stderr.log"; }
};

// One started process with its standard error in the folder's log.
class TLaunched : public TProcess {
 public:
  explicit TLaunched(const TBenchFolder& folder) : TProcess(folder.Program(), folder.Log()) {}
};

// Ends the measurement; the programs started so far are ended as the stack unwinds.
[[noreturn]] void Fail(const std::string& what, const TLaunched* run) {
  std::string message = gLabel + ": " + what;
  if (run) message += "\n" + run->LogTail();
  throw std::runtime_error(message);
}

// Polls until `check` holds; the moment it was first seen to hold, or none after `limit`.
template <class TCheck>
std::optional<TClock::time_point> PollUntil(TCheck check, std::chrono::milliseconds limit) {
  TClock::time_point deadline = TClock::now() + limit;
  for (;;) {
    if (check()) return TClock::now();
    if (TClock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(200us);
  }
}

// Parks the pointer outside the window; how the sample areas look with no window there.
std::vector<std::string> ParkAndGrabEmpty() {
  PointerToScreen(kParkX, kParkY);
  XSync(TestDisplay(), False);
  return GrabAll(kStartAreas);
}

// Waits for the window to be drawn (the photograph and bar areas no longer show what was there
// before), then lets it settle.
void WaitUntilDrawn(TLaunched& run, const std::vector<std::string>& before) {
  auto drawn = PollUntil(
      [&] {
        std::vector<std::string> now = GrabAll(kStartAreas);
        return now[0] != before[0] && now[2] != before[2];
      },
      10s);
  if (!drawn) Fail("the window did not appear", &run);
  std::this_thread::sleep_for(700ms);
}

// Clicks the close button; the time from the release until the process ended.
std::optional<double> CloseByClick(TLaunched& run) {
  PointerTo(kCloseX, kCloseY);
  std::this_thread::sleep_for(80ms);
  Button(true);
  XSync(TestDisplay(), False);
  std::this_thread::sleep_for(30ms);
  TClock::time_point release = TClock::now();
  Button(false);
  std::optional<TClock::time_point> ended = run.WaitForEnd(3s);
  PointerToScreen(kParkX, kParkY);
  if (!ended) return std::nullopt;
  return Ms(*ended - release);
}

// One program of a start-up comparison: its folder, how its settled window looks, its figures.
struct TStartupSubject {
  std::string Label;
  std::unique_ptr<TBenchFolder> Folder;
  std::vector<std::string> Reference;
  std::vector<double> Visible, Rss, Closing;
  int FailedExits = 0;
};

void StartupReference(TStartupSubject& subject, const std::vector<std::string>& empty) {
  gLabel = subject.Label;
  TLaunched run(*subject.Folder);
  WaitUntilDrawn(run, empty);
  std::this_thread::sleep_for(800ms);
  subject.Reference = GrabAll(kStartAreas);
  if (!CloseByClick(run)) Fail("the close click did not end the program", &run);
  for (size_t i = 0; i < empty.size(); ++i)
    if (subject.Reference[i] == empty[i])
      Fail("sample area " + std::to_string(i) + " stays empty", nullptr);
}

void StartupRun(TStartupSubject& subject, const std::vector<std::string>& empty) {
  gLabel = subject.Label;
  if (!PollUntil([&] { return GrabAll(kStartAreas) == empty; }, 3s))
    Fail("the screen did not clear after the previous run", nullptr);
  TLaunched run(*subject.Folder);
  auto shown = PollUntil(
      [&] {
        for (size_t k = 0; k < kStartAreas.size(); ++k)
          if (Grab(kStartAreas[k]) != subject.Reference[k]) return false;
        return true;
      },
      10s);
  if (!shown) Fail("the window never looked as settled", &run);
  subject.Visible.push_back(Ms(*shown - run.Start()));
  std::this_thread::sleep_until(run.Start() + 2s);
  subject.Rss.push_back(static_cast<double>(Kb(run.Pid(), "VmRSS:")));
  std::optional<double> closed = CloseByClick(run);
  if (!closed) Fail("the close click did not end the program", &run);
  subject.Closing.push_back(*closed);
  if (run.ExitStatus() != 0) ++subject.FailedExits;
}

// The programs take turns, run by run, so that a slow spell of the machine falls on all alike.
void RunStartup(std::vector<TStartupSubject>& subjects, int runs) {
  std::vector<std::string> empty = ParkAndGrabEmpty();
  for (TStartupSubject& subject : subjects) StartupReference(subject, empty);
  for (int i = 0; i < runs; ++i)
    for (TStartupSubject& subject : subjects) StartupRun(subject, empty);
  for (TStartupSubject& subject : subjects) {
    gLabel = subject.Label;
    Print("startup_ms", Median(subject.Visible, -1.0));
    Print("rss_kb", Median(subject.Rss, -1.0));
    Print("close_ms", Median(subject.Closing, -1.0));
    Print("close_failed_exits", subject.FailedExits);
    PrintList("startup_samples_ms", subject.Visible);
    PrintList("close_samples_ms", subject.Closing);
  }
}

// The middle of a person's hot spot, nudged by `offset`.
std::pair<int, int> Person(size_t index, int offset = 0) {
  const TSpot& spot = kSpots[index % kSpotCount];
  return {spot.Left + spot.Width / 2 + offset, spot.Top + spot.Height / 2 + offset};
}

void RunCaption(const std::string& program, int moves) {
  TBenchFolder folder(program);
  std::vector<std::string> empty = ParkAndGrabEmpty();
  TLaunched run(folder);
  WaitUntilDrawn(run, empty);
  PointerTo(kEmptyX, kEmptyY);
  std::this_thread::sleep_for(300ms);
  std::vector<double> onto, off;
  int misses = 0;
  for (int i = 0; i < moves; ++i) {
    bool person = i % 2 == 0;
    auto [x, y] = person ? Person(static_cast<size_t>(i / 2) * 7) : std::pair{kEmptyX, kEmptyY};
    std::string before = Grab(kCaptionArea);
    TClock::time_point moved = TClock::now();
    PointerTo(x, y);
    auto changed = PollUntil([&] { return Grab(kCaptionArea) != before; }, 1s);
    if (!changed)
      ++misses;
    else
      (person ? onto : off).push_back(Ms(*changed - moved));
    std::this_thread::sleep_for(60ms);
  }
  CloseByClick(run);
  Print("caption_ms", Median(onto, -1.0));
  Print("caption_clear_ms", Median(off, -1.0));
  Print("caption_misses", misses);
  PrintList("caption_samples_ms", onto);
}

// Counts the changes of a row of the band strip on the screen while it runs.
class TBandWatcher {
 public:
  TBandWatcher() : FDisplay(XOpenDisplay(nullptr)) {
    if (!FDisplay) throw std::runtime_error("cannot open the display");
    FThread = std::thread([this] { Watch(); });
  }
  ~TBandWatcher() {
    FStop = true;
    FThread.join();
    XCloseDisplay(FDisplay);
  }
  long Changes() const { return FChanges.load(); }

 private:
  void Watch() {
    std::string last = Grab(FDisplay, kBandRow);
    while (!FStop) {
      std::this_thread::sleep_for(8ms);
      std::string now = Grab(FDisplay, kBandRow);
      if (now != last) ++FChanges;
      last = std::move(now);
    }
  }

  Display* FDisplay;
  std::atomic<bool> FStop = false;
  std::atomic<long> FChanges = 0;
  std::thread FThread;
};

// Pointer moves over the people, one every 1.5 ms: the middle of a person, a few pixels
// further within the same person, an empty spot, then the next person.
void Hover(int moves, size_t firstPerson) {
  TClock::time_point next = TClock::now();
  for (int i = 0; i < moves; ++i) {
    size_t person = firstPerson + static_cast<size_t>(i / 3) * 5;
    int kind = i % 3;
    auto [x, y] = kind == 2 ? std::pair{kEmptyX, kEmptyY} : Person(person, kind == 1 ? 3 : 0);
    PointerTo(x, y);
    if (i % 100 == 99) XSync(TestDisplay(), False);
    next += 1500us;
    std::this_thread::sleep_until(next);
  }
  PointerToScreen(kParkX, kParkY);
  XSync(TestDisplay(), False);
}

void RunSoak(const std::string& program, int moves, int idleSeconds, int cpuSeconds) {
  TBenchFolder folder(program);
  std::vector<std::string> empty = ParkAndGrabEmpty();
  TLaunched run(folder);
  WaitUntilDrawn(run, empty);
  Hover(moves > 0 ? 600 : 0, 0);
  std::this_thread::sleep_for(1s);

  TBandWatcher band;
  TClock::time_point begin = TClock::now();
  long rssStart = Kb(run.Pid(), "VmRSS:");
  long anonStart = Kb(run.Pid(), "RssAnon:");
  double cpuStart = CpuSeconds(run.Pid());
  Hover(moves, 1);
  double hoverSeconds = std::chrono::duration<double>(TClock::now() - begin).count();
  long hoverFrames = band.Changes();
  double hoverCpu = CpuSeconds(run.Pid()) - cpuStart;
  std::this_thread::sleep_for(1s);
  long rssHover = Kb(run.Pid(), "VmRSS:");
  long anonHover = Kb(run.Pid(), "RssAnon:");

  double cpuPercent = -1;
  double cpuThreads = 0;
  long cpuFrames = 0;
  if (idleSeconds > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds - cpuSeconds));
    double cpuBefore = CpuSeconds(run.Pid());
    auto threadsBefore = ThreadTimes(run.Pid());
    long framesBefore = band.Changes();
    TClock::time_point from = TClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(cpuSeconds));
    double cpuAfter = CpuSeconds(run.Pid());
    auto threadsAfter = ThreadTimes(run.Pid());
    double wall = std::chrono::duration<double>(TClock::now() - from).count();
    cpuPercent = 100 * (cpuAfter - cpuBefore) / wall;
    cpuFrames = band.Changes() - framesBefore;
    std::string breakdown;
    for (const auto& [task, after] : threadsAfter) {
      auto before = threadsBefore.find(task);
      if (before == threadsBefore.end()) continue;
      double percent = 100 * (after.second - before->second.second) / 1e9 / wall;
      cpuThreads += percent;
      char part[96];
      std::snprintf(part, sizeof part, " %s:%.3f", after.first.c_str(), percent);
      breakdown += part;
    }
    std::printf("%s_cpu_threads%s\n", gLabel.c_str(), breakdown.c_str());
  }
  long rssEnd = Kb(run.Pid(), "VmRSS:");
  long anonEnd = Kb(run.Pid(), "RssAnon:");
  double seconds = std::chrono::duration<double>(TClock::now() - begin).count();
  long frames = band.Changes();
  if (!CloseByClick(run)) Fail("the close click did not end the program", &run);

  Print("soak_moves", moves);
  Print("soak_hover_s", hoverSeconds);
  Print("soak_hover_cpu_percent", 100 * hoverCpu / hoverSeconds);
  Print("soak_rss_start_kb", static_cast<double>(rssStart));
  Print("soak_rss_hover_kb", static_cast<double>(rssHover));
  Print("soak_rss_end_kb", static_cast<double>(rssEnd));
  Print("soak_anon_start_kb", static_cast<double>(anonStart));
  Print("soak_anon_hover_kb", static_cast<double>(anonHover));
  Print("soak_anon_end_kb", static_cast<double>(anonEnd));
  Print("soak_seconds", seconds);
  Print("soak_band_frames", static_cast<double>(frames));
  Print("soak_band_frames_hover", static_cast<double>(hoverFrames));
  Print("soak_exit_status", run.ExitStatus());
  if (cpuPercent >= 0) {
    Print("cpu_percent", cpuPercent);
    Print("cpu_threads_percent", cpuThreads);
    Print("cpu_band_frames", static_cast<double>(cpuFrames));
  }
}

// What one program's band cost over measured spells.
struct TBandSpell {
  double Seconds = 0, Cpu = 0;
  double ServerSeconds = 0, Server = 0;  // spells without the frame counter
  double FrameSeconds = 0;               // spells with it
  long Wakeups = 0, Frames = 0;
  std::map<std::string, double> Threads;  // thread name -> processor seconds

  void Add(const TBandSpell& o) {
    Seconds += o.Seconds;
    Cpu += o.Cpu;
    ServerSeconds += o.ServerSeconds;
    Server += o.Server;
    FrameSeconds += o.FrameSeconds;
    Wakeups += o.Wakeups;
    Frames += o.Frames;
    for (const auto& [name, time] : o.Threads) Threads[name] += time;
  }
};

// Measures the program's threads for `seconds`: with the frame counter running (band frames
// seen on the screen), or without it (the X server's processor time, which the counter's own
// screen reads would swell).
TBandSpell MeasureBand(pid_t pid, int seconds, bool countFrames) {
  std::optional<pid_t> server = XServerPid();
  std::optional<TBandWatcher> band;
  if (countFrames) band.emplace();
  std::this_thread::sleep_for(300ms);
  TBandSpell spell;
  auto threadsBefore = ThreadTimes(pid);
  long wakeupsBefore = WakeUps(pid);
  double serverBefore = server ? ProcessorSeconds(*server) : 0;
  long framesBefore = band ? band->Changes() : 0;
  TClock::time_point from = TClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto threadsAfter = ThreadTimes(pid);
  spell.Wakeups = WakeUps(pid) - wakeupsBefore;
  double serverTime = server ? ProcessorSeconds(*server) - serverBefore : 0;
  long frames = band ? band->Changes() - framesBefore : 0;
  spell.Seconds = std::chrono::duration<double>(TClock::now() - from).count();
  if (countFrames) {
    spell.Frames = frames;
    spell.FrameSeconds = spell.Seconds;
  } else if (server) {
    spell.Server = serverTime;
    spell.ServerSeconds = spell.Seconds;
  }
  for (const auto& [task, after] : threadsAfter) {
    auto before = threadsBefore.find(task);
    if (before == threadsBefore.end()) continue;
    double time = (after.second - before->second.second) / 1e9;
    spell.Cpu += time;
    // The user-interface thread is the process's first.
    spell.Threads[task == std::to_string(pid) ? "ui" : after.first] += time;
  }
  return spell;
}

void RunBand(const std::vector<std::pair<std::string, std::string>>& programs, int rounds,
             int seconds) {
  std::vector<std::unique_ptr<TBenchFolder>> folders;
  for (const auto& program : programs)
    folders.push_back(std::make_unique<TBenchFolder>(program.second));
  std::vector<TBandSpell> totals(programs.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> empty = ParkAndGrabEmpty();
    for (size_t k = 0; k < programs.size(); ++k) {
      size_t i = (k + static_cast<size_t>(round)) % programs.size();
      gLabel = programs[i].first;
      TLaunched run(*folders[i]);
      WaitUntilDrawn(run, empty);
      PointerToScreen(kParkX, kParkY);
      std::this_thread::sleep_for(1s);
      totals[i].Add(MeasureBand(run.Pid(), seconds, round % 2 == 0));
      totals[i].Add(MeasureBand(run.Pid(), seconds, round % 2 != 0));
      if (!CloseByClick(run)) Fail("the close click did not end the program", &run);
    }
  }
  for (size_t i = 0; i < programs.size(); ++i) {
    gLabel = programs[i].first;
    const TBandSpell& total = totals[i];
    double cpu = total.Cpu / total.Seconds;
    double framesPerSecond = total.FrameSeconds > 0 ? total.Frames / total.FrameSeconds : 0;
    Print("band_seconds", total.Seconds);
    Print("band_cpu_percent", 100 * cpu);
    Print("band_frames_per_s", framesPerSecond);
    Print("band_wakeups_per_s", total.Wakeups / total.Seconds);
    if (framesPerSecond > 0) Print("band_us_per_frame", 1e6 * cpu / framesPerSecond);
    if (total.ServerSeconds > 0) {
      double server = total.Server / total.ServerSeconds;
      Print("band_xserver_percent", 100 * server);
      if (framesPerSecond > 0)
        Print("band_us_per_frame_with_xserver", 1e6 * (cpu + server) / framesPerSecond);
    }
    std::printf("%s_band_threads", gLabel.c_str());
    for (const auto& [name, time] : total.Threads)
      std::printf(" %s:%.3f", name.c_str(), 100 * time / total.Seconds);
    std::printf("\n");
  }
}

// The window unmapped: what the program costs while nobody can see it.
void RunHidden(const std::string& program, int seconds) {
  TProgramRun run(SampleDataIni(), program);
  if (!run.WaitForWindow()) Fail("the window did not appear", nullptr);
  std::this_thread::sleep_for(1s);
  XUnmapWindow(TestDisplay(), run.Handle());
  XSync(TestDisplay(), False);
  std::this_thread::sleep_for(2s);
  double cpuBefore = ProcessorSeconds(run.Pid());
  long wakeupsBefore = WakeUps(run.Pid());
  TClock::time_point from = TClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpuAfter = ProcessorSeconds(run.Pid());
  long wakeupsAfter = WakeUps(run.Pid());
  double wall = std::chrono::duration<double>(TClock::now() - from).count();
  XMapWindow(TestDisplay(), run.Handle());
  XSync(TestDisplay(), False);
  Print("hidden_cpu_percent", 100 * (cpuAfter - cpuBefore) / wall);
  Print("hidden_wakeups_per_s", static_cast<double>(wakeupsAfter - wakeupsBefore) / wall);
}

void Run(const std::string& mode, const std::vector<std::string>& args, size_t numbers) {
  int count = std::atoi(args[1].c_str());
  std::vector<std::pair<std::string, std::string>> programs;
  for (size_t i = 1 + numbers; i + 1 < args.size(); i += 2)
    programs.emplace_back(args[i], fs::absolute(args[i + 1]).string());
  gLabel = programs.front().first;
  TestDisplay();  // fails here when there is no display or it lacks XTest
  if (mode == "startup") {
    std::vector<TStartupSubject> subjects;
    for (const auto& [label, program] : programs) {
      subjects.emplace_back();
      subjects.back().Label = label;
      subjects.back().Folder = std::make_unique<TBenchFolder>(program);
    }
    RunStartup(subjects, count);
  } else if (mode == "caption") {
    RunCaption(programs.front().second, count);
  } else if (mode == "soak") {
    int idle = std::atoi(args[2].c_str());
    int cpu = std::min(std::atoi(args[3].c_str()), idle);
    RunSoak(programs.front().second, count, idle, cpu);
  } else if (mode == "band") {
    RunBand(programs, count, std::atoi(args[2].c_str()));
  } else if (mode == "hidden") {
    RunHidden(programs.front().second, count);
  } else {
    Fail("unknown mode " + mode, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string mode = args.empty() ? "" : args[0];
  size_t numbers = mode == "soak" ? 3 : mode == "band" ? 2 : 1;
  if (args.size() < 1 + numbers + 2 || (args.size() - 1 - numbers) % 2 != 0) {
    std::fprintf(stderr,
                 "usage: window_bench startup RUNS LABEL PROGRAM [LABEL PROGRAM ...]\n"
                 "       window_bench caption MOVES LABEL PROGRAM\n"
                 "       window_bench soak MOVES IDLE_S CPU_S LABEL PROGRAM\n"
                 "       window_bench band ROUNDS SECONDS LABEL PROGRAM [LABEL PROGRAM ...]\n"
                 "       window_bench hidden SECONDS LABEL PROGRAM\n");
    return 2;
  }
  try {
    Run(mode, args, numbers);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window_bench %s\n", error.what());
    return 1;
  }
  return 0;
}
