#pragma once

// The SSD MobileNet V1 face detector's network, computed in plain C++ from face-api's TF.js
// manifest and weight file: MobileNet V1, the SSD's extra layers and its six box predictors.
// The pointwise weights stay as the file stores them (8-bit, one scale and offset per tensor)
// and are turned into floats as they are used; the small ones (biases, depthwise filters with
// their batch normalisation folded in) are held as floats. A run works through the network row
// by row, each layer keeping only the few rows of its output its consumer still needs, so that
// its working memory is a few megabytes at 512 x 512.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFaceNetwork {
 public:
  // The network sees squares of InputSize x InputSize pixels, each channel -1 to 1.
  static constexpr int InputSize = 512;
  static constexpr int AnchorCount = 5118;

  // The instruction sets the network's loops are built for; Best: the best this processor
  // runs. All give the same outputs but for the rounding (Avx512 and Avx2 the same bits).
  enum class TInstructions { Best, Avx512, Avx2, Baseline };
  // Whether this processor runs Instructions.
  static bool Runs(TInstructions Instructions);

  // Reads the manifest and the weight file in Folder; null, with Problem set, when they are
  // missing, damaged or do not fit this network. MissingProblem is the Problem when the files
  // are missing. Its runs use Instructions (Baseline where this processor does not run them).
  static std::unique_ptr<TFaceNetwork> Load(const std::string& Folder,
                                            const std::string& MissingProblem, std::string& Problem,
                                            TInstructions Instructions = TInstructions::Best);
  ~TFaceNetwork();
  TFaceNetwork(const TFaceNetwork&) = delete;
  TFaceNetwork& operator=(const TFaceNetwork&) = delete;

  // Gives row Y of the input: InputSize pixels of three channels (red, green, blue), -1 to 1.
  using TInputRow = std::function<void(int Y, float* Row)>;

  // What a run gives for each anchor, in the order of Anchors: four box encodings (y, x,
  // height, width) and three class logits (the second is the face's).
  struct TOutputs {
    std::vector<float> Boxes;    // AnchorCount x 4
    std::vector<float> Classes;  // AnchorCount x 3
  };

  // The rows of every layer a run keeps: one per thread that runs the network.
  class TWorkspace;
  std::unique_ptr<TWorkspace> NewWorkspace() const;

  // Runs the network on the input Input gives, in Workspace (which no other thread uses
  // meanwhile). May be called from several threads at once, each with its own workspace.
  void Run(const TInputRow& Input, TWorkspace& Workspace, TOutputs& Outputs) const;

  // Per anchor: top, left, bottom, right, as fractions of the input.
  const std::vector<float>& Anchors() const { return FAnchors; }

 private:
  struct TLayer;
  struct TKernels;
  TFaceNetwork();
  std::string FWeights;  // the weight file's bytes, which the pointwise layers read in place
  std::vector<TLayer> FLayers;
  int FLast = 0;            // the last layer before the predictors
  std::vector<int> FHeads;  // per predictor: its box layer, then its class layer
  std::vector<float> FAnchors;
  const TKernels* FKernels = nullptr;  // the loops for the instruction set chosen
};

// The workspace's rows: only the network reads and writes them.
class TFaceNetwork::TWorkspace {
 public:
  struct TRing {
    std::vector<float> Rows;
    int Made = 0;
  };
  std::vector<TRing> FRings;
  std::vector<float> FColumns;  // a row of a convolution's inputs laid out per output pixel
  std::vector<float> FWeights;  // a block of a convolution's weights as floats
};
