// The program at scale 2 (QT_SCALE_FACTOR=2) on the test display: a window of twice the size
// in the display's pixels, the bar and the photograph drawn from the pictures of twice the size
// pixel for pixel, a drag that moves the window, and a person's caption where the person shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DecodedPicture.h"
#include "Harness.h"
#include "People.h"
#include "Resources.h"

namespace {

constexpr int kScale = 2;

// Pixels of `shot` that differ from `picture` read from x, y on.
int Mismatches(const TShot& shot, const TDecoded& picture, int x, int y) {
  int count = 0;
  for (int j = 0; j < shot.Height; ++j)
    for (int i = 0; i < shot.Width; ++i)
      if (shot.At(i, j) != picture.At(x + i, y + j)) ++count;
  return count;
}

TEST(DenseScreen, AtScale2ThePicturesOfTwiceTheSizeShowAndPointingFollowsThePeople) {
  PointerMove(5, 5);
  std::unique_ptr<TProgramRun> run;
  {
    TEnvironment environment;
    environment.Set("QT_SCALE_FACTOR", std::to_string(kScale));
    run = std::make_unique<TProgramRun>(Ini({{"tovrin", "Tovrin"}}));
  }
  ASSERT_TRUE(run->WaitForWindow());
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(run->Geometry(left, top, width, height));
  EXPECT_EQ(width, 785 * kScale);
  EXPECT_EQ(height, 482 * kScale);
  EXPECT_EQ(left, 231 * kScale);
  EXPECT_EQ(top, 231 * kScale);

  // Dragged by the bar up and to the left, so that the caption line comes on the screen.
  PointerMove(left + 400 * kScale, top + 10 * kScale);
  PointerDown();
  PointerMove(left + 300 * kScale, top - 90 * kScale);
  PointerMove(left + 200 * kScale, top - 190 * kScale);
  PointerUp();
  EXPECT_TRUE(WaitFor([&] {
    return run->Geometry(left, top, width, height) && left == 31 * kScale && top == 31 * kScale;
  })) << "the window is at "
      << left << ", " << top;
  PointerMove(5, 5);

  // The bar right of the logo and the photograph between the bar and the caption line, as far
  // as the screen shows them.
  int shown = std::min(WidthOfScreen(DefaultScreenOfDisplay(TestDisplay())) - left, 600 * kScale);
  TDecoded bar = Decode(BarJpg2x), photo = Decode(PhotoJpg2x);
  EXPECT_EQ(Mismatches(Capture(left + 80 * kScale, top, shown - 80 * kScale, 20 * kScale), bar,
                       80 * kScale, 0),
            0);
  EXPECT_EQ(
      Mismatches(Capture(left, top + 21 * kScale, shown, 410 * kScale), photo, 0, 12 * kScale), 0);

  // A person's caption over the person, none beside them.
  auto caption = [&] {
    return Capture(left + kCaptionLeft * kScale, top + kCaptionTop * kScale,
                   shown - kCaptionLeft * kScale, kCaptionHeight * kScale);
  };
  TShot empty = caption();
  const TSpot& tovrin = kSpots[0];
  int wiggle = 0;
  EXPECT_TRUE(WaitFor([&] {
    PointerMove(left + (tovrin.Left + tovrin.Width / 2) * kScale + wiggle++ % 2,
                top + (tovrin.Top + 20) * kScale);
    return !(caption() == empty);
  })) << "no caption over the person";
  ASSERT_FALSE(OnAnyone({20, 150}));
  PointerMove(left + 20 * kScale, top + 150 * kScale);
  EXPECT_TRUE(WaitFor([&] { return caption() == empty; })) << "a caption beside the person";
}

}  // namespace
