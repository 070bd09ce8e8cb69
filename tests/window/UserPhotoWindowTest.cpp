// A user's photo in a real window: a phone photo stored sideways (EXIF orientation 6) with its
// faces tagged by exiftool; pointing at each tagged face shows that person's caption. Captions
// are compared with each other and with the empty line, as in PhotoWindowTest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DrawnFaces.h"
#include "Harness.h"
#include "Reader.h"

namespace {

namespace fs = std::filesystem;

// A face: its square in the stored frame (600 x 1000, turned upright to 1000 x 600), its colour
// and its name; and where it shows upright.
struct TFace {
  int Left, Top, Right, Bottom;
  const char* Colour;
  const char* Name;
  int UprightX, UprightY;  // the centre of the face in the upright photo
};

const TFace kFaces[] = {
    {100, 100, 200, 200, "red", "Ann Red", 850, 150},
    {400, 700, 500, 800, "lime", "Ben Green", 250, 450},
    {250, 450, 330, 530, "blue", "Cid Blue", 490, 290},
};

// The photo's place and the caption line's in the window's client area.
constexpr int kPhotoTop = 20;
constexpr int kCaptionTop = kPhotoTop + 600 + 4;
// The people list at the photo's right: a window of a photo this wide opens with it.
constexpr int kPeopleListWidth = 220;

class UserPhotoWindow : public ::testing::Test {
 protected:
  UserPhotoWindow() { fs::create_directories(FFolder); }
  ~UserPhotoWindow() override { fs::remove_all(FFolder); }

  // The sideways phone photo with its faces drawn and tagged.
  std::string PhonePhoto(bool Tagged) {
    std::string photo = FFolder + "/phone.jpg";
    std::vector<TDrawnFace> faces;
    for (const TFace& face : kFaces)
      faces.push_back({face.Left, face.Top, face.Right, face.Bottom, face.Colour, face.Name});
    EXPECT_EQ(RunCommand(DrawnFacesCommand(photo, 600, 1000, "#c8b48c", faces)), 0);
    std::vector<std::string> exiftool = {"exiftool", "-q", "-q", "-overwrite_original",
                                         "-Orientation#=6"};
    if (Tagged) exiftool.push_back(RegionInfoArgument(faces, 600, 1000));
    exiftool.push_back(photo);
    EXPECT_EQ(RunCommand(exiftool), 0);
    return photo;
  }

  // A plain 500 x 400 photo with no one tagged, to open in place of the phone photo.
  std::string OtherPhoto() {
    std::string other = FFolder + "/other.jpg";
    EXPECT_EQ(RunCommand({"convert", "-size", "500x400", "xc:#406080", other}), 0);
    return other;
  }

  // The window shows the other photo: its title is the other photo's name; the window keeps its
  // width (Width), as a viewer's does.
  static bool ShowsOther(TProgramRun& Run, int& Width) {
    int left, top, height;
    return RunCommand({"xdotool", "search", "--name", "^other\\.jpg$"}) == 0 &&
           Run.Geometry(left, top, Width, height);
  }

  // The colour at the foot of the people list, left of which the photo shows.
  static uint32_t ListFoot(TProgramRun& Run) {
    return Run.CaptureClient(1000 + 5, kPhotoTop + 590, 1, 1).At(0, 0);
  }
  // The other photo shows fitted left of the people list, which stayed open (its foot is Foot):
  // its 500 pixels centred in the 1000 the list leaves.
  static void ExpectOtherBesideTheList(TProgramRun& Run, uint32_t Foot) {
    // The photo's #406080, give or take what the compression made of it.
    auto other = [&Run](int X, int Y) {
      uint32_t p = Run.CaptureClient(X, Y, 1, 1).At(0, 0);
      return std::abs(static_cast<int>((p >> 16) & 0xFF) - 0x40) < 8 &&
             std::abs(static_cast<int>((p >> 8) & 0xFF) - 0x60) < 8 &&
             std::abs(static_cast<int>(p & 0xFF) - 0x80) < 8;
    };
    EXPECT_TRUE(WaitFor([&] { return other(260, kPhotoTop + 300); }));
    EXPECT_TRUE(other(740, kPhotoTop + 300));
    EXPECT_FALSE(other(240, kPhotoTop + 300));
    EXPECT_FALSE(other(760, kPhotoTop + 300));
    EXPECT_EQ(ListFoot(Run), Foot);
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-photo-" + std::to_string(getpid()));
};

TEST_F(UserPhotoWindow, PointingAtEachTaggedFaceOfARotatedPhoneShotShowsItsCaption) {
  TProgramRun run(std::nullopt, BuiltProgram(), true, {PhonePhoto(true)});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  EXPECT_EQ(width, 1000 + kPeopleListWidth);
  auto caption = [&] { return run.CaptureClient(0, kCaptionTop, 1000, 37); };
  PointerMove(run.ScreenX(40), run.ScreenY(kPhotoTop + 560));
  TShot empty = Settled(caption);
  std::vector<TShot> shots;
  for (const TFace& face : kFaces) {
    SCOPED_TRACE(face.Name);
    // The face is drawn upright where the turned tag says it is.
    uint32_t pixel = run.CaptureClient(face.UprightX, kPhotoTop + face.UprightY, 1, 1).At(0, 0);
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    int strongest = std::max({r, g, b});
    EXPECT_EQ(strongest, std::string(face.Colour) == "red"    ? r
                         : std::string(face.Colour) == "lime" ? g
                                                              : b);
    PointerMove(run.ScreenX(face.UprightX), run.ScreenY(kPhotoTop + face.UprightY));
    ASSERT_TRUE(WaitFor([&] { return !(caption() == empty); }));
    shots.push_back(Settled(caption));
  }
  EXPECT_FALSE(shots[0] == shots[1]);
  EXPECT_FALSE(shots[1] == shots[2]);
  EXPECT_FALSE(shots[0] == shots[2]);
  // Back on the first face: the same caption; off the faces: the empty line.
  PointerMove(run.ScreenX(kFaces[0].UprightX), run.ScreenY(kPhotoTop + kFaces[0].UprightY));
  EXPECT_TRUE(WaitFor([&] { return caption() == shots[0]; }));
  PointerMove(run.ScreenX(40), run.ScreenY(kPhotoTop + 560));
  EXPECT_TRUE(WaitFor([&] { return caption() == empty; }));
  EXPECT_EQ(run.ErrorText().find("foto:"), std::string::npos) << run.ErrorText();
}

// Ctrl+T frames the tagged faces with their names over the photo and takes them away again;
// Ctrl+O asks for another photo, which opens in the same window.
TEST_F(UserPhotoWindow, CtrlTShowsTheFacesAndCtrlOOpensAnotherPhoto) {
  std::string other = OtherPhoto();
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {PhonePhoto(true)});
  ASSERT_TRUE(run.WaitForWindow());
  auto photoArea = [&] { return run.CaptureClient(0, kPhotoTop, 1000, 600); };
  TShot plain = Settled(photoArea);
  uint32_t foot = ListFoot(run);
  auto key = [](const char* keys) { RunCommand({"xdotool", "key", keys}); };
  key("ctrl+t");
  ASSERT_TRUE(WaitFor([&] { return !(photoArea() == plain); }));
  TShot framed = Settled(photoArea);
  // The frame of the first face lies just around its square; far from every face nothing
  // changed.
  EXPECT_NE(framed.At(800, 150), plain.At(800, 150));
  EXPECT_EQ(framed.At(40, 560), plain.At(40, 560));
  key("ctrl+t");
  EXPECT_TRUE(WaitFor([&] { return photoArea() == plain; }));

  key("ctrl+o");
  ASSERT_TRUE(WaitFor([] {
    return RunCommand({"xdotool", "search", "--onlyvisible", "--name", "Open a photo"}) == 0;
  }));
  // The dialog may map before it takes keys (there is no window manager to give it the focus):
  // it is given the focus and the name typed afresh until the photo opens.
  int width = 0;
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    RunCommand({"xdotool", "search", "--onlyvisible", "--name", "Open a photo", "windowfocus"});
    key("ctrl+a");
    RunCommand({"xdotool", "type", "--delay", "10", other});
    key("Return");
    opened = WaitFor([&] { return ShowsOther(run, width); }, std::chrono::seconds(3));
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(width, 1000 + kPeopleListWidth);
  ExpectOtherBesideTheList(run, foot);
  EXPECT_NE(run.ErrorText().find("other.jpg: no one is tagged"), std::string::npos)
      << run.ErrorText();
}

// A photo dragged from another program (a file manager) and dropped on the window opens in it.
TEST_F(UserPhotoWindow, APhotoDroppedOnTheWindowOpensInIt) {
  std::string other = OtherPhoto();
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {PhonePhoto(true)});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  Settled([&] { return run.CaptureClient(0, kPhotoTop, width, 600); });
  uint32_t foot = ListFoot(run);
  TProcess source(FOTO_DRAG_SOURCE, std::nullopt, {other});
  // The source's window stands at the top left corner, clear of the photo's window.
  Window sourceWindow = 0;
  ASSERT_TRUE(WaitFor([&] { return (sourceWindow = MappedWindowOf(source.Pid())) != 0; }));
  // Source and target hand the drag on to each other in messages (XDND): each step waits until
  // the one who must answer has handled what came before, and the source has heard the answer.
  auto bothCaughtUp = [&] {
    return CaughtUp(sourceWindow) && CaughtUp(run.Handle()) && CaughtUp(sourceWindow);
  };
  ASSERT_TRUE(CaughtUp(sourceWindow));
  PointerMove(60, 60);
  PointerDown();
  for (int step = 1; step <= 10; ++step)
    PointerMove(60 + (left + width / 2 - 60) * step / 10, 60 + (top + height / 2 - 60) * step / 10);
  ASSERT_TRUE(bothCaughtUp());
  PointerMove(left + width / 2 + 1, top + height / 2);
  ASSERT_TRUE(bothCaughtUp());
  PointerUp();
  EXPECT_TRUE(WaitFor([&] { return ShowsOther(run, width); })) << run.ErrorText();
  EXPECT_EQ(width, 1000 + kPeopleListWidth);
  ExpectOtherBesideTheList(run, foot);
}

// A screen reader reads the people as the items of a list, by their names, over their faces on
// the screen, in the order Tab walks them (reading order: row by row).
TEST_F(UserPhotoWindow, AScreenReaderReadsThePeopleByNameWithTheirExtents) {
  TReaderSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem();
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), false, {PhonePhoto(true)});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  TReader reader("tree", run.Pid());
  // The people of the photo, and the items of the people list beside it.
  std::vector<std::vector<std::string>> people, listed;
  std::vector<std::string> list;
  std::string part;
  for (;;) {
    auto line = reader.Next();
    ASSERT_TRUE(line) << "the client ended early";
    ASSERT_FALSE(line->empty());
    if ((*line)[0] == "end") break;
    if ((*line)[0] == "part" && line->size() > 1) part = (*line)[1];
    if ((*line)[0] == "part" && part == "list") list = *line;
    if ((*line)[0] == "person") (part == "list" ? listed : people).push_back(*line);
  }
  EXPECT_EQ(reader.Wait(), 0);
  auto person = [&](const char* name, int x, int y, int w, int h) {
    return std::vector<std::string>{"person",
                                    "list item",
                                    name,
                                    std::to_string(left + x),
                                    std::to_string(top + kPhotoTop + y),
                                    std::to_string(w),
                                    std::to_string(h),
                                    "focusable"};
  };
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0], person("Ann Red", 800, 100, 100, 100));
  EXPECT_EQ(people[1], person("Cid Blue", 470, 250, 80, 80));
  EXPECT_EQ(people[2], person("Ben Green", 200, 400, 100, 100));
  // The list: named by its count, the same people in the same order, each a list item, the one
  // it is on its stop for Tab.
  ASSERT_GE(list.size(), 10u);
  EXPECT_EQ(list[2], "People: 3 people");
  EXPECT_EQ(list[9], "3");
  ASSERT_EQ(listed.size(), 3u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    ASSERT_GE(listed[i].size(), 7u);
    EXPECT_EQ(listed[i][1], "list item");
    EXPECT_EQ(listed[i][2], people[i][2]);
    // In the list beside the photo, one row under the other.
    EXPECT_EQ(listed[i][3], std::to_string(left + 1000));
    EXPECT_EQ(std::stoi(listed[i][4]), std::stoi(listed[0][4]) + static_cast<int>(i) * 20);
  }
  EXPECT_EQ(listed[0].back(), "focusable");
}

// Tags written while the photo is shown (exiftool into the photo, as a photo manager saving
// its faces, or into a sidecar whose name is in capitals, as some tools spell it) show at once:
// the newly tagged face gets its caption, without a restart.
TEST_F(UserPhotoWindow, TagsRewrittenByExiftoolShowAtOnce) {
  for (const char* target : {"phone.jpg", "PHONE.XMP"}) {
    SCOPED_TRACE(target);
    std::string photo = PhonePhoto(false);
    fs::remove(FFolder + "/PHONE.XMP");
    PointerMove(5, 1000);
    TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
    ASSERT_TRUE(run.WaitForWindow());
    auto caption = [&] { return run.CaptureClient(0, kCaptionTop, 1000, 37); };
    const TFace& face = kFaces[2];
    PointerMove(run.ScreenX(face.UprightX), run.ScreenY(kPhotoTop + face.UprightY));
    TShot untagged = Settled(caption);  // the line saying no one is tagged
    char region[256];
    std::snprintf(region, sizeof region,
                  "-XMP-mwg-rs:RegionInfo={RegionList=[{Area={X=%g,Y=%g,W=%g,H=%g,"
                  "Unit=normalized},Name=%s,Type=Face}]}",
                  (face.Left + face.Right) / 1200.0, (face.Top + face.Bottom) / 2000.0,
                  (face.Right - face.Left) / 600.0, (face.Bottom - face.Top) / 1000.0, face.Name);
    // A sidecar is made beside the photo and renamed into place, as exiftool itself does.
    std::string file = FFolder + "/" + target;
    std::string written = file == photo ? photo : FFolder + "/new.xmp";
    ASSERT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original", region, written}), 0);
    if (written != file) fs::rename(written, file);
    // The pointer rests where it was; a small move on the face shows the new person.
    ASSERT_TRUE(WaitFor([&] {
      PointerMove(run.ScreenX(face.UprightX + 1), run.ScreenY(kPhotoTop + face.UprightY));
      PointerMove(run.ScreenX(face.UprightX), run.ScreenY(kPhotoTop + face.UprightY));
      return !(caption() == untagged);
    }));
    // Off the face: the empty line, since someone is tagged now.
    PointerMove(run.ScreenX(40), run.ScreenY(kPhotoTop + 560));
    EXPECT_TRUE(WaitFor([&] {
      TShot now = caption();
      for (uint32_t pixel : now.Pixels)
        if (pixel != now.Pixels[0]) return false;
      return true;
    })) << "the caption line is not empty";
  }
}

TEST_F(UserPhotoWindow, APhotoWithoutTagsIsShownWithOneLineSayingSo) {
  TProgramRun run(std::nullopt, BuiltProgram(), true, {PhonePhoto(false)});
  ASSERT_TRUE(run.WaitForWindow());
  std::string errors = run.ErrorText();
  EXPECT_NE(errors.find("no one is tagged"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace
