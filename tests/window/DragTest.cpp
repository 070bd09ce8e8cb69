// Dragging the window by its bar with a real pointer, as a brisk hand does it: steps larger than
// the point where the bar was grabbed, in every direction and across the logo and the close
// button, keep the bar pressed and the grab point under the pointer; a press that arrives
// together with the move onto the bar, or while the program is busy, leaves the window where it
// is.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "Harness.h"

namespace {

// The part of the bar that neither the logo nor the close button covers, in client coordinates.
constexpr int kBarLeft = 80, kBarTop = 0, kBarWidth = 684, kBarHeight = 20;

class Drag : public ::testing::Test {
 protected:
  void SetUp() override {
    PointerMove(5, 1000);
    FRun = std::make_unique<TProgramRun>(std::string("[seznam]\r\n"));
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    FNormal = Bar();
  }

  TShot Bar() const { return FRun->CaptureClient(kBarLeft, kBarTop, kBarWidth, kBarHeight); }

  std::pair<int, int> Place() const {
    int left = 0, top = 0, width = 0, height = 0;
    FRun->Geometry(left, top, width, height);
    return {left, top};
  }

  // Waits until the window stands at left, top; false if it never does.
  bool WindowAt(int left, int top) const {
    return WaitFor([&] { return Place() == std::pair{left, top}; }, std::chrono::seconds(3));
  }

  std::unique_ptr<TProgramRun> FRun;
  TShot FNormal;
};

struct TDragCase {
  const char* Name;
  int GrabX, GrabY;  // where on the bar the button goes down, in client coordinates
  std::vector<std::pair<int, int>> Steps;  // moves of the pointer, the button held
};

void PrintTo(const TDragCase& c, std::ostream* out) {
  *out << c.Name;
}

// Each step carries the pointer off the bar before the window follows.
const TDragCase kDrags[] = {
    {"Down", 400, 10, {{0, 15}}},
    {"Up", 400, 10, {{0, -15}}},
    {"LeftOverTheLogo", 90, 10, {{-100, 0}}},
    {"RightOverTheCloseButton", 700, 10, {{100, 0}}},
    {"DownThenRight", 400, 10, {{0, 15}, {5, 0}}},
};

class DragSteps : public Drag, public ::testing::WithParamInterface<TDragCase> {};

TEST_P(DragSteps, KeepTheBarPressedAndTheGrabPointUnderThePointer) {
  const TDragCase& c = GetParam();
  int x = FRun->ScreenX(c.GrabX), y = FRun->ScreenY(c.GrabY);
  PointerMove(x, y);
  PointerDown();
  TShot pressed;
  ASSERT_TRUE(WaitFor([&] {
    pressed = Bar();
    return pressed.Width > 0 && !(pressed == FNormal);
  })) << "the bar shows its pressed picture once pressed";

  int left = 231, top = 231;
  for (std::size_t step = 0; step < c.Steps.size(); ++step) {
    auto [dx, dy] = c.Steps[step];
    x += dx;
    y += dy;
    left += dx;
    top += dy;
    PointerMove(x, y);
    EXPECT_TRUE(WindowAt(left, top))
        << "step " << step << ": the window is at " << Place().first << ", " << Place().second;
    // The button is still held: the screenshot shows the bar pressed.
    EXPECT_TRUE(WaitFor([&] { return Bar() == pressed; }, std::chrono::seconds(2)))
        << "step " << step << ": the bar lost its pressed look while the button is held";
  }
  PointerUp();
  EXPECT_TRUE(WaitFor([&] { return Bar() == FNormal; }))
      << "the bar shows its normal picture after the release";
  EXPECT_EQ(Place(), (std::pair{left, top}));
}

INSTANTIATE_TEST_SUITE_P(Bar, DragSteps, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return std::string(info.param.Name); });

// The pointer arrives on the bar and the button goes down in one command: the move is handled
// with the button already down, yet it is no part of a drag. The first time there is no grab
// point yet; the second time there is an old one far from the new.
TEST_F(Drag, AMoveAndPressInOneCommandLeaveTheWindowWhereItIs) {
  for (int grabX : {600, 150}) {
    PointerMove(FRun->ScreenX(400), FRun->ScreenY(300));
    ASSERT_EQ(RunCommand({"xdotool", "mousemove", std::to_string(FRun->ScreenX(grabX)),
                          std::to_string(FRun->ScreenY(8)), "mousedown", "1"}),
              0);
    EXPECT_TRUE(WaitFor([&] { return !(Bar() == FNormal); })) << "the bar is pressed";
    ASSERT_TRUE(CaughtUp(FRun->Handle())) << "the program did not answer";
    EXPECT_EQ(Place(), (std::pair{231, 231})) << "pressed at " << grabX << ", 8";
    PointerUp();
    EXPECT_TRUE(WaitFor([&] { return Bar() == FNormal; }));
  }
}

// The program is stopped while the pointer moves onto the bar and the button goes down; both
// wait in its queue and arrive together when it goes on.
TEST_F(Drag, AMoveAndPressQueuedWhileTheProgramIsStoppedLeaveTheWindowWhereItIs) {
  PointerMove(FRun->ScreenX(600), FRun->ScreenY(8));
  PointerDown();
  PointerUp();
  ASSERT_TRUE(WaitFor([&] { return Bar() == FNormal; }));
  PointerMove(FRun->ScreenX(400), FRun->ScreenY(300));
  ASSERT_EQ(kill(FRun->Pid(), SIGSTOP), 0);
  PointerMove(FRun->ScreenX(150), FRun->ScreenY(12));
  PointerDown();
  // Stopped, it cannot answer: an answer below is the program's own, after these events.
  EXPECT_FALSE(CaughtUp(FRun->Handle(), std::chrono::milliseconds(200)));
  ASSERT_EQ(kill(FRun->Pid(), SIGCONT), 0);
  EXPECT_TRUE(WaitFor([&] { return !(Bar() == FNormal); })) << "the bar is pressed";
  ASSERT_TRUE(CaughtUp(FRun->Handle())) << "the program did not answer";
  EXPECT_EQ(Place(), (std::pair{231, 231}));
  // The drag that follows moves the window by the new grab point.
  PointerMove(FRun->ScreenX(150) + 20, FRun->ScreenY(12) + 10);
  EXPECT_TRUE(WindowAt(251, 241));
  PointerUp();
}

}  // namespace
