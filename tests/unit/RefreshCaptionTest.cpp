// The caption shown again after the caption file changed: for the person a pointer move would
// reach where the pointer rests, and for no one else. Steps drive the form's pointer entry points;
// after each, the refresh runs on a caption marked "stale" (or on the caption as it is).

#include <gtest/gtest.h>

#include "foto.h"

namespace {

enum class TStep { Move, Down, Up, Refresh };

struct TRefreshStep {
  TStep Step;
  int X = 0, Y = 0;
  const char* Caption;  // afterwards: "stale", "" or "text" (any text read for a person)
};

struct TRefreshCase {
  const char* Name;
  std::vector<TRefreshStep> Steps;
};

const THotSpot& kTovrin = HotSpots[0];
const int kTx = kTovrin.Left + 5, kTy = kTovrin.Top + 5;
constexpr int kNoOneX = 770, kNoOneY = 120;

std::vector<TRefreshCase> RefreshCases() {
  return {
      {"resting on a person", {{TStep::Move, kTx, kTy, "text"}, {TStep::Refresh, 0, 0, "text"}}},
      {"resting on no one",
       {{TStep::Move, kTx, kTy, "text"},
        {TStep::Move, kNoOneX, kNoOneY, ""},
        {TStep::Refresh, 0, 0, "stale"}}},
      {"dragging the photograph over a person",
       {{TStep::Move, kNoOneX, kNoOneY, ""},
        {TStep::Down, kNoOneX, kNoOneY, ""},
        {TStep::Move, kTx, kTy, ""},
        {TStep::Refresh, 0, 0, "stale"},
        {TStep::Move, kNoOneX, kNoOneY, "stale"},
        {TStep::Up, kNoOneX, kNoOneY, "stale"},
        {TStep::Refresh, 0, 0, "stale"}}},
      {"a person holding the capture, the pointer off them",
       {{TStep::Move, kTx, kTy, "text"},
        {TStep::Down, kTx, kTy, "text"},
        {TStep::Move, kNoOneX, kNoOneY, "text"},
        {TStep::Refresh, 0, 0, "text"},
        {TStep::Up, kNoOneX, kNoOneY, "text"},
        {TStep::Refresh, 0, 0, "stale"}}},
  };
}

class RefreshCaption : public ::testing::TestWithParam<TRefreshCase> {};

TEST_P(RefreshCaption, ShowsWhatAMoveThereWould) {
  TForm1 form;
  form.AfterConstruction();
  form.QFWaitingGradient1->SetEnabled(false);
  int index = 0;
  for (const TRefreshStep& step : GetParam().Steps) {
    switch (step.Step) {
      case TStep::Move:
        form.MouseMove(0, step.X, step.Y);
        break;
      case TStep::Down:
        form.MouseDown(mbLeft, 0, step.X, step.Y);
        break;
      case TStep::Up:
        form.MouseUp(mbLeft, 0, step.X, step.Y);
        break;
      case TStep::Refresh:
        form.Udaje->SetCaption("stale");
        form.RefreshCaption();
        break;
    }
    const std::string caption = form.Udaje->Caption();
    const std::string expected = step.Caption;
    if (expected == "text") {
      EXPECT_TRUE(caption != "" && caption != "stale") << "step " << index << ": " << caption;
    } else {
      EXPECT_EQ(caption, expected) << "step " << index;
    }
    ++index;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, RefreshCaption, ::testing::ValuesIn(RefreshCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
