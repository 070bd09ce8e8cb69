// The waiting band in the real window: it travels along the bottom strip with the gradient's
// exact colours, it rests while the window cannot be seen and goes on when it shows again, and
// the program ends cleanly after a close click.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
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

// The single placement of the band that the strip shows now, if the strip shows exactly one.
std::optional<std::pair<int, bool>> PlacementNow(const TProgramRun& run) {
  TShot strip = run.CaptureClient(0, kStripTop, kStripWidth, 1);
  if (strip.Width != kStripWidth) return std::nullopt;
  auto placements = Placements(strip.Pixels);
  if (placements.size() != 1) return std::nullopt;
  return *placements.begin();
}

// Where a placement lies in the band's cycle of 786 steps: the right-going pass from -100 to 684,
// then the left-going one from 784 to 0.
int CycleStep(const std::pair<int, bool>& placement) {
  auto [position, movingRight] = placement;
  return movingRight ? (position + kBand) / 2 : (kStripWidth - position) / 2 + 393;
}

// Steps the band took from one placement to a later one.
int StepsBetween(const std::pair<int, bool>& from, const std::pair<int, bool>& to) {
  return (CycleStep(to) - CycleStep(from) + 786) % 786;
}

// A way of taking the window out of sight and bringing it back.
struct THideCase {
  const char* Name;
  std::function<void(TProgramRun&)> Hide;
  std::function<void(TProgramRun&)> Show;
};

// A plain window of the test's own, laid over the program's window with room to spare.
Window gCover = 0;

void Cover(TProgramRun& run) {
  Display* d = TestDisplay();
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  gCover = XCreateSimpleWindow(d, DefaultRootWindow(d), left - 20, top - 20, width + 40,
                               height + 40, 0, 0, 0);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(d, gCover, CWOverrideRedirect, &attributes);
  XMapRaised(d, gCover);
  XSync(d, False);
}

void Uncover(TProgramRun&) {
  XDestroyWindow(TestDisplay(), gCover);
  XSync(TestDisplay(), False);
  gCover = 0;
}

TEST(Band, RestsWhileTheWindowCannotBeSeenAndGoesOnWhenItShows) {
  const THideCase cases[] = {
      {"unmapped",
       [](TProgramRun& run) {
         XUnmapWindow(TestDisplay(), run.Handle());
         XSync(TestDisplay(), False);
       },
       [](TProgramRun& run) {
         XMapWindow(TestDisplay(), run.Handle());
         XSync(TestDisplay(), False);
       }},
      {"fully covered by another window", Cover, Uncover},
  };
  for (const THideCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgramRun run(std::nullopt);
    ASSERT_TRUE(run.WaitForWindow());
    std::optional<std::pair<int, bool>> before;
    ASSERT_TRUE(WaitFor([&] { return (before = PlacementNow(run)).has_value(); }));

    c.Hide(run);
    // The tick under way when the window went ends, and the program takes in that the window
    // is out of sight (on a busy machine that may take a while): the ticker rests once a tenth
    // of a second passes with hardly a wake-up (running, it wakes four times meanwhile).
    long wakeups = WakeUps(run.Pid());
    ASSERT_TRUE(WaitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          long now = WakeUps(run.Pid());
          bool resting = now - wakeups <= 1;
          wakeups = now;
          return resting;
        },
        std::chrono::seconds(10)))
        << "the program never rested while its window was out of sight";
    long wakeupsBefore = WakeUps(run.Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long hiddenWakeups = WakeUps(run.Pid()) - wakeupsBefore;
    // Running, the ticker alone would wake more than a hundred times meanwhile.
    EXPECT_LT(hiddenWakeups, 10) << "the program kept waking while its window was out of sight";

    c.Show(run);
    std::optional<std::pair<int, bool>> after;
    ASSERT_TRUE(WaitFor([&] { return (after = PlacementNow(run)).has_value(); }));
    // Running all along, the band would have taken about 72 steps.
    EXPECT_LE(StepsBetween(*before, *after), 12)
        << "from " << before->first << " to " << after->first << ": the band moved while hidden";

    std::set<int> steps;
    for (int shot = 0; shot < 8; ++shot) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      if (auto now = PlacementNow(run)) steps.insert(StepsBetween(*after, *now));
    }
    EXPECT_GE(steps.size(), 3u) << "the band moves again once the window shows";
  }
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
