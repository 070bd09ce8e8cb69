// Opening a big photo: from the start of the process to the photo on the screen, and the
// resident memory at its peak by then, for this program beside the image viewers people use
// and the floor (photo_floor), each in turn on the same display, the same file.
// Usage: photo_bench PHOTO RUNS NAME=COMMAND...   (COMMAND gets the photo as its last argument)
// Prints one line a program: "photo NAME median_seconds median_peak_kB runs".
//
// The photo is mostly magenta: it counts as shown once magenta covers a fifth of a grid of
// points over the screen.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"

namespace {

using TClock = std::chrono::steady_clock;

bool PhotoShown() {
  Display* display = TestDisplay();
  int width = DisplayWidth(display, DefaultScreen(display));
  int height = DisplayHeight(display, DefaultScreen(display));
  TShot shot = Capture(0, 0, width, height);
  if (shot.Width == 0) return false;
  int magenta = 0, points = 0;
  for (int y = 16; y < shot.Height; y += 32)
    for (int x = 16; x < shot.Width; x += 32, ++points) {
      uint32_t p = shot.At(x, y);
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 150 && b > 150 && g < 110) ++magenta;
    }
  return magenta * 5 >= points;
}

std::vector<std::string> Words(const std::string& Command) {
  std::istringstream stream(Command);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PHOTO RUNS NAME=COMMAND...\n", argv[0]);
    return 2;
  }
  std::string photo = argv[1];
  int runs = std::max(1, std::atoi(argv[2]));
  for (int a = 3; a < argc; ++a) {
    const std::string contender = argv[a];  // NAME=COMMAND
    const size_t equals = contender.find('=');
    std::string name = contender.substr(0, equals);
    std::vector<std::string> words = Words(contender.substr(equals + 1));
    if (words.empty()) continue;
    std::string program = words.front();
    std::vector<std::string> args(words.begin() + 1, words.end());
    args.push_back(photo);
    std::vector<double> seconds;
    std::vector<long> peaks;
    for (int run = 0; run < runs; ++run) {
      // Between runs the screen is bare again.
      WaitFor([] { return !PhotoShown(); }, std::chrono::seconds(5));
      TProcess process(program, std::string("/dev/null"), args);
      long peak = 0;
      bool shown = false;
      while (TClock::now() - process.Start() < std::chrono::seconds(20)) {
        peak = std::max(peak, StatusKb(process.Pid(), "VmHWM:").value_or(0));
        if (PhotoShown()) {
          shown = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      double elapsed = std::chrono::duration<double>(TClock::now() - process.Start()).count();
      peak = std::max(peak, StatusKb(process.Pid(), "VmHWM:").value_or(0));
      if (!shown) {
        std::fprintf(stderr, "photo_bench: %s showed no photo within 20 s\n", name.c_str());
        break;
      }
      seconds.push_back(elapsed);
      peaks.push_back(peak);
    }
    if (seconds.empty()) continue;
    std::printf("photo %s %.3f %ld %zu\n", name.c_str(), Median(seconds), Median(peaks),
                seconds.size());
    std::fflush(stdout);
  }
  return 0;
}
