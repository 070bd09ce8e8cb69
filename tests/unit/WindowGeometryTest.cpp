// The viewer's size and place remembered per screen in the settings file: read back as written,
// every other line of the file kept, bad values ignored, and kept within the screen's free area.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "IniFile.h"
#include "WindowGeometry.h"

namespace {

std::string Read(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WindowGeometry, IsReadBackAsWrittenIntoAFileAndFolderMadeForIt) {
  QTemporaryDir folder;
  std::string file = folder.filePath("config/foto/foto.ini").toStdString();
  EXPECT_EQ(ReadWindowGeometry(file, "screen@1280x1024"), std::nullopt);
  std::string reason;
  TWindowGeometry geometry{30, 40, 700, 500, false};
  ASSERT_TRUE(WriteWindowGeometry(file, "screen@1280x1024", geometry, reason)) << reason;
  EXPECT_EQ(ReadWindowGeometry(file, "screen@1280x1024"), geometry);
  // Another screen has its own; writing again replaces the value in its line.
  TWindowGeometry wide{-1900, 0, 1800, 1000, true};
  ASSERT_TRUE(WriteWindowGeometry(file, "HDMI-1@1920x1080", wide, reason)) << reason;
  TWindowGeometry moved{10, 20, 640, 480, false};
  ASSERT_TRUE(WriteWindowGeometry(file, "screen@1280x1024", moved, reason)) << reason;
  EXPECT_EQ(ReadWindowGeometry(file, "screen@1280x1024"), moved);
  EXPECT_EQ(ReadWindowGeometry(file, "HDMI-1@1920x1080"), wide);
  std::string text = Read(file);
  EXPECT_EQ(text.find("screen@1280x1024"), text.rfind("screen@1280x1024")) << text;
}

TEST(WindowGeometry, EveryOtherLineOfTheSettingsFileStaysAsItWas) {
  QTemporaryDir folder;
  std::string file = folder.filePath("foto.ini").toStdString();
  const std::string before =
      "; the user's own notes\r\n[tags]\r\nSaveInto = "
      "photo\r\n\r\n[Window]\r\nscreen@1x1=1,2,3,4,0\r\n"
      "\r\n[faces]\r\nNames=on\r\n";
  std::ofstream(file, std::ios::binary) << before;
  std::string reason;
  ASSERT_TRUE(WriteWindowGeometry(file, "screen@1280x1024", {5, 6, 700, 500, true}, reason))
      << reason;
  std::string after = Read(file);
  // The new line goes at the end of the window section, ending as the others do, and nothing
  // else changes.
  EXPECT_EQ(
      after,
      "; the user's own notes\r\n[tags]\r\nSaveInto = photo\r\n\r\n[Window]\r\n"
      "screen@1x1=1,2,3,4,0\r\nscreen@1280x1024=5,6,700,500,1\r\n\r\n[faces]\r\nNames=on\r\n");
  EXPECT_EQ(TIniFile(file).ReadString("tags", "SaveInto", ""), "photo");
  EXPECT_EQ(TIniFile(file).ReadString("faces", "Names", ""), "on");
  EXPECT_EQ(ReadWindowGeometry(file, "screen@1x1"), (TWindowGeometry{1, 2, 3, 4, false}));
  EXPECT_EQ(ReadWindowGeometry(file, "screen@1280x1024"), (TWindowGeometry{5, 6, 700, 500, true}));
}

TEST(WindowGeometry, ABadValueIsNoGeometry) {
  QTemporaryDir folder;
  std::string file = folder.filePath("foto.ini").toStdString();
  for (const char* value :
       {"", "1,2,3", "1,2,0,4,0", "1,2,3,-4,0", "1,2,3,4,2", "a,b,c,d,0", "1,2,3,4,0x"}) {
    std::ofstream(file, std::ios::binary) << "[window]\ns@1x1=" << value << "\n";
    EXPECT_EQ(ReadWindowGeometry(file, "s@1x1"), std::nullopt) << value;
  }
}

TEST(WindowGeometry, AFileThatCannotBeWrittenSaysWhy) {
  QTemporaryDir folder;
  std::string blocker = folder.filePath("foto").toStdString();
  std::ofstream(blocker) << "a file where the folder would be";
  std::string reason;
  EXPECT_FALSE(WriteWindowGeometry(blocker + "/foto.ini", "s@1x1", {0, 0, 10, 10, false}, reason));
  EXPECT_FALSE(reason.empty());
}

TEST(WindowGeometry, FitsIntoTheFreeArea) {
  const TRect area{100, 30, 1380, 1054};  // 1280 x 1024, beside a panel
  const struct {
    TWindowGeometry Remembered, Fitted;
  } cases[] = {
      {{200, 100, 700, 500, false}, {200, 100, 700, 500, false}},     // within: as it was
      {{0, 0, 700, 500, true}, {100, 30, 700, 500, true}},            // above and left of it
      {{1300, 900, 700, 500, false}, {680, 554, 700, 500, false}},    // past its far corner
      {{200, 100, 3000, 2000, false}, {100, 30, 1280, 1024, false}},  // larger than the screen
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitInto(c.Remembered, area), c.Fitted)
        << c.Remembered.Left << "," << c.Remembered.Top;
}

TEST(WindowGeometry, EachScreenHasAKeyOfItsNameAndSize) {
  EXPECT_EQ(ScreenKey("HDMI-1", 1920, 1080), "HDMI-1@1920x1080");
  EXPECT_EQ(ScreenKey("", 1280, 1024), "screen@1280x1024");
  // What would end the key or the line in the settings file is replaced.
  EXPECT_EQ(ScreenKey("a=b [c];", 800, 600), "a_b__c__@800x600");
}

}  // namespace
