// A window manager that carries out no move of the program's: dragging the bar leaves the
// window where it is, and afterwards the pointer still hits what the window shows under it: a
// person's caption over the person, the close button over the close button. The manager either
// answers the refused move with a report of the unchanged place or says nothing at all.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Harness.h"
#include "People.h"
#include "RefusingWindowManager.h"

namespace {

using TAnswer = TRefusingWindowManager::TAnswer;

class RefusedMove : public ::testing::TestWithParam<TAnswer> {
 protected:
  void SetUp() override {
    PointerMove(5, 1000);
    FManager = std::make_unique<TRefusingWindowManager>(GetParam());
    ASSERT_TRUE(FManager->Running()) << "another window manager holds the display";
    FRun = std::make_unique<TProgramRun>(Ini({{"tovrin", "Tovrin"}}));
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    FEmpty = Caption();
  }

  void TearDown() override {
    FRun.reset();
    FManager.reset();
  }

  TShot Caption() const {
    return FRun->CaptureClient(kCaptionLeft, kCaptionTop, kCaptionWidth, kCaptionHeight);
  }

  std::pair<int, int> Place() const {
    int left = 0, top = 0, width = 0, height = 0;
    FRun->Geometry(left, top, width, height);
    return {left, top};
  }

  std::unique_ptr<TRefusingWindowManager> FManager;
  std::unique_ptr<TProgramRun> FRun;
  TShot FEmpty;
};

TEST_P(RefusedMove, PointingStaysExactAfterARefusedDrag) {
  const TSpot& tovrin = kSpots[0];
  // The drag: pressed on the bar, moved by 100, 50 in two steps, released.
  int x = 231 + 400, y = 231 + 10;
  PointerMove(x, y);
  PointerDown();
  PointerMove(x + 50, y + 25);
  PointerMove(x + 100, y + 50);
  PointerUp();
  EXPECT_GT(FManager->MovesRefused(), 0) << "the program asked for no move";
  EXPECT_EQ(Place(), (std::pair{231, 231})) << "the manager let the window move";

  // The person where the window really shows it: its caption comes up. (The pointer wiggles by
  // a pixel so that every poll is a fresh move.)
  int personX = 231 + tovrin.Left + tovrin.Width / 2, personY = 231 + tovrin.Top + 20;
  int wiggle = 0;
  EXPECT_TRUE(WaitFor([&] {
    PointerMove(personX + (wiggle++ % 2), personY);
    return !(Caption() == FEmpty);
  })) << "no caption over the person after the drag";

  // The close button where the window really shows it.
  PointerMove(231 + 774, 231 + 10);
  PointerDown();
  PointerUp();
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0) << "the close button did not close";
}

INSTANTIATE_TEST_SUITE_P(Manager, RefusedMove,
                         ::testing::Values(TRefusingWindowManager::waReport,
                                           TRefusingWindowManager::waSilent),
                         [](const auto& info) {
                           return std::string(info.param == TRefusingWindowManager::waReport
                                                  ? "ThatReportsThePlace"
                                                  : "ThatSaysNothing");
                         });

}  // namespace
