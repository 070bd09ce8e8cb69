#include "FaceFinder.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "FaceNetwork.h"

#include "Path.h"
#include "PhotoFile.h"
#include "PhotoPixels.h"
#include "System.h"
#include "Xmp.h"

namespace {

constexpr const char* WeightsName = "ssd_mobilenetv1_model.bin";
constexpr int InputSize = TFaceNetwork::InputSize;
constexpr double DefaultMinScore = 0.5;
// Boxes of one pass overlapping more than this are one face (as face-api merges them).
constexpr double PassOverlap = 0.5;
// Boxes of different passes (the whole photo, the tiles) overlapping more are one face.
constexpr double MergeOverlap = 0.3;
constexpr long MaxPixels = 200'000'000;
// A tile is about a quarter of the photo's long side, never less than this, and overlaps its
// neighbours by a quarter.
constexpr int MinTile = 768;
// A face found less wide than this in the network's input is near the least it finds; finer
// tiles (MinTile) then look around it for smaller ones.
constexpr double SmallAtInput = 24;
// Boxes scoring at least this count as a sign of faces for that, even under the cut.
constexpr double EvidenceScore = 0.25;
// Passes run on as many threads as the process has processors, up to this.
constexpr int MaxThreads = 16;

const char* const HowToGetWeights =
    "the face detector's weights are missing; run \"bash scripts/setup\" in the source folder, "
    "or install the foto package";

struct TBox {
  double Left, Top, Right, Bottom, Score;
  double Scale = 1;  // of the pass that found it: the photo's pixels to the network's
};

double Overlap(const TBox& A, const TBox& B) {
  double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  double h = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  if (w <= 0 || h <= 0) return 0;
  double both = w * h;
  double areas = (A.Right - A.Left) * (A.Bottom - A.Top) + (B.Right - B.Left) * (B.Bottom - B.Top);
  return both / (areas - both);
}

// Keeps the best of the boxes that overlap more than Limit, best first.
std::vector<TBox> Suppress(std::vector<TBox> Boxes, double Limit) {
  std::stable_sort(Boxes.begin(), Boxes.end(),
                   [](const TBox& A, const TBox& B) { return A.Score > B.Score; });
  std::vector<TBox> kept;
  for (const TBox& box : Boxes) {
    bool covered = std::any_of(kept.begin(), kept.end(),
                               [&](const TBox& k) { return Overlap(k, box) > Limit; });
    if (!covered) kept.push_back(box);
  }
  return kept;
}

// A part of the photo the network looks at, enlarged or reduced by Scale so that its long
// side is InputSize; the rest of the square input stays black, as face-api pads it.
struct TPass {
  int Left, Top, Width, Height;
  double Scale;
  bool Tile;
};

std::vector<int> TileStarts(int Side, int Tile) {
  if (Side <= Tile) return {0};
  int step = Tile * 3 / 4;
  int count = (Side - Tile + step - 1) / step + 1;
  std::vector<int> starts;
  for (int i = 0; i < count; ++i)
    starts.push_back(
        static_cast<int>(std::lround(static_cast<double>(i) * (Side - Tile) / (count - 1))));
  return starts;
}

// The whole photo, reduced (or enlarged) so that its long side is InputSize.
TPass WholeOf(int Width, int Height) {
  return {0, 0, Width, Height, double(InputSize) / std::max(Width, Height), false};
}

// Tiles of Tile x Tile pixels (no larger than the photo) covering the photo, each overlapping
// its neighbours by about a quarter; none when one tile would be the whole photo.
std::vector<TPass> TilesOf(int Width, int Height, int Tile) {
  std::vector<TPass> tiles;
  if (std::max(Width, Height) <= Tile) return tiles;
  for (int top : TileStarts(Height, Tile))
    for (int left : TileStarts(Width, Tile)) {
      int w = std::min(Tile, Width), h = std::min(Tile, Height);
      tiles.push_back({left, top, w, h, double(InputSize) / std::max(w, h), true});
    }
  return tiles;
}

// The network's input for a pass, row by row (InputSize pixels, red, green, blue, -1 to 1): the
// part of the photo the pass looks at, where each input pixel is the mean of the photo's
// pixels under it; black (-1) beyond it.
class TPassInput {
 public:
  TPassInput(const TRgbPixels& Photo, const TPass& Pass)
      : FPhoto(Photo),
        FPass(Pass),
        FWidth(std::clamp(static_cast<int>(std::lround(Pass.Width * Pass.Scale)), 1, InputSize)),
        FHeight(std::clamp(static_cast<int>(std::lround(Pass.Height * Pass.Scale)), 1, InputSize)),
        FColumns(FWidth),
        FSums(static_cast<std::size_t>(FWidth) * 3) {
    for (int x = 0; x < FWidth; ++x) FColumns[x] = Span(Pass.Left, Pass.Width, FWidth, x);
  }

  void Row(int Y, float* Out) {
    std::fill(Out, Out + InputSize * 3, -1.0f);
    if (Y >= FHeight) return;
    auto [from, to] = Span(FPass.Top, FPass.Height, FHeight, Y);
    std::fill(FSums.begin(), FSums.end(), 0);
    for (int sy = from; sy < to; ++sy) {
      const uint8_t* row = FPhoto.Rgb.data() + static_cast<std::size_t>(sy) * FPhoto.Width * 3;
      for (int x = 0; x < FWidth; ++x)
        for (int sx = FColumns[x].first; sx < FColumns[x].second; ++sx) {
          FSums[x * 3] += row[sx * 3];
          FSums[x * 3 + 1] += row[sx * 3 + 1];
          FSums[x * 3 + 2] += row[sx * 3 + 2];
        }
    }
    for (int x = 0; x < FWidth; ++x) {
      float count = static_cast<float>((to - from) * (FColumns[x].second - FColumns[x].first));
      for (int c = 0; c < 3; ++c) Out[x * 3 + c] = FSums[x * 3 + c] / count / 127.5f - 1;
    }
  }

 private:
  // The photo's pixels under input pixel I of Out along a side of Length from Start.
  static std::pair<int, int> Span(int Start, int Length, int Out, int I) {
    int from = Start + static_cast<int>(static_cast<long>(I) * Length / Out);
    int to = Start + static_cast<int>(static_cast<long>(I + 1) * Length / Out);
    return {from, std::max(to, from + 1)};
  }

  const TRgbPixels& FPhoto;
  const TPass& FPass;
  int FWidth, FHeight;
  std::vector<std::pair<int, int>> FColumns;
  std::vector<uint32_t> FSums;
};

// The boxes one pass finds scoring at least Floor, in the photo's pixels, those of a pass
// overlapping merged, and on a tile none that an inner edge of it cuts.
std::vector<TBox> FindInPass(const TFaceNetwork& Net, TFaceNetwork::TWorkspace& Space,
                             const TRgbPixels& Photo, const TPass& Pass, float Floor) {
  TPassInput input(Photo, Pass);
  TFaceNetwork::TOutputs outputs;
  Net.Run([&](int Y, float* Row) { input.Row(Y, Row); }, Space, outputs);
  const std::vector<float>& anchors = Net.Anchors();
  std::vector<TBox> boxes;
  for (int anchor = 0; anchor < TFaceNetwork::AnchorCount; ++anchor) {
    float logit = outputs.Classes[static_cast<std::size_t>(anchor) * 3 + 1];
    float score = 1 / (1 + std::exp(-logit));
    if (score < Floor) continue;
    const float* box = &anchors[static_cast<std::size_t>(anchor) * 4];
    const float* e = &outputs.Boxes[static_cast<std::size_t>(anchor) * 4];
    float height = box[2] - box[0], width = box[3] - box[1];
    float cy = box[0] + height / 2, cx = box[1] + width / 2;
    float y = e[0] / 10 * height + cy;
    float x = e[1] / 10 * width + cx;
    float h = std::exp(e[2] / 5) * height / 2;
    float w = std::exp(e[3] / 5) * width / 2;
    double to = InputSize / Pass.Scale;  // input fractions to photo pixels
    boxes.push_back({Pass.Left + std::max(0.0f, x - w) * to, Pass.Top + std::max(0.0f, y - h) * to,
                     Pass.Left + std::min(1.0f, x + w) * to, Pass.Top + std::min(1.0f, y + h) * to,
                     score});
  }
  std::vector<TBox> found;
  for (TBox& box : Suppress(std::move(boxes), PassOverlap)) {
    box.Right = std::min<double>(box.Right, Pass.Left + Pass.Width);
    box.Bottom = std::min<double>(box.Bottom, Pass.Top + Pass.Height);
    if (Pass.Tile) {
      // A face cut by a tile's inner edge is found whole by another pass.
      double margin = 2 / Pass.Scale;
      if ((Pass.Left > 0 && box.Left <= Pass.Left + margin) ||
          (Pass.Top > 0 && box.Top <= Pass.Top + margin) ||
          (Pass.Left + Pass.Width < Photo.Width && box.Right >= Pass.Left + Pass.Width - margin) ||
          (Pass.Top + Pass.Height < Photo.Height && box.Bottom >= Pass.Top + Pass.Height - margin))
        continue;
    }
    box.Scale = Pass.Scale;
    if (box.Right - box.Left >= 1 && box.Bottom - box.Top >= 1) found.push_back(box);
  }
  return found;
}

// The processors this process may run on.
int CoresToUse() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Runs the passes on up to Threads threads, the calling one among them, each thread with its
// workspace; gives each pass's boxes in the order of the passes, whatever thread found them.
// Done is called on the calling thread after each pass it ran, with how many are finished;
// when it returns false the passes not yet begun are left, and there is no result.
std::optional<std::vector<std::vector<TBox>>> FindInPasses(
    const TFaceNetwork& Net, const TRgbPixels& Photo, const std::vector<TPass>& Passes, float Floor,
    int Threads, const std::function<bool(std::size_t)>& Done) {
  std::vector<std::vector<TBox>> found(Passes.size());
  std::atomic<std::size_t> next = 0, finished = 0;
  std::atomic<bool> stop = false;
  std::mutex lock;
  std::exception_ptr failure;
  // Keeps the first failure of any thread, to be thrown on the calling one, and stops.
  auto fail = [&] {
    std::lock_guard<std::mutex> hold(lock);
    if (!failure) failure = std::current_exception();
    stop = true;
  };
  // Runs passes until none is left or the search is to stop.
  auto work = [&](TFaceNetwork::TWorkspace& Space, bool Caller) {
    for (std::size_t n; !stop && (n = next++) < Passes.size();) {
      try {
        found[n] = FindInPass(Net, Space, Photo, Passes[n], Floor);
      } catch (...) {
        fail();
      }
      std::size_t count = ++finished;
      if (Caller && !stop && !Done(count)) stop = true;
    }
  };
  int helpers = std::min(Threads, static_cast<int>(Passes.size())) - 1;
  std::vector<std::thread> threads;
  for (int t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back([&] {
        try {
          std::unique_ptr<TFaceNetwork::TWorkspace> space = Net.NewWorkspace();
          work(*space, false);
        } catch (...) {
          fail();
        }
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those there are do the passes
    }
  }
  try {
    std::unique_ptr<TFaceNetwork::TWorkspace> space = Net.NewWorkspace();
    work(*space, true);
  } catch (...) {
    fail();  // (Done's own failures too: the threads are joined before it is thrown on)
  }
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
  if (stop) return std::nullopt;
  return found;
}

int OrientationOf(const std::string& Path) {
  std::unique_ptr<TXmpMeta> meta = TXmpMeta::FromFile(Path);
  if (!meta) return 1;
  const std::string tiff = "http://ns.adobe.com/tiff/1.0/";
  std::optional<std::string> value =
      meta->Value(tiff, TXmpMeta::Prefix(tiff, "tiff") + ":Orientation");
  int orientation = value ? std::atoi(value->c_str()) : 1;
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace

struct TFaceFinder::TNet {
  std::unique_ptr<TFaceNetwork> Network;
};

TFaceFinder::TFaceFinder(const std::string& Folder) {
  std::vector<std::string> folders;
  if (!Folder.empty()) {
    folders.push_back(Folder);
  } else {
    // Beside the program in a self-contained folder, or in the package's layout
    // (/usr/lib/foto/foto and /usr/share/foto/faces) wherever its root is.
    std::string program = FolderOf(GetModuleFileName());
    folders.push_back(program + "/faces");
    folders.push_back(program + "/../../share/foto/faces");
#ifdef FOTO_WEIGHTS_BUILD
    folders.push_back(FOTO_WEIGHTS_BUILD);
#endif
  }
  std::string folder = folders.front();
  for (const std::string& f : folders)
    if (StampOf(f + "/" + WeightsName).Exists) {
      folder = f;
      break;
    }
  std::unique_ptr<TFaceNetwork> network = TFaceNetwork::Load(folder, HowToGetWeights, FProblem);
  if (!network) return;
  FNet = std::make_unique<TNet>();
  FNet->Network = std::move(network);
}

TFaceFinder::~TFaceFinder() = default;

bool TFaceFinder::Ready() const {
  return FNet != nullptr;
}

const std::string& TFaceFinder::Problem() const {
  return FProblem;
}

TFaceSearch TFaceFinder::Find(const std::string& PhotoPath, const TFindOptions& Options) const {
  TFaceSearch search;
  if (!FNet) {
    search.Problem = FProblem;
    return search;
  }
  std::string bytes, reason;
  if (!ReadRegularFile(PhotoPath, MaxPhotoFileBytes, bytes, reason)) {
    search.Problem = reason;
    return search;
  }
  TRgbPixels photo = DecodeUprightRgb(
      bytes, Options.Orientation > 0 ? Options.Orientation : OrientationOf(PhotoPath), MaxPixels);
  bytes = std::string();
  if (!photo.Problem.empty()) {
    search.Problem = photo.Problem;
    return search;
  }
  search.Width = photo.Width;
  search.Height = photo.Height;
  double minScore = Options.MinScore >= 0 ? Options.MinScore : DefaultMinScore;
  // Anything scoring less is not even decoded; boxes under the cut still tell where finer
  // tiles should look.
  float floor = static_cast<float>(std::min(minScore, EvidenceScore));
  // The whole photo and tiles of about a quarter of it first; then, only around faces these
  // see so small that smaller ones may be missed, finer tiles.
  int coarseTile = std::max(MinTile, (std::max(photo.Width, photo.Height) + 2) / 4);
  std::vector<TPass> passes = TilesOf(photo.Width, photo.Height, coarseTile);
  passes.insert(passes.begin(), WholeOf(photo.Width, photo.Height));
  std::vector<TPass> fine;
  if (coarseTile >= MinTile * 5 / 4) fine = TilesOf(photo.Width, photo.Height, MinTile);
  const std::size_t coarse = passes.size();
  // The share of the work done when the coarse passes are (the fine ones are not yet chosen).
  const double coarseShare = double(coarse) / (coarse + fine.size());
  const int threads = Options.Threads > 0 ? Options.Threads : std::min(CoresToUse(), MaxThreads);
  std::vector<TBox> found;
  if (Options.Cancelled && Options.Cancelled()) return {{}, search.Width, search.Height, ""};
  // Reports the share done when Finished of Count passes begun at First are; false when the
  // search is cancelled.
  auto done = [&](std::size_t First, std::size_t Count, std::size_t Finished) {
    if (Options.Progress)
      Options.Progress(First == 0 ? coarseShare * Finished / Count
                                  : coarseShare + (1 - coarseShare) * Finished / Count);
    return !(Options.Cancelled && Options.Cancelled());
  };
  try {
    auto coarseFound = FindInPasses(*FNet->Network, photo, passes, floor, threads,
                                    [&](std::size_t n) { return done(0, coarse, n); });
    if (!coarseFound) return {{}, search.Width, search.Height, ""};
    for (std::vector<TBox>& boxes : *coarseFound)
      found.insert(found.end(), boxes.begin(), boxes.end());
    // A face under SmallAtInput pixels wide in the network's input is near the least it
    // finds: its neighbours may be smaller still.
    std::vector<TPass> chosen;
    for (const TPass& tile : fine) {
      double reachX = tile.Width / 2.0, reachY = tile.Height / 2.0;
      bool near = std::any_of(found.begin(), found.end(), [&](const TBox& b) {
        double x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
        return (b.Right - b.Left) * b.Scale < SmallAtInput && x >= tile.Left - reachX &&
               x <= tile.Left + tile.Width + reachX && y >= tile.Top - reachY &&
               y <= tile.Top + tile.Height + reachY;
      });
      if (near) chosen.push_back(tile);
    }
    if (!chosen.empty()) {
      auto fineFound = FindInPasses(*FNet->Network, photo, chosen, floor, threads,
                                    [&](std::size_t n) { return done(coarse, chosen.size(), n); });
      if (!fineFound) return {{}, search.Width, search.Height, ""};
      for (std::vector<TBox>& boxes : *fineFound)
        found.insert(found.end(), boxes.begin(), boxes.end());
      passes.insert(passes.end(), chosen.begin(), chosen.end());
    }
  } catch (const std::exception& error) {
    search.Problem = std::string("the face detector failed: ") + error.what();
    return search;
  }
  if (Options.Progress) Options.Progress(1.0);
  // Where finer tiles looked, a small face the coarse passes saw is theirs to give: the
  // coarse box is rougher, and may cover two faces.
  std::erase_if(found, [&](const TBox& b) {
    if (b.Scale >= passes.back().Scale || (b.Right - b.Left) * b.Scale >= SmallAtInput)
      return false;
    double x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
    return std::any_of(
        passes.begin() + static_cast<long>(coarse), passes.end(), [&](const TPass& t) {
          return x >= t.Left && x < t.Left + t.Width && y >= t.Top && y < t.Top + t.Height;
        });
  });
  std::vector<TFoundFace> faces;
  for (const TBox& box : Suppress(std::move(found), MergeOverlap)) {
    if (box.Score < minScore) continue;
    TFoundFace face;
    face.Left = std::clamp(static_cast<int>(std::lround(box.Left)), 0, photo.Width - 1);
    face.Top = std::clamp(static_cast<int>(std::lround(box.Top)), 0, photo.Height - 1);
    face.Width = std::clamp(static_cast<int>(std::lround(box.Right)) - face.Left, 1,
                            photo.Width - face.Left);
    face.Height = std::clamp(static_cast<int>(std::lround(box.Bottom)) - face.Top, 1,
                             photo.Height - face.Top);
    face.Score = box.Score;
    faces.push_back(face);
  }
  search.Faces = InReadingOrder(std::move(faces));
  return search;
}

std::vector<TFoundFace> InReadingOrder(std::vector<TFoundFace> Faces) {
  auto middle = [](const TFoundFace& Face) { return 2L * Face.Top + Face.Height; };
  std::stable_sort(Faces.begin(), Faces.end(),
                   [&](const TFoundFace& A, const TFoundFace& B) { return middle(A) < middle(B); });
  std::vector<TFoundFace> ordered;
  for (std::size_t start = 0; start < Faces.size();) {
    // The row: the first face left and every face whose middle is within its height.
    long bottom = 2L * (Faces[start].Top + Faces[start].Height);
    std::size_t end = start + 1;
    while (end < Faces.size() && middle(Faces[end]) <= bottom) ++end;
    std::stable_sort(Faces.begin() + static_cast<long>(start),
                     Faces.begin() + static_cast<long>(end),
                     [](const TFoundFace& A, const TFoundFace& B) { return A.Left < B.Left; });
    ordered.insert(ordered.end(), Faces.begin() + static_cast<long>(start),
                   Faces.begin() + static_cast<long>(end));
    start = end;
  }
  return ordered;
}
