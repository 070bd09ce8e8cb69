// Tagging faces in the real window as a person does: boxes drawn with the pointer or placed
// with the keyboard alone (xdotool), names typed, Ctrl+S; what was saved is read back by
// exiftool, the reference reader of face tags.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"

namespace {

namespace fs = std::filesystem;

// Types text as keys. Every letter typed must be on the keyboard map (see TLettersOnTheMap).
void Type(const std::string& text) {
  RunCommand({"xdotool", "type", "--delay", "30", text});
}

// What a command writes to standard output.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

// Puts letters the keyboard map lacks on spare keys for as long as it lives. Left to itself,
// xdotool binds a spare key to such a letter for one keystroke and unbinds it at once; the
// program may read the map only after the unbinding, and then the letter is lost.
class TLettersOnTheMap {
 public:
  // Each item is a keysym pair, lower and upper case ("aacute Aacute").
  explicit TLettersOnTheMap(const std::vector<std::string>& Letters) {
    std::istringstream lines(Output("xmodmap -pke"));
    std::vector<std::string> spare;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string keycode, number, equals, keysym;
      if (words >> keycode >> number >> equals && !(words >> keysym)) spare.push_back(number);
    }
    for (std::size_t i = 0; i < Letters.size() && i < spare.size(); ++i)
      if (RunCommand({"xmodmap", "-e", "keycode " + spare[i] + " = " + Letters[i]}) == 0)
        FBound.push_back(spare[i]);
  }
  ~TLettersOnTheMap() {
    for (const std::string& keycode : FBound)
      RunCommand({"xmodmap", "-e", "keycode " + keycode + " ="});
  }
  bool AllBound(std::size_t Count) const { return FBound.size() == Count; }

 private:
  std::vector<std::string> FBound;
};

// One region as exiftool reads it: name and MWG area (centre and size, fractions).
struct TRegion {
  std::string Name;
  double X = 0, Y = 0, W = 0, H = 0;
};

// The MWG regions of a file, as exiftool lists them.
std::vector<TRegion> Regions(const std::string& File) {
  std::istringstream lines(
      Output("exiftool -q -q -s3 -sep '|' -XMP-mwg-rs:RegionName "
             "-XMP-mwg-rs:RegionAreaX -XMP-mwg-rs:RegionAreaY "
             "-XMP-mwg-rs:RegionAreaW -XMP-mwg-rs:RegionAreaH '" +
             File + "'"));
  std::vector<std::vector<std::string>> columns;
  for (std::string line; std::getline(lines, line);) {
    columns.emplace_back();
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, '|');) columns.back().push_back(item);
  }
  std::vector<TRegion> regions;
  if (columns.size() != 5) return regions;
  for (std::size_t i = 0; i < columns[0].size(); ++i) {
    if (columns[1].size() <= i || columns[4].size() <= i) break;
    regions.push_back({columns[0][i], std::stod(columns[1][i]), std::stod(columns[2][i]),
                       std::stod(columns[3][i]), std::stod(columns[4][i])});
  }
  return regions;
}

// The names of the MWG regions of a file as exiv2, a second reader, lists them, in order.
std::string Exiv2Names(const std::string& File) {
  std::istringstream lines(Output("exiv2 -q -PXkv '" + File + "' 2>/dev/null"));
  const std::string key = "Xmp.mwg-rs.Regions/mwg-rs:RegionList[";
  std::vector<std::pair<int, std::string>> names;
  for (std::string line; std::getline(lines, line);) {
    std::size_t close = line.find("]/mwg-rs:Name ");
    if (line.rfind(key, 0) != 0 || close == std::string::npos) continue;
    std::size_t value = line.find_first_not_of(' ', close + 14);
    names.emplace_back(std::stoi(line.substr(key.size(), close - key.size())),
                       value == std::string::npos ? "" : line.substr(value));
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& [index, name] : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// The photo's place in the client area: below the bar, 800 x 500 (the band lies below the part
// of the window that the harness watches settle).
constexpr int kPhotoTop = 20;
constexpr int kWidth = 800, kHeight = 500;

class TagEditingWindow : public ::testing::Test {
 protected:
  TagEditingWindow() { fs::create_directories(FFolder); }
  ~TagEditingWindow() override { fs::remove_all(FFolder); }

  // Starts the program on a new photo, tagged with the MWG regions given (exiftool's
  // structure syntax, items parted by commas), in the editing mode.
  void Start(const std::string& Regions = "") {
    ASSERT_TRUE(FLetters.AllBound(2)) << "xmodmap could not put the typed letters on spare keys";
    FPhoto = FFolder + "/group.jpg";
    ASSERT_EQ(RunCommand({"convert", "-size", "800x500", "xc:#708090", "-quality", "90", FPhoto}),
              0);
    if (!Regions.empty()) {
      ASSERT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                            "-XMP-mwg-rs:RegionInfo={RegionList=[" + Regions + "]}", FPhoto}),
                0);
    }
    PointerMove(5, 1000);
    FRun = std::make_unique<TProgramRun>(std::nullopt, BuiltProgram(), true,
                                         std::vector<std::string>{FPhoto});
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    // A click on the bar gives the window the keyboard.
    MoveTo(400, 5);
    PointerDown();
    PointerUp();
    Key("ctrl+e");
  }
  void MoveTo(int clientX, int clientY) {
    PointerMove(FRun->ScreenX(clientX), FRun->ScreenY(clientY));
  }
  // A click at a point of the client area.
  void Click(int clientX, int clientY) {
    MoveTo(clientX, clientY);
    PointerDown();
    PointerUp();
  }
  // A drag between two points of the photo.
  void Drag(int FromX, int FromY, int ToX, int ToY) {
    MoveTo(FromX, kPhotoTop + FromY);
    PointerDown();
    for (int step = 1; step <= 4; ++step)
      MoveTo(FromX + (ToX - FromX) * step / 4, kPhotoTop + FromY + (ToY - FromY) * step / 4);
    PointerUp();
  }
  std::string Sidecar() const { return FPhoto + ".xmp"; }
  // The windows of the program's own that show beside its photo window (its questions).
  std::vector<std::string> DialogWindows() const {
    std::istringstream windows(Output("xdotool search --onlyvisible --pid " +
                                      std::to_string(FRun->Pid()) + " 2>/dev/null"));
    std::vector<std::string> dialogs;
    for (std::string line; std::getline(windows, line);)
      if (!line.empty() && std::stoul(line) != FRun->Handle()) dialogs.push_back(line);
    return dialogs;
  }
  int Dialogs() const { return static_cast<int>(DialogWindows().size()); }
  // Answers the question shown by a key. With no window manager to give the question the
  // keyboard, the key goes to the question's window itself.
  void Answer(const std::string& Keys) {
    std::vector<std::string> dialogs = DialogWindows();
    ASSERT_EQ(dialogs.size(), 1u);
    RunCommand({"xdotool", "windowfocus", "--sync", dialogs[0]});
    Key(Keys);
  }
  // Waits until exiftool reads Count regions from File.
  std::vector<TRegion> SavedRegions(const std::string& File, std::size_t Count) {
    std::vector<TRegion> regions;
    WaitFor([&] {
      regions = fs::exists(File) ? Regions(File) : std::vector<TRegion>{};
      return regions.size() == Count;
    });
    return regions;
  }
  static std::string Names(const std::vector<TRegion>& Regions) {
    std::string names;
    for (const TRegion& region : Regions) names += (names.empty() ? "" : ",") + region.Name;
    return names;
  }
  static void ExpectPixels(const TRegion& Region, int Left, int Top, int Right, int Bottom) {
    EXPECT_NEAR((Region.X - Region.W / 2) * kWidth, Left, 1.01) << Region.Name;
    EXPECT_NEAR((Region.Y - Region.H / 2) * kHeight, Top, 1.01) << Region.Name;
    EXPECT_NEAR(Region.W * kWidth, Right - Left, 1.01) << Region.Name;
    EXPECT_NEAR(Region.H * kHeight, Bottom - Top, 1.01) << Region.Name;
  }

  // The letters of the names typed that a US map lacks, bound before the program starts.
  TLettersOnTheMap FLetters{{"aacute Aacute", "scaron Scaron"}};
  std::string FFolder = fs::temp_directory_path() / ("foto-tagging-" + std::to_string(getpid()));
  std::string FPhoto;
  std::unique_ptr<TProgramRun> FRun;
};

TEST_F(TagEditingWindow, BoxesDrawnWithThePointerAreSavedInTheSidecar) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string before = Output("md5sum < '" + FPhoto + "'");
  Drag(100, 50, 200, 150);
  Type("Eva Nová");
  Key("Return");
  Drag(250, 60, 330, 160);
  Type("Jana Šimková");
  Key("Return");
  Key("ctrl+s");
  std::vector<TRegion> regions = SavedRegions(Sidecar(), 2);
  ASSERT_EQ(regions.size(), 2u) << FRun->ErrorText();
  EXPECT_EQ(regions[0].Name, "Eva Nová");
  ExpectPixels(regions[0], 100, 50, 200, 150);
  EXPECT_EQ(regions[1].Name, "Jana Šimková");
  ExpectPixels(regions[1], 250, 60, 330, 160);
  // Moved by its inside, resized by its bottom-right corner, saved again.
  Drag(150, 100, 160, 110);
  Drag(210, 160, 220, 180);
  Key("ctrl+s");
  WaitFor([&] {
    regions = Regions(Sidecar());
    return regions.size() == 2 && std::abs(regions[0].W * kWidth - 110) < 1.01;
  });
  ExpectPixels(regions[0], 110, 60, 220, 180);
  // The photo itself was never written.
  EXPECT_EQ(Output("md5sum < '" + FPhoto + "'"), before);
  // Nothing left unsaved: Ctrl+Q ends the program without a question.
  Key("ctrl+q");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);
}

TEST_F(TagEditingWindow, TheKeyboardAloneTagsAFaceAndSavesIntoThePhoto) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Placed in the middle of the photo (62 x 62 there), moved 10 right, made 2 wider and taller.
  Key("Insert");
  Key("shift+Right");
  Key("ctrl+Right ctrl+Right ctrl+Down ctrl+Down");
  Key("Return");
  Type("Ann");
  Key("Return");
  Key("ctrl+shift+s");
  std::vector<TRegion> regions = SavedRegions(FPhoto, 1);
  ASSERT_EQ(regions.size(), 1u) << FRun->ErrorText();
  EXPECT_EQ(regions[0].Name, "Ann");
  ExpectPixels(regions[0], 369 + 10, 219, 369 + 10 + 64, 219 + 64);
  EXPECT_FALSE(fs::exists(Sidecar()));
  // Deleted and not saved: closing asks; Escape goes on editing, Enter saves and closes.
  Key("Delete");
  Key("ctrl+q");
  ASSERT_TRUE(WaitFor([&] { return Dialogs() == 1; })) << "no question";
  Answer("Escape");
  EXPECT_FALSE(FRun->WaitForExit(std::chrono::milliseconds(500)));
  ASSERT_TRUE(WaitFor([&] { return Dialogs() == 0; }));
  Key("ctrl+q");
  ASSERT_TRUE(WaitFor([&] { return Dialogs() == 1; })) << "no question";
  Answer("Return");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);
  // Saved where Ctrl+S saves: the sidecar, which now wins over the photo's own regions.
  EXPECT_EQ(Regions(Sidecar()).size(), 0u);
  EXPECT_TRUE(fs::exists(Sidecar()));
  EXPECT_EQ(Regions(FPhoto).size(), 1u);
}

// Names already in the photo are offered while typing; what is saved is what was typed, unless
// the user takes an offer: Down and Enter, End, or a click on it.
TEST_F(TagEditingWindow, TypedLettersAreSavedAndAnOfferOnlyWhenTaken) {
  ASSERT_NO_FATAL_FAILURE(
      Start("{Area={X=0.1,Y=0.8,W=0.1,H=0.16,Unit=normalized},Name=Šára,Type=Face},"
            "{Area={X=0.9,Y=0.8,W=0.1,H=0.16,Unit=normalized},Name=Ondřa,Type=Face}"));
  Drag(100, 50, 200, 150);
  Type("Sara");
  Key("Return");
  Drag(250, 60, 330, 160);
  Type("ondra");
  Key("Return");
  Drag(400, 60, 480, 160);
  Type("ond");
  Key("Down Return");
  Drag(550, 60, 630, 160);
  Type("sa");
  Key("End Return");
  // The offer clicked in the list under the field, which lies 2 pixels below the box.
  Drag(100, 200, 180, 280);
  Type("sa");
  Click(120, kPhotoTop + 280 + 2 + 20 + 8);
  Key("ctrl+s");
  std::vector<TRegion> regions = SavedRegions(Sidecar(), 7);
  ASSERT_EQ(regions.size(), 7u) << FRun->ErrorText();
  EXPECT_EQ(Names(regions), "Šára,Ondřa,Sara,ondra,Ondřa,Šára,Šára");
  EXPECT_EQ(Exiv2Names(Sidecar()), Names(regions));
  ExpectPixels(regions[2], 100, 50, 200, 150);
  ExpectPixels(regions[6], 100, 200, 180, 280);
  Key("ctrl+q");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);
}

// Whatever ends the name field keeps the box with the letters typed so far: a click elsewhere,
// the next box, Ctrl+S, and closing the window (which asks, Save being the default).
TEST_F(TagEditingWindow, NoBoxIsLostWhateverEndsItsName) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Drag(100, 50, 200, 150);
  Type("Eva");
  Click(700, kPhotoTop + 450);
  Drag(250, 60, 330, 160);
  Type("Jana");
  Drag(400, 60, 480, 160);
  Type("Petr");
  Key("ctrl+s");
  std::vector<TRegion> regions = SavedRegions(Sidecar(), 3);
  ASSERT_EQ(regions.size(), 3u) << FRun->ErrorText();
  EXPECT_EQ(Names(regions), "Eva,Jana,Petr");
  ExpectPixels(regions[0], 100, 50, 200, 150);
  ExpectPixels(regions[1], 250, 60, 330, 160);
  ExpectPixels(regions[2], 400, 60, 480, 160);
  // A name still being typed is an unsaved change: Ctrl+W asks.
  Drag(550, 60, 630, 160);
  Type("Ann");
  Key("ctrl+w");
  ASSERT_TRUE(WaitFor([&] { return Dialogs() == 1; })) << "no question";
  Answer("Return");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);
  regions = Regions(Sidecar());
  EXPECT_EQ(Names(regions), "Eva,Jana,Petr,Ann");
  EXPECT_EQ(Exiv2Names(Sidecar()), "Eva,Jana,Petr,Ann");
}

// Another program's sidecar written after the photo was read: the save makes the edit on what
// that program wrote and keeps it. A photo replaced by one of another size (the boxes would land
// elsewhere) asks first, and neither Enter nor Escape in the question writes anything.
TEST_F(TagEditingWindow, AChangeOnDiskIsKeptAndNotOverwrittenByEnterOrEscape) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Drag(100, 50, 200, 150);
  Type("Eva");
  Key("Return");
  const std::string theirs =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
      "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='their/own'/></rdf:RDF>"
      "</x:xmpmeta>";
  {
    std::FILE* file = std::fopen(Sidecar().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(theirs.data(), 1, theirs.size(), file);
    std::fclose(file);
  }
  Key("ctrl+s");
  EXPECT_EQ(Names(SavedRegions(Sidecar(), 1)), "Eva");
  EXPECT_EQ(Exiv2Names(Sidecar()), "Eva");
  EXPECT_EQ(Output("exiftool -q -q -s3 -XMP-dc:Format '" + Sidecar() + "'"), "their/own\n");
  EXPECT_EQ(Dialogs(), 0) << "a question where the edit could be made on the change";

  Drag(300, 200, 400, 300);
  Type("Ann");
  Key("Return");
  const std::string sidecar = Output("cat '" + Sidecar() + "'");
  ASSERT_EQ(RunCommand({"convert", "-size", "640x400", "xc:#405060", "-quality", "90", FPhoto}), 0);
  const std::string photo = Output("cat '" + FPhoto + "'");
  for (const char* key : {"Return", "Escape"}) {
    SCOPED_TRACE(key);
    Key("ctrl+s");
    ASSERT_TRUE(WaitFor([&] { return Dialogs() == 1; })) << "no question";
    Answer(key);
    ASSERT_TRUE(WaitFor([&] { return Dialogs() == 0; }));
    EXPECT_EQ(Output("cat '" + Sidecar() + "'"), sidecar);
    EXPECT_EQ(Output("cat '" + FPhoto + "'"), photo);
  }
  // The edit is still there to save: closing asks, and Escape goes on editing.
  Key("ctrl+q");
  ASSERT_TRUE(WaitFor([&] { return Dialogs() == 1; })) << "no question";
  Answer("Escape");
  EXPECT_FALSE(FRun->WaitForExit(std::chrono::milliseconds(300)));
}

// Faces found are named by typing alone: the name field goes to each face found in reading
// order, and what is saved shows at the faces when the photo is opened again. The detector's
// place is taken by the program's stand-in for tests, which suggests the boxes a file lists.
TEST_F(TagEditingWindow, FacesFoundAreNamedByTypingAndShowAtTheirPlaceWhenReopened) {
  const std::string list = FFolder + "/faces.txt";
  {
    std::FILE* file = std::fopen(list.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("800 500\n500 70 80 100\n100 60 80 100\n300 50 80 100\n200 300 80 100\n", file);
    std::fclose(file);
  }
  TEnvironment environment;
  environment.Set("FOTO_TEST_FOUND_FACES", list);
  // Ctrl+E on a photo with no tags looks for the faces at once; the name field opens under
  // the first in reading order (100, 60), 2 pixels below it.
  ASSERT_NO_FATAL_FAILURE(Start());
  auto plain = [&] { return FRun->CaptureClient(600, kPhotoTop + 400, 200, 20); };
  ASSERT_TRUE(WaitFor([&] {
    return !(FRun->CaptureClient(100, kPhotoTop + 162, 200, 20) == plain());
  })) << "no name field under the first face found";
  Type("Eva Nová");
  Key("Return");
  Key("Tab");  // the face at 300, 50 is skipped
  Type("Jana");
  Key("Return");
  Type("Petr");
  Key("Return");
  // Back at the face skipped: Escape leaves it a suggestion, which is not saved.
  Key("Escape");
  Key("ctrl+s");
  std::vector<TRegion> regions = SavedRegions(Sidecar(), 3);
  ASSERT_EQ(regions.size(), 3u) << FRun->ErrorText();
  EXPECT_EQ(Names(regions), "Eva Nová,Jana,Petr");
  EXPECT_EQ(Exiv2Names(Sidecar()), Names(regions));
  ExpectPixels(regions[0], 100, 60, 180, 160);
  ExpectPixels(regions[1], 500, 70, 580, 170);
  ExpectPixels(regions[2], 200, 300, 280, 400);
  Key("ctrl+q");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);

  // Opened again: each face has its name. Pointing at one shows its caption, each its own; the
  // tagged faces (Ctrl+T) are framed where they were named, and the face skipped is not.
  environment.Set("FOTO_TEST_FOUND_FACES", std::nullopt);
  FRun = std::make_unique<TProgramRun>(std::nullopt, BuiltProgram(), true,
                                       std::vector<std::string>{FPhoto});
  ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
  auto caption = [&] { return FRun->CaptureClient(4, kPhotoTop + kHeight + 4, 400, 37); };
  MoveTo(700, kPhotoTop + 450);
  const TShot empty = Settled(caption);
  std::vector<TShot> captions;
  for (const auto& [x, y] : {std::pair{140, 110}, std::pair{540, 120}, std::pair{240, 350}}) {
    MoveTo(x, kPhotoTop + y);
    ASSERT_TRUE(WaitFor([&] { return !(caption() == empty); })) << "no caption at " << x;
    captions.push_back(Settled(caption));
  }
  EXPECT_FALSE(captions[0] == captions[1]);
  EXPECT_FALSE(captions[1] == captions[2]);
  EXPECT_FALSE(captions[0] == captions[2]);
  MoveTo(340, kPhotoTop + 100);  // the face skipped
  EXPECT_TRUE(Settled(caption) == empty);
  MoveTo(700, kPhotoTop + 450);
  auto top = [&](int x, int y) { return FRun->CaptureClient(x, kPhotoTop + y, 80, 2); };
  const TShot bare = Settled([&] { return top(300, 50); });
  Click(400, 5);
  Key("ctrl+t");
  for (const auto& [x, y] : {std::pair{100, 60}, std::pair{500, 70}, std::pair{200, 300}})
    EXPECT_TRUE(WaitFor([&] { return !(top(x, y) == bare); })) << "no frame at " << x;
  EXPECT_TRUE(Settled([&] { return top(300, 50); }) == bare);
  Key("ctrl+q");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);
}

}  // namespace
