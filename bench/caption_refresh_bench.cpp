// The caption following an edit of data.ini, measured from outside the program.
//
//   caption_refresh_bench latency SAVES PROGRAM
//       The pointer rests on a person; data.ini is saved SAVES times, alternately with two texts
//       for that person, 300 ms apart; each save is timed from just before the file is opened
//       until the caption on the screen changes. Half the saves write the file in place, half
//       write a new file and rename it over. Prints the medians.
//   caption_refresh_bench cpu SECONDS ours PROGRAM floor PROGRAM
//       Each program, with data.ini beside it and the pointer outside its window: the processor
//       time of its threads (schedstat) over SECONDS, from 3 s after a start; two rounds
//       of SECONDS / 2 each, in the orders A B and B A; and the threads' wake-ups a second.
//
// Output: "name value" lines for bench/run.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "People.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

std::string Ini(const std::string& text) {
  return "[seznam]\r\ntovrin=" + text + "\r\nmorvane=Druh\xE1 osoba\r\n";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Latency(int saves) {
  const std::string texts[] = {"Prvn\xED text popisku", "Druh\xFD, o n\xEC\x63o del\x9A\xED text"};
  TProgramRun run(Ini(texts[0]));
  if (!run.WaitForWindow()) {
    std::fprintf(stderr, "caption_refresh_bench: the window did not appear\n");
    return 1;
  }
  auto caption = [&] {
    return run.CaptureClient(kCaptionLeft, kCaptionTop, kCaptionWidth, kCaptionHeight);
  };
  const TPoint p = Probe(SpotIndex("tovrin"));
  PointerMove(run.ScreenX(p.X), run.ScreenY(p.Y));
  std::this_thread::sleep_for(500ms);
  const std::string path = run.Folder() + "/data.ini";
  std::vector<double> inPlace, renamed;
  int misses = 0;
  for (int i = 1; i <= saves; ++i) {
    const TShot before = caption();
    const std::string bytes = Ini(texts[i % 2]);
    const bool rename = i % 2 == 0;
    const auto start = TClock::now();
    if (rename) {
      run.WriteDataIni(bytes);
    } else {
      WriteFile(path, bytes);
    }
    const bool changed = WaitFor([&] { return !(caption() == before); }, 2s);
    const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    if (!changed) {
      ++misses;
    } else {
      (rename ? renamed : inPlace).push_back(ms);
    }
    std::this_thread::sleep_for(300ms);
  }
  std::printf("refresh_saves %d\nrefresh_in_place_ms %.1f\nrefresh_rename_ms %.1f\n", saves,
              Median(inPlace), Median(renamed));
  std::vector<double> all = inPlace;
  all.insert(all.end(), renamed.begin(), renamed.end());
  std::printf("refresh_ms %.1f\nrefresh_max_ms %.1f\nrefresh_misses %d\n", Median(all),
              all.empty() ? -1.0 : *std::max_element(all.begin(), all.end()), misses);
  return 0;
}

struct TIdle {
  double CpuPercent = -1;
  double WakeUpsPerSecond = -1;
};

// One program in a folder of its own with data.ini, its window unmapped so that nothing but a
// change of the file could wake it (the band rests while hidden): its processor time over
// `seconds`, in % of one core, and its wake-ups a second.
TIdle Idle(const std::string& program, int seconds) {
  TProgramRun run(Ini("Text"), program);
  if (!run.WaitForWindow()) return {};
  std::this_thread::sleep_for(1s);
  XUnmapWindow(TestDisplay(), run.Handle());
  XSync(TestDisplay(), False);
  std::this_thread::sleep_for(2s);
  const double before = ProcessorSeconds(run.Pid());
  const double wokeBefore = WakeUps(run.Pid());
  const auto start = TClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = ProcessorSeconds(run.Pid()) - before;
  const double woke = WakeUps(run.Pid()) - wokeBefore;
  const double wall = std::chrono::duration<double>(TClock::now() - start).count();
  return {100 * used / wall, woke / wall};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "latency" && argc == 3) return Latency(std::atoi(argv[2]));
  if (mode == "cpu" && argc == 7) {
    // Two rounds of half the time each, the programs taking turns in both orders, so that a
    // slow drift of the machine's load and the order fall on both alike.
    const int half = std::max(1, std::atoi(argv[2]) / 2);
    PointerMove(5, 1000);
    TIdle sum[2];
    for (TIdle& idle : sum) idle = {0, 0};
    for (int round = 0; round < 2; ++round)
      for (int turn = 0; turn < 2; ++turn) {
        const int i = round == 0 ? turn : 1 - turn;  // A B, then B A
        const TIdle idle = Idle(argv[4 + 2 * i], half);
        sum[i].CpuPercent += idle.CpuPercent / 2;
        sum[i].WakeUpsPerSecond += idle.WakeUpsPerSecond / 2;
      }
    for (int i = 0; i < 2; ++i)
      std::printf("%s_idle_cpu_percent %.2f\n%s_idle_wakeups_per_s %.1f\n", argv[3 + 2 * i],
                  sum[i].CpuPercent, argv[3 + 2 * i], sum[i].WakeUpsPerSecond);
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s latency SAVES | cpu SECONDS ours PROGRAM floor PROGRAM\n"
               "(the program measured in latency mode is the one built with it)\n",
               argv[0]);
  return 2;
}
