// The waiting band in the real window: it travels along the bottom strip with the gradient's
// exact colours, and the program ends cleanly after a close click.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "Harness.h"

namespace {

constexpr int kStripTop = 472, kStripWidth = 784, kStripHeight = 10, kBand = 100;
constexpr uint32_t kFace = 0xD4D0C8;  // button face, 212 208 200

uint32_t Rgb(int r, int g, int b) {
  return (r << 16) | (g << 8) | b;
}

// The band's columns from its left end: from `from` towards `to` in 100 strips.
std::vector<uint32_t> Band(int fr, int fg, int fb, int tr, int tg, int tb) {
  std::vector<uint32_t> band;
  for (int i = 0; i < kBand; ++i) {
    auto channel = [&](int from, int to) {
      return static_cast<int>(std::nearbyint(from + i * ((to - from) / double(kBand)))) & 0xFF;
    };
    band.push_back(Rgb(channel(fr, tr), channel(fg, tg), channel(fb, tb)));
  }
  return band;
}

// Where a strip shows the band: (position, moving right) for every placement that draws
// exactly this row.
std::set<std::pair<int, bool>> Placements(const std::vector<uint32_t>& row) {
  static const std::vector<uint32_t> right = Band(212, 208, 200, 0, 0, 128);
  static const std::vector<uint32_t> left = Band(0, 0, 128, 212, 208, 200);
  std::set<std::pair<int, bool>> found;
  for (bool movingRight : {true, false}) {
    const auto& band = movingRight ? right : left;
    for (int position = -kBand; position <= kStripWidth; ++position) {
      bool same = true;
      for (int x = 0; x < kStripWidth && same; ++x) {
        int i = x - position;
        uint32_t expected = i >= 0 && i < kBand ? band[i] : kFace;
        same = row[x] == expected;
      }
      if (same) found.insert({position, movingRight});
    }
  }
  return found;
}

TEST(Band, TravelsAlongTheBottomStripWithTheGradientsColours) {
  TProgramRun run(std::nullopt);
  ASSERT_TRUE(run.WaitForWindow());
  std::set<int> positions;
  for (int shot = 0; shot < 12; ++shot) {
    TShot strip = run.CaptureClient(0, kStripTop, kStripWidth, kStripHeight);
    std::vector<uint32_t> row(strip.Pixels.begin(), strip.Pixels.begin() + kStripWidth);
    for (int y = 1; y < kStripHeight; ++y)
      EXPECT_TRUE(std::equal(row.begin(), row.end(), strip.Pixels.begin() + y * kStripWidth))
          << "every row of the strip is the same";
    auto placements = Placements(row);
    ASSERT_FALSE(placements.empty()) << "the strip shows no placement of the band";
    if (placements.size() == 1) positions.insert(placements.begin()->first);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  EXPECT_GE(positions.size(), 3u) << "the band travels";

  run.WriteDataIni(std::nullopt);
  PointerMove(run.ScreenX(774), run.ScreenY(10));
  PointerDown();
  PointerUp();
  auto status = run.WaitForExit(std::chrono::seconds(5));
  ASSERT_TRUE(status) << "the program did not end after the close click";
  EXPECT_EQ(*status, 0);
}

}  // namespace
