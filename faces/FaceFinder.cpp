#include "FaceFinder.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Path.h"
#include "PhotoFile.h"
#include "PhotoPixels.h"
#include "System.h"
#include "Xmp.h"

namespace {

// The network: MobileNet V1 and the box predictors of an SSD, trained to find faces, as the
// TF.js manifest and weight file of face-api name their tensors.
constexpr const char* ManifestName = "ssd_mobilenetv1_model-weights_manifest.json";
constexpr const char* WeightsName = "ssd_mobilenetv1_model.bin";
constexpr int InputSize = 512;  // the network sees squares of 512 x 512 pixels
constexpr int Predictors = 6;
constexpr int AnchorCount = 5118;
constexpr double DefaultMinScore = 0.5;
// Boxes of one pass overlapping more than this are one face (as face-api merges them).
constexpr double PassOverlap = 0.5;
// Boxes of different passes (the whole photo, the tiles) overlapping more are one face.
constexpr double MergeOverlap = 0.3;
constexpr long MaxPixels = 200'000'000;
constexpr std::size_t MaxPhotoBytes = 1024UL * 1024 * 1024;
// A tile is about a quarter of the photo's long side, never less than this, and overlaps its
// neighbours by a quarter.
constexpr int MinTile = 768;
// A face found less wide than this in the network's input is near the least it finds; finer
// tiles (MinTile) then look around it for smaller ones.
constexpr double SmallAtInput = 24;
// Boxes scoring at least this count as a sign of faces for that, even under the cut.
constexpr double EvidenceScore = 0.25;

const char* const HowToGetWeights =
    "the face detector's weights are missing; run \"bash scripts/setup\" in the source folder, "
    "or install the foto package";

// A tensor of the weight file, read in place: its values stay in the file's bytes (8-bit
// quantized, or 32-bit floats or integers, little-endian) until a layer takes them.
struct TTensor {
  enum TKind { Quantized, Float, Integer };
  std::vector<int> Shape;
  const uint8_t* Bytes = nullptr;
  TKind Kind = Float;
  double Scale = 1, Min = 0;  // of a quantized tensor

  float operator[](std::size_t I) const {
    if (Kind == Quantized) return static_cast<float>(Bytes[I] * Scale + Min);
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(Bytes[I * 4 + b]) << (8 * b);
    if (Kind == Integer) return static_cast<float>(static_cast<int32_t>(bits));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
};
using TTensors = std::map<std::string, TTensor>;

// Reads the manifest of Folder into Tensors, whose values point into Weights, the weight file
// read whole; false and a Problem when they are missing, or do not fit together.
bool ReadTensors(const std::string& Folder, std::string& Weights, TTensors& Tensors,
                 std::string& Problem) {
  std::string manifest, reason;
  if (!ReadRegularFile(Folder + "/" + ManifestName, 4UL * 1024 * 1024, manifest, reason) ||
      !ReadRegularFile(Folder + "/" + WeightsName, 256UL * 1024 * 1024, Weights, reason)) {
    Problem = HowToGetWeights;
    return false;
  }
  try {
    // OpenCV reads JSON whose top is an object.
    cv::FileStorage file("{\"groups\":" + manifest + "}", cv::FileStorage::READ |
                                                              cv::FileStorage::MEMORY |
                                                              cv::FileStorage::FORMAT_JSON);
    std::size_t at = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(Weights.data());
    for (const cv::FileNode& group : file["groups"]) {
      const cv::FileNode paths = group["paths"];
      if (!paths.isSeq() || paths.size() != 1 || static_cast<std::string>(paths[0]) != WeightsName)
        throw std::runtime_error("it names another weight file");
      for (const cv::FileNode& entry : group["weights"]) {
        TTensor tensor;
        std::size_t count = 1;
        for (const cv::FileNode& side : entry["shape"]) {
          tensor.Shape.push_back(static_cast<int>(side));
          if (tensor.Shape.back() < 0 || tensor.Shape.back() > 1 << 20)
            throw std::runtime_error("a tensor's shape is out of range");
          count *= static_cast<std::size_t>(tensor.Shape.back());
          if (count > Weights.size()) throw std::runtime_error("the weight file is short");
        }
        std::string type = entry["dtype"];
        const cv::FileNode quantization = entry["quantization"];
        std::size_t size = count;
        if (quantization.isMap()) {
          if (static_cast<std::string>(quantization["dtype"]) != "uint8")
            throw std::runtime_error("a tensor is quantized in a way not read here");
          tensor.Kind = TTensor::Quantized;
          tensor.Scale = quantization["scale"];
          tensor.Min = quantization["min"];
        } else if (type == "float32" || type == "int32") {
          tensor.Kind = type == "float32" ? TTensor::Float : TTensor::Integer;
          if (count > Weights.size() / 4) throw std::runtime_error("the weight file is short");
          size = count * 4;
        } else {
          throw std::runtime_error("a tensor has a type not read here");
        }
        if (Weights.size() - at < size) throw std::runtime_error("the weight file is short");
        tensor.Bytes = bytes + at;
        at += size;
        Tensors[static_cast<std::string>(entry["name"])] = std::move(tensor);
      }
    }
    if (at != Weights.size())
      throw std::runtime_error("the weight file is longer than its manifest");
  } catch (const std::exception& error) {
    Problem = std::string("the face detector's weights in ") + Folder + " are damaged (" +
              error.what() + "); run \"bash scripts/setup\" again";
    return false;
  }
  return true;
}

// Builds the layers of the network from the tensors; throws std::runtime_error naming a
// tensor that is missing or of the wrong shape.
class TBuilder {
 public:
  TBuilder(const TTensors& Tensors, cv::dnn::Net& Net) : FTensors(Tensors), FNet(Net) {}

  const TTensor& Tensor(const std::string& Name, std::vector<int> Shape) const {
    auto found = FTensors.find(Name);
    if (found == FTensors.end()) throw std::runtime_error("it has no tensor " + Name);
    for (std::size_t i = 0; i < Shape.size(); ++i)
      if (Shape[i] < 0) Shape[i] = i < found->second.Shape.size() ? found->second.Shape[i] : -1;
    if (found->second.Shape != Shape)
      throw std::runtime_error("the tensor " + Name + " has another shape");
    return found->second;
  }

  // A convolution whose TF.js filters are kernel x kernel x in x out, with a bias, then
  // clipped to 0 to 6 when Clip.
  int Convolution(int Input, const std::string& Filters, const std::string& Bias, int Stride,
                  bool Clip) {
    const TTensor& filters = Tensor(Filters, {-1, -1, -1, -1});
    int kernel = filters.Shape[0], in = filters.Shape[2], out = filters.Shape[3];
    const TTensor& bias = Tensor(Bias, {out});
    int sizes[] = {out, in, kernel, kernel};
    cv::Mat weights(4, sizes, CV_32F);
    auto* w = weights.ptr<float>();
    // Written in order; the source is read across, a byte apart where it is quantized.
    for (int o = 0; o < out; ++o)
      for (int i = 0; i < in; ++i)
        for (int k = 0; k < kernel * kernel; ++k)
          *w++ = filters[(static_cast<std::size_t>(k) * in + i) * out + o];
    cv::Mat biases(1, out, CV_32F);
    for (int o = 0; o < out; ++o) biases.at<float>(o) = bias[o];
    return Add(Input, Filters, kernel, Stride, out, 1, weights, biases, Clip);
  }

  // A depthwise convolution (TF.js filters kernel x kernel x channels x 1) with its batch
  // normalisation folded in, then clipped to 0 to 6.
  int Depthwise(int Input, const std::string& Prefix, int Stride) {
    const TTensor& filters = Tensor(Prefix + "/depthwise_weights", {-1, -1, -1, 1});
    int kernel = filters.Shape[0], channels = filters.Shape[2];
    const TTensor& gamma = Tensor(Prefix + "/BatchNorm/gamma", {channels});
    const TTensor& beta = Tensor(Prefix + "/BatchNorm/beta", {channels});
    const TTensor& mean = Tensor(Prefix + "/BatchNorm/moving_mean", {channels});
    const TTensor& variance = Tensor(Prefix + "/BatchNorm/moving_variance", {channels});
    int sizes[] = {channels, 1, kernel, kernel};
    cv::Mat weights(4, sizes, CV_32F);
    cv::Mat biases(1, channels, CV_32F);
    auto* w = weights.ptr<float>();
    for (int c = 0; c < channels; ++c) {
      // The epsilon face-api's batch normalisation uses.
      float factor = gamma[c] / std::sqrt(variance[c] + 0.0010000000474974513f);
      for (int k = 0; k < kernel * kernel; ++k)
        w[c * kernel * kernel + k] = filters[k * channels + c] * factor;
      biases.at<float>(c) = beta[c] - mean[c] * factor;
    }
    return Add(Input, Prefix, kernel, Stride, channels, channels, weights, biases, true);
  }

 private:
  int Add(int Input, const std::string& Name, int Kernel, int Stride, int Outputs, int Groups,
          const cv::Mat& Weights, const cv::Mat& Biases, bool Clip) {
    cv::dnn::LayerParams params;
    params.set("kernel_size", Kernel);
    params.set("stride", Stride);
    params.set("pad_mode", "SAME");  // as TF pads: the extra row and column at the end
    params.set("num_output", Outputs);
    params.set("group", Groups);
    params.set("bias_term", true);
    params.blobs = {Weights, Biases};
    int layer = FNet.addLayer(Name, "Convolution", params);
    FNet.connect(Input, 0, layer, 0);
    if (!Clip) return layer;
    cv::dnn::LayerParams clip;
    clip.set("min_value", 0.0f);
    clip.set("max_value", 6.0f);
    int clipped = FNet.addLayer(Name + "/relu6", "ReLU6", clip);
    FNet.connect(layer, 0, clipped, 0);
    return clipped;
  }

  const TTensors& FTensors;
  cv::dnn::Net& FNet;
};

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

// Fills the network's input (1 x 3 x InputSize x InputSize, -1 to 1) from the part of the
// photo the pass looks at: each input pixel is the mean of the photo's pixels under it.
void FillInput(const TRgbPixels& Photo, const TPass& Pass, cv::Mat& Input) {
  int width = std::clamp(static_cast<int>(std::lround(Pass.Width * Pass.Scale)), 1, InputSize);
  int height = std::clamp(static_cast<int>(std::lround(Pass.Height * Pass.Scale)), 1, InputSize);
  auto span = [](int Start, int Length, int Out, int I) {
    int from = Start + static_cast<int>(static_cast<long>(I) * Length / Out);
    int to = Start + static_cast<int>(static_cast<long>(I + 1) * Length / Out);
    return std::pair<int, int>(from, std::max(to, from + 1));
  };
  std::vector<std::pair<int, int>> columns(width);
  for (int x = 0; x < width; ++x) columns[x] = span(Pass.Left, Pass.Width, width, x);
  Input.setTo(-1.0f);
  float* planes = Input.ptr<float>();
  const std::size_t plane = static_cast<std::size_t>(InputSize) * InputSize;
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& Rows) {
    std::vector<uint32_t> sums(static_cast<std::size_t>(width) * 3);
    for (int y = Rows.start; y < Rows.end; ++y) {
      auto [from, to] = span(Pass.Top, Pass.Height, height, y);
      std::fill(sums.begin(), sums.end(), 0);
      for (int sy = from; sy < to; ++sy) {
        const uint8_t* row = Photo.Rgb.data() + static_cast<std::size_t>(sy) * Photo.Width * 3;
        for (int x = 0; x < width; ++x)
          for (int sx = columns[x].first; sx < columns[x].second; ++sx) {
            sums[x * 3] += row[sx * 3];
            sums[x * 3 + 1] += row[sx * 3 + 1];
            sums[x * 3 + 2] += row[sx * 3 + 2];
          }
      }
      for (int x = 0; x < width; ++x) {
        float count = static_cast<float>((to - from) * (columns[x].second - columns[x].first));
        std::size_t at = static_cast<std::size_t>(y) * InputSize + x;
        for (int c = 0; c < 3; ++c) planes[c * plane + at] = sums[x * 3 + c] / count / 127.5f - 1;
      }
    }
  });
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
  cv::dnn::Net Net;
  std::vector<std::string> Outputs;  // per predictor: the box encodings, then the classes
  std::vector<float> Anchors;        // per anchor: top, left, bottom, right, 0 to 1
  std::vector<int> Grids, PerCell;   // per predictor: the grid's side and the anchors per cell
  std::mutex Lock;                   // one search at a time runs the network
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
  std::string weights;
  TTensors tensors;
  if (!ReadTensors(folder, weights, tensors, FProblem)) return;
  auto net = std::make_unique<TNet>();
  try {
    TBuilder build(tensors, net->Net);
    const std::string mobile = "MobilenetV1/Conv2d_";
    int out = build.Convolution(0, mobile + "0_pointwise/weights",
                                mobile + "0_pointwise/convolution_bn_offset", 2, true);
    int conv11 = 0;
    for (int i = 1; i <= 13; ++i) {
      int stride = i == 2 || i == 4 || i == 6 || i == 12 ? 2 : 1;
      std::string pointwise = mobile + std::to_string(i) + "_pointwise/";
      out = build.Depthwise(out, mobile + std::to_string(i) + "_depthwise", stride);
      out = build.Convolution(out, pointwise + "weights", pointwise + "convolution_bn_offset", 1,
                              true);
      if (i == 11) conv11 = out;
    }
    std::vector<int> sources{conv11, out};
    for (int i = 0; i < 8; ++i) {
      std::string prediction = "Prediction/Conv2d_" + std::to_string(i) + "_pointwise/";
      out = build.Convolution(out, prediction + "weights", prediction + "convolution_bn_offset",
                              i % 2 ? 2 : 1, true);
      if (i % 2) sources.push_back(out);
    }
    int grid = 32;
    for (int p = 0; p < Predictors; ++p, grid = std::max(1, grid / 2)) {
      std::string predictor = "Prediction/BoxPredictor_" + std::to_string(p) + "/";
      for (const char* part : {"BoxEncodingPredictor", "ClassPredictor"}) {
        std::string name = predictor + part;
        build.Convolution(sources[p], name + "/weights", name + "/biases", 1, false);
        net->Outputs.push_back(name + "/weights");
      }
      int perCell = build.Tensor(predictor + "ClassPredictor/biases", {-1}).Shape[0] / 3;
      if (build.Tensor(predictor + "BoxEncodingPredictor/biases", {-1}).Shape[0] != perCell * 4)
        throw std::runtime_error("its box predictors do not fit its class predictors");
      net->Grids.push_back(grid);
      net->PerCell.push_back(perCell);
    }
    const TTensor& anchors = build.Tensor("Output/extra_dim", {1, -1, 4});
    int total = 0;
    for (int p = 0; p < Predictors; ++p) total += net->Grids[p] * net->Grids[p] * net->PerCell[p];
    if (anchors.Shape[1] != total || total != AnchorCount)
      throw std::runtime_error("its anchors do not fit its predictors");
    net->Anchors.resize(static_cast<std::size_t>(total) * 4);
    for (std::size_t i = 0; i < net->Anchors.size(); ++i) net->Anchors[i] = anchors[i];
    net->Net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net->Net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  } catch (const std::exception& error) {
    FProblem = std::string("the face detector's weights in ") + folder + " do not fit (" +
               error.what() + "); run \"bash scripts/setup\" again";
    return;
  }
  FNet = std::move(net);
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
  if (!ReadRegularFile(PhotoPath, MaxPhotoBytes, bytes, reason)) {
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
  std::vector<TBox> found;
  int sizes[] = {1, 3, InputSize, InputSize};
  cv::Mat input(4, sizes, CV_32F);
  std::lock_guard<std::mutex> hold(FNet->Lock);
  for (std::size_t n = 0; n < passes.size(); ++n) {
    if (Options.Cancelled && Options.Cancelled()) return {{}, search.Width, search.Height, ""};
    const TPass& pass = passes[n];
    FillInput(photo, pass, input);
    FNet->Net.setInput(input);
    std::vector<cv::Mat> outputs;
    FNet->Net.forward(outputs, FNet->Outputs);
    std::vector<TBox> boxes;
    int anchor = 0;
    for (int p = 0; p < Predictors; ++p) {
      const cv::Mat& encodings = outputs[p * 2];
      const cv::Mat& classes = outputs[p * 2 + 1];
      int grid = FNet->Grids[p], cells = grid * grid, perCell = FNet->PerCell[p];
      if (encodings.size[2] != grid || encodings.size[3] != grid) continue;
      const float* e = encodings.ptr<float>();
      const float* c = classes.ptr<float>();
      for (int cell = 0; cell < cells; ++cell)
        for (int a = 0; a < perCell; ++a, ++anchor) {
          float logit = c[(a * 3 + 1) * cells + cell];
          float score = 1 / (1 + std::exp(-logit));
          if (score < floor) continue;
          const float* box = &FNet->Anchors[static_cast<std::size_t>(anchor) * 4];
          float height = box[2] - box[0], width = box[3] - box[1];
          float cy = box[0] + height / 2, cx = box[1] + width / 2;
          float y = e[(a * 4) * cells + cell] / 10 * height + cy;
          float x = e[(a * 4 + 1) * cells + cell] / 10 * width + cx;
          float h = std::exp(e[(a * 4 + 2) * cells + cell] / 5) * height / 2;
          float w = std::exp(e[(a * 4 + 3) * cells + cell] / 5) * width / 2;
          double to = InputSize / pass.Scale;  // input fractions to photo pixels
          boxes.push_back({pass.Left + std::max(0.0f, x - w) * to,
                           pass.Top + std::max(0.0f, y - h) * to,
                           pass.Left + std::min(1.0f, x + w) * to,
                           pass.Top + std::min(1.0f, y + h) * to, score});
        }
    }
    for (TBox& box : Suppress(std::move(boxes), PassOverlap)) {
      box.Right = std::min<double>(box.Right, pass.Left + pass.Width);
      box.Bottom = std::min<double>(box.Bottom, pass.Top + pass.Height);
      if (pass.Tile) {
        // A face cut by a tile's inner edge is found whole by another pass.
        double margin = 2 / pass.Scale;
        if ((pass.Left > 0 && box.Left <= pass.Left + margin) ||
            (pass.Top > 0 && box.Top <= pass.Top + margin) ||
            (pass.Left + pass.Width < photo.Width &&
             box.Right >= pass.Left + pass.Width - margin) ||
            (pass.Top + pass.Height < photo.Height &&
             box.Bottom >= pass.Top + pass.Height - margin))
          continue;
      }
      box.Scale = pass.Scale;
      if (box.Right - box.Left >= 1 && box.Bottom - box.Top >= 1) found.push_back(box);
    }
    if (n + 1 == coarse && !fine.empty()) {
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
      passes.insert(passes.end(), chosen.begin(), chosen.end());
    }
    if (Options.Progress)
      Options.Progress(n < coarse ? coarseShare * (n + 1) / coarse
                                  : coarseShare + (1 - coarseShare) * (n + 1 - coarse) /
                                                      (passes.size() - coarse));
  }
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
