// The operating-system services other than profile files: palette, pointer-button state, the
// program's path, the bell and pause counting.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "System.h"

namespace {

// Red goes in the low byte and blue in the third, so Rgb(10, 36, 106) is 0x6A240A.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

TEST(SysColor, ClassicPalette) {
  struct {
    int Index;
    uint32_t Colour;
  } cases[] = {
      {15, Rgb(212, 208, 200)},  // button face
      {24, Rgb(255, 255, 225)},  // info background
      {5, Rgb(255, 255, 255)},   // window
      {8, Rgb(0, 0, 0)},         // window text
      {16, Rgb(128, 128, 128)},  // button shadow
      {20, Rgb(255, 255, 255)},  // button highlight
      {13, Rgb(10, 36, 106)},    // highlight
      {-1, 0},                   // outside the palette
      {1000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSysColor(c.Index), c.Colour) << c.Index;
}

TEST(AsyncKeyState, ComesFromTheSubstitutedSource) {
  // -32768 is the int16_t with only its top bit set, so the 0x8000 mask still finds that bit after
  // promotion to int.
  SetAsyncKeyStateSource([](int key) -> int16_t { return key == VK_LBUTTON ? -32768 : 0; });
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_FALSE(GetAsyncKeyState(VK_RBUTTON) & 0x8000);
  SetAsyncKeyStateSource(nullptr);
}

TEST(TickCount, ComesFromTheSubstitutedClockThenTheRealOneAgain) {
  SetTickCountSource([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  SetTickCountSource(nullptr);
  uint32_t first = GetTickCount();
  Sleep(20);
  uint32_t later = GetTickCount();
  // Unsigned subtraction stays right if the counter wraps between the readings: from 0xFFFFFFF0 to
  // 4 is still 20.
  EXPECT_GE(later - first, 20u) << "milliseconds, counted on";
}

TEST(ModuleFileName, IsTheAbsolutePathOfThisProgram) {
  std::string path = GetModuleFileName();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // Ties the test to the executable's name; renaming the test binary means changing this string.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "system_tests");
  EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

TEST(MessageBeep, GoesToTheSubstitutedSink) {
  std::vector<unsigned> beeps;
  SetMessageBeepSink([&](unsigned type) { beeps.push_back(type); });
  MessageBeep(0);
  MessageBeep(0);
  // The sink holds a reference to the local vector, so it must be removed before the test returns.
  SetMessageBeepSink(nullptr);
  EXPECT_EQ(beeps, (std::vector<unsigned>{0, 0}));
}

TEST(PauseCount, CountsAndNeverGoesBelowZero) {
  // Each step: +1 suspends, -1 resumes; then the count before the call and after it.
  struct {
    int Step;
    // A resume at zero returns 0 and leaves no debt: after the extra one, the last suspend still
    // takes the count from 0 to 1.
    int Before, After;
  } steps[] = {{-1, 0, 0}, {+1, 0, 1}, {+1, 1, 2}, {-1, 2, 1}, {-1, 1, 0}, {-1, 0, 0}, {+1, 0, 1}};
  TPauseCount pauses;
  for (const auto& s : steps) {
    int before = s.Step > 0 ? pauses.Suspend() : pauses.Resume();
    EXPECT_EQ(before, s.Before);
    EXPECT_EQ(pauses.Count(), s.After);
  }
}

TEST(PauseCount, AWaitingWorkerRunsAtZeroOrWhenStopped) {
  TPauseCount pauses;
  pauses.Suspend();
  pauses.Suspend();
  std::atomic<bool> stop = false;
  std::atomic<int> woken = 0;
  std::thread worker([&] {
    pauses.WaitWhilePaused([&] { return stop.load(); });
    ++woken;
  });
  pauses.Resume();
  // Gives a wrongly released worker time to show itself; a slow worker cannot make the check fail,
  // since woken stays 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken, 0) << "one pause is still held";
  pauses.Resume();
  worker.join();
  EXPECT_EQ(woken, 1);

  pauses.Suspend();
  std::thread stopped([&] { pauses.WaitWhilePaused([&] { return stop.load(); }); });
  // The flag is set before Wake so that the roused worker finds its predicate true; in the other
  // order it could see false, wait again and leave join hanging.
  stop = true;
  pauses.Wake();
  stopped.join();
  EXPECT_EQ(pauses.Count(), 1) << "stopping does not resume";
}

}  // namespace
