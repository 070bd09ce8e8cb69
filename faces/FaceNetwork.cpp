#include "FaceNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "PhotoFile.h"

namespace {

constexpr const char* ManifestName = "ssd_mobilenetv1_model-weights_manifest.json";
constexpr const char* WeightsName = "ssd_mobilenetv1_model.bin";
constexpr int Predictors = 6;
// The epsilon face-api's batch normalisation uses.
constexpr float BatchNormEpsilon = 0.0010000000474974513f;
// The weights and biases of a convolution's outputs are laid out in whole blocks of this many
// (padded with zeros): a convolution computes them a block of two vectors at a time.
constexpr int OutputBlock = 32;

// A value of the manifest's JSON: the manifest is small and plain, so only what JSON has.
struct TJson {
  enum TType { Null, Bool, Number, Text, Array, Object };
  TType Type = Null;
  double Value = 0;
  std::string String;
  std::vector<TJson> Items;
  std::vector<std::pair<std::string, TJson>> Fields;

  const TJson& operator[](const std::string& Name) const {
    static const TJson none;
    for (const auto& [name, value] : Fields)
      if (name == Name) return value;
    return none;
  }
};

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& Text) : FText(Text) {}

  TJson Read() {
    TJson value = Value(0);
    Space();
    if (FAt != FText.size()) Fail();
    return value;
  }

 private:
  [[noreturn]] void Fail() const { throw std::runtime_error("its manifest is not JSON"); }
  void Space() {
    while (FAt < FText.size() && std::strchr(" \t\r\n", FText[FAt])) ++FAt;
  }
  bool Take(char C) {
    Space();
    if (FAt < FText.size() && FText[FAt] == C) return ++FAt, true;
    return false;
  }
  bool Word(const char* W) {
    std::size_t n = std::strlen(W);
    if (FText.compare(FAt, n, W) != 0) return false;
    FAt += n;
    return true;
  }
  std::string String() {
    if (!Take('"')) Fail();
    std::string text;
    while (FAt < FText.size() && FText[FAt] != '"') {
      char c = FText[FAt++];
      if (c == '\\') {
        if (FAt >= FText.size()) Fail();
        char e = FText[FAt++];
        const char* from = "\"\\/bfnrt";
        const char* to = "\"\\/\b\f\n\r\t";
        const char* at = std::strchr(from, e);
        if (!at || e == 0) Fail();  // \u is not in the manifests read here
        c = to[at - from];
      }
      text += c;
    }
    if (FAt >= FText.size()) Fail();
    ++FAt;
    return text;
  }
  TJson Value(int Depth) {
    if (Depth > 32) Fail();
    Space();
    if (FAt >= FText.size()) Fail();
    TJson value;
    char c = FText[FAt];
    if (c == '{') {
      ++FAt;
      value.Type = TJson::Object;
      if (Take('}')) return value;
      do {
        Space();
        std::string name = String();
        if (!Take(':')) Fail();
        value.Fields.emplace_back(std::move(name), Value(Depth + 1));
      } while (Take(','));
      if (!Take('}')) Fail();
    } else if (c == '[') {
      ++FAt;
      value.Type = TJson::Array;
      if (Take(']')) return value;
      do value.Items.push_back(Value(Depth + 1));
      while (Take(','));
      if (!Take(']')) Fail();
    } else if (c == '"') {
      value.Type = TJson::Text;
      value.String = String();
    } else if (Word("true")) {
      value.Type = TJson::Bool;
      value.Value = 1;
    } else if (Word("false")) {
      value.Type = TJson::Bool;
    } else if (Word("null")) {
    } else {
      const char* start = FText.c_str() + FAt;
      char* end = nullptr;
      value.Value = std::strtod(start, &end);
      if (end == start) Fail();
      value.Type = TJson::Number;
      FAt += static_cast<std::size_t>(end - start);
    }
    return value;
  }

  const std::string& FText;
  std::size_t FAt = 0;
};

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
  std::size_t Count() const {
    std::size_t count = 1;
    for (int side : Shape) count *= static_cast<std::size_t>(side);
    return count;
  }
};
using TTensors = std::map<std::string, TTensor>;

// Reads the manifest into Tensors, whose values point into Weights; throws std::runtime_error
// saying what does not fit.
void ReadTensors(const std::string& Manifest, const std::string& Weights, TTensors& Tensors) {
  TJson groups = TJsonReader(Manifest).Read();
  if (groups.Type != TJson::Array) throw std::runtime_error("its manifest is not a list");
  std::size_t at = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(Weights.data());
  for (const TJson& group : groups.Items) {
    const TJson& paths = group["paths"];
    if (paths.Items.size() != 1 || paths.Items[0].String != WeightsName)
      throw std::runtime_error("it names another weight file");
    for (const TJson& entry : group["weights"].Items) {
      TTensor tensor;
      std::size_t count = 1;
      for (const TJson& side : entry["shape"].Items) {
        if (side.Type != TJson::Number || side.Value < 0 || side.Value > 1 << 20)
          throw std::runtime_error("a tensor's shape is out of range");
        tensor.Shape.push_back(static_cast<int>(side.Value));
        count *= static_cast<std::size_t>(tensor.Shape.back());
        if (count > Weights.size()) throw std::runtime_error("the weight file is short");
      }
      const std::string& type = entry["dtype"].String;
      const TJson& quantization = entry["quantization"];
      std::size_t size = count;
      if (quantization.Type == TJson::Object) {
        if (quantization["dtype"].String != "uint8")
          throw std::runtime_error("a tensor is quantized in a way not read here");
        tensor.Kind = TTensor::Quantized;
        tensor.Scale = quantization["scale"].Value;
        tensor.Min = quantization["min"].Value;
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
      Tensors[entry["name"].String] = std::move(tensor);
    }
  }
  if (at != Weights.size()) throw std::runtime_error("the weight file is longer than its manifest");
}

// Vectors of 4, 8 and 16 floats. (The compiler takes a vector's size from no template
// parameter, so each is named here.)
using TVector4 = float __attribute__((vector_size(16)));
using TVector8 = float __attribute__((vector_size(32)));
using TVector16 = float __attribute__((vector_size(64)));

// The convolutions' loops, for vectors TVector, Pixels output pixels at a time: as many as
// keep a block of sums in the processor's vector registers. Built once for each instruction
// set below (all inlined into the functions built for it).
template <class TVector, int Pixels>
struct TLoops {
  static constexpr int Lanes = sizeof(TVector) / sizeof(float);
  static_assert(Lanes >= 4);
  // A block of outputs: two vectors.
  static constexpr int Block = 2 * Lanes;
  static_assert(OutputBlock % Block == 0);

  // A vector from floats anywhere (not only at multiples of its size), and back.
  [[gnu::always_inline]] static TVector Load(const float* At) {
    TVector value;
    std::memcpy(&value, At, sizeof value);
    return value;
  }
  [[gnu::always_inline]] static void Store(float* At, TVector Value) {
    std::memcpy(At, &Value, sizeof Value);
  }
  [[gnu::always_inline]] static TVector Clipped(TVector Value) {
    const TVector zero = {}, six = zero + 6.0f;
    return Value < zero ? zero : Value > six ? six : Value;
  }

  // Count pixels' outputs of a block: Out[x][o] = Bias[o] + sum over k of A[x][k] * W[k][o],
  // clipped to 0 to 6 when Clip; only Valid of the block written.
  template <int Count>
  [[gnu::always_inline]] static void MultiplyBlock(const float* __restrict A, int K,
                                                   const float* __restrict W, const float* Bias,
                                                   bool Clip, float* __restrict Out, int OutStride,
                                                   int Valid) {
    TVector sums[Count][2];
    const TVector bias0 = Load(Bias), bias1 = Load(Bias + Lanes);
#pragma GCC unroll 16
    for (int p = 0; p < Count; ++p) sums[p][0] = bias0, sums[p][1] = bias1;
    for (int k = 0; k < K; ++k) {
      const TVector w0 = Load(W + static_cast<std::ptrdiff_t>(k) * Block);
      const TVector w1 = Load(W + static_cast<std::ptrdiff_t>(k) * Block + Lanes);
#pragma GCC unroll 16
      for (int p = 0; p < Count; ++p) {
        float a = A[static_cast<std::ptrdiff_t>(p) * K + k];
        sums[p][0] += a * w0;
        sums[p][1] += a * w1;
      }
    }
#pragma GCC unroll 16
    for (int p = 0; p < Count; ++p) {
      TVector s0 = Clip ? Clipped(sums[p][0]) : sums[p][0];
      TVector s1 = Clip ? Clipped(sums[p][1]) : sums[p][1];
      float* out = Out + static_cast<std::ptrdiff_t>(p) * OutStride;
      if (Valid == Block) {
        Store(out, s0);
        Store(out + Lanes, s1);
      } else {
        float block[Block];
        Store(block, s0);
        Store(block + Lanes, s1);
        std::memcpy(out, block, sizeof(float) * Valid);
      }
    }
  }

  // A row of a convolution: Width outputs of N channels each from Width x K inputs A, with
  // the 8-bit weights Q (K rows of QStride, at least N rounded up to OutputBlock) and the
  // biases (as many). Each block's weights are turned into floats in Scratch (K x Block) once
  // per row.
  [[gnu::always_inline]] static void MultiplyRow(const float* A, int Width, int K, const uint8_t* Q,
                                                 int QStride, int N, float Scale, float Min,
                                                 const float* Bias, bool Clip, float* Out,
                                                 float* __restrict Scratch) {
    for (int o = 0; o < N; o += Block) {
      for (int k = 0; k < K; ++k) {
        const uint8_t* __restrict q = Q + static_cast<std::ptrdiff_t>(k) * QStride + o;
        float* __restrict w = Scratch + static_cast<std::ptrdiff_t>(k) * Block;
        for (int j = 0; j < Block; ++j) w[j] = static_cast<float>(q[j]) * Scale + Min;
      }
      int valid = std::min(Block, N - o);
      const float* a = A;
      float* out = Out + o;
      const std::ptrdiff_t step = K, outStep = N;
      int x = 0;
      for (; x + Pixels <= Width; x += Pixels, a += Pixels * step, out += Pixels * outStep)
        MultiplyBlock<Pixels>(a, K, Scratch, Bias + o, Clip, out, N, valid);
      if (x + 4 <= Width) {
        MultiplyBlock<4>(a, K, Scratch, Bias + o, Clip, out, N, valid);
        x += 4, a += 4 * step, out += 4 * outStep;
      }
      if (x + 2 <= Width) {
        MultiplyBlock<2>(a, K, Scratch, Bias + o, Clip, out, N, valid);
        x += 2, a += 2 * step, out += 2 * outStep;
      }
      if (x < Width) MultiplyBlock<1>(a, K, Scratch, Bias + o, Clip, out, N, valid);
    }
  }

  // A row of a 3 x 3 depthwise convolution, clipped to 0 to 6: Rows are the input's three
  // rows (null where they are padding), Filters 9 x Channels, Bias Channels (a multiple of
  // 16).
  [[gnu::always_inline]] static void DepthwiseRow(const float* const Rows[3], int InWidth,
                                                  int Channels, int Stride, int PadLeft,
                                                  const float* Filters, const float* Bias,
                                                  float* Out, int OutWidth) {
    for (int x = 0; x < OutWidth; ++x) {
      // The taps that fall on the input, not on its padding.
      const float* inputs[9];
      const float* weights[9];
      int taps = 0;
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
          int ix = x * Stride - PadLeft + dx;
          if (!Rows[dy] || ix < 0 || ix >= InWidth) continue;
          inputs[taps] = Rows[dy] + static_cast<std::ptrdiff_t>(ix) * Channels;
          weights[taps++] = Filters + (dy * 3 + dx) * Channels;
        }
      float* out = Out + static_cast<std::ptrdiff_t>(x) * Channels;
      for (int c = 0; c < Channels; c += Lanes) {
        TVector sum = Load(Bias + c);
        for (int t = 0; t < taps; ++t) sum += Load(inputs[t] + c) * Load(weights[t] + c);
        Store(out + c, Clipped(sum));
      }
    }
  }
};

// Instantiates the kernels for vectors of Lanes floats and Pixels, built for the instruction
// set Target names.
#define FOTO_KERNELS(Name, Target, Lanes, Pixels)                                                \
  Target void Name##Multiply(const float* A, int Width, int K, const uint8_t* Q, int QStride,    \
                             int N, float Scale, float Min, const float* Bias, bool Clip,        \
                             float* Out, float* Scratch) {                                       \
    TLoops<TVector##Lanes, Pixels>::MultiplyRow(A, Width, K, Q, QStride, N, Scale, Min, Bias,    \
                                                Clip, Out, Scratch);                             \
  }                                                                                              \
  Target void Name##Depthwise(const float* const Rows[3], int InWidth, int Channels, int Stride, \
                              int PadLeft, const float* Filters, const float* Bias, float* Out,  \
                              int OutWidth) {                                                    \
    TLoops<TVector##Lanes, Pixels>::DepthwiseRow(Rows, InWidth, Channels, Stride, PadLeft,       \
                                                 Filters, Bias, Out, OutWidth);                  \
  }

// What every processor of the architecture runs: vectors of 16 bytes, 16 of them.
FOTO_KERNELS(Baseline, , 4, 6)
#if defined(__x86_64__) && defined(__GNUC__)
#define FOTO_KERNEL_SETS
// x86-64-v3 (AVX2 and FMA): 16 vectors of 32 bytes; x86-64-v4 (AVX-512): 32 of 64 bytes.
FOTO_KERNELS(Avx2, __attribute__((target("avx2,fma"))), 8, 6)
FOTO_KERNELS(Avx512, __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,fma"))), 16, 8)
#endif
#undef FOTO_KERNELS

// The padding TF's "SAME" puts before the first row or column.
int PadBefore(int In, int Out, int Stride, int Kernel) {
  return std::max((Out - 1) * Stride + Kernel - In, 0) / 2;
}

}  // namespace

struct TFaceNetwork::TLayer {
  enum TKind { Input, Convolution, Depthwise };
  TKind Kind = Input;
  int Source = -1;
  int Kernel = 1, Stride = 1, PadTop = 0, PadLeft = 0;
  int Width = 0, Height = 0, Channels = 0;  // of its output
  bool Clip = true;
  // A convolution's weights: kernel x kernel x inputs rows of WeightStride bytes, in the
  // weight file or in Padded, each Value * Scale + Min.
  const uint8_t* Weights = nullptr;
  std::vector<uint8_t> Padded;
  int WeightStride = 0;
  float Scale = 1, Min = 0;
  std::vector<float> Filters;  // a depthwise layer's, 3 x 3 x channels, its batch norm folded in
  std::vector<float> Bias;     // rounded up to a whole OutputBlock with zeros
  int RingRows = 1;            // the rows of its output its consumers need at once
  std::vector<int> Taps;       // layers that take each row as it is made (the box predictors)
};

// The loops for one instruction set: MultiplyRow and DepthwiseRow of TLoops.
struct TFaceNetwork::TKernels {
  void (*MultiplyRow)(const float* A, int Width, int K, const uint8_t* Q, int QStride, int N,
                      float Scale, float Min, const float* Bias, bool Clip, float* Out,
                      float* Scratch);
  void (*DepthwiseRow)(const float* const Rows[3], int InWidth, int Channels, int Stride,
                       int PadLeft, const float* Filters, const float* Bias, float* Out,
                       int OutWidth);
};

bool TFaceNetwork::Runs(TInstructions Instructions) {
  switch (Instructions) {
    case TInstructions::Best:
    case TInstructions::Baseline:
      return true;
#ifdef FOTO_KERNEL_SETS
    case TInstructions::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("fma");
    case TInstructions::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    default:
      return false;
  }
}

namespace {

// Builds the layers from the tensors; throws std::runtime_error naming a tensor that is missing
// or of the wrong shape.
template <class TLayer>
class TBuilder {
 public:
  TBuilder(const TTensors& Tensors, std::vector<TLayer>& Layers)
      : FTensors(Tensors), FLayers(Layers) {}

  const TTensor& Tensor(const std::string& Name, std::vector<int> Shape) const {
    auto found = FTensors.find(Name);
    if (found == FTensors.end()) throw std::runtime_error("it has no tensor " + Name);
    for (std::size_t i = 0; i < Shape.size(); ++i)
      if (Shape[i] < 0) Shape[i] = i < found->second.Shape.size() ? found->second.Shape[i] : -1;
    if (found->second.Shape != Shape)
      throw std::runtime_error("the tensor " + Name + " has another shape");
    return found->second;
  }

  int Input(int Size) {
    TLayer layer;
    layer.Width = layer.Height = Size;
    layer.Channels = 3;
    return Add(std::move(layer));
  }

  // A convolution whose TF.js filters are kernel x kernel x in x out, with a bias, then
  // clipped to 0 to 6 when Clip.
  int Convolution(int Source, const std::string& Filters, const std::string& Bias, int Stride,
                  bool Clip) {
    const TTensor& filters = Tensor(Filters, {-1, -1, FLayers[Source].Channels, -1});
    if (filters.Shape[0] != filters.Shape[1] || (filters.Shape[0] != 1 && filters.Shape[0] != 3))
      throw std::runtime_error("the tensor " + Filters + " is not 1 x 1 or 3 x 3");
    if (filters.Kind != TTensor::Quantized)
      throw std::runtime_error("the tensor " + Filters + " is not quantized");
    TLayer layer = Shaped(Source, filters.Shape[0], Stride, filters.Shape[3]);
    layer.Kind = TLayer::Convolution;
    layer.Clip = Clip;
    layer.Scale = static_cast<float>(filters.Scale);
    layer.Min = static_cast<float>(filters.Min);
    int out = layer.Channels;
    if (out % OutputBlock == 0) {
      layer.Weights = filters.Bytes;
      layer.WeightStride = out;
    } else {
      // Few outputs (the box predictors): each row rounded up to a whole block.
      int rows = static_cast<int>(filters.Count() / out);
      layer.WeightStride = (out + OutputBlock - 1) / OutputBlock * OutputBlock;
      layer.Padded.assign(static_cast<std::size_t>(rows) * layer.WeightStride, 0);
      for (int r = 0; r < rows; ++r)
        std::memcpy(&layer.Padded[static_cast<std::size_t>(r) * layer.WeightStride],
                    filters.Bytes + static_cast<std::size_t>(r) * out, out);
    }
    const TTensor& bias = Tensor(Bias, {out});
    layer.Bias.assign((out + OutputBlock - 1) / OutputBlock * OutputBlock, 0);
    for (int o = 0; o < out; ++o) layer.Bias[o] = bias[o];
    return Add(std::move(layer));
  }

  // A depthwise 3 x 3 convolution (TF.js filters 3 x 3 x channels x 1) with its batch
  // normalisation folded in, then clipped to 0 to 6.
  int Depthwise(int Source, const std::string& Prefix, int Stride) {
    int channels = FLayers[Source].Channels;
    if (channels % 16) throw std::runtime_error(Prefix + " has channels in no multiple of 16");
    const TTensor& filters = Tensor(Prefix + "/depthwise_weights", {3, 3, channels, 1});
    const TTensor& gamma = Tensor(Prefix + "/BatchNorm/gamma", {channels});
    const TTensor& beta = Tensor(Prefix + "/BatchNorm/beta", {channels});
    const TTensor& mean = Tensor(Prefix + "/BatchNorm/moving_mean", {channels});
    const TTensor& variance = Tensor(Prefix + "/BatchNorm/moving_variance", {channels});
    TLayer layer = Shaped(Source, 3, Stride, channels);
    layer.Kind = TLayer::Depthwise;
    layer.Filters.resize(static_cast<std::size_t>(9) * channels);
    layer.Bias.resize(channels);
    for (int c = 0; c < channels; ++c) {
      float factor = gamma[c] / std::sqrt(variance[c] + BatchNormEpsilon);
      for (int k = 0; k < 9; ++k)
        layer.Filters[static_cast<std::size_t>(k) * channels + c] =
            filters[static_cast<std::size_t>(k) * channels + c] * factor;
      layer.Bias[c] = beta[c] - mean[c] * factor;
    }
    return Add(std::move(layer));
  }

 private:
  TLayer Shaped(int Source, int Kernel, int Stride, int Channels) const {
    const TLayer& in = FLayers[Source];
    TLayer layer;
    layer.Source = Source;
    layer.Kernel = Kernel;
    layer.Stride = Stride;
    layer.Width = (in.Width + Stride - 1) / Stride;
    layer.Height = (in.Height + Stride - 1) / Stride;
    layer.Channels = Channels;
    layer.PadTop = PadBefore(in.Height, layer.Height, Stride, Kernel);
    layer.PadLeft = PadBefore(in.Width, layer.Width, Stride, Kernel);
    return layer;
  }
  int Add(TLayer Layer) {
    FLayers.push_back(std::move(Layer));
    return static_cast<int>(FLayers.size()) - 1;
  }

  const TTensors& FTensors;
  std::vector<TLayer>& FLayers;
};

}  // namespace

TFaceNetwork::TFaceNetwork() = default;
TFaceNetwork::~TFaceNetwork() = default;

std::unique_ptr<TFaceNetwork> TFaceNetwork::Load(const std::string& Folder,
                                                 const std::string& MissingProblem,
                                                 std::string& Problem, TInstructions Instructions) {
  std::unique_ptr<TFaceNetwork> net(new TFaceNetwork);
  static const TKernels baseline{BaselineMultiply, BaselineDepthwise};
  net->FKernels = &baseline;
#ifdef FOTO_KERNEL_SETS
  static const TKernels avx2{Avx2Multiply, Avx2Depthwise}, avx512{Avx512Multiply, Avx512Depthwise};
  for (auto [instructions, kernels] :
       {std::pair(TInstructions::Avx512, &avx512), std::pair(TInstructions::Avx2, &avx2)})
    if ((Instructions == instructions || Instructions == TInstructions::Best) &&
        Runs(instructions)) {
      net->FKernels = kernels;
      break;
    }
#endif
  std::string manifest, reason;
  if (!ReadRegularFile(Folder + "/" + ManifestName, 4UL * 1024 * 1024, manifest, reason) ||
      !ReadRegularFile(Folder + "/" + WeightsName, 256UL * 1024 * 1024, net->FWeights, reason)) {
    Problem = MissingProblem;
    return nullptr;
  }
  TTensors tensors;
  try {
    ReadTensors(manifest, net->FWeights, tensors);
  } catch (const std::exception& error) {
    Problem = std::string("the face detector's weights in ") + Folder + " are damaged (" +
              error.what() + "); run \"bash scripts/setup\" again";
    return nullptr;
  }
  try {
    std::vector<TLayer>& layers = net->FLayers;
    TBuilder<TLayer> build(tensors, layers);
    const std::string mobile = "MobilenetV1/Conv2d_";
    int out = build.Input(InputSize);
    out = build.Convolution(out, mobile + "0_pointwise/weights",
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
    const int last = net->FLast = out;
    int total = 0, grid = 32;
    for (int p = 0; p < Predictors; ++p, grid = std::max(1, grid / 2)) {
      if (layers[sources[p]].Width != grid || layers[sources[p]].Height != grid)
        throw std::runtime_error("its layers do not make the predictors' grids");
      std::string predictor = "Prediction/BoxPredictor_" + std::to_string(p) + "/";
      for (const char* part : {"BoxEncodingPredictor", "ClassPredictor"}) {
        std::string name = predictor + part;
        int head = build.Convolution(sources[p], name + "/weights", name + "/biases", 1, false);
        if (layers[head].Kernel != 1)
          throw std::runtime_error("the tensor " + name + "/weights is not 1 x 1");
        layers[sources[p]].Taps.push_back(head);
        layers[head].RingRows = grid;
        net->FHeads.push_back(head);
      }
      int perCell = layers[net->FHeads.back()].Channels / 3;
      if (layers[net->FHeads.back()].Channels != perCell * 3 ||
          layers[net->FHeads[net->FHeads.size() - 2]].Channels != perCell * 4)
        throw std::runtime_error("its box predictors do not fit its class predictors");
      total += grid * grid * perCell;
    }
    // Each layer keeps as many rows as the kernel of the layer that reads it.
    for (int l = 1; l <= last; ++l)
      layers[layers[l].Source].RingRows =
          std::max(layers[layers[l].Source].RingRows, layers[l].Kernel);
    for (TLayer& layer : layers)
      if (!layer.Padded.empty()) layer.Weights = layer.Padded.data();
    const TTensor& anchors = build.Tensor("Output/extra_dim", {1, -1, 4});
    if (anchors.Shape[1] != total || total != AnchorCount)
      throw std::runtime_error("its anchors do not fit its predictors");
    net->FAnchors.resize(static_cast<std::size_t>(total) * 4);
    for (std::size_t i = 0; i < net->FAnchors.size(); ++i) net->FAnchors[i] = anchors[i];
  } catch (const std::exception& error) {
    Problem = std::string("the face detector's weights in ") + Folder + " do not fit (" +
              error.what() + "); run \"bash scripts/setup\" again";
    return nullptr;
  }
  return net;
}

std::unique_ptr<TFaceNetwork::TWorkspace> TFaceNetwork::NewWorkspace() const {
  auto space = std::make_unique<TWorkspace>();
  space->FRings.resize(FLayers.size());
  std::size_t columns = 0, inputs = 0;
  for (std::size_t l = 0; l < FLayers.size(); ++l) {
    const TLayer& layer = FLayers[l];
    if (layer.Kind == TLayer::Convolution)
      inputs = std::max(inputs, static_cast<std::size_t>(layer.Kernel) * layer.Kernel *
                                    FLayers[layer.Source].Channels);
    space->FRings[l].Rows.resize(static_cast<std::size_t>(layer.RingRows) * layer.Width *
                                 layer.Channels);
    if (layer.Kind == TLayer::Convolution && (layer.Kernel != 1 || layer.Stride != 1))
      columns = std::max(columns, static_cast<std::size_t>(layer.Width) * layer.Kernel *
                                      layer.Kernel * FLayers[layer.Source].Channels);
  }
  space->FColumns.resize(columns);
  space->FWeights.resize(inputs * OutputBlock);
  return space;
}

namespace {

// One run's walk through the layers: a row of a layer is made when a later layer asks for it.
template <class TLayer, class TWorkspace, class TKernels>
class TRunner {
 public:
  TRunner(const std::vector<TLayer>& Layers, const TKernels& Kernels, TWorkspace& Space,
          const TFaceNetwork::TInputRow& Input)
      : FLayers(Layers), FKernels(Kernels), FSpace(Space), FInput(Input) {
    for (auto& ring : FSpace.FRings) ring.Made = 0;
  }

  // Row Y of layer L, made (with the rows before it) if it is not yet; null for padding.
  const float* Row(int L, int Y) {
    const TLayer& layer = FLayers[L];
    if (Y < 0 || Y >= layer.Height) return nullptr;
    auto& ring = FSpace.FRings[L];
    while (ring.Made <= Y) Make(L);
    if (Y < ring.Made - layer.RingRows) throw std::logic_error("a layer's row was dropped");
    return Slot(L, Y);
  }

  float* Slot(int L, int Y) {
    const TLayer& layer = FLayers[L];
    return FSpace.FRings[L].Rows.data() +
           static_cast<std::size_t>(Y % layer.RingRows) * layer.Width * layer.Channels;
  }

 private:
  void Make(int L) {
    const TLayer& layer = FLayers[L];
    int y = FSpace.FRings[L].Made;
    float* out = Slot(L, y);
    if (layer.Kind == TLayer::Input) {
      FInput(y, out);
    } else {
      const TLayer& in = FLayers[layer.Source];
      const float* rows[3] = {nullptr, nullptr, nullptr};
      // The last row first: making it may drop rows before it from the source's ring.
      for (int k = layer.Kernel - 1; k >= 0; --k)
        rows[k] = Row(layer.Source, y * layer.Stride - layer.PadTop + k);
      for (int k = 0; k < layer.Kernel; ++k)
        if (rows[k]) rows[k] = Row(layer.Source, y * layer.Stride - layer.PadTop + k);
      if (layer.Kind == TLayer::Depthwise) {
        FKernels.DepthwiseRow(rows, in.Width, layer.Channels, layer.Stride, layer.PadLeft,
                              layer.Filters.data(), layer.Bias.data(), out, layer.Width);
      } else {
        const float* a = rows[0];
        int k = in.Channels;
        if (layer.Kernel != 1 || layer.Stride != 1) {
          a = Columns(layer, in, rows);
          k = layer.Kernel * layer.Kernel * in.Channels;
        }
        FKernels.MultiplyRow(a, layer.Width, k, layer.Weights, layer.WeightStride, layer.Channels,
                             layer.Scale, layer.Min, layer.Bias.data(), layer.Clip, out,
                             FSpace.FWeights.data());
      }
    }
    ++FSpace.FRings[L].Made;
    for (int tap : layer.Taps) Make(tap);
  }

  // The inputs of each output pixel of a row of a convolution, one after the other: kernel
  // rows, kernel columns, input channels; zeros for the padding.
  const float* Columns(const TLayer& Layer, const TLayer& In, const float* const Rows[3]) {
    float* column = FSpace.FColumns.data();
    const std::size_t channels = In.Channels;
    for (int x = 0; x < Layer.Width; ++x)
      for (int dy = 0; dy < Layer.Kernel; ++dy)
        for (int dx = 0; dx < Layer.Kernel; ++dx, column += channels) {
          int ix = x * Layer.Stride - Layer.PadLeft + dx;
          if (!Rows[dy] || ix < 0 || ix >= In.Width)
            std::fill(column, column + channels, 0.0f);
          else
            std::memcpy(column, Rows[dy] + ix * channels, channels * sizeof(float));
        }
    return FSpace.FColumns.data();
  }

  const std::vector<TLayer>& FLayers;
  const TKernels& FKernels;
  TWorkspace& FSpace;
  const TFaceNetwork::TInputRow& FInput;
};

}  // namespace

void TFaceNetwork::Run(const TInputRow& Input, TWorkspace& Workspace, TOutputs& Outputs) const {
  TRunner<TLayer, TWorkspace, TKernels> run(FLayers, *FKernels, Workspace, Input);
  // The last layer's rows need every row of every layer before it; the predictors take
  // their sources' rows as they are made.
  for (int y = 0; y < FLayers[FLast].Height; ++y) run.Row(FLast, y);
  Outputs.Boxes.clear();
  Outputs.Classes.clear();
  for (std::size_t h = 0; h < FHeads.size(); ++h) {
    const TLayer& head = FLayers[FHeads[h]];
    if (Workspace.FRings[FHeads[h]].Made != head.Height)
      throw std::logic_error("a predictor missed a row");
    const float* values = run.Slot(FHeads[h], 0);
    std::vector<float>& to = h % 2 ? Outputs.Classes : Outputs.Boxes;
    to.insert(to.end(), values,
              values + static_cast<std::size_t>(head.Height) * head.Width * head.Channels);
  }
}
