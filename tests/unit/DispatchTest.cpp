// Pointer dispatch and painting of windowless controls on a form, driven through the form's
// entry points as the native window drives them.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Form.h"
#include "PointerScript.h"
#include "System.h"
#include "TestPictures.h"

namespace {

// A control that writes every hook it receives into a shared transcript and paints one colour.
class TProbe : public TGraphicControl {
 public:
  TProbe(TForm* owner, std::vector<std::string>* log, TColor fill)
      : TGraphicControl(owner), FLog(log), FFill(fill) {}

  std::function<void()> OnClickAction;         // run inside Click, after logging
  std::function<void(int, int)> OnMoveAction;  // run inside MouseMove, after logging

 protected:
  void MouseDown(TMouseButton b, TShiftState, int x, int y) override {
    Log("down" + Button(b) + At(x, y));
  }
  void MouseMove(TShiftState, int x, int y) override {
    Log("move" + At(x, y));
    if (OnMoveAction) OnMoveAction(x, y);
  }
  void MouseUp(TMouseButton b, TShiftState, int x, int y) override {
    Log("up" + Button(b) + At(x, y));
  }
  void Click() override {
    Log("click");
    if (OnClickAction) OnClickAction();
  }
  void MouseEnter() override { Log("enter"); }
  void MouseLeave() override { Log("leave"); }
  void Paint() override {
    Canvas()->Brush.Color = FFill;
    // Far larger than the control: the canvas must clip it.
    Canvas()->FillRect({-1000, -1000, 1000, 1000});
  }

 private:
  void Log(const std::string& what) { FLog->push_back(Name() + "." + what); }
  static std::string Button(TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; }
  static std::string At(int x, int y) {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  }
  std::vector<std::string>* FLog;
  TColor FFill;
};

// A: 10..59 x 10..59; B, made later, 40..89 x 40..89 (they share 40..59); H, hidden, over all.
class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    form.SetClientWidth(200);
    form.SetClientHeight(150);
    A = Make("A", {10, 10, 60, 60}, RGB(255, 0, 0));
    B = Make("B", {40, 40, 90, 90}, RGB(0, 0, 255));
    H = Make("H", {0, 0, 200, 150}, RGB(0, 255, 0));
    H->SetVisible(false);
  }

  TProbe* Make(const std::string& name, TRect r, TColor fill) {
    TProbe* probe = form.Create<TProbe>(&log, fill);
    probe->SetName(name);
    probe->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    return probe;
  }

  // Plays a script of pointer events; what the controls heard meanwhile.
  std::vector<std::string> Run(const std::vector<TPointerStep>& script) {
    log.clear();
    Play(form, script);
    return log;
  }

  TForm form;
  std::vector<std::string> log;
  TProbe* A;
  TProbe* B;
  TProbe* H;
};

struct TScript {
  const char* Name;
  std::vector<TPointerStep> Events;
  std::vector<std::string> Transcript;
};

const TScript kScripts[] = {
    {"hit test picks the later control in an overlap", {Move(45, 45)}, {"B.enter", "B.move(5,5)"}},
    {"leave and enter go out before the move",
     {Move(20, 20), Move(45, 45), Move(20, 20)},
     {"A.enter", "A.move(10,10)", "A.leave", "B.enter", "B.move(5,5)", "B.leave", "A.enter",
      "A.move(10,10)"}},
    {"left and top edges are inside, right and bottom outside",
     {Move(10, 10), Move(9, 9), Move(59, 59), Move(89, 89), Move(90, 90)},
     {"A.enter", "A.move(0,0)", "A.leave", "B.enter", "B.move(19,19)", "B.move(49,49)", "B.leave"}},
    {"a step on a control by name is in its coordinates",
     {Move("B", 0, 0), Down(mbLeft, "A", 49, 49), Up(mbLeft, "A", 49, 49)},
     {"B.enter", "B.move(0,0)", "B.downL(19,19)", "B.click", "B.upL(19,19)"}},
    {"a hidden control receives nothing", {Move(5, 5), Move(150, 100)}, {}},
    {"click comes before the release inside",
     {Move(20, 20), Down(mbLeft, 20, 20), Up(mbLeft, 20, 20)},
     {"A.enter", "A.move(10,10)", "A.downL(10,10)", "A.click", "A.upL(10,10)"}},
    {"release on the last pixel inside clicks",
     {Down(mbLeft, 10, 10), Up(mbLeft, 39, 39)},
     {"A.enter", "A.downL(0,0)", "A.click", "A.upL(29,29)"}},
    {"release just past the right edge does not click",
     {Down(mbLeft, 20, 20), Up(mbLeft, 60, 20)},
     {"A.enter", "A.downL(10,10)", "A.upL(50,10)", "A.leave"}},
    {"moves and release outside the window go to the capturing control",
     {Down(mbLeft, 20, 20), Move(-30, 400), Up(mbLeft, -30, 400)},
     {"A.enter", "A.downL(10,10)", "A.move(-40,390)", "A.leave", "A.upL(-40,390)"}},
    {"while captured only the capturing control hears enter and leave, after each move",
     {Down(mbLeft, 20, 20), Move(70, 70), Move(20, 20), Up(mbLeft, 20, 20)},
     {"A.enter", "A.downL(10,10)", "A.move(60,60)", "A.leave", "A.move(10,10)", "A.enter",
      "A.click", "A.upL(10,10)"}},
    {"a capture that ends over another control sends it no enter",
     {Down(mbLeft, 20, 20), Move(70, 70), Up(mbLeft, 70, 70), Move(71, 71)},
     {"A.enter", "A.downL(10,10)", "A.move(60,60)", "A.leave", "A.upL(60,60)", "B.move(31,31)"}},
    {"the secondary button neither captures nor clicks",
     {Down(mbRight, 20, 20), Move(70, 70), Up(mbRight, 70, 70)},
     {"A.enter", "A.downR(10,10)", "A.leave", "B.enter", "B.move(30,30)", "B.upR(30,30)"}},
    {"leaving the window is a change to no control",
     {Move(20, 20), LeaveWindow(), Move(20, 20)},
     {"A.enter", "A.move(10,10)", "A.leave", "A.enter", "A.move(10,10)"}},
    {"leaving the window while captured tells only the capturing control",
     {Move(70, 70), Down(mbLeft, 70, 70), LeaveWindow(), Up(mbLeft, 300, 300)},
     {"B.enter", "B.move(30,30)", "B.downL(30,30)", "B.leave", "B.upL(260,260)"}},
};

void PrintTo(const TScript& s, std::ostream* out) {
  *out << s.Name;
}

class DispatchScripts : public Dispatch, public ::testing::WithParamInterface<TScript> {};

TEST_P(DispatchScripts, Transcript) {
  EXPECT_EQ(Run(GetParam().Events), GetParam().Transcript);
}

// The case's description as a test name: its words run together.
std::string CaseName(const ::testing::TestParamInfo<TScript>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.Name; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Form, DispatchScripts, ::testing::ValuesIn(kScripts), CaseName);

TEST_F(Dispatch, AFreedControlGetsNoFurtherEvent) {
  Run({Move(20, 20), Down(mbLeft, 20, 20)});
  form.Free(A);
  EXPECT_EQ(form.CaptureControl(), nullptr);
  EXPECT_EQ(form.MouseControl(), nullptr);
  EXPECT_EQ(Run({Move(21, 21), Up(mbLeft, 21, 21)}), std::vector<std::string>{});

  // A control freed by its own click handler gets no release.
  B->OnClickAction = [&] { form.Free(B); };
  EXPECT_EQ(Run({Move(70, 70), Down(mbLeft, 70, 70), Up(mbLeft, 70, 70)}),
            (std::vector<std::string>{"B.enter", "B.move(30,30)", "B.downL(30,30)", "B.click"}));
  EXPECT_EQ(form.Controls().size(), 1u);
}

// A keeps the point where it was pressed under the pointer by moving the window, as a drag bar
// does: where the window has followed, the pointer is still on A, whichever way it went.
TEST_F(Dispatch, AWindowThatFollowsTheCapturedPointerKeepsItsControlUnderIt) {
  form.SetLeft(300);
  form.SetTop(200);
  // The press at 20, 20 grabs A at 10, 10.
  const int grabX = 10, grabY = 10;
  bool follow = true;
  A->OnMoveAction = [&](int x, int y) {
    if (!follow) return;
    form.SetLeft(form.Left() + x - grabX);
    form.SetTop(form.Top() + y - grabY);
  };
  // Steps larger than the grab offset in every direction, and onto B's and H's places.
  EXPECT_EQ(
      Run({Down(mbLeft, 20, 20), Move(20, 45), Move(20, -5), Move(-30, 20), Move(75, 75),
           Move(21, 20)}),
      (std::vector<std::string>{"A.enter", "A.downL(10,10)", "A.move(10,35)", "A.move(10,-15)",
                                "A.move(-40,10)", "A.move(65,65)", "A.move(11,10)"}));
  EXPECT_EQ(form.MouseControl(), A);
  EXPECT_EQ(form.Left(), 300 + 0 - 50 + 55 + 1);
  EXPECT_EQ(form.Top(), 200 + 25 - 25 + 55);
  // The window stops following: the pointer really leaves A, and comes back.
  follow = false;
  EXPECT_EQ(Run({Move(75, 75), Move(20, 20), Up(mbLeft, 20, 20)}),
            (std::vector<std::string>{"A.move(65,65)", "A.leave", "A.move(10,10)", "A.enter",
                                      "A.click", "A.upL(10,10)"}));
}

// The press the form delivered, and to whom, until every button pressed there is released.
TEST_F(Dispatch, PressedControlLastsFromThePressToTheLastRelease) {
  struct TCase {
    TPointerStep Step;
    TProbe* Expected;
  } cases[] = {
      {Move(20, 20), nullptr},
      {Down(mbLeft, 20, 20), A},
      {Down(mbRight, 20, 20), A},  // captured: the second press goes to A as well
      {Up(mbLeft, 20, 20), A},
      {Up(mbRight, 20, 20), nullptr},
      {Down(mbRight, 70, 70), B},
      {Down(mbMiddle, 20, 20), A},  // a press elsewhere starts anew
      {Up(mbMiddle, 20, 20), nullptr},
      {Down(mbLeft, 5, 5), nullptr},  // on no control
      {Up(mbLeft, 5, 5), nullptr},
  };
  for (const auto& c : cases) {
    Run({c.Step});
    EXPECT_EQ(form.PressedControl(), c.Expected) << ToString(c.Step);
  }
  Run({Down(mbLeft, 70, 70)});
  form.Free(B);
  EXPECT_EQ(form.PressedControl(), nullptr) << "a freed control holds no press";
}

// Reports of the window's place come late: a report of an older move of the program's own
// changes nothing, a move the window system made by itself is taken.
TEST_F(Dispatch, LateReportsOfOwnMovesDoNotUndoNewerOnes) {
  form.SetLeft(100);
  form.SetTop(50);
  form.SetLeft(130);
  form.SetTop(70);
  struct TReport {
    int X, Y, Left, Top;
  } reports[] = {
      {100, 0, 130, 70},     // the first move's report, long overtaken
      {130, 50, 130, 70},    // the left of the drag step, its top not yet
      {130, 70, 130, 70},    // the newest
      {400, 300, 400, 300},  // the window system moved the window
      {130, 70, 130, 70},    // an old place again is now the window system's own move
  };
  for (const auto& r : reports) {
    form.WindowMoved(r.X, r.Y);
    EXPECT_EQ(form.Left(), r.Left) << r.X << "," << r.Y;
    EXPECT_EQ(form.Top(), r.Top) << r.X << "," << r.Y;
  }
}

// What the pointer's events and the window system's reports say of the program's own moves: the
// old place while a move is under way is lag, the place asked for settles it, and a move that a
// window manager leaves unreported for half a second, or answers with another place, was refused.
TEST_F(Dispatch, ReportsSettleOwnMovesOrShowThemRefused) {
  uint32_t now = 0;
  SetTickCountSource([&] { return now; });
  enum TKind { Ask, Seen, Report };
  struct TStep {
    TKind Kind;
    uint32_t At;
    int X, Y;
    int Left, Top;  // the form's place afterwards
    bool Pending;   // moves still under way afterwards
  } steps[] = {
      {Ask, 0, 100, 50, 100, 50, true},
      {Seen, 100, 0, 0, 100, 50, true},         // the old place: the move is on its way
      {Seen, 120, 100, 50, 100, 50, false},     // there
      {Ask, 1000, 200, 80, 200, 80, true},      //
      {Seen, 1400, 100, 50, 200, 80, true},     // not yet
      {Seen, 1600, 100, 50, 100, 50, false},    // unreported for too long: refused
      {Ask, 2000, 300, 90, 300, 90, true},      //
      {Report, 2010, 100, 50, 100, 50, false},  // the manager reports the place it kept
      {Seen, 2020, 100, 50, 100, 50, false},    //
      {Ask, 3000, 320, 95, 320, 95, true},      //
      {Report, 3010, 320, 95, 320, 95, false},  // carried out
  };
  for (const auto& step : steps) {
    now = step.At;
    if (step.Kind == Ask) {
      form.SetLeft(step.X);
      form.SetTop(step.Y);
    } else if (step.Kind == Seen) {
      form.WindowSeenAt(step.X, step.Y);
    } else {
      form.WindowMoved(step.X, step.Y);
    }
    EXPECT_EQ(form.Left(), step.Left) << "at " << step.At;
    EXPECT_EQ(form.Top(), step.Top) << "at " << step.At;
    EXPECT_EQ(form.MovesPending(), step.Pending) << "at " << step.At;
  }
  SetTickCountSource({});
}

// Without a window system that moves windows for it (off-screen here), a drag moves the window
// by the pointer's steps and a step of nothing asks for no move.
TEST_F(Dispatch, ADragMovesTheWindowByEachStep) {
  form.SetLeft(10);
  form.SetTop(20);
  form.WindowMoved(10, 20);
  form.BeginDrag();
  EXPECT_FALSE(form.SystemMoving());
  form.DragBy(0, 0);
  EXPECT_FALSE(form.MovesPending());
  form.DragBy(5, -3);
  EXPECT_EQ(form.Left(), 15);
  EXPECT_EQ(form.Top(), 17);
  form.DragBy(-20, 0);
  EXPECT_EQ(form.Left(), -5);
  EXPECT_EQ(form.Top(), 17);
}

TEST_F(Dispatch, CursorFollowsTheControlUnderThePointer) {
  B->SetCursor(crHandPoint);
  Run({Move(20, 20)});
  EXPECT_EQ(form.CurrentCursor(), crDefault);
  Run({Move(45, 45)});
  EXPECT_EQ(form.CurrentCursor(), crHandPoint);
  Run({LeaveWindow()});
  EXPECT_EQ(form.CurrentCursor(), crDefault);
}

TEST_F(Dispatch, PaintsInCreationOrderClippedToEachControl) {
  form.SetColor(RGB(1, 2, 3));
  TBitmap bitmap;
  form.PaintTo(bitmap);
  struct TPoint {
    int X, Y;
    TColor Expected;
  } points[] = {
      {5, 5, RGB(1, 2, 3)},      // outside both: the form's colour, and H is hidden
      {10, 10, RGB(255, 0, 0)},  // A's first pixel
      {39, 39, RGB(255, 0, 0)},  // A alone
      {40, 40, RGB(0, 0, 255)},  // the overlap: B lies above A
      {59, 59, RGB(0, 0, 255)}, {89, 89, RGB(0, 0, 255)},  // B's last pixel
      {90, 90, RGB(1, 2, 3)},                              // B's fill was clipped to B
      {60, 20, RGB(1, 2, 3)},                              // A's fill was clipped to A
  };
  for (const auto& p : points) EXPECT_EQ(bitmap.Pixel(p.X, p.Y), p.Expected) << p.X << "," << p.Y;
}

}  // namespace
