// Sharing from the real window: Ctrl+Shift+E and Ctrl+P ask with the desktop's save dialog where
// to write the web page and the photo key, and write them there; the photo stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Harness.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShareWindow : public ::testing::Test {
 protected:
  ShareWindow() { fs::create_directories(FFolder); }
  ~ShareWindow() override { fs::remove_all(FFolder); }

  // A photo of two people, tagged by exiftool (as large as the window the harness expects).
  std::string Photo() {
    std::string photo = FFolder + "/pair.jpg";
    EXPECT_EQ(RunCommand({"convert", "-size", "1000x600", "xc:#708090", "-fill", "#d02020", "-draw",
                          "rectangle 167,150 332,329", "-draw", "rectangle 633,180 799,359",
                          "-quality", "92", photo}),
              0);
    EXPECT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                          "-XMP-mwg-rs:RegionInfo={RegionList=["
                          "{Area={X=0.7167,Y=0.45,W=0.1667,H=0.3,Unit=normalized},Name=Zoe "
                          "Right,Type=Face},"
                          "{Area={X=0.25,Y=0.4,W=0.1667,H=0.3,Unit=normalized},Name=Adam "
                          "Left,Type=Face}]}",
                          photo}),
              0);
    return photo;
  }

  // Presses Keys in the window, then gives the save dialog titled Title the path Out until the
  // file is there.
  static bool SaveThrough(const char* Keys, const char* Title, const std::string& Out) {
    RunCommand({"xdotool", "key", Keys});
    if (!WaitFor([Title] {
          return RunCommand({"xdotool", "search", "--onlyvisible", "--name", Title}) == 0;
        }))
      return false;
    // The dialog may map before it takes keys (no window manager gives it the focus): it is
    // given the focus and the name typed afresh until the file is written.
    for (int attempt = 0; attempt < 5; ++attempt) {
      RunCommand({"xdotool", "search", "--onlyvisible", "--name", Title, "windowfocus"});
      RunCommand({"xdotool", "key", "ctrl+a"});
      RunCommand({"xdotool", "type", "--delay", "10", Out});
      RunCommand({"xdotool", "key", "Return"});
      if (WaitFor([&Out] { return fs::exists(Out) && fs::file_size(Out) > 0; },
                  std::chrono::seconds(3)))
        return true;
    }
    return false;
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-share-" + std::to_string(getpid()));
};

TEST_F(ShareWindow, TheWebPageAndThePhotoKeyAreWrittenWhereTheDialogSays) {
  const std::string photo = Photo(), before = Read(photo);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
  ASSERT_TRUE(run.WaitForWindow());
  const std::string page = FFolder + "/shared.html", key = FFolder + "/key.png";
  ASSERT_TRUE(SaveThrough("ctrl+shift+e", "Export web page", page)) << run.ErrorText();
  const std::string html = Read(page);
  const std::size_t adam = html.find("<span class=\"name\">Adam Left</span>"),
                    zoe = html.find("<span class=\"name\">Zoe Right</span>");
  EXPECT_NE(adam, std::string::npos);
  EXPECT_NE(zoe, std::string::npos);
  EXPECT_LT(adam, zoe);
  ASSERT_TRUE(SaveThrough("ctrl+p", "Export photo key", key)) << run.ErrorText();
  EXPECT_EQ(Read(key).rfind("\x89PNG", 0), 0u);
  EXPECT_EQ(Read(photo), before);
}

}  // namespace
