// The viewer's window of a user's photo and the program's bar: where the window system frames
// the window (weston, natively with the toolkit's frame and through XWayland with weston's own)
// the photo starts at the top of the client area, under the system's title, and the bar and its
// logo show nowhere; on an X server without a window manager, which gives the window no frame,
// the bar stays above the photo so that the window can still be moved and closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Harness.h"
#include "Reader.h"
#include "Weston.h"

// After the test library, whose names the X headers' macros would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr uint32_t kPhotoColour = 0x708090;
// Small enough for the window to open without the people list, tall enough that the window
// shows the photo above the moving band where WaitForWindow looks.
constexpr int kPhotoWidth = 700, kPhotoHeight = 500;
// The desktop's background behind the windows (TWeston's settings).
constexpr uint32_t kDesktop = 0x305070;
constexpr int kBarHeight = 20, kLogoWidth = 80;

// A photo of one flat colour, kPhotoWidth x kPhotoHeight, in `folder`; its path.
std::string MakePhoto(const std::string& folder) {
  std::string photo = folder + "/group.png";
  EXPECT_EQ(RunCommand({"convert", "-size",
                        std::to_string(kPhotoWidth) + "x" + std::to_string(kPhotoHeight),
                        "xc:#708090", photo}),
            0);
  return photo;
}

// Every pixel of `shot` is the photo's.
bool AllPhoto(const TShot& shot) {
  if (shot.Width == 0) return false;
  for (uint32_t pixel : shot.Pixels)
    if (pixel != kPhotoColour) return false;
  return true;
}

// Pixels of `shot` dark enough to be a title's letters on a light title bar.
int DarkPixels(const TShot& shot) {
  int dark = 0;
  for (uint32_t pixel : shot.Pixels)
    dark += ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
  return dark;
}

// The bar's parts, by the names a screen reader reads.
const std::vector<std::string> kBarParts = {"P\u0159esunout okno", "Zav\u0159\u00EDt", "Logo"};

// The names of the parts of the program's window that a screen reader finds.
std::vector<std::string> PartNames(pid_t pid) {
  std::vector<std::string> names;
  TReader reader("parts", pid);
  while (auto line = reader.Next()) {
    if (line->empty() || (*line)[0] == "end") break;
    if ((*line)[0] == "part" && line->size() > 2) names.push_back((*line)[2]);
  }
  EXPECT_EQ(reader.Wait(), 0);
  return names;
}

// How many of the bar's parts are among `names`.
long BarPartsAmong(const std::vector<std::string>& names) {
  return std::count_if(kBarParts.begin(), kBarParts.end(), [&](const std::string& part) {
    return std::find(names.begin(), names.end(), part) != names.end();
  });
}

// One X display of weston's XWayland, opened for the test's questions.
class TXWaylandDisplay {
 public:
  explicit TXWaylandDisplay(const std::string& name) : FDisplay(XOpenDisplay(name.c_str())) {}
  ~TXWaylandDisplay() {
    if (FDisplay) XCloseDisplay(FDisplay);
  }
  TXWaylandDisplay(const TXWaylandDisplay&) = delete;
  TXWaylandDisplay& operator=(const TXWaylandDisplay&) = delete;

  Display* Handle() const { return FDisplay; }

  // The viewable window that process `pid` made, among the root's children and their children
  // (a window manager puts each client window into a frame of its own), or 0.
  Window WindowOf(pid_t pid) const { return Search(DefaultRootWindow(FDisplay), pid, 2); }

  // The window's title as the window manager reads it (_NET_WM_NAME).
  std::string Title(Window window) const {
    std::string title;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(FDisplay, window, XInternAtom(FDisplay, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(FDisplay, "UTF8_STRING", False), &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return title;
  }

  // Where the window's client area starts on the screen.
  std::pair<int, int> Origin(Window window) const {
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(FDisplay, window, DefaultRootWindow(FDisplay), 0, 0, &x, &y, &child);
    return {x, y};
  }

 private:
  Window Search(Window parent, pid_t pid, int depth) const {
    Window root, up, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(FDisplay, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(FDisplay, children[i], &attributes) ||
          attributes.map_state != IsViewable)
        continue;
      if (Pid(children[i]) == pid)
        found = children[i];
      else if (depth > 1)
        found = Search(children[i], pid, depth - 1);
    }
    if (children) XFree(children);
    return found;
  }

  long Pid(Window window) const {
    long pid = -1;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(FDisplay, window, XInternAtom(FDisplay, "_NET_WM_PID", False), 0, 1,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
  }

  Display* FDisplay;
};

enum TClient { clNative, clXWayland };

class FramedViewer : public ::testing::TestWithParam<TClient> {};

TEST_P(FramedViewer, ThePhotoStartsAtTheTopOfTheClientAreaUnderTheSystemsTitle) {
  TestDisplay();
  const TShot& logo = Logo();
  ASSERT_GT(logo.Width, 0) << "the built-in photograph's logo could not be read";
  PointerMove(kOutputWidth - 1, kOutputHeight - 1);
  TWeston weston("desktop-shell.so");
  ASSERT_TRUE(weston.Ready()) << weston.Problem();
  TReaderSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem();
  std::string photo = MakePhoto(weston.Folder());
  std::unique_ptr<TProgramRun> run;
  {
    TEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", weston.Folder());
    environment.Set("WAYLAND_DISPLAY", weston.Socket());
    if (GetParam() == clNative) {
      environment.Set("DISPLAY", std::nullopt);
      environment.Set("QT_QPA_PLATFORM", std::nullopt);
    } else {
      environment.Set("DISPLAY", weston.XDisplay());
      environment.Set("QT_QPA_PLATFORM", std::string("xcb"));
    }
    run = std::make_unique<TProgramRun>(Ini({}), BuiltProgram(), true,
                                        std::vector<std::string>{photo});
  }
  std::optional<std::pair<int, int>> at = PhotoOrigin(kPhotoColour);
  ASSERT_TRUE(at.has_value()) << "the photo did not show: " << run->ErrorText();
  auto [left, top] = *at;
  ASSERT_GE(top, 24) << "no room above the photo for a title";

  if (GetParam() == clXWayland) {
    // The window manager's own view of the window: its title, and where its client area is.
    TXWaylandDisplay display(weston.XDisplay());
    ASSERT_NE(display.Handle(), nullptr) << "XWayland's display cannot be opened";
    Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = display.WindowOf(run->Pid())) != 0; }));
    EXPECT_EQ(display.Title(window), "group.png");
    EXPECT_EQ(display.Origin(window), std::pair(left, top))
        << "the photo does not start at the client area's top left corner";
  }
  // The client's top rows, where the bar was, are the photo's; the logo shows nowhere.
  EXPECT_TRUE(AllPhoto(Capture(left, top, kPhotoWidth, kBarHeight)))
      << "the top rows of the window are not the photo";
  EXPECT_TRUE(AllPhoto(Capture(left, top + kPhotoHeight - 1, kPhotoWidth, 1)))
      << "the photo is not shown whole from the top";
  EXPECT_FALSE(Find(Capture(0, 0, kOutputWidth, kOutputHeight), logo).has_value())
      << "the program's logo shows";
  // Above the photo the system's title bar: no desktop shows through, and its middle holds the
  // letters of the title.
  TShot above = Capture(left, top - 24, kPhotoWidth, 24);
  int desktop = 0;
  for (uint32_t pixel : above.Pixels) desktop += pixel == kDesktop;
  EXPECT_EQ(desktop, 0) << "the desktop shows right above the photo: no frame";
  EXPECT_GT(DarkPixels(Capture(left + kPhotoWidth / 4, top - 24, kPhotoWidth / 2, 24)), 30)
      << "no title above the photo";
  // A screen reader finds the photo and none of the bar's parts.
  std::vector<std::string> parts = PartNames(run->Pid());
  EXPECT_NE(std::find(parts.begin(), parts.end(), "group.png"), parts.end()) << "no photo";
  EXPECT_EQ(BarPartsAmong(parts), 0);
}

INSTANTIATE_TEST_SUITE_P(Weston, FramedViewer, ::testing::Values(clNative, clXWayland),
                         [](const ::testing::TestParamInfo<TClient>& info) {
                           return std::string(info.param == clNative ? "Native"
                                                                     : "ThroughXWayland");
                         });

// The test's own X server has no window manager: the window has no frame, and the program's bar
// with its logo stays above the photo.
TEST(UnframedViewer, OnAnXServerWithoutAWindowManagerTheBarStaysAboveThePhoto) {
  TestDisplay();
  const TShot& logo = Logo();
  ASSERT_GT(logo.Width, 0) << "the built-in photograph's logo could not be read";
  TReaderSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem();
  // The test's own home (its session's) holds the photo.
  TProgramRun run(Ini({}), BuiltProgram(), true, {MakePhoto(std::getenv("HOME"))});
  ASSERT_TRUE(run.WaitForWindow()) << run.ErrorText();
  EXPECT_TRUE(WaitFor([&] { return run.CaptureClient(0, 0, logo.Width, logo.Height) == logo; }))
      << "no logo at the window's top left corner";
  TShot bar = run.CaptureClient(0, kBarHeight - 1, kPhotoWidth, 1);
  EXPECT_FALSE(AllPhoto(bar)) << "the row above the photo is no bar";
  // (The logo reaches a row lower than the bar, as in the built-in photograph.)
  EXPECT_TRUE(AllPhoto(run.CaptureClient(kLogoWidth, kBarHeight, kPhotoWidth - kLogoWidth, 1)))
      << "the photo does not start under the bar";
  EXPECT_TRUE(AllPhoto(run.CaptureClient(0, kBarHeight + kPhotoHeight - 1, kPhotoWidth, 1)))
      << "the photo is not shown whole under the bar";
  // A screen reader finds each of the bar's parts.
  EXPECT_EQ(BarPartsAmong(PartNames(run.Pid())), 3);
}

}  // namespace
