// Face detectors side by side on the same photos: foto's (faces/), dlib's HOG frontal detector
// at 1x and 2x upsampling, and OpenCV's Haar cascade. Each detector runs on each photo in a
// process of its own (this program started again with --run), so that its wall time and peak
// memory are its own. Prints per photo and in all: faces found, recall and false boxes against
// the ground truth (a match is IoU of at least 0.4), wall time and peak memory, and foto's ratio
// to each. A last column, "decode", is this program only decoding the photo: the memory and time
// every detector's process spends before it detects anything (its libraries and the photo).
//
//   detect_bench [FOLDER [DETECTOR...]]   (FOLDER: where the made photos go, by default a
//                                          temporary one; DETECTOR: only these)
//   detect_bench --run foto|hog1|hog2|haar|decode PHOTO     (one detector on one photo: boxes)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "DlibExamples.h"
#include "FaceFinder.h"
#include "PhotoFile.h"
#include "PhotoPixels.h"

namespace {

namespace fs = std::filesystem;
const char* const Haar = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
// The order here is the order of the table's columns. Names given on the command line replace the
// whole list.
std::vector<std::string> Detectors = {"foto", "hog2", "hog1", "haar", "decode"};

// A box in pixels of the photo it belongs to. Doubles keep the fractions that arise when boxes are
// scaled with a made photo or halved after upsampling.
struct TRect {
  double Left, Top, Width, Height;
};

// A file that cannot be read gives a 0 x 0 photo carrying the reason instead of pixels, so callers
// must check Problem before using Rgb.
TRgbPixels Decode(const std::string& Path) {
  std::string bytes, reason;
  if (!ReadRegularFile(Path, 1UL << 30, bytes, reason)) return {0, 0, {}, reason, ""};
  return DecodeUprightRgb(bytes, 1, 200'000'000);
}

// The child's side of Measure. Standard output carries nothing but boxes, one a line, because
// Measure parses it; messages go to stderr, and a non-zero result marks the run as failed.
int RunOne(const std::string& Detector, const std::string& Path) {
  std::vector<TRect> boxes;
  if (Detector == "foto") {
    // The finder is given the path, not decoded pixels, so its own reading of the file is part of
    // its measured time.
    TFaceFinder finder;
    TFaceSearch search = finder.Find(Path);
    if (!search.Problem.empty()) {
      std::fprintf(stderr, "%s\n", search.Problem.c_str());
      return 1;
    }
    for (const TFoundFace& f : search.Faces)
      boxes.push_back({double(f.Left), double(f.Top), double(f.Width), double(f.Height)});
  } else {
    TRgbPixels photo = Decode(Path);
    if (!photo.Problem.empty()) return 1;
    if (Detector == "decode") {
      // The photo decoded is all it does.
    } else if (Detector == "haar") {
      // The Mat only wraps the bytes of photo.Rgb without copying them, so photo must outlive it;
      // rows are taken as tightly packed, Width * 3 bytes each. cvtColor allocates grey
      // separately.
      cv::Mat rgb(photo.Height, photo.Width, CV_8UC3, photo.Rgb.data()), grey;
      cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
      cv::equalizeHist(grey, grey);
      cv::CascadeClassifier cascade(Haar);
      std::vector<cv::Rect> found;
      cascade.detectMultiScale(grey, found);
      for (const cv::Rect& r : found)
        boxes.push_back({double(r.x), double(r.y), double(r.width), double(r.height)});
    } else {
      dlib::array2d<unsigned char> grey(photo.Height, photo.Width);
      for (int y = 0; y < photo.Height; ++y)
        for (int x = 0; x < photo.Width; ++x) {
          // Three bytes a pixel, rows without padding: in a photo 4000 wide, x = 5, y = 2 starts
          // at byte (2 * 4000 + 5) * 3 = 24015. The index is computed in size_t so that the width
          // of int does not limit it.
          const uint8_t* p = &photo.Rgb[(static_cast<std::size_t>(y) * photo.Width + x) * 3];
          // The integer weights add up to 1000, so white (255, 255, 255) stays exactly 255 and the
          // result always fits a byte.
          grey[y][x] = static_cast<unsigned char>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
        }
      photo.Rgb = {};
      double scale = 1;
      if (Detector == "hog2") {
        // Doubling each side lets the detector's fixed-size window match faces half as large, at
        // the price of four times the pixels. Boxes then come back in doubled coordinates, hence
        // the division by scale below: left 200, width 160 is reported as 100 and 80.
        dlib::pyramid_up(grey);
        scale = 2;
      }
      dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
      for (const dlib::rectangle& r : detector(grey))
        boxes.push_back({r.left() / scale, r.top() / scale, r.width() / scale, r.height() / scale});
    }
  }
  for (const TRect& b : boxes) std::printf("%g %g %g %g\n", b.Left, b.Top, b.Width, b.Height);
  return 0;
}

// Truth is in pixels of the file at Path, after any scaling. Set names the group whose totals the
// photo is added to.
struct TPhoto {
  std::string Name, Path, Set;
  std::vector<TRect> Truth;
};

std::vector<TPhoto> ExamplePhotos() {
  std::vector<TPhoto> photos;
  for (const TLabelledPhoto& labelled : LabelledExamples()) {
    TPhoto photo{labelled.Name, kDlibExamples + labelled.Name, "examples", {}};
    for (const TLabelledBox& face : labelled.Faces)
      photo.Truth.push_back(
          {double(face.Left), double(face.Top), double(face.Width), double(face.Height)});
    photos.push_back(photo);
  }
  return photos;
}

// One example enlarged to 6000 x 4000 (its faces 80 to 600 pixels wide as near as the examples
// allow), and a crowd: the examples reduced so that their faces are 18 to 40 pixels wide,
// tiled on a 6000 x 4000 canvas.
std::vector<TPhoto> MadePhotos(const std::vector<TPhoto>& Examples, const std::string& Folder) {
  std::vector<TPhoto> made;
  // Points into Examples, which stays unchanged while the pointer is in use.
  const TPhoto* best = nullptr;
  double bestMiss = 1e9;
  for (const TPhoto& p : Examples) {
    QImage image(QString::fromStdString(p.Path));
    double factor = 6000.0 / image.width();
    double small = 1e9, large = 0;
    for (const TRect& b : p.Truth)
      small = std::min(small, b.Width * factor), large = std::max(large, b.Width * factor);
    // How far the enlarged faces stray outside 80 to 600 pixels, both ends added: faces of 50 to
    // 700 pixels give 30 + 100 = 130, and faces all within the range give 0. On a tie the earlier
    // example stays chosen.
    double miss = std::max(0.0, 80 - small) + std::max(0.0, large - 600);
    if (miss < bestMiss) bestMiss = miss, best = &p;
  }
  {
    QImage image(QString::fromStdString(best->Path));
    double factor = 6000.0 / image.width();
    // The canvas height is fixed while the picture is scaled by its width, so a flatter picture
    // leaves black below it and a taller one is cut off at the bottom.
    QImage large(6000, 4000, QImage::Format_RGB32);
    large.fill(Qt::black);
    QPainter paint(&large);
    paint.drawImage(0, 0,
                    image.scaled(6000, static_cast<int>(image.height() * factor),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    paint.end();
    TPhoto photo{"large (" + best->Name + ")", Folder + "/large.jpg", "large", {}};
    for (const TRect& b : best->Truth)
      if ((b.Top + b.Height) * factor <= 4000)
        photo.Truth.push_back(
            {b.Left * factor, b.Top * factor, b.Width * factor, b.Height * factor});
    large.save(QString::fromStdString(photo.Path), "JPEG", 92);
    made.push_back(photo);
  }
  QImage crowd(6000, 4000, QImage::Format_RGB32);
  crowd.fill(QColor(60, 60, 60));
  QPainter paint(&crowd);
  TPhoto photo{"crowd", Folder + "/crowd.jpg", "crowd", {}};
  int x = 0, y = 0, rowHeight = 0;
  // The examples repeat in turn until a tile no longer fits in the height; that break is the only
  // way out of the loop.
  for (std::size_t n = 0;; ++n) {
    const TPhoto& p = Examples[n % Examples.size()];
    QImage image(QString::fromStdString(p.Path));
    double widest = 0, narrowest = 1e9;
    for (const TRect& b : p.Truth)
      widest = std::max(widest, b.Width), narrowest = std::min(narrowest, b.Width);
    // The largest face 40 pixels wide, the smallest no less than 18 where the photo allows.
    double factor = 40 / widest;
    // With faces 30 to 100 pixels wide, 40 / 100 = 0.4 would shrink the smallest to 12, so the
    // factor becomes min(18 / 30, 0.5) = 0.5, giving 15 to 50. The cap of 1.25 keeps the largest
    // face at 50 pixels or less.
    if (narrowest * factor < 18) factor = std::min(18 / narrowest, 40 / widest * 1.25);
    QImage small = image.scaled(static_cast<int>(image.width() * factor),
                                static_cast<int>(image.height() * factor), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    // Tiles fill rows from the left, 4 pixels apart; a new row starts below the tallest tile of
    // the last one. The height is tested after this wrap and before drawing, so Truth gains faces
    // only from tiles that are really on the canvas.
    if (x + small.width() > 6000) x = 0, y += rowHeight + 4, rowHeight = 0;
    if (y + small.height() > 4000) break;
    paint.drawImage(x, y, small);
    for (const TRect& b : p.Truth)
      photo.Truth.push_back(
          {x + b.Left * factor, y + b.Top * factor, b.Width * factor, b.Height * factor});
    x += small.width() + 4;
    rowHeight = std::max(rowHeight, small.height());
  }
  paint.end();
  crowd.save(QString::fromStdString(photo.Path), "JPEG", 92);
  made.push_back(photo);
  return made;
}

// Intersection over union, 0 to 1. Two 10 x 10 boxes shifted by 4 share 60 of 140, about 0.43, and
// match; shifted by 5 they share 50 of 150, about 0.33, and do not.
double Overlap(const TRect& A, const TRect& B) {
  double w = std::min(A.Left + A.Width, B.Left + B.Width) - std::max(A.Left, B.Left);
  double h = std::min(A.Top + A.Height, B.Top + B.Height) - std::max(A.Top, B.Top);
  // Without this, boxes apart in both directions would multiply two negative lengths into a
  // positive area.
  if (w <= 0 || h <= 0) return 0;
  return w * h / (A.Width * A.Height + B.Width * B.Height - w * h);
}

// Holds one run or the totals of a set; in totals the counts and seconds are sums, but PeakMb is
// the highest single peak.
struct TRun {
  int Found = 0, Hits = 0, False = 0;
  double Seconds = 0, PeakMb = 0;
  bool Failed = false;
};

TRun Measure(const std::string& Self, const std::string& Detector, const TPhoto& Photo) {
  TRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {0, 0, 0, 0, 0, true};
  // Taken before the fork, so the time covers starting the program as well as its work.
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execl(Self.c_str(), Self.c_str(), "--run", Detector.c_str(), Photo.Path.c_str(), nullptr);
    // Reached only if execl fails. _exit leaves the copied stdio buffers unflushed, so the
    // parent's pending table text is not printed twice; 127 makes the run count as failed.
    _exit(127);
  }
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // output.
  close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  // The output is drained before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would mix all the children. Linux
  // gives ru_maxrss in kilobytes.
  wait4(child, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMb = usage.ru_maxrss / 1024.0;
  run.Failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  std::vector<TRect> found;
  std::istringstream lines(out);
  for (TRect b; lines >> b.Left >> b.Top >> b.Width >> b.Height;) found.push_back(b);
  run.Found = static_cast<int>(found.size());
  // Each true face takes the unused box that overlaps it most, and a box serves only one face.
  // With overlaps of 0.45 and 0.7 the second box is taken; the first counts as false unless
  // another face claims it.
  std::vector<bool> used(found.size());
  for (const TRect& t : Photo.Truth) {
    int best = -1;
    double bestOverlap = 0.4;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (!used[i] && Overlap(t, found[i]) >= bestOverlap)
        bestOverlap = Overlap(t, found[i]), best = static_cast<int>(i);
    if (best >= 0) used[best] = true, ++run.Hits;
  }
  run.False = run.Found - run.Hits;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--run") == 0) return RunOne(argv[2], argv[3]);
  std::string folder =
      argc > 1 ? argv[1] : fs::temp_directory_path() / ("detect-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  if (argc > 2) Detectors.assign(argv + 2, argv + argc);
  std::vector<TPhoto> photos = ExamplePhotos();
  if (photos.empty()) {
    std::fprintf(
        stderr,
        "detect_bench: no labelled examples in %s (bash scripts/setup installs libdlib19.1)\n",
        kDlibExamples.c_str());
    return 1;
  }
  // MadePhotos returns a separate vector, so photos can grow during this loop.
  for (TPhoto& p : MadePhotos(photos, folder)) photos.push_back(p);
  // The resolved path of the running program lets the child be started whatever argv[0] or the
  // current folder is.
  std::string self = fs::canonical("/proc/self/exe");
  // The maps are ordered by key, so the summaries list the sets alphabetically: crowd, examples,
  // large.
  std::map<std::string, std::map<std::string, TRun>> totals;  // set, detector
  std::map<std::string, int> truthOf;
  std::printf("%-28s %5s", "photo", "faces");
  for (const std::string& d : Detectors)
    std::printf(" | %-6s found recall false    time     MB", d.c_str());
  std::printf("\n");
  for (const TPhoto& photo : photos) {
    std::printf("%-28s %5zu", photo.Name.c_str(), photo.Truth.size());
    truthOf[photo.Set] += static_cast<int>(photo.Truth.size());
    for (const std::string& d : Detectors) {
      TRun run = Measure(self, d, photo);
      TRun& total = totals[photo.Set][d];
      total.Found += run.Found, total.Hits += run.Hits, total.False += run.False;
      total.Seconds += run.Seconds, total.PeakMb = std::max(total.PeakMb, run.PeakMb);
      std::printf(" | %-6s %5d %6.2f %5d %6.2fs %6.0f%s", "", run.Found,
                  photo.Truth.empty() ? 0.0 : double(run.Hits) / photo.Truth.size(), run.False,
                  run.Seconds, run.PeakMb, run.Failed ? " FAILED" : "");
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  std::printf("\nIn all (time: sum; MB: the highest peak)\n");
  for (auto& [set, byDetector] : totals) {
    std::printf("%-28s %5d", set.c_str(), truthOf[set]);
    for (const std::string& d : Detectors) {
      const TRun& t = byDetector[d];
      std::printf(" | %-6s %5d %6.2f %5d %6.2fs %6.0f", "", t.Found,
                  double(t.Hits) / std::max(1, truthOf[set]), t.False, t.Seconds, t.PeakMb);
    }
    std::printf("\n");
  }
  std::printf("\nfoto's ratio to each (time, peak memory)\n");
  for (auto& [set, byDetector] : totals) {
    std::printf("%-28s", set.c_str());
    // Stays valid while byDetector[d] is used below, since inserting into a std::map moves no
    // elements.
    const TRun& ours = byDetector["foto"];
    for (const std::string& d : Detectors)
      if (d != "foto" && d != "decode")
        std::printf("   vs %s: %.2f x time, %.2f x memory", d.c_str(),
                    ours.Seconds / byDetector[d].Seconds, ours.PeakMb / byDetector[d].PeakMb);
    std::printf("\n");
  }
  std::printf("\nphotos in %s\n", folder.c_str());
  return 0;
}
