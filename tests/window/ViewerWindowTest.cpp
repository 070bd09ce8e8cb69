// The user's photo in the viewer's window, as a person zooms and pans it: a tagged face stays
// under the pointer through the wheel, a drag, a new window size and full screen; a double click
// or Enter zooms to a face and back; Ctrl+1 shows the photo's own pixels and Ctrl+0 fits it
// again; a screen reader finds each person where the face shows, and hears which are out of
// view. Places are read from the screen, never from the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DrawnFaces.h"
#include "Harness.h"
#include "Reader.h"

namespace {

namespace fs = std::filesystem;

// A 2400 x 1600 photo on a slate background with three square faces, 160 pixels each.
struct TFace {
  int Left, Top;
  const char* Colour;
  const char* Name;
};
constexpr int kPhotoWidth = 2400, kPhotoHeight = 1600, kFaceSize = 160;
const TFace kAnn{700, 640, "red", "Ann"};
const TFace kBen{1900, 200, "lime", "Ben"};
const TFace kCid{1120, 720, "magenta", "Cid"};  // at the photo's centre

// The window on the test's 1280 x 1024 screen: the photo fitted to 1152 x 768 below the bar,
// then the caption line and the band.
constexpr int kBar = 20, kBelow = 55;
constexpr int kFittedWidth = 1152, kFittedHeight = 768;

bool IsRed(uint32_t P) {
  int r = (P >> 16) & 0xFF, g = (P >> 8) & 0xFF, b = P & 0xFF;
  return r > 150 && g < 90 && b < 90;
}
bool IsLime(uint32_t P) {
  int r = (P >> 16) & 0xFF, g = (P >> 8) & 0xFF, b = P & 0xFF;
  return g > 150 && r < 90 && b < 90;
}
// Nearer to lime than to the background: a face's edge, blurred by the scaling, counts up to
// halfway.
bool NearerLime(uint32_t P) {
  int r = (P >> 16) & 0xFF, g = (P >> 8) & 0xFF, b = P & 0xFF;
  int lime = r * r + (255 - g) * (255 - g) + b * b;
  int slate = (r - 0x70) * (r - 0x70) + (g - 0x80) * (g - 0x80) + (b - 0x90) * (b - 0x90);
  return lime < slate;
}
bool IsMagenta(uint32_t P) {
  int r = (P >> 16) & 0xFF, g = (P >> 8) & 0xFF, b = P & 0xFF;
  return r > 150 && b > 150 && g < 90;
}

// The settings file, as the program finds it in the session's home.
std::string SettingsFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder =
      config && *config == '/' ? config : std::string(home ? home : "") + "/.config";
  return folder + "/foto/foto.ini";
}

// A settings file that says only whether the people list is open: no window size remembered.
void WriteSettings(bool PeopleList) {
  fs::create_directories(fs::path(SettingsFile()).parent_path());
  std::ofstream(SettingsFile()) << "[view]\nPeopleList=" << (PeopleList ? 1 : 0) << "\n";
}

// The zoom, the pan and the window's geometry are looked at with the people list closed; the
// tests with it open say so.
class ViewerWindow : public ::testing::Test {
 protected:
  ViewerWindow() {
    fs::create_directories(FFolder);
    WriteSettings(false);
  }
  ~ViewerWindow() override { fs::remove_all(FFolder); }

  // The photo with its three faces drawn; tagged with their names, or with no one tagged.
  std::string Photo(bool Tagged = true) {
    std::string photo = FFolder + "/group.jpg";
    std::vector<TDrawnFace> faces;
    for (const TFace* face : {&kAnn, &kBen, &kCid})
      faces.push_back({face->Left, face->Top, face->Left + kFaceSize, face->Top + kFaceSize,
                       face->Colour, face->Name});
    EXPECT_EQ(RunCommand(DrawnFacesCommand(photo, kPhotoWidth, kPhotoHeight, "#708090", faces)), 0);
    if (!Tagged) return photo;
    EXPECT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                          RegionInfoArgument(faces, kPhotoWidth, kPhotoHeight), photo}),
              0);
    return photo;
  }

  // The client point of a place of the photo (in its own pixels) while it shows fitted.
  static int FittedX(double X) { return static_cast<int>(X * kFittedWidth / kPhotoWidth); }
  static int FittedY(double Y) { return kBar + static_cast<int>(Y * kFittedHeight / kPhotoHeight); }

  static void Wheel(int Notches) {
    for (int i = 0; i < Notches; ++i) {
      PointerDown(4);
      PointerUp(4);
    }
  }
  static void DoubleClick(int X, int Y) {
    PointerMove(X, Y);
    RunCommand({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-viewer-" + std::to_string(getpid()));
};

// The colour at a client point of the run, and the caption line, as the screen shows them.
struct TView {
  TProgramRun& Run;
  int Width, Height;
  uint32_t At(int X, int Y) const { return Run.CaptureClient(X, Y, 1, 1).At(0, 0); }
  TShot Caption() const { return Run.CaptureClient(0, Height - kBelow, Width, 37); }
  TShot Photo() const { return Run.CaptureClient(0, kBar, Width, Height - kBar - kBelow); }
  // Points at client X, Y (a small move first, so that the program looks again at what is
  // there) and reads the caption line once it has settled.
  TShot PointAt(int X, int Y) const {
    PointerMove(Run.ScreenX(X + 1), Run.ScreenY(Y));
    PointerMove(Run.ScreenX(X), Run.ScreenY(Y));
    EXPECT_TRUE(CaughtUp(Run.Handle()));
    return Settled([this] { return Caption(); });
  }
};

TEST_F(ViewerWindow, AFaceStaysUnderThePointerThroughZoomPanResizeAndFullScreen) {
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {Photo()});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  ASSERT_EQ(width, kFittedWidth);
  ASSERT_EQ(height, kBar + kFittedHeight + kBelow);
  TView view{run, width, height};
  // A point in Ann's face, 14 fitted pixels right of its left edge; 26 pixels to its left lies
  // the background.
  const int faceLeft = FittedX(kAnn.Left);
  int x = faceLeft + 14, y = FittedY(kAnn.Top + 40);
  ASSERT_TRUE(IsRed(view.At(x, y)));
  ASSERT_FALSE(IsRed(view.At(x - 26, y)));
  TShot empty = view.PointAt(40, kBar + 700);
  TShot ann = view.PointAt(x, y);
  ASSERT_FALSE(ann == empty);

  // Four notches of the wheel zoom in about the pointer: the face grows around it.
  TShot fitted = Settled([&] { return view.Photo(); });
  Wheel(4);
  ASSERT_TRUE(WaitFor([&] { return !(view.Photo() == fitted); }));
  Settled([&] { return view.Photo(); });
  EXPECT_TRUE(IsRed(view.At(x, y)));
  EXPECT_TRUE(IsRed(view.At(x - 26, y)));
  EXPECT_EQ(view.PointAt(x, y), ann);

  // A drag pans the photo with the pointer.
  PointerDown();
  for (int step = 1; step <= 4; ++step)
    PointerMove(run.ScreenX(x + 50 * step), run.ScreenY(y + 30 * step));
  PointerUp();
  int panX = x + 200, panY = y + 120;
  ASSERT_TRUE(WaitFor([&] { return !IsRed(view.At(x, y)); }));
  EXPECT_TRUE(IsRed(view.At(panX, panY)));
  EXPECT_TRUE(IsRed(view.At(panX - 26, panY)));
  EXPECT_EQ(view.PointAt(panX, panY), ann);

  // A smaller window keeps the zoomed photo's scale and the point of the photo at the middle of
  // the view in the middle: the face moves by half the change of the view's size.
  RunCommand({"xdotool", "windowsize", std::to_string(run.Handle()), "900", "700"});
  ASSERT_TRUE(WaitFor([&] { return run.Geometry(left, top, width, height) && width == 900; }));
  ASSERT_EQ(height, 700);
  TView smaller{run, width, height};
  Settled([&] { return smaller.Photo(); });
  int viewHeight = height - kBar - kBelow;
  int movedX = panX + (900 - kFittedWidth) / 2;
  int movedY = panY + (viewHeight - kFittedHeight) / 2;
  EXPECT_TRUE(IsRed(smaller.At(movedX, movedY)));
  EXPECT_TRUE(IsRed(smaller.At(movedX - 24, movedY)));
  EXPECT_FALSE(smaller.PointAt(movedX, movedY) == smaller.PointAt(20, kBar + 10));

  // Full screen: the window covers the screen, and the face moves with the view's middle.
  Key("F11");
  int fullLeft, fullTop, fullWidth, fullHeight;
  ASSERT_TRUE(WaitFor(
      [&] { return run.Geometry(fullLeft, fullTop, fullWidth, fullHeight) && fullWidth == 1280; }));
  EXPECT_EQ(fullHeight, 1024);
  TView full{run, fullWidth, fullHeight};
  Settled([&] { return full.Photo(); });
  int fullX = movedX + (fullWidth - 900) / 2;
  int fullY = movedY + (fullHeight - height) / 2;
  EXPECT_TRUE(IsRed(full.At(fullX, fullY)));
  EXPECT_TRUE(IsRed(full.At(fullX - 24, fullY)));
  EXPECT_FALSE(full.PointAt(fullX, fullY) == full.PointAt(20, kBar + 10));

  // Escape leaves full screen: the window and the face are back where they were.
  Key("Escape");
  ASSERT_TRUE(WaitFor([&] { return run.Geometry(left, top, width, height) && width == 900; }));
  Settled([&] { return smaller.Photo(); });
  EXPECT_TRUE(IsRed(smaller.At(movedX, movedY)));
  EXPECT_EQ(run.ErrorText(), "");
}

// With the people list open the photo gives way to it: the photo fits the window's width less
// the list's, a face stays under the pointer through the zoom, the window keeps its size as
// Ctrl+L closes the list (the photo grows into its room) and opens it again, and the list keeps
// its width at the window's right edge as the window is made smaller and full screen.
TEST_F(ViewerWindow, WithThePeopleListOpenTheListKeepsItsWidthAndAFaceStaysUnderThePointer) {
  constexpr int kListWidth = 220;
  WriteSettings(true);
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {Photo()});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  // The photo with the list beside it is wider than the screen: the window fits the screen.
  ASSERT_EQ(width, 1280);
  TView view{run, width, height};
  // Where a point of the photo shows fitted into the window's view of List pixels less.
  const int viewHeight = height - kBar - kBelow;
  auto fittedAt = [&](int List, double X, double Y) {
    int viewWidth = width - List;
    double fit = std::min({static_cast<double>(viewWidth) / kPhotoWidth,
                           static_cast<double>(viewHeight) / kPhotoHeight, 1.0});
    int shownWidth = static_cast<int>(kPhotoWidth * fit),
        shownHeight = static_cast<int>(kPhotoHeight * fit);
    return std::pair<int, int>{(viewWidth - shownWidth) / 2 + static_cast<int>(X * fit),
                               kBar + (viewHeight - shownHeight) / 2 + static_cast<int>(Y * fit)};
  };
  // The list's own background at its foot, 5 pixels in from its left edge, and the photo 5
  // pixels left of that edge.
  auto listEdge = [&](const TView& View, int& Panel, int& Photo) {
    int y = View.Height - kBelow - 10, edge = View.Width - kListWidth;
    Panel = static_cast<int>(View.At(edge + 5, y));
    Photo = static_cast<int>(View.At(edge - 5, y));
  };
  Settled([&] { return view.Photo(); });
  int panel, photo;
  listEdge(view, panel, photo);
  EXPECT_NE(panel, photo);
  auto [annX, annY] = fittedAt(kListWidth, kAnn.Left + kFaceSize / 2, kAnn.Top + kFaceSize / 2);
  ASSERT_TRUE(IsRed(view.At(annX, annY)));

  // Ctrl+L closes the list: the window keeps its size, and the photo, fitted to the whole
  // width, shows where the list was.
  auto photoPart = [&] { return run.CaptureClient(0, kBar, width - kListWidth, viewHeight); };
  auto annPart = [&] { return run.CaptureClient(annX - 70, annY - 70, 140, 140); };
  TShot listed = Settled(photoPart), annListed = Settled(annPart);
  Key("ctrl+l");
  ASSERT_TRUE(WaitFor([&] { return !(photoPart() == listed); }));
  Settled([&] { return view.Photo(); });
  int nowLeft, nowTop, nowWidth, nowHeight;
  ASSERT_TRUE(run.Geometry(nowLeft, nowTop, nowWidth, nowHeight));
  EXPECT_EQ(std::vector<int>({nowLeft, nowTop, nowWidth, nowHeight}),
            std::vector<int>({left, top, width, height}));
  auto [openX, openY] = fittedAt(0, kAnn.Left + kFaceSize / 2, kAnn.Top + kFaceSize / 2);
  EXPECT_TRUE(IsRed(view.At(openX, openY)));
  EXPECT_FALSE(IsRed(view.At(annX, annY)));
  int closedPanel, closedPhoto;
  listEdge(view, closedPanel, closedPhoto);
  EXPECT_NE(closedPanel, panel);
  // Ctrl+L again: the list is back at the same width, the photo where it was.
  Key("ctrl+l");
  ASSERT_TRUE(WaitFor([&] { return annPart() == annListed; }));
  ASSERT_TRUE(run.Geometry(nowLeft, nowTop, nowWidth, nowHeight));
  EXPECT_EQ(nowWidth, width);
  int backPanel, backPhoto;
  listEdge(view, backPanel, backPhoto);
  EXPECT_EQ(backPanel, panel);

  // The wheel zooms about the pointer in the view left of the list: the face grows around it.
  const int faceLeft = fittedAt(kListWidth, kAnn.Left, 0).first;
  int x = faceLeft + 14, y = annY;
  ASSERT_TRUE(IsRed(view.At(x, y)));
  ASSERT_FALSE(IsRed(view.At(x - 26, y)));
  TShot empty = view.PointAt(40, kBar + 600);
  TShot ann = view.PointAt(x, y);
  ASSERT_FALSE(ann == empty);
  TShot pointed = Settled(photoPart);
  Wheel(4);
  ASSERT_TRUE(WaitFor([&] { return !(photoPart() == pointed); }));
  Settled(photoPart);
  EXPECT_TRUE(IsRed(view.At(x, y)));
  EXPECT_TRUE(IsRed(view.At(x - 26, y)));
  EXPECT_EQ(view.PointAt(x, y), ann);

  // A smaller window: the list keeps its width at the right edge, and the view left of it
  // keeps the point at its middle: the face moves by half the change of the view's size.
  RunCommand({"xdotool", "windowsize", std::to_string(run.Handle()), "900", "700"});
  int smallLeft, smallTop, smallWidth, smallHeight;
  ASSERT_TRUE(WaitFor([&] {
    return run.Geometry(smallLeft, smallTop, smallWidth, smallHeight) && smallWidth == 900;
  }));
  ASSERT_EQ(smallHeight, 700);
  TView smaller{run, smallWidth, smallHeight};
  Settled([&] { return smaller.Photo(); });
  int smallPanel, smallPhoto;
  listEdge(smaller, smallPanel, smallPhoto);
  EXPECT_EQ(smallPanel, panel);
  EXPECT_NE(smallPhoto, panel);
  int movedX = x + (900 - width) / 2;
  int movedY = y + (smallHeight - height) / 2;
  EXPECT_TRUE(IsRed(smaller.At(movedX, movedY)));
  EXPECT_TRUE(IsRed(smaller.At(movedX - 24, movedY)));
  EXPECT_FALSE(smaller.PointAt(movedX, movedY) == smaller.PointAt(20, kBar + 10));

  // Full screen: the list at the screen's right edge, the face with the view's middle.
  Key("F11");
  int fullLeft, fullTop, fullWidth, fullHeight;
  ASSERT_TRUE(WaitFor(
      [&] { return run.Geometry(fullLeft, fullTop, fullWidth, fullHeight) && fullWidth == 1280; }));
  EXPECT_EQ(fullHeight, 1024);
  TView full{run, fullWidth, fullHeight};
  Settled([&] { return full.Photo(); });
  int fullPanel, fullPhoto;
  listEdge(full, fullPanel, fullPhoto);
  EXPECT_EQ(fullPanel, panel);
  EXPECT_NE(fullPhoto, panel);
  int fullX = movedX + (fullWidth - 900) / 2;
  int fullY = movedY + (fullHeight - smallHeight) / 2;
  EXPECT_TRUE(IsRed(full.At(fullX, fullY)));
  EXPECT_TRUE(IsRed(full.At(fullX - 24, fullY)));
  EXPECT_FALSE(full.PointAt(fullX, fullY) == full.PointAt(20, kBar + 10));
  Key("Escape");
  EXPECT_TRUE(WaitFor([&] { return run.Geometry(left, top, width, height) && width == 900; }));
  EXPECT_EQ(run.ErrorText(), "");
}

TEST_F(ViewerWindow, ADoubleClickOrEnterZoomsToAFaceAndBackAndCtrl1ShowsThePhotosOwnPixels) {
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {Photo()});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  TView view{run, width, height};
  TShot fitted = Settled([&] { return view.Photo(); });
  const int middleX = width / 2, middleY = kBar + (height - kBar - kBelow) / 2;
  // Zoomed to a face, it is centred, a third of the view high, with room around it.
  auto zoomedToBen = [&] {
    return IsLime(view.At(middleX, middleY)) && IsLime(view.At(middleX - 110, middleY)) &&
           IsLime(view.At(middleX + 110, middleY)) && IsLime(view.At(middleX, middleY - 110)) &&
           IsLime(view.At(middleX, middleY + 110)) && !IsLime(view.At(middleX - 150, middleY)) &&
           !IsLime(view.At(middleX, middleY + 150));
  };
  const int benX = FittedX(kBen.Left + kFaceSize / 2), benY = FittedY(kBen.Top + kFaceSize / 2);
  DoubleClick(run.ScreenX(benX), run.ScreenY(benY));
  EXPECT_TRUE(WaitFor(zoomedToBen));
  DoubleClick(run.ScreenX(middleX), run.ScreenY(middleY));
  EXPECT_TRUE(WaitFor([&] { return view.Photo() == fitted; }));

  // The keyboard: Tab goes to the first person in reading order (Ben, the highest), Enter
  // zooms to the face and Enter again back.
  PointerMove(run.ScreenX(40), run.ScreenY(kBar + 700));
  Key("Tab");
  // The focus ring marks Ben from now on.
  ASSERT_TRUE(WaitFor([&] { return !(view.Photo() == fitted); }));
  fitted = Settled([&] { return view.Photo(); });
  Key("Return");
  EXPECT_TRUE(WaitFor(zoomedToBen));
  Key("Return");
  EXPECT_TRUE(WaitFor([&] { return view.Photo() == fitted; }));

  // Ctrl+1: one of the photo's pixels a screen pixel, about the middle, where Cid's 160 pixels
  // wide face lies; Ctrl+0 fits the photo again. Ctrl+plus and Ctrl+minus step in and out.
  Key("ctrl+1");
  EXPECT_TRUE(WaitFor([&] {
    return IsMagenta(view.At(middleX - 72, middleY)) && IsMagenta(view.At(middleX + 72, middleY)) &&
           !IsMagenta(view.At(middleX - 88, middleY)) && !IsMagenta(view.At(middleX + 88, middleY));
  }));
  Key("ctrl+0");
  EXPECT_TRUE(WaitFor([&] { return view.Photo() == fitted; }));
  Key("ctrl+plus");
  EXPECT_TRUE(WaitFor([&] { return !(view.Photo() == fitted); }));
  Key("ctrl+minus");
  EXPECT_TRUE(WaitFor([&] { return view.Photo() == fitted; }));
  EXPECT_EQ(run.ErrorText(), "");
}

// Whether every pixel of the square of Size about X, Y differs strongly in brightness from its
// right and lower neighbours: a pattern of single pixels shown pixel for pixel.
bool AlternatesPixels(const TProgramRun& Run, int X, int Y, int Size) {
  TShot shot = Run.CaptureClient(X - Size / 2, Y - Size / 2, Size + 1, Size + 1);
  auto bright = [](uint32_t P) { return ((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF); };
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      int here = static_cast<int>(bright(shot.At(x, y)));
      if (std::abs(here - static_cast<int>(bright(shot.At(x + 1, y)))) < 300 ||
          std::abs(here - static_cast<int>(bright(shot.At(x, y + 1)))) < 300)
        return false;
    }
  return true;
}

// At 100 % the screen shows the photo's own pixels, decoded for the part in view: a pattern of
// single black and white pixels, grey in the fitted view, shows pixel for pixel.
TEST_F(ViewerWindow, AtActualSizeTheScreenShowsThePhotosOwnPixels) {
  std::string photo = FFolder + "/pattern.jpg";
  ASSERT_EQ(RunCommand({"convert", "-size", "2400x1600", "xc:#708090", "(", "-size", "200x200",
                        "pattern:gray50", ")", "-geometry", "+1100+700", "-composite", "-quality",
                        "100", "-sampling-factor", "1x1", photo}),
            0);
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  const int middleX = width / 2, middleY = kBar + (height - kBar - kBelow) / 2;
  TView view{run, width, height};
  Settled([&] { return view.Photo(); });
  EXPECT_FALSE(AlternatesPixels(run, middleX, middleY, 20));
  Key("ctrl+1");
  EXPECT_TRUE(WaitFor([&] { return AlternatesPixels(run, middleX, middleY, 20); }));
  // The pattern is 200 pixels wide on the screen too: the screen shows the slate just past it.
  EXPECT_FALSE(AlternatesPixels(run, middleX - 106, middleY, 4));
  EXPECT_TRUE(AlternatesPixels(run, middleX - 94, middleY, 4));
  EXPECT_TRUE(AlternatesPixels(run, middleX + 94, middleY, 4));
  EXPECT_FALSE(AlternatesPixels(run, middleX + 106, middleY, 4));
  Key("ctrl+0");
  EXPECT_TRUE(WaitFor([&] { return !AlternatesPixels(run, middleX, middleY, 20); }));
}

// On a screen of two device pixels a pixel (QT_SCALE_FACTOR=2), 100 % is one of the photo's
// pixels a device pixel: the pattern of single pixels shows pixel for pixel on the screen.
TEST_F(ViewerWindow, AtActualSizeOnADenseScreenEachPhotoPixelIsADevicePixel) {
  constexpr int kScale = 2;
  std::string photo = FFolder + "/pattern.jpg";
  ASSERT_EQ(RunCommand({"convert", "-size", "2400x1600", "xc:#708090", "(", "-size", "200x200",
                        "pattern:gray50", ")", "-geometry", "+1100+700", "-composite", "-quality",
                        "100", "-sampling-factor", "1x1", photo}),
            0);
  PointerMove(5, 1000);
  std::unique_ptr<TProgramRun> run;
  {
    TEnvironment environment;
    environment.Set("QT_SCALE_FACTOR", std::to_string(kScale));
    run = std::make_unique<TProgramRun>(std::nullopt, BuiltProgram(), true,
                                        std::vector<std::string>{photo});
  }
  ASSERT_TRUE(run->WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run->Geometry(left, top, width, height));
  // The window's parts at twice their size: the photo fitted into 576 x 384 pixels.
  ASSERT_EQ(width, 576 * kScale);
  ASSERT_EQ(height, (kBar + 384 + kBelow) * kScale);
  const int middleX = width / 2, middleY = (kBar + 384 / 2) * kScale;
  Settled([&] { return run->CaptureClient(0, kBar * kScale, width, 384 * kScale); });
  EXPECT_FALSE(AlternatesPixels(*run, middleX, middleY, 20));
  Key("ctrl+1");
  EXPECT_TRUE(WaitFor([&] { return AlternatesPixels(*run, middleX, middleY, 20); }));
  // 200 of the photo's pixels are 200 device pixels.
  EXPECT_TRUE(AlternatesPixels(*run, middleX - 94, middleY, 4));
  EXPECT_FALSE(AlternatesPixels(*run, middleX - 106, middleY, 4));
  EXPECT_TRUE(AlternatesPixels(*run, middleX + 94, middleY, 4));
  EXPECT_FALSE(AlternatesPixels(*run, middleX + 106, middleY, 4));
}

// The window comes back at the size and place it was closed at on that screen, and never larger
// than the screen nor off it, whatever the settings file says.
TEST_F(ViewerWindow, TheWindowComesBackAtItsSizeAndPlaceWithinTheScreen) {
  std::string photo = Photo();
  int left, top, width, height;
  {
    TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
    ASSERT_TRUE(run.WaitForWindow());
    std::string window = std::to_string(run.Handle());
    RunCommand({"xdotool", "windowsize", window, "800", "600"});
    RunCommand({"xdotool", "windowmove", window, "50", "60"});
    ASSERT_TRUE(WaitFor([&] {
      return run.Geometry(left, top, width, height) && width == 800 && left == 50 && top == 60;
    }));
    ASSERT_TRUE(CaughtUp(run.Handle()));
    Key("ctrl+q");
    EXPECT_EQ(run.WaitForExit(std::chrono::seconds(10)), 0);
  }
  {
    TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
    ASSERT_TRUE(run.WaitForWindow());
    ASSERT_TRUE(run.Geometry(left, top, width, height));
    EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({50, 60, 800, 600}));
    // Photo and people fit the remembered size: Ann's face at its fitted place in 800 x 525.
    TView view{run, width, height};
    double fit = std::min(800.0 / kPhotoWidth, (600.0 - kBar - kBelow) / kPhotoHeight);
    int shownWidth = static_cast<int>(kPhotoWidth * fit),
        shownHeight = static_cast<int>(kPhotoHeight * fit);
    int x = (800 - shownWidth) / 2 + static_cast<int>((kAnn.Left + kFaceSize / 2) * fit);
    int y = kBar + (600 - kBar - kBelow - shownHeight) / 2 +
            static_cast<int>((kAnn.Top + kFaceSize / 2) * fit);
    EXPECT_TRUE(IsRed(view.At(x, y)));
    EXPECT_FALSE(view.PointAt(x, y) == view.PointAt(10, kBar + 5));
  }
  // A remembered size larger than the screen, off its edge: the window fits the screen.
  std::string text;
  {
    std::ifstream in(SettingsFile());
    std::getline(in, text, '\0');
  }
  std::size_t at = text.find("=50,60,800,600,0");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 16, "=-300,-200,5000,4000,0");
  std::ofstream(SettingsFile()) << text;
  TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
  ASSERT_TRUE(run.WaitForWindow());
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(left + width, 1280);
  EXPECT_LE(top + height, 1024);
  EXPECT_EQ(run.ErrorText(), "");
}

// A screen reader finds each person where the face shows, fitted and zoomed to one face; the
// others, out of view then, are not shown.
TEST_F(ViewerWindow, AScreenReaderFindsThePeopleWhereTheyShowAndHearsWhoIsOutOfView) {
  TReaderSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem();
  // The session's programs have a home of their own, with its own settings file.
  WriteSettings(false);
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), false, {Photo()});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  auto people = [&] {
    TReader reader("people", run.Pid());
    std::vector<std::vector<std::string>> read;
    for (;;) {
      auto line = reader.Next();
      if (!line || line->empty() || (*line)[0] == "end") break;
      read.push_back(*line);
    }
    EXPECT_EQ(reader.Wait(), 0);
    return read;
  };
  // Where the screen shows lime: the face's columns and rows through its middle, its edges
  // halfway between lime and the background.
  auto limeExtent = [&](int X, int Y) {
    TShot row = run.CaptureClient(0, Y, width, 1), column = run.CaptureClient(X, 0, 1, height);
    int x0 = X, x1 = X, y0 = Y, y1 = Y;
    while (x0 > 0 && NearerLime(row.At(x0 - 1, 0))) --x0;
    while (x1 + 1 < width && NearerLime(row.At(x1 + 1, 0))) ++x1;
    while (y0 > 0 && NearerLime(column.At(0, y0 - 1))) --y0;
    while (y1 + 1 < height && NearerLime(column.At(0, y1 + 1))) ++y1;
    return std::array<int, 4>{x0, y0, x1 + 1, y1 + 1};
  };
  auto expectAt = [&](const std::vector<std::string>& Person, const std::array<int, 4>& Drawn) {
    ASSERT_EQ(Person.size(), 7u);
    EXPECT_NEAR(std::stoi(Person[2]), left + Drawn[0], 2);
    EXPECT_NEAR(std::stoi(Person[3]), top + Drawn[1], 2);
    EXPECT_NEAR(std::stoi(Person[4]), Drawn[2] - Drawn[0], 3);
    EXPECT_NEAR(std::stoi(Person[5]), Drawn[3] - Drawn[1], 3);
  };
  auto find = [](const std::vector<std::vector<std::string>>& Read, const char* Name) {
    for (const auto& person : Read)
      if (person.size() > 1 && person[1] == Name) return person;
    return std::vector<std::string>{};
  };
  const int benX = FittedX(kBen.Left + kFaceSize / 2), benY = FittedY(kBen.Top + kFaceSize / 2);
  std::vector<std::vector<std::string>> fitted = people();
  ASSERT_EQ(fitted.size(), 3u);
  for (const auto& person : fitted) EXPECT_EQ(person.back(), "shown") << person[1];
  expectAt(find(fitted, "Ben"), limeExtent(benX, benY));

  // Zoomed to Ben's face by a double click (no focus ring over the face then): Ben where the
  // face shows, the others out of view.
  DoubleClick(run.ScreenX(benX), run.ScreenY(benY));
  const int middleX = width / 2, middleY = kBar + (height - kBar - kBelow) / 2;
  ASSERT_TRUE(
      WaitFor([&] { return IsLime(run.CaptureClient(middleX + 110, middleY, 1, 1).At(0, 0)); }));
  Settled([&] { return run.CaptureClient(0, kBar, width, height - kBar - kBelow); });
  std::vector<std::vector<std::string>> zoomed = people();
  ASSERT_EQ(zoomed.size(), 3u);
  std::vector<std::string> ben = find(zoomed, "Ben");
  ASSERT_FALSE(ben.empty());
  EXPECT_EQ(ben.back(), "shown");
  expectAt(ben, limeExtent(middleX, middleY));
  EXPECT_EQ(find(zoomed, "Ann").back(), "hidden");
  EXPECT_EQ(find(zoomed, "Cid").back(), "hidden");
}

// What `reader.py tree` reads of the window: each part of the frame with the items under it.
struct TTreePart {
  std::vector<std::string> Line;  // "part", role, name, extents, actions, states, children
  std::vector<std::vector<std::string>> Items;  // "person", role, name, extents, states
};

std::vector<TTreePart> ReadTree(pid_t Program) {
  TReader reader("tree", Program);
  std::vector<TTreePart> parts;
  bool ended = false;
  for (auto line = reader.Next(); line && !line->empty(); line = reader.Next()) {
    if ((*line)[0] == "end") {
      ended = true;
      break;
    }
    if ((*line)[0] == "part") parts.push_back({*line, {}});
    if ((*line)[0] == "person" && !parts.empty()) parts.back().Items.push_back(*line);
  }
  EXPECT_TRUE(ended) << "the client did not read the whole tree";
  EXPECT_EQ(reader.Wait(), 0);
  return parts;
}

// The parts a screen reader reads as lists.
std::vector<TTreePart> Lists(const std::vector<TTreePart>& Parts) {
  std::vector<TTreePart> lists;
  for (const TTreePart& part : Parts)
    if (part.Line.size() > 1 && part.Line[1] == "list") lists.push_back(part);
  return lists;
}

// Every part and item of the tree has an area on the screen: none lies there hidden at width 0.
void ExpectEachHasAnArea(const std::vector<TTreePart>& Parts) {
  auto expectArea = [](const std::vector<std::string>& Line) {
    ASSERT_GE(Line.size(), 7u);
    for (const std::string& size : {Line[5], Line[6]})
      EXPECT_TRUE(!size.empty() && size.find_first_not_of("0123456789") == std::string::npos &&
                  std::stoi(size) > 0)
          << Line[1] << " " << Line[2] << ": " << size;
  };
  for (const TTreePart& part : Parts) {
    expectArea(part.Line);
    for (const auto& item : part.Items) expectArea(item);
  }
}

// The people the tree reads, the people list aside, by name in order.
std::vector<std::string> PeopleNames(const std::vector<TTreePart>& Parts, bool Listed) {
  std::vector<std::string> names;
  for (const TTreePart& part : Parts)
    if ((part.Line.size() > 1 && part.Line[1] == "list") == Listed)
      for (const auto& item : part.Items)
        if (item.size() > 2) names.push_back(item[2]);
  return names;
}

// A screen reader meets the people list only while it is open. Closed, as the settings file
// says, neither it nor its items are in the tree, and every part there tells its extents; Ctrl+L
// opens it, and the list is there over the panel with an item for each person in the panel's
// rows; Ctrl+L closes it, and it and its items are gone again. With no one tagged and with three.
TEST_F(ViewerWindow, AScreenReaderFindsThePeopleListAndItsItemsOnlyWhileItIsOpen) {
  constexpr int kListWidth = 220, kListHead = 44, kListRow = 20;
  for (bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "three people" : "no one tagged");
    TReaderSession session;
    ASSERT_TRUE(session.Ready()) << session.Problem();
    WriteSettings(false);
    PointerMove(5, 1000);
    TProgramRun run(std::nullopt, BuiltProgram(), false, {Photo(tagged)});
    ASSERT_TRUE(run.WaitForWindow());
    int left, top, width, height;
    ASSERT_TRUE(run.Geometry(left, top, width, height));
    const std::vector<std::string> people =
        tagged ? std::vector<std::string>{"Ben", "Ann", "Cid"} : std::vector<std::string>{};
    // The right edge of the panel, clear of the faces and of any focus ring around them.
    auto panel = [&] { return run.CaptureClient(width - 40, kBar, 40, height - kBar - kBelow); };
    TShot closed = Settled(panel);

    std::vector<TTreePart> before = ReadTree(run.Pid());
    EXPECT_TRUE(Lists(before).empty());
    EXPECT_EQ(PeopleNames(before, false), people);
    ExpectEachHasAnArea(before);

    Key("ctrl+l");
    ASSERT_TRUE(WaitFor([&] { return !(panel() == closed); }));
    Settled(panel);
    ASSERT_TRUE(CaughtUp(run.Handle()));
    std::vector<TTreePart> open = ReadTree(run.Pid());
    std::vector<TTreePart> lists = Lists(open);
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<std::string>& list = lists[0].Line;
    ASSERT_GE(list.size(), 10u);
    EXPECT_EQ(list[2], tagged ? "People: 3 people" : "People: no one is tagged");
    EXPECT_EQ(std::vector<std::string>(list.begin() + 3, list.begin() + 6),
              std::vector<std::string>({std::to_string(left + width - kListWidth),
                                        std::to_string(top + kBar), std::to_string(kListWidth)}));
    EXPECT_EQ(list[9], std::to_string(people.size()));
    EXPECT_EQ(PeopleNames(open, true), people);
    for (std::size_t i = 0; i < lists[0].Items.size(); ++i) {
      const auto& item = lists[0].Items[i];
      ASSERT_GE(item.size(), 7u);
      EXPECT_EQ(item[1], "list item");
      EXPECT_EQ(std::vector<std::string>(item.begin() + 3, item.begin() + 7),
                std::vector<std::string>(
                    {std::to_string(left + width - kListWidth),
                     std::to_string(top + kBar + kListHead + static_cast<int>(i) * kListRow),
                     std::to_string(kListWidth), std::to_string(kListRow)}));
    }
    EXPECT_EQ(PeopleNames(open, false), people);
    ExpectEachHasAnArea(open);

    Key("ctrl+l");
    ASSERT_TRUE(WaitFor([&] { return panel() == closed; }));
    ASSERT_TRUE(CaughtUp(run.Handle()));
    std::vector<TTreePart> after = ReadTree(run.Pid());
    EXPECT_TRUE(Lists(after).empty());
    EXPECT_EQ(PeopleNames(after, false), people);
    ExpectEachHasAnArea(after);
  }
}

}  // namespace
