// The keyboard as a person uses it: real key presses (xdotool key) on the real window, the
// caption line and the focus rectangle read back from the screen and compared with what the
// pointer shows for the same people.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "Harness.h"
#include "People.h"

namespace {

// The photograph between the bar and the caption line (which nothing but the focus rectangle
// changes), in client coordinates.
constexpr int kPhotoTop = 20, kPhotoHeight = 410;

class KeyboardWindow : public ::testing::Test {
 protected:
  void Start(const std::optional<std::string>& dataIni) {
    PointerMove(5, 1000);  // well away from where the window opens
    FRun = std::make_unique<TProgramRun>(dataIni);
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard(); })) << "the window took no keyboard focus";
    FEmpty = Caption();
    FPhoto = Photo();
  }

  bool HasKeyboard() const {
    Window focus;
    int revert;
    XGetInputFocus(TestDisplay(), &focus, &revert);
    for (Window w = focus; w && w != PointerRoot;) {
      if (w == FRun->Handle()) return true;
      Window root, parent, *children = nullptr;
      unsigned count;
      if (!XQueryTree(TestDisplay(), w, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      w = parent == root ? 0 : parent;
    }
    return false;
  }

  TShot Caption() const {
    return FRun->CaptureClient(kCaptionLeft, kCaptionTop, kCaptionWidth, kCaptionHeight);
  }
  TShot Photo() const { return FRun->CaptureClient(0, kPhotoTop, 785, kPhotoHeight); }

  void MoveTo(int clientX, int clientY) {
    PointerMove(FRun->ScreenX(clientX), FRun->ScreenY(clientY));
  }

  // The caption once it has stopped changing.
  TShot Settled() const {
    return ::Settled([&] { return Caption(); });
  }

  // What the caption shows while the pointer is over the person; the pointer then leaves the
  // window, and the caption empties.
  TShot ByPointer(const std::string& name) {
    TPoint p = Probe(SpotIndex(name));
    MoveTo(p.X, p.Y);
    WaitFor([&] { return !(Caption() == FEmpty); });
    TShot shot = Settled();
    MoveTo(770, 120);
    EXPECT_TRUE(WaitFor([&] { return Caption() == FEmpty; }));
    PointerMove(5, 1000);
    return shot;
  }

  ::testing::AssertionResult CaptionBecomes(const TShot& expected) {
    if (WaitFor([&] { return Caption() == expected; }) && Settled() == expected)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the caption line shows something else";
  }

  // The focus rectangle: the photograph differs from its first look only on the person's edge.
  ::testing::AssertionResult RectangleAround(const std::string& name) {
    const TSpot& s = kSpots[SpotIndex(name)];
    std::optional<std::array<int, 4>> box;
    WaitFor([&] {
      box = Photo().DiffBox(FPhoto);
      return box && (*box)[0] == s.Left && (*box)[2] == s.Left + s.Width - 1 &&
             (*box)[1] + kPhotoTop == s.Top && (*box)[3] + kPhotoTop == s.Top + s.Height - 1;
    });
    if (!box) return ::testing::AssertionFailure() << "no focus rectangle";
    if ((*box)[0] == s.Left && (*box)[2] == s.Left + s.Width - 1 &&
        (*box)[1] + kPhotoTop == s.Top && (*box)[3] + kPhotoTop == s.Top + s.Height - 1)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the photograph changed in x " << (*box)[0] << "-" << (*box)[2] << ", y "
           << (*box)[1] + kPhotoTop << "-" << (*box)[3] + kPhotoTop << ", not around " << name;
  }

  std::unique_ptr<TProgramRun> FRun;
  TShot FEmpty;
  TShot FPhoto;
};

TEST_F(KeyboardWindow, TabArrowsAndEscapeWalkThePeopleAsThePointerShowsThem) {
  Start(Ini({{"tovrin", "Alpha"}, {"morvane", "Beta"}, {"glimdor", "Delta"}}));
  TShot alpha = ByPointer("tovrin");
  TShot beta = ByPointer("morvane");
  TShot delta = ByPointer("glimdor");
  ASSERT_FALSE(alpha == beta);
  ASSERT_TRUE(Photo() == FPhoto) << "the pointer alone draws no focus rectangle";

  Key("Tab");
  EXPECT_TRUE(CaptionBecomes(alpha));
  EXPECT_TRUE(RectangleAround("tovrin"));
  Key("Tab");
  EXPECT_TRUE(CaptionBecomes(beta));
  EXPECT_TRUE(RectangleAround("morvane"));
  Key("shift+Tab");
  EXPECT_TRUE(CaptionBecomes(alpha));
  Key("Right");
  EXPECT_TRUE(CaptionBecomes(beta));
  Key("Down");
  EXPECT_TRUE(CaptionBecomes(delta));
  EXPECT_TRUE(RectangleAround("glimdor"));
  Key("Left");  // nobody further left: nothing happens
  Key("Escape");
  EXPECT_TRUE(CaptionBecomes(FEmpty));
  EXPECT_TRUE(WaitFor([&] { return Photo() == FPhoto; })) << "the focus rectangle went";
}

TEST_F(KeyboardWindow, ThePointerHidesTheRectangleAndWins) {
  Start(Ini({{"tovrin", "Alpha"}, {"morvane", "Beta"}}));
  TShot beta = ByPointer("morvane");
  Key("Tab");
  ASSERT_TRUE(RectangleAround("tovrin"));
  MoveTo(760, 110);  // onto the bare photograph, somewhere the pointer has not been
  EXPECT_TRUE(WaitFor([&] { return Photo() == FPhoto; })) << "the pointer hides the rectangle";
  TPoint p = Probe(SpotIndex("morvane"));
  MoveTo(p.X, p.Y);
  EXPECT_TRUE(CaptionBecomes(beta));
}

TEST_F(KeyboardWindow, TypedLettersFindAPersonByTheirText) {
  // "Dělník" is found by "de": letter case and diacritics do not count.
  Start(Ini({{"tovrin", "Alpha"}, {"glimdor", "D\xECln\xEDk"}, {"qarn", "Dana"}}));
  TShot glimdor = ByPointer("glimdor");
  RunCommand({"xdotool", "type", "--delay", "60", "de"});
  EXPECT_TRUE(CaptionBecomes(glimdor));
  EXPECT_TRUE(RectangleAround("glimdor"));
}

struct TClosing {
  const char* Name;
  std::vector<const char*> Keys;
};

const TClosing kClosings[] = {
    {"EnterOnTheCloseButton", {"shift+Tab", "Return"}},
    {"SpaceOnTheCloseButton", {"shift+Tab", "space"}},
    {"KeypadEnterOnTheCloseButton", {"shift+Tab", "KP_Enter"}},
    {"CtrlQ", {"ctrl+q"}},
    {"CtrlW", {"ctrl+w"}},
};

void PrintTo(const TClosing& c, std::ostream* out) {
  *out << c.Name;
}

class KeyboardClosing : public KeyboardWindow, public ::testing::WithParamInterface<TClosing> {};

TEST_P(KeyboardClosing, EndsTheProgramWithStatus0) {
  Start(Ini({}));
  for (const char* keys : GetParam().Keys) Key(keys);
  auto status = FRun->WaitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardClosing, ::testing::ValuesIn(kClosings),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
