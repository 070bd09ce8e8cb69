// The save of a photo's face tags with many people: into the photo (a JPEG of Megabytes of
// image data) and into the sidecar, against the floor of copying the photo's bytes to a new file
// beside it, flushed and renamed over it.
//
// save_bench [PEOPLE] [MEGABYTES] [RUNS] [photo|sidecar]: prints the minimum and median of each,
// in ms (of the saves into the one target named, else into both).

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FaceTagsSave.h"
#include "PhotoFile.h"
#include "ReplaceFile.h"

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TFigures {
  double Min = 0, Median = 0;
};

TFigures FiguresOf(std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  return {Times.front(), Times[Times.size() / 2]};
}

// A JPEG file of about Megabytes: a valid header and frame, then entropy data that libjpeg would
// call damaged but that a save never looks into (it copies the image data byte for byte).
std::string MakeJpeg(int Megabytes) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::gray);
  std::string path = std::filesystem::temp_directory_path() / "save_bench_seed.jpg";
  image.save(QString::fromStdString(path), "JPEG", 90);
  std::string bytes, reason;
  ReadRegularFile(path, 1 << 20, bytes, reason);
  std::filesystem::remove(path);
  std::size_t scan = bytes.rfind("\xFF\xD9");
  std::mt19937 random(7);
  std::string filler(static_cast<std::size_t>(Megabytes) << 20, '\0');
  for (char& c : filler) c = static_cast<char>(random() % 255);
  return bytes.substr(0, scan) + filler + "\xFF\xD9";
}

std::vector<TPerson> People(int Count, int Round) {
  std::vector<TPerson> people;
  for (int i = 0; i < Count; ++i) {
    TPerson person;
    person.Name =
        "Person " + std::to_string(i + 1) + (Round ? " (" + std::to_string(Round) + ")" : "");
    double x = (i % 25) / 25.0, y = (i / 25 % 20) / 20.0;
    person.Box = {x + 0.005, y + 0.005, 0.03, 0.04};
    people.push_back(person);
  }
  return people;
}

// The floor: the photo's bytes read and written to a new file beside it, flushed, renamed over.
double CopyOnce(const std::string& Path) {
  double start = Now();
  std::string bytes, reason;
  ReadRegularFile(Path, std::size_t{1} << 30, bytes, reason);
  TPreparedFile file;
  PrepareReplacement(
      Path, 0644,
      [&](const std::string& Temp, std::string& Why) { return WriteFileBytes(Temp, bytes, Why); },
      file);
  CommitReplacement(file);
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  int people = argc > 1 ? std::atoi(argv[1]) : 500;
  int megabytes = argc > 2 ? std::atoi(argv[2]) : 6;
  int runs = argc > 3 ? std::atoi(argv[3]) : 9;
  std::string only = argc > 4 ? argv[4] : "";
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("save_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string photo = folder / "photo.jpg";
  std::string bytes = MakeJpeg(megabytes);
  std::string reason;
  WriteFileBytes(photo, bytes, reason);
  TFrame frame{64, 64};
  const struct {
    const char* Name;
    TSaveTarget Target;
  } targets[] = {{"into the photo", TSaveTarget::Photo},
                 {"into the sidecar", TSaveTarget::Sidecar}};
  std::vector<double> copies;
  for (int run = 0; run < runs; ++run) copies.push_back(CopyOnce(photo));
  TFigures copy = FiguresOf(copies);
  std::printf("%d people, a photo of %d MB, %d runs\n", people, megabytes, runs);
  std::printf("%-44s %8.2f ms min %8.2f ms median\n", "floor: copying the photo once", copy.Min,
              copy.Median);
  for (const auto& target : targets) {
    if (!only.empty() && (only == "photo") != (target.Target == TSaveTarget::Photo)) continue;
    std::vector<double> firsts, agains;
    for (int run = 0; run < runs; ++run) {
      WriteFileBytes(photo, bytes, reason);
      std::filesystem::remove(photo + ".xmp");
      TFaceTags read = ReadFaceTags(photo, frame);
      double start = Now();
      TSaveResult saved =
          SaveFaceTags(SaveRequest(photo, read, frame, People(people, 0), target.Target));
      firsts.push_back(Now() - start);
      if (saved.Status != TSaveStatus::Saved) {
        std::fprintf(stderr, "save_bench: %s\n", saved.Message.c_str());
        return 1;
      }
      // Everyone renamed: each region rewritten in place.
      std::vector<TPerson> renamed = saved.Tags.People;
      for (std::size_t i = 0; i < renamed.size(); ++i) renamed[i].Name += " again";
      TFaceTags now = ReadFaceTags(photo, frame);
      start = Now();
      saved = SaveFaceTags(SaveRequest(photo, now, frame, renamed, target.Target));
      agains.push_back(Now() - start);
      if (saved.Status != TSaveStatus::Saved) {
        std::fprintf(stderr, "save_bench: %s\n", saved.Message.c_str());
        return 1;
      }
    }
    TFigures first = FiguresOf(firsts), again = FiguresOf(agains);
    std::printf("%-28s %-15s %8.2f ms min %8.2f ms median (%+.2f ms beyond the copy)\n",
                target.Name, "new people", first.Min, first.Median, first.Median - copy.Median);
    std::printf("%-28s %-15s %8.2f ms min %8.2f ms median (%+.2f ms beyond the copy)\n",
                target.Name, "all renamed", again.Min, again.Median, again.Median - copy.Median);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
