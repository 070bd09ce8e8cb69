// The face detector's network on its own: a run gives the same outputs whatever workspace it
// runs in and whatever ran there before, its outputs follow its input, and manifests that are
// damaged or do not fit it are refused with a message rather than read.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FaceNetwork.h"

namespace {

namespace fs = std::filesystem;

// Runs the network from its real weight files, in the folder FOTO_TEST_WEIGHTS names. Two tests
// feed it drawn images a row at a time through Pattern and Black and compare the output vectors
// between runs, workspaces and instruction sets. The third never runs it: it writes altered copies
// of the files to a temporary folder under the same two names and looks at the message Load
// leaves.
const std::string Weights = FOTO_TEST_WEIGHTS;
const char* const Manifest = "ssd_mobilenetv1_model-weights_manifest.json";
const char* const WeightFile = "ssd_mobilenetv1_model.bin";

std::string ReadWhole(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// EXPECT rather than ASSERT, since ASSERT returns without a value and this function returns one; a
// failed load comes back null, so callers assert again before using it.
std::unique_ptr<TFaceNetwork> LoadNetwork() {
  std::string problem;
  std::unique_ptr<TFaceNetwork> net = TFaceNetwork::Load(Weights, "missing", problem);
  EXPECT_TRUE(net) << problem;
  return net;
}

// An input with something in it: bands and a diagonal, different in each channel.
void Pattern(int Y, float* Row) {
  for (int x = 0; x < TFaceNetwork::InputSize; ++x) {
    // Integer division makes alternating cells 37 wide and 23 high: x 0, Y 0 gives -0.6, x 37, Y 0
    // gives 0.8, and x 37, Y 23 sums to 2 and gives -0.6 again.
    Row[x * 3] = ((x / 37 + Y / 23) % 2) ? 0.8f : -0.6f;
    Row[x * 3 + 1] = std::abs(x - Y) < 40 ? 1.0f : -1.0f;
    Row[x * 3 + 2] = static_cast<float>(x) / TFaceNetwork::InputSize * 2 - 1;
  }
}

void Black(int, float* Row) {
  std::fill(Row, Row + TFaceNetwork::InputSize * 3, -1.0f);
}

TEST(FaceNetwork, ARunDependsOnItsInputAloneNotOnItsWorkspace) {
  std::unique_ptr<TFaceNetwork> net = LoadNetwork();
  ASSERT_TRUE(net);
  ASSERT_EQ(net->Anchors().size(), static_cast<std::size_t>(TFaceNetwork::AnchorCount) * 4);
  std::unique_ptr<TFaceNetwork::TWorkspace> first = net->NewWorkspace(),
                                            second = net->NewWorkspace();
  TFaceNetwork::TOutputs pattern, black, again, elsewhere;
  // The black run comes between two pattern runs in one workspace, so values it left behind and
  // wrongly reused would make again differ from pattern.
  net->Run(Pattern, *first, pattern);
  net->Run(Black, *first, black);
  net->Run(Pattern, *first, again);
  net->Run(Pattern, *second, elsewhere);
  for (const TFaceNetwork::TOutputs* outputs : {&pattern, &black}) {
    EXPECT_EQ(outputs->Boxes.size(), static_cast<std::size_t>(TFaceNetwork::AnchorCount) * 4);
    EXPECT_EQ(outputs->Classes.size(), static_cast<std::size_t>(TFaceNetwork::AnchorCount) * 3);
    EXPECT_TRUE(std::all_of(outputs->Classes.begin(), outputs->Classes.end(),
                            [](float V) { return std::isfinite(V); }));
  }
  EXPECT_EQ(again.Boxes, pattern.Boxes);
  EXPECT_EQ(again.Classes, pattern.Classes);
  EXPECT_EQ(elsewhere.Boxes, pattern.Boxes);
  EXPECT_EQ(elsewhere.Classes, pattern.Classes);
  // Each predictor's anchors see the input: none is left as it was in the other run.
  std::size_t same = 0;
  // Fewer than one value in a hundred may coincide by chance; a predictor deaf to the input would
  // leave all its anchors' values equal.
  for (std::size_t i = 0; i < pattern.Classes.size(); ++i)
    same += pattern.Classes[i] == black.Classes[i];
  EXPECT_LT(same, pattern.Classes.size() / 100);
}

// The loops built for each instruction set this processor runs give what the best does: the
// same bits where both fuse multiplies and adds (AVX2 and AVX-512 alike), within rounding
// where one does not (the baseline).
TEST(FaceNetwork, EachInstructionSetGivesTheSameOutputs) {
  using TInstructions = TFaceNetwork::TInstructions;
  std::unique_ptr<TFaceNetwork> best = LoadNetwork();
  ASSERT_TRUE(best);
  TFaceNetwork::TOutputs want;
  best->Run(Pattern, *best->NewWorkspace(), want);
  // With AVX2 but no AVX-512, the first row is skipped, AVX2 must match bit for bit and the
  // baseline within the tolerance; with neither, the baseline must match exactly.
  const bool bestFuses =
      TFaceNetwork::Runs(TInstructions::Avx512) || TFaceNetwork::Runs(TInstructions::Avx2);
  struct TCase {
    const char* What;
    TInstructions Instructions;
    bool Fuses;
  };
  for (const TCase& c : std::vector<TCase>{{"AVX-512", TInstructions::Avx512, true},
                                           {"AVX2", TInstructions::Avx2, true},
                                           {"baseline", TInstructions::Baseline, false}}) {
    SCOPED_TRACE(c.What);
    if (!TFaceNetwork::Runs(c.Instructions)) continue;
    std::string problem;
    std::unique_ptr<TFaceNetwork> net =
        TFaceNetwork::Load(Weights, "missing", problem, c.Instructions);
    ASSERT_TRUE(net) << problem;
    TFaceNetwork::TOutputs got;
    net->Run(Pattern, *net->NewWorkspace(), got);
    if (c.Fuses == bestFuses) {
      EXPECT_EQ(got.Boxes, want.Boxes);
      EXPECT_EQ(got.Classes, want.Classes);
      continue;
    }
    ASSERT_EQ(got.Boxes.size(), want.Boxes.size());
    ASSERT_EQ(got.Classes.size(), want.Classes.size());
    // The margin grows with the value: 0.001 around 0, 0.01 around 9. Pointers keep the vectors
    // from being copied into the list.
    for (const auto& [a, b] :
         {std::pair(&got.Boxes, &want.Boxes), std::pair(&got.Classes, &want.Classes)})
      for (std::size_t i = 0; i < a->size(); ++i)
        ASSERT_NEAR((*a)[i], (*b)[i], 1e-3f * (1 + std::abs((*b)[i]))) << i;
  }
}

TEST(FaceNetwork, DamagedOrUnfittingWeightsAreRefusedWithAMessage) {
  char pattern[] = "/tmp/foto-network-XXXXXX";
  // mkdtemp writes the final name over the X's, so the array must be writable and folder is taken
  // from it afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string manifest = ReadWhole(Weights + "/" + Manifest);
  const std::string weights = ReadWhole(Weights + "/" + WeightFile);
  ASSERT_GT(manifest.size(), 1000u);
  ASSERT_GT(weights.size(), 1000000u);
  std::string renamed = manifest;
  renamed.replace(renamed.find("MobilenetV1/Conv2d_5_pointwise/weights"), 11, "MobilenetV2");
  // As many values, laid out the other way round.
  std::string reshaped = manifest;
  // 512 x 9 and 9 x 512 are both 4608 values, and both texts are 11 characters, so nothing but the
  // order of the dimensions changes.
  std::size_t shape = reshaped.find("[1,1,512,9]");
  ASSERT_NE(shape, std::string::npos);
  reshaped.replace(shape, 11, "[1,1,9,512]");
  struct TCase {
    const char* What;
    std::string Manifest, Weights;
    const char* Problem;
  };
  // For the manifest of no tensors the weight file is empty too, so the two agree on length and
  // the refusal is about the tensors the network needs.
  const std::vector<TCase> cases = {
      {"manifest cut short", manifest.substr(0, manifest.size() / 2), weights, "damaged"},
      {"manifest not JSON", "{\"groups\": [", weights, "damaged"},
      {"manifest deeply nested", std::string(5000, '[') + std::string(5000, ']'), weights,
       "damaged"},
      {"manifest of no tensors", "[]", "", "do not fit"},
      {"a tensor missing", renamed, weights, "do not fit"},
      {"a tensor of another shape", reshaped, weights, "do not fit"},
      {"weight file longer", manifest, weights + "x", "damaged"},
      {"weight file cut short", manifest, weights.substr(0, weights.size() - 1), "damaged"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each stream is a temporary, closed at the end of its statement, so the bytes are written out
    // before Load reads them; opening truncates what the last case wrote.
    std::ofstream(folder + "/" + Manifest, std::ios::binary) << c.Manifest;
    std::ofstream(folder + "/" + WeightFile, std::ios::binary) << c.Weights;
    std::string problem;
    std::unique_ptr<TFaceNetwork> net = TFaceNetwork::Load(folder, "missing", problem);
    EXPECT_FALSE(net);
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    EXPECT_NE(problem.find("scripts/setup"), std::string::npos) << problem;
  }
  // The manifest stays, so one absent file is enough; the caller's own text must then come back
  // exactly, not a message about damage.
  fs::remove(folder + "/" + WeightFile);
  std::string problem;
  EXPECT_FALSE(TFaceNetwork::Load(folder, "missing", problem));
  EXPECT_EQ(problem, "missing");
  fs::remove_all(folder);
}

}  // namespace
