// A kiosk gives the window the whole screen, whatever size it asks for: the content sits in the
// middle on a dark surround, nothing stretched, and the pointer hits what the window shows: a
// person's caption over the person, the close button over the close button.

#include <gtest/gtest.h>

#include <memory>

#include "Harness.h"
#include "People.h"
#include "RefusingWindowManager.h"

namespace {

constexpr uint32_t kSurround = 0x202020;
constexpr int kWidth = 785, kHeight = 482;

TEST(Kiosk, TheContentSitsInTheMiddleOnADarkSurroundAndPointingFollows) {
  PointerMove(5, 5);
  TRefusingWindowManager manager(TRefusingWindowManager::waKiosk);
  ASSERT_TRUE(manager.Running()) << "another window manager holds the display";
  TProgramRun run(Ini({{"tovrin", "Tovrin"}}));
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(WaitFor([&] {
    return run.WaitForWindow() && run.Geometry(left, top, width, height) &&
           width == WidthOfScreen(DefaultScreenOfDisplay(TestDisplay()));
  })) << "the window was not given the whole screen";
  int x0 = left + (width - kWidth) / 2, y0 = top + (height - kHeight) / 2;

  // The surround on all four sides; inside it, the photograph unstretched: the top bar where
  // the unmoved window shows it, a row of the photograph under it.
  TShot screen = Capture(left, top, width, height);
  for (auto [x, y] : {std::pair{x0 - 1, y0 + 100},
                      {x0 + 100, y0 - 1},
                      {x0 + kWidth, y0 + 100},
                      {x0 + 100, y0 + kHeight},
                      {0, 0},
                      {width - 1, height - 1}})
    EXPECT_EQ(screen.At(x - left, y - top), kSurround) << "at " << x << ", " << y;
  for (auto [x, y] : {std::pair{x0, y0 + 100}, {x0 + kWidth - 1, y0 + 100}, {x0 + 100, y0}})
    EXPECT_NE(screen.At(x - left, y - top), kSurround) << "at " << x << ", " << y;

  TShot empty = Capture(x0 + kCaptionLeft, y0 + kCaptionTop, kCaptionWidth, kCaptionHeight);
  const TSpot& tovrin = kSpots[0];
  int wiggle = 0;
  EXPECT_TRUE(WaitFor([&] {
    PointerMove(x0 + tovrin.Left + tovrin.Width / 2 + wiggle++ % 2, y0 + tovrin.Top + 20);
    return !(Capture(x0 + kCaptionLeft, y0 + kCaptionTop, kCaptionWidth, kCaptionHeight) == empty);
  })) << "no caption over the person";

  PointerMove(x0 + 774, y0 + 10);
  PointerDown();
  PointerUp();
  EXPECT_EQ(run.WaitForExit(std::chrono::seconds(5)), 0) << "the close button did not close";
}

}  // namespace
