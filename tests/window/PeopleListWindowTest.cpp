// Names at the faces and the people list in a real window: pointing at a face draws its box and
// a label with the name under it; typing in the list beside the photo filters it by folded
// names. Regions of the screen are compared with each other (and a label's background with the
// dark it is drawn in), not with stored pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawnFaces.h"
#include "Harness.h"

namespace {

namespace fs = std::filesystem;

// A face: its square in the 1000 x 600 photo, its colour and its name.
struct TFace {
  int Left, Top, Right, Bottom;
  const char* Colour;
  const char* Name;
};

const TFace kFaces[] = {
    {800, 100, 900, 200, "red", "\xC5\x81ukasz Red"},
    {450, 250, 530, 330, "blue", "Cid Blue"},
    {200, 400, 300, 500, "lime", "Ben Gr\xC3\xBCn"},
};

// The photo's place in the client area; the list at its right: its head (count and filter
// lines), then a row for each person in reading order (here the order above).
constexpr int kPhotoTop = 20;
constexpr int kListLeft = 1000;
constexpr int kListWidth = 220;
constexpr int kRowsTop = kPhotoTop + 44;
constexpr int kRowHeight = 20;

class PeopleListWindow : public ::testing::Test {
 protected:
  PeopleListWindow() { fs::create_directories(FFolder); }
  ~PeopleListWindow() override { fs::remove_all(FFolder); }

  std::string Photo() {
    std::string photo = FFolder + "/group.jpg";
    std::vector<TDrawnFace> faces;
    for (const TFace& face : kFaces)
      faces.push_back({face.Left, face.Top, face.Right, face.Bottom, face.Colour, face.Name});
    EXPECT_EQ(RunCommand(DrawnFacesCommand(photo, 1000, 600, "#c8b48c", faces)), 0);
    EXPECT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                          RegionInfoArgument(faces, 1000, 600), photo}),
              0);
    return photo;
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-people-" + std::to_string(getpid()));
};

bool Dark(uint32_t Pixel) {
  return ((Pixel >> 16) & 0xFF) < 0x40 && ((Pixel >> 8) & 0xFF) < 0x40 && (Pixel & 0xFF) < 0x40;
}

TEST_F(PeopleListWindow, PointingAtAFaceDrawsItsBoxAndItsNameUnderIt) {
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {Photo()});
  ASSERT_TRUE(run.WaitForWindow());
  const TFace& face = kFaces[1];
  // Below the face, where its label goes: the photo's plain background before.
  auto below = [&] { return run.CaptureClient(face.Left - 40, kPhotoTop + face.Bottom, 160, 30); };
  auto caption = [&] { return run.CaptureClient(0, kPhotoTop + 604, 1000, 37); };
  TShot plain = Settled(below);
  TShot empty = Settled(caption);
  EXPECT_FALSE(Dark(plain.At(80, 10)));
  int x = (face.Left + face.Right) / 2, y = kPhotoTop + (face.Top + face.Bottom) / 2;
  PointerMove(run.ScreenX(x), run.ScreenY(y));
  ASSERT_TRUE(WaitFor([&] { return !(below() == plain); }));
  TShot label = Settled(below);
  // The label's own dark background, centred under the face, a light outline around it.
  EXPECT_TRUE(Dark(label.At(80, 5))) << std::hex << label.At(80, 5);
  auto box = label.DiffBox(plain);
  ASSERT_TRUE(box);
  EXPECT_NEAR(((*box)[0] + (*box)[2]) / 2, 80, 3);
  uint32_t outline = label.At((*box)[0], ((*box)[1] + (*box)[3]) / 2);
  EXPECT_GT(outline & 0xFF, 0xC0u) << std::hex << outline;
  // The box around the face: its frame just inside the square.
  TShot frame = run.CaptureClient(face.Left, kPhotoTop + face.Top, 1, 1);
  EXPECT_NE(frame.At(0, 0), run.CaptureClient(x, y, 1, 1).At(0, 0));
  // The caption line still shows the whole text.
  EXPECT_FALSE(caption() == empty);
  // Off the faces, the label goes.
  PointerMove(run.ScreenX(40), run.ScreenY(kPhotoTop + 560));
  EXPECT_TRUE(WaitFor([&] { return below() == plain; }));
  EXPECT_TRUE(WaitFor([&] { return caption() == empty; }));
  EXPECT_EQ(run.ErrorText().find("foto:"), std::string::npos) << run.ErrorText();
}

TEST_F(PeopleListWindow, TypingInTheListFiltersItByFoldedNames) {
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {Photo()});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  ASSERT_EQ(width, kListLeft + kListWidth);  // the list is open beside the photo
  auto row = [&](int Index) {
    return run.CaptureClient(kListLeft + 30, kRowsTop + Index * kRowHeight + 2, kListWidth - 40,
                             kRowHeight - 4);
  };
  // The fourth row lists no one: the panel's own background.
  TShot none = Settled([&] { return row(3); });
  TShot first = Settled([&] { return row(0); });
  TShot second = Settled([&] { return row(1); });
  TShot third = Settled([&] { return row(2); });
  EXPECT_FALSE(first == none);
  EXPECT_FALSE(second == none);
  EXPECT_FALSE(third == none);
  auto key = [](const char* keys) { RunCommand({"xdotool", "key", keys}); };
  // Ctrl+L closes the list and opens it again, with the keyboard in it. The window keeps its
  // size: the photo, fitted to the whole width, is centred where the list was, and gives way to
  // the list again.
  const TFace& red = kFaces[0];
  const int redX = (red.Left + red.Right) / 2, redY = kPhotoTop + (red.Top + red.Bottom) / 2;
  const int moved = kListWidth / 2;
  auto isRed = [&](int X) {
    uint32_t p = run.CaptureClient(X, redY, 1, 1).At(0, 0);
    return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
  };
  ASSERT_TRUE(isRed(redX));
  ASSERT_FALSE(isRed(redX + moved));
  key("ctrl+l");
  ASSERT_TRUE(WaitFor([&] { return isRed(redX + moved) && !isRed(redX); }));
  EXPECT_TRUE(isRed(red.Right + moved - 5));  // where the list was
  int now[4];
  ASSERT_TRUE(run.Geometry(now[0], now[1], now[2], now[3]));
  EXPECT_EQ(std::vector<int>(now, now + 4), std::vector<int>({left, top, width, height}));
  key("ctrl+l");
  ASSERT_TRUE(WaitFor([&] { return isRed(redX) && !isRed(redX + moved); }));
  EXPECT_TRUE(WaitFor([&] { return row(2) == third; }));
  ASSERT_TRUE(run.Geometry(now[0], now[1], now[2], now[3]));
  EXPECT_EQ(now[2], kListLeft + kListWidth);
  // "lukas" finds "Łukasz", and the others go.
  RunCommand({"xdotool", "type", "--delay", "40", "lukas"});
  EXPECT_TRUE(WaitFor([&] { return row(1) == none && row(2) == none; }));
  EXPECT_FALSE(row(0) == none);
  // Escape brings them back; "grun" finds "Ben Grün", first now.
  key("Escape");
  EXPECT_TRUE(WaitFor([&] { return row(2) == third; }));
  RunCommand({"xdotool", "type", "--delay", "40", "GRUN"});
  EXPECT_TRUE(WaitFor([&] { return row(1) == none; }));
  TShot found = Settled([&] { return row(0); });
  EXPECT_FALSE(found == none);
  EXPECT_FALSE(found == first);
  // Moving in the list shows the person moved to: the name at the face.
  const TFace& ben = kFaces[2];
  auto below = [&] { return run.CaptureClient(ben.Left - 40, kPhotoTop + ben.Bottom, 180, 30); };
  EXPECT_TRUE(WaitFor([&] { return Dark(below().At(90, 5)); }));
  // Enter chooses them: the view zooms to the face, twice its size (a third of the photo's
  // height) in the middle of the photo beside the list, with the name under it.
  auto lime = [&](int X, int Y) {
    uint32_t p = run.CaptureClient(X, Y, 1, 1).At(0, 0);
    return ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 90 && (p & 0xFF) < 90;
  };
  const int middleX = kListLeft / 2, middleY = kPhotoTop + 300;
  ASSERT_FALSE(lime(middleX, middleY));
  key("Return");
  EXPECT_TRUE(WaitFor([&] {
    return lime(middleX, middleY) && lime(middleX - 90, middleY) && lime(middleX + 90, middleY) &&
           lime(middleX, middleY - 90) && lime(middleX, middleY + 90) &&
           !lime(middleX - 110, middleY) && !lime(middleX + 110, middleY);
  }));
  TShot under = Settled([&] { return run.CaptureClient(middleX - 40, middleY + 102, 80, 24); });
  EXPECT_TRUE(std::any_of(under.Pixels.begin(), under.Pixels.end(), Dark));
  EXPECT_EQ(run.ErrorText().find("foto:"), std::string::npos) << run.ErrorText();
}

}  // namespace
