// A folder of photos in the real window, walked as a person does: `foto FOLDER` opens its first
// photo, Page Down / Page Up / Space go on and back (asking first about edits not saved), F1
// shows the keys in a dialog that F1 or Escape closes, and a right click or Shift+F10 opens the
// menu of the same commands.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace {

namespace fs = std::filesystem;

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

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The photos' size in the window, below the bar of 20 pixels (the band lies below the part of
// the window that the harness watches settle).
constexpr int kWidth = 800, kHeight = 500;

// Whether two colours differ by no more than a JPEG's rounding on each channel.
bool Near(uint32_t A, uint32_t B) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > 6)
      return false;
  return true;
}

class FolderWindow : public ::testing::Test {
 protected:
  FolderWindow() { fs::create_directories(FFolder); }
  ~FolderWindow() override {
    FRun.reset();
    fs::remove_all(FFolder);
  }

  void SetUp() override {
    MakePhoto("beach10.jpg", "#2050a0");
    MakePhoto("Beach2.jpg", "#a02020");
    MakePhoto("beach3.png", "#20a040");
    std::FILE* text = std::fopen((FFolder + "/beach4.jpg").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("not a photo", text);
    std::fclose(text);
  }
  void MakePhoto(const std::string& Name, const std::string& Colour) {
    ASSERT_EQ(
        RunCommand({"convert", "-size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                    "xc:" + Colour, FFolder + "/" + Name}),
        0);
  }
  // Starts the program on the folder and gives its window the keyboard.
  void Start() {
    PointerMove(5, 1000);
    FRun = std::make_unique<TProgramRun>(std::nullopt, BuiltProgram(), true,
                                         std::vector<std::string>{FFolder});
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear: " << FRun->ErrorText();
    ClickBar();
  }
  void ClickBar() {
    PointerMove(FRun->ScreenX(200), FRun->ScreenY(5));
    PointerDown();
    PointerUp();
  }
  std::string Title() const {
    return Trimmed(Output("xdotool getwindowname " + std::to_string(FRun->Handle())));
  }
  // Waits until the window's title is Name; the title then.
  std::string TitleBecomes(const std::string& Name) const {
    std::string title;
    WaitFor([&] { return (title = Title()) == Name; });
    return title;
  }
  // The colour in the middle of the photo.
  uint32_t PhotoColour() const {
    TShot shot = FRun->CaptureClient(kWidth / 2, 20 + kHeight / 2, 1, 1);
    return shot.Pixels.empty() ? 0xFFFFFFFF : shot.Pixels[0];
  }
  // The program's windows beside its photo window: its questions, its help, its menu.
  std::vector<std::string> OtherWindows() const {
    std::istringstream windows(Output("xdotool search --onlyvisible --pid " +
                                      std::to_string(FRun->Pid()) + " 2>/dev/null"));
    std::vector<std::string> others;
    for (std::string line; std::getline(windows, line);)
      if (!line.empty() && std::stoul(line) != FRun->Handle()) others.push_back(line);
    return others;
  }
  bool OthersBecome(std::size_t Count) const {
    return WaitFor([&] { return OtherWindows().size() == Count; });
  }
  std::string WindowName(const std::string& Window) const {
    return Trimmed(Output("xdotool getwindowname " + Window));
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-folder-" + std::to_string(getpid()));
  std::unique_ptr<TProgramRun> FRun;
};

TEST_F(FolderWindow, TheFolderOpensAtItsFirstPhotoAndThePagesWalkIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(TitleBecomes("Beach2.jpg"), "Beach2.jpg");
  EXPECT_TRUE(WaitFor([&] { return Near(PhotoColour(), 0xA02020); })) << std::hex << PhotoColour();
  const struct {
    const char* Keys;
    const char* Title;
    uint32_t Colour;
  } steps[] = {
      {"Next", "beach3.png", 0x20A040},  {"Next", "beach10.jpg", 0x2050A0},
      {"Prior", "beach3.png", 0x20A040}, {"BackSpace", "Beach2.jpg", 0xA02020},
      {"space", "beach3.png", 0x20A040},
  };
  for (const auto& step : steps) {
    Key(step.Keys);
    EXPECT_EQ(TitleBecomes(step.Title), step.Title) << step.Keys;
    EXPECT_TRUE(WaitFor([&] { return Near(PhotoColour(), step.Colour); }))
        << step.Keys << ": " << std::hex << PhotoColour();
  }
  // At the end it stays.
  Key("Next");
  TitleBecomes("beach10.jpg");
  Key("Next");
  ASSERT_TRUE(CaughtUp(FRun->Handle()));
  EXPECT_EQ(Title(), "beach10.jpg");
  EXPECT_EQ(FRun->ErrorText().find("beach4.jpg"), std::string::npos)
      << "the file that is no photo was opened: " << FRun->ErrorText();
}

TEST_F(FolderWindow, EditsNotSavedAreAskedAboutBeforeTheStep) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TitleBecomes("Beach2.jpg");
  // A face placed and named with the keyboard.
  Key("ctrl+e");
  Key("Insert Return");
  RunCommand({"xdotool", "type", "--delay", "30", "Ann"});
  Key("Return");
  ASSERT_EQ(TitleBecomes("Beach2.jpg *"), "Beach2.jpg *");
  Key("Next");
  ASSERT_TRUE(OthersBecome(1)) << "no question came";
  EXPECT_EQ(Title(), "Beach2.jpg *");
  // Cancel: the photo and its edits stay.
  std::vector<std::string> question = OtherWindows();
  RunCommand({"xdotool", "windowfocus", "--sync", question[0]});
  Key("Escape");
  ASSERT_TRUE(OthersBecome(0));
  ASSERT_TRUE(CaughtUp(FRun->Handle()));
  EXPECT_EQ(Title(), "Beach2.jpg *");
  // Save (the default answer): saved, then the next photo.
  ClickBar();
  Key("Next");
  ASSERT_TRUE(OthersBecome(1)) << "no question came";
  question = OtherWindows();
  RunCommand({"xdotool", "windowfocus", "--sync", question[0]});
  Key("Return");
  EXPECT_EQ(TitleBecomes("beach3.png"), "beach3.png");
  EXPECT_EQ(
      Trimmed(Output("exiftool -q -q -s3 -XMP-mwg-rs:RegionName '" + FFolder + "/Beach2.jpg.xmp'")),
      "Ann");
}

TEST_F(FolderWindow, F1ShowsTheKeysAndClosesThemAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TitleBecomes("Beach2.jpg");
  Key("F1");
  ASSERT_TRUE(OthersBecome(1)) << "no help came";
  std::string help = OtherWindows()[0];
  EXPECT_EQ(WindowName(help), "Keys of foto");
  if (const char* shots = std::getenv("FOTO_SHOTS"))
    RunCommand({"import", "-window", help, std::string(shots) + "/help.png"});
  // F1 closes it again, and so does Escape; the window has the keyboard back.
  RunCommand({"xdotool", "windowfocus", "--sync", help});
  Key("F1");
  ASSERT_TRUE(OthersBecome(0)) << "F1 did not close the help";
  ClickBar();
  Key("F1");
  ASSERT_TRUE(OthersBecome(1));
  RunCommand({"xdotool", "windowfocus", "--sync", OtherWindows()[0]});
  Key("Escape");
  ASSERT_TRUE(OthersBecome(0)) << "Escape did not close the help";
  ClickBar();
  Key("Next");
  EXPECT_EQ(TitleBecomes("beach3.png"), "beach3.png");
}

TEST_F(FolderWindow, ARightClickAndShiftF10OpenTheMenuWhoseItemsRun) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TitleBecomes("Beach2.jpg");
  TShot before = FRun->CaptureClient(0, 20, kWidth, kHeight);
  PointerMove(FRun->ScreenX(100), FRun->ScreenY(100));
  PointerDown(3);
  PointerUp(3);
  ASSERT_TRUE(OthersBecome(1)) << "no menu came";
  // The menu lies over the photo where the button was let go.
  TShot shown = Settled([&] { return FRun->CaptureClient(0, 20, kWidth, kHeight); });
  auto changed = shown.DiffBox(before);
  ASSERT_TRUE(changed);
  EXPECT_GE((*changed)[0], 95);
  EXPECT_GE((*changed)[1], 75);
  if (const char* shots = std::getenv("FOTO_SHOTS"))
    RunCommand({"import", "-window", "root", std::string(shots) + "/menu.png"});
  Key("Escape");
  ASSERT_TRUE(OthersBecome(0)) << "Escape did not close the menu";
  // From the keyboard: its last item is the help.
  ClickBar();
  Key("shift+F10");
  ASSERT_TRUE(OthersBecome(1)) << "no menu came";
  Key("Up Return");
  ASSERT_TRUE(WaitFor([&] {
    std::vector<std::string> others = OtherWindows();
    return others.size() == 1 && WindowName(others[0]) == "Keys of foto";
  })) << "the menu's last item did not show the help";
  RunCommand({"xdotool", "windowfocus", "--sync", OtherWindows()[0]});
  Key("Escape");
  ASSERT_TRUE(OthersBecome(0));
  Key("ctrl+q");
  EXPECT_EQ(FRun->WaitForExit(std::chrono::seconds(5)), 0);
}

TEST_F(FolderWindow, AFolderWithoutPhotosSaysSo) {
  fs::remove(FFolder + "/beach10.jpg");
  fs::remove(FFolder + "/Beach2.jpg");
  fs::remove(FFolder + "/beach3.png");
  TProcess run(BuiltProgram(), FFolder + "/../foto-folder-log-" + std::to_string(getpid()),
               {FFolder});
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(10)));
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_NE(run.LogTail().find("no photo in this folder"), std::string::npos) << run.LogTail();
  fs::remove(FFolder + "/../foto-folder-log-" + std::to_string(getpid()));
}

}  // namespace
