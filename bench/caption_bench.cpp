// One caption lookup as the photo window makes it when the pointer moves over a person: the
// path of "data.ini" beside the program (TForm1::CaptionFilePath) and TIniFile::ReadText of
// the person's key in [seznam], against a bare open, read to the end and close of the same file.
//
// The program copies itself into a folder of its own and runs the copy twice: once with the
// sample data.ini beside it, once with a 1 MB data.ini whose [seznam] section comes after
// about a megabyte of other sections. The lookups cycle through the 32 people's keys; the two
// kinds of lookup alternate, and the median of each is printed as "name value" lines.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "IniFile.h"
#include "System.h"
#include "foto.h"
// After the program's headers: the X headers' macros (KeyPress, None) would clash with them.
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t kLargeSize = 1 << 20;

volatile size_t gSink = 0;

double Microseconds(TClock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// About a megabyte of other sections, each with keys of its own, and then the sample.
std::string LargeDataIni(const std::string& sample) {
  std::string text;
  text.reserve(kLargeSize + sample.size());
  char line[160];
  for (int section = 0; text.size() + sample.size() < kLargeSize; ++section) {
    std::snprintf(line, sizeof line, "[oddil%04d]\r\n", section);
    text += line;
    for (int key = 0; key < 16 && text.size() + sample.size() < kLargeSize; ++key) {
      std::snprintf(line, sizeof line,
                    "klic%02d=Hodnota %d v oddilu %d, aby soubor mel svou velikost.\r\n", key, key,
                    section);
      text += line;
    }
  }
  return text + sample;
}

int Measure(const std::string& label, int lookups) {
  std::string path = TForm1::CaptionFilePath();
  std::vector<char> buffer(64 * 1024);
  auto bare = [&] {
    TClock::time_point begin = TClock::now();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    close(fd);
    double us = Microseconds(TClock::now() - begin);
    gSink = gSink + total;
    return us;
  };
  auto lookup = [&](int i) {
    const char* key = HotSpots[i % HotSpots.size()].Key;
    TClock::time_point begin = TClock::now();
    TIniFile ini(TForm1::CaptionFilePath());
    std::string text = ini.ReadText("seznam", key, DefaultCaption).Text;
    double us = Microseconds(TClock::now() - begin);
    if (text == DefaultCaption) {
      std::fprintf(stderr, "caption_bench: no text for %s in %s\n", key, path.c_str());
      std::exit(1);
    }
    gSink = gSink + text.size();
    return us;
  };
  for (int i = 0; i < std::max(10, lookups / 20); ++i) {
    lookup(i);
    bare();
  }
  std::vector<double> ours, floor;
  for (int i = 0; i < lookups; ++i) {
    if (i % 2) {
      ours.push_back(lookup(i));
      floor.push_back(bare());
    } else {
      floor.push_back(bare());
      ours.push_back(lookup(i));
    }
  }
  std::printf("caption_%s_bytes %zu\n", label.c_str(), static_cast<size_t>(fs::file_size(path)));
  std::printf("caption_%s_lookups %d\n", label.c_str(), lookups);
  std::printf("caption_%s_ours_us %.2f\n", label.c_str(), Median(ours));
  std::printf("caption_%s_floor_us %.2f\n", label.c_str(), Median(floor));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--measure") == 0) {
    std::string label = argv[2];
    return Measure(label, label == "sample" ? 4000 : 200);
  }
  std::string sample = ReadWholeFile(FOTO_SAMPLE_DATA_INI);
  TProgramFolder folder(GetModuleFileName(), sample);
  int status = RunCommand({folder.Program(), "--measure", "sample"});
  if (status == 0) {
    folder.WriteDataIni(LargeDataIni(sample));
    status = RunCommand({folder.Program(), "--measure", "large"});
  }
  return status;
}
