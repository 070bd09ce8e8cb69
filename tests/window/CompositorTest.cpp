// The program under a Wayland compositor (weston, nested in the test's X display), both as a
// native Wayland client and through XWayland: it starts, a person's caption shows on hover, a
// drag on the bar moves the window (the window system carries out the move) with the bar
// pressed until the release, and afterwards the person's caption and the close button answer
// where the window now is.
//
// The compositor's pointer follows the test display's pointer inside the compositor's window,
// which stands at 0, 0 of the display with its output at the same scale: screen coordinates of
// the display are the compositor's. The built-in photograph's window is found on the screen by
// its logo; a user's photo, whose window has the window system's frame in place of the bar, by
// its colour at the top left corner of the window's client area.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DecodedPicture.h"
#include "Harness.h"
#include "People.h"
#include "Weston.h"

namespace {

constexpr int kWidth = 785, kHeight = 482;  // the program's content

enum TClient { clNative, clXWayland };

std::string ClientName(const ::testing::TestParamInfo<TClient>& info) {
  return info.param == clNative ? "Native" : "ThroughXWayland";
}

// Moves the compositor's pointer to a place: from the corner first, since it follows the
// display's pointer by its moves.
void Point(int x, int y) {
  PointerMove(0, 0);
  PointerMove(x, y);
}

class Compositor : public ::testing::TestWithParam<TClient> {
 protected:
  static void SetUpTestSuite() {
    // The test's own display, opened before the programs' environment changes.
    TestDisplay();
    Logo();
    gWeston = std::make_unique<TWeston>("desktop-shell.so");
  }
  static void TearDownTestSuite() { gWeston.reset(); }

  void SetUp() override {
    ASSERT_TRUE(gWeston && gWeston->Ready()) << (gWeston ? gWeston->Problem() : "");
    Start(*gWeston);
  }

  void Start(const TWeston& weston) {
    FEnvironment = std::make_unique<TEnvironment>();
    FEnvironment->Set("XDG_RUNTIME_DIR", weston.Folder());
    FEnvironment->Set("WAYLAND_DISPLAY", weston.Socket());
    if (GetParam() == clNative) {
      FEnvironment->Set("DISPLAY", std::nullopt);
      FEnvironment->Set("QT_QPA_PLATFORM", std::nullopt);
    } else {
      FEnvironment->Set("DISPLAY", weston.XDisplay());
      FEnvironment->Set("QT_QPA_PLATFORM", std::string("xcb"));
    }
    Park();
    FRun = std::make_unique<TProgramRun>(Ini({{"tovrin", "Tovrin"}}), BuiltProgram(), true);
    FEnvironment.reset();
    ASSERT_TRUE(WaitFor([&] {
      return Find(Capture(0, 0, kOutputWidth - 40, kOutputHeight - 40), Logo()).has_value();
    })) << "the window did not show: "
        << FRun->ErrorText();
    // Drawn: the photograph has stopped changing above the band.
    ASSERT_TRUE(WaitFor([&] {
      TShot first = Photo();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return Photo() == first;
    }));
    Locate();
    FEmpty = Caption();
  }

  void TearDown() override { FRun.reset(); }

  // Parks the pointer in the bottom right corner, off every window.
  static void Park() { Point(kOutputWidth - 1, kOutputHeight - 1); }

  // The content's top left corner once the window stands still, the pointer parked.
  std::pair<int, int> Origin() const {
    Park();
    std::optional<std::pair<int, int>> last, now;
    WaitFor([&] {
      now = Find(Capture(0, 0, kOutputWidth - 40, kOutputHeight - 40), Logo());
      bool still = now && now == last;
      last = now;
      if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return still;
    });
    return last ? *last : std::pair{-1, -1};
  }

  TShot Photo() const { return Capture(FLeft, FTop + 30, kWidth, 400); }
  TShot Caption() const {
    return Capture(FLeft + kCaptionLeft, FTop + kCaptionTop, kCaptionWidth, kCaptionHeight);
  }
  TShot Bar() const { return Capture(FLeft + 100, FTop + 2, 600, 16); }

  void Locate() { std::tie(FLeft, FTop) = Origin(); }

  // Points at tovrin until the caption shows; false if it never does.
  bool CaptionOnHover() {
    const TSpot& tovrin = kSpots[0];
    int x = FLeft + tovrin.Left + tovrin.Width / 2, y = FTop + tovrin.Top + 20;
    int wiggle = 0;
    return WaitFor([&] {
      Point(x + wiggle++ % 2, y);
      return !(Caption() == FEmpty);
    });
  }

  bool CloseButtonCloses() {
    Point(FLeft + 774, FTop + 10);
    PointerDown();
    PointerUp();
    return FRun->WaitForExit(std::chrono::seconds(5)) == 0;
  }

  static inline std::unique_ptr<TWeston> gWeston;
  std::unique_ptr<TEnvironment> FEnvironment;
  std::unique_ptr<TProgramRun> FRun;
  TShot FEmpty;
  int FLeft = 0, FTop = 0;
};

TEST_P(Compositor, DragMovesTheWindowAndPointingFollows) {
  EXPECT_TRUE(CaptionOnHover()) << "no caption on hover before the drag";
  Park();
  EXPECT_TRUE(WaitFor([&] { return Caption() == FEmpty; }));

  TShot normal = Bar();
  int x = FLeft + 400, y = FTop + 10;
  Point(x, y);
  PointerDown();
  // The program has handed the move over once the bar shows pressed; the compositor takes it
  // over within a moment, as a hand would wait before moving (nothing the test can see tells
  // when the compositor has taken the pointer).
  EXPECT_TRUE(WaitFor([&] { return Bar() != normal; })) << "the bar does not show pressed";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  PointerMove(x - 30, y + 20);
  PointerMove(x - 60, y + 40);
  EXPECT_TRUE(WaitFor([&] { return Capture(FLeft - 60 + 100, FTop + 40 + 2, 600, 16) != normal; }))
      << "the bar is not pressed while the window moves";
  PointerUp();
  auto [left, top] = Origin();
  EXPECT_EQ(left, FLeft - 60);
  EXPECT_EQ(top, FTop + 40);
  FLeft = left;
  FTop = top;
  EXPECT_TRUE(WaitFor([&] { return Bar() == normal; })) << "the bar stays pressed";

  EXPECT_TRUE(CaptionOnHover()) << "no caption over the person after the drag";
  EXPECT_TRUE(CloseButtonCloses()) << FRun->ErrorText();
}

INSTANTIATE_TEST_SUITE_P(Weston, Compositor, ::testing::Values(clNative, clXWayland), ClientName);

// Starts the program as a native client of `weston`, in a session without X, with `args`.
std::unique_ptr<TProgramRun> StartNative(const TWeston& weston,
                                         const std::vector<std::string>& args = {}) {
  TEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", weston.Folder());
  environment.Set("WAYLAND_DISPLAY", weston.Socket());
  environment.Set("DISPLAY", std::nullopt);
  environment.Set("QT_QPA_PLATFORM", std::nullopt);
  return std::make_unique<TProgramRun>(Ini({}), BuiltProgram(), true, args);
}

// The compositor goes away under a native client: the program ends with status 1 and one line.
TEST(CompositorGone, TheNativeProgramEndsWithStatus1AndOneLine) {
  TestDisplay();
  Logo();
  auto weston = std::make_unique<TWeston>("desktop-shell.so");
  ASSERT_TRUE(weston->Ready()) << weston->Problem();
  std::unique_ptr<TProgramRun> run = StartNative(*weston);
  ASSERT_TRUE(WaitFor(LogoShows)) << run->ErrorText();
  weston.reset();
  EXPECT_EQ(run->WaitForExit(std::chrono::seconds(5)), 1);
  std::string errors = run->ErrorText();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// The compositor's output goes to sleep (idle) under a native client: the compositor sends no
// more frame callbacks, the only sign a client gets, and the band rests; it moves again once the
// output wakes.
TEST(CompositorAsleep, TheNativeBandRestsWhileTheOutputSleeps) {
  TestDisplay();
  Logo();
  Point(kOutputWidth - 1, kOutputHeight - 1);
  auto weston = std::make_unique<TWeston>("desktop-shell.so", 5);
  ASSERT_TRUE(weston->Ready()) << weston->Problem();
  std::unique_ptr<TProgramRun> run = StartNative(*weston);
  ASSERT_TRUE(WaitFor(LogoShows)) << run->ErrorText();
  auto wakeUps = [&] {
    long before = WakeUps(run->Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return WakeUps(run->Pid()) - before;
  };
  EXPECT_GT(wakeUps(), 5) << "the band does not move while the window shows";
  EXPECT_TRUE(WaitFor([&] { return wakeUps() == 0; }, std::chrono::seconds(15)))
      << "the band goes on while nobody can see it";
  // Input wakes the output.
  Point(kOutputWidth / 2, kOutputHeight / 2);
  EXPECT_TRUE(WaitFor([&] { return wakeUps() > 5; })) << "the band does not move again";
}

// On an output of scale 2 the native program draws the pictures of twice the size, which the
// compositor shows pixel for pixel: a piece of the bar of twice the size is found on the screen.
TEST(CompositorAtScale2, TheNativeWindowShowsThePicturesOfTwiceTheSize) {
  TestDisplay();
  Logo();
  Point(kOutputWidth - 1, kOutputHeight - 1);
  auto weston = std::make_unique<TWeston>("desktop-shell.so", 0, 2);
  ASSERT_TRUE(weston->Ready()) << weston->Problem();
  std::unique_ptr<TProgramRun> run = StartNative(*weston);
  TDecoded bar = Decode(BarJpg2x);
  TShot piece{0, 0, 48, 24, {}};
  for (int y = 8; y < 8 + piece.Height; ++y)
    for (int x = 400; x < 400 + piece.Width; ++x) piece.Pixels.push_back(bar.At(x, y));
  EXPECT_TRUE(WaitFor([&] {
    return Find(Capture(0, 0, kOutputWidth, kOutputHeight), piece).has_value();
  })) << run->ErrorText();
}

// A user's photo in a native window: found by its colour at the top of the window's client
// area, a tagged face shows its caption under the pointer, and a face tagged there with the
// pointer and the keyboard is saved in the sidecar.
TEST(CompositorPhoto, TheNativeWindowShowsAUsersPhotoAndTagsItsPeople) {
  TestDisplay();
  Point(kOutputWidth - 1, kOutputHeight - 1);
  auto weston = std::make_unique<TWeston>("desktop-shell.so");
  ASSERT_TRUE(weston->Ready()) << weston->Problem();
  std::string photo = weston->Folder() + "/group.jpg";
  ASSERT_EQ(RunCommand({"convert", "-size", "600x400", "xc:#708090", "-fill", "#c03030", "-draw",
                        "rectangle 100,100 199,199", photo}),
            0);
  ASSERT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                        "-XMP-mwg-rs:RegionInfo={RegionList=[{Area={X=0.25,Y=0.375,W=0.1667,"
                        "H=0.25,Unit=normalized},Name=Ann,Type=Face}]}",
                        photo}),
            0);
  std::unique_ptr<TProgramRun> run = StartNative(*weston, {photo});
  // The photo's flat colour, as its JPEG decodes.
  std::optional<std::pair<int, int>> at = PhotoOrigin(0x708090, 3);
  ASSERT_TRUE(at.has_value()) << run->ErrorText();
  auto [left, top] = *at;
  // The caption line: below the photo (400).
  auto caption = [&, left = left, top = top] { return Capture(left + 4, top + 404, 592, 37); };
  TShot empty = caption();
  int wiggle = 0;
  EXPECT_TRUE(WaitFor([&, left = left, top = top] {
    Point(left + 150 + wiggle++ % 2, top + 150);
    return caption() != empty;
  })) << "no caption over the tagged face";

  // Tagging: a click on the photo gives the window the keyboard; Ctrl+E, a box, a name, Ctrl+S.
  Point(left + 500, top + 350);
  PointerDown();
  PointerUp();
  // Each step waits for what it shows: the frame of the editing around the photo and the
  // editing's words in the caption line, then the box drawn with its name field (and the caption
  // line asking for the name), so that no key or drag comes before the window is ready for it.
  auto window = [&, left = left, top = top] { return Capture(left, top, 600, 400); };
  TShot before = Settled(window), line = Settled(caption);
  RunCommand({"xdotool", "key", "ctrl+e"});
  EXPECT_TRUE(WaitFor([&] { return window() != before && caption() != line; }))
      << "no sign of the editing";
  before = Settled(window);
  line = Settled(caption);
  Point(left + 300, top + 100);
  PointerDown();
  for (int step = 1; step <= 4; ++step) Point(left + 300 + 25 * step, top + 100 + 25 * step);
  PointerUp();
  EXPECT_TRUE(WaitFor([&] { return window() != before && caption() != line; })) << "no box drawn";
  Settled(window);
  RunCommand({"xdotool", "type", "--delay", "30", "Ben"});
  RunCommand({"xdotool", "key", "Return", "ctrl+s"});
  std::string sidecar = photo + ".xmp";
  std::string names;
  EXPECT_TRUE(WaitFor([&] {
    names.clear();
    if (FILE* pipe =
            popen(("exiftool -q -q -s3 -sep , -XMP-mwg-rs:RegionName '" + sidecar + "' 2>/dev/null")
                      .c_str(),
                  "r")) {
      char line[256];
      while (fgets(line, sizeof line, pipe)) names += line;
      pclose(pipe);
    }
    return names == "Ann,Ben\n";
  })) << names
      << run->ErrorText();
}

// The native window walks a folder with Page Down, and opens its menu on a right click and its
// help on F1, each a window of the compositor's over the photo.
TEST(CompositorFolder, TheNativeWindowStepsThroughAFolderAndShowsItsMenuAndHelp) {
  TestDisplay();
  Point(kOutputWidth - 1, kOutputHeight - 1);
  auto weston = std::make_unique<TWeston>("desktop-shell.so");
  ASSERT_TRUE(weston->Ready()) << weston->Problem();
  std::string folder = weston->Folder() + "/photos";
  ASSERT_EQ(RunCommand({"mkdir", "-p", folder}), 0);
  ASSERT_EQ(RunCommand({"convert", "-size", "600x400", "xc:#c03030", folder + "/a2.png"}), 0);
  ASSERT_EQ(RunCommand({"convert", "-size", "600x400", "xc:#3030c0", folder + "/a10.png"}), 0);
  std::unique_ptr<TProgramRun> run = StartNative(*weston, {folder});
  std::optional<std::pair<int, int>> at = PhotoOrigin(0xC03030);
  ASSERT_TRUE(at.has_value()) << run->ErrorText();
  auto [left, top] = *at;
  auto photo = [&, left = left, top = top] { return Capture(left, top, 600, 400); };
  auto middle = [&] { return photo().At(300, 200); };
  EXPECT_TRUE(WaitFor([&] { return middle() == 0xC03030; })) << std::hex << middle();
  // A click on the photo gives the window the keyboard.
  Point(left + 500, top + 350);
  PointerDown();
  PointerUp();
  RunCommand({"xdotool", "key", "Next"});
  EXPECT_TRUE(WaitFor([&] { return middle() == 0x3030C0; })) << "Page Down did not step on";
  // What the photo shows with the pointer (which the compositor draws) where it will click.
  Point(left + 100, top + 100);
  TShot before = Settled(photo);
  PointerDown(3);
  PointerUp(3);
  std::optional<std::array<int, 4>> menu;
  EXPECT_TRUE(WaitFor([&] {
    menu = Settled(photo).DiffBox(before);
    return menu.has_value();
  })) << "no menu came";
  if (menu) {
    EXPECT_GE((*menu)[0], 95) << "the menu is not where the button was let go";
    EXPECT_GE((*menu)[1], 75) << "the menu is not where the button was let go";
  }
  RunCommand({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return Settled(photo) == before; })) << "Escape left the menu";
  RunCommand({"xdotool", "key", "F1"});
  EXPECT_TRUE(WaitFor([&] { return Settled(photo) != before; })) << "no help came";
  RunCommand({"xdotool", "key", "F1"});
  EXPECT_TRUE(WaitFor([&] { return Settled(photo) == before; })) << "F1 left the help";
}

// A kiosk compositor gives the native window the whole output: the window takes it, the content
// stands centred in it on the dark surround, and pointing and the close button follow the content.
TEST(CompositorKiosk, TheNativeContentIsCentredAndPointingFollows) {
  TestDisplay();
  Logo();
  Point(kOutputWidth - 1, kOutputHeight - 1);
  auto weston = std::make_unique<TWeston>("kiosk-shell.so");
  ASSERT_TRUE(weston->Ready()) << weston->Problem();
  std::unique_ptr<TProgramRun> run = StartNative(*weston);
  const int left = (kOutputWidth - kWidth) / 2, top = (kOutputHeight - kHeight) / 2;
  std::optional<std::pair<int, int>> at;
  EXPECT_TRUE(WaitFor([&] {
    at = Find(Capture(0, 0, kOutputWidth - 40, kOutputHeight - 40), Logo());
    return at == std::pair{left, top};
  })) << (at ? std::to_string(at->first) + "," + std::to_string(at->second) : "no logo")
      << " " << run->ErrorText();
  // The window itself has the output's size (the compositor need not centre a smaller one): the
  // program's dark surround lies around the content.
  EXPECT_EQ(Capture(left / 2, kOutputHeight / 2, 1, 1).At(0, 0) & 0xFFFFFF, 0x202020u);
  auto caption = [&] {
    return Capture(left + kCaptionLeft, top + kCaptionTop, kCaptionWidth, kCaptionHeight);
  };
  TShot empty = caption();
  const TSpot& tovrin = kSpots[0];
  int wiggle = 0;
  EXPECT_TRUE(WaitFor([&] {
    Point(left + tovrin.Left + tovrin.Width / 2 + wiggle++ % 2, top + tovrin.Top + 20);
    return caption() != empty;
  })) << "no caption over the person";
  Point(left + 774, top + 10);
  PointerDown();
  PointerUp();
  EXPECT_EQ(run->WaitForExit(std::chrono::seconds(5)), 0);
}

}  // namespace
