// The photos of a folder in a file manager's order: names by the language's collation, any
// letter case alike, numbers by value; hidden files, folders and files that are no photo (by
// their first bytes, whatever their names) left out; the walk stops at either end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLocale>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "PhotoFolder.h"

namespace {

const std::string JpegStart = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
const std::string PngStart = std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);

struct TOrderCase {
  const char* Name;
  const char* Locale;
  std::vector<std::string> Names;  // in the order expected
};

void PrintTo(const TOrderCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class FolderOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(FolderOrder, NamesComeAsAFileManagerListsThem) {
  const TOrderCase& c = GetParam();
  QLocale user;
  QLocale::setDefault(QLocale(QString::fromLatin1(c.Locale)));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Written in reverse, so that the order of the folder's entries cannot give the answer.
  for (auto name = c.Names.rbegin(); name != c.Names.rend(); ++name)
    std::ofstream(folder.filePath(QString::fromStdString(*name)).toStdString()) << JpegStart;
  std::vector<std::string> listed = FolderNames(folder.path().toStdString());
  std::vector<bool> before, after;
  for (std::size_t i = 0; i + 1 < c.Names.size(); ++i) {
    before.push_back(FileNameBefore(c.Names[i], c.Names[i + 1]));
    after.push_back(FileNameBefore(c.Names[i + 1], c.Names[i]));
  }
  QLocale::setDefault(user);
  EXPECT_EQ(listed, c.Names);
  EXPECT_EQ(before, std::vector<bool>(c.Names.size() - 1, true));
  EXPECT_EQ(after, std::vector<bool>(c.Names.size() - 1, false));
}

// Without a language (the C locale) names still come by the common rules, not by code points.
TEST(PhotoFolder, TheCLocaleStillSortsNumbersByValueAndLettersInAnyCase) {
  QLocale user;
  QLocale::setDefault(QLocale::c());
  bool numbers = FileNameBefore("img2.jpg", "img10.jpg");
  bool letters = FileNameBefore("apple.jpg", "Banana.jpg");
  QLocale::setDefault(user);
  EXPECT_TRUE(numbers);
  EXPECT_TRUE(letters);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderOrder,
    ::testing::Values(
        TOrderCase{"numbers by value", "en_US", {"img2.jpg", "img10.jpg", "img100.jpg"}},
        TOrderCase{"letter case alike", "en_US", {"apple.jpg", "Banana.jpg", "cherry.jpg"}},
        TOrderCase{"numbers within letters of either case",
                   "en_US",
                   {"DSC_9.jpg", "dsc_10.JPG", "DSC_011.jpg", "dsc_12.jpg"}},
        TOrderCase{"accents after the plain letter", "en_US", {"eva.jpg", "éva.jpg", "evb.jpg"}},
        TOrderCase{"the language's letters: Czech ch after h",
                   "cs_CZ",
                   {"hrad.jpg", "chata.jpg", "ilona.jpg"}},
        TOrderCase{"names alike but for case, in byte order", "en_US", {"A.jpg", "a.jpg"}}),
    [](const ::testing::TestParamInfo<TOrderCase>& Info) {
      return "case" + std::to_string(Info.index);
    });

class FolderWalk : public ::testing::Test {
 protected:
  FolderWalk() {
    Write("img1.jpg", JpegStart);
    Write("img2.png", PngStart);          // a PNG
    Write("IMG3.jpg", "just some text");  // no photo, whatever its name says
    Write("img4", JpegStart);             // a photo without an extension
    Write("img5.txt", "notes");
    Write(".img6.jpg", JpegStart);  // hidden
    Write("img8.jpg", "");          // empty
    Write("img9.jpg", JpegStart);
    mkdir(Path("img7.jpg").c_str(), 0700);    // a folder
    mkfifo(Path("img85.jpg").c_str(), 0600);  // would block a reader that waited for it
  }
  std::string Path(const std::string& Name) const {
    return FFolder.filePath(QString::fromStdString(Name)).toStdString();
  }
  void Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
  }

  QTemporaryDir FFolder;
};

TEST_F(FolderWalk, OnlyPhotosAreStoppedAt) {
  EXPECT_EQ(FirstPhoto(FFolder.path().toStdString()), Path("img1.jpg"));
  std::vector<std::string> forward;
  for (std::string at = Path("img1.jpg"); !at.empty(); at = NeighbourPhoto(at, TFolderStep::Next))
    forward.push_back(at);
  EXPECT_EQ(forward, (std::vector<std::string>{Path("img1.jpg"), Path("img2.png"), Path("img4"),
                                               Path("img9.jpg")}));
  std::vector<std::string> back;
  for (std::string at = Path("img9.jpg"); !at.empty();
       at = NeighbourPhoto(at, TFolderStep::Previous))
    back.push_back(at);
  EXPECT_EQ(back, std::vector<std::string>(forward.rbegin(), forward.rend()));
}

TEST_F(FolderWalk, TheWalkStopsAtEitherEnd) {
  EXPECT_EQ(NeighbourPhoto(Path("img9.jpg"), TFolderStep::Next), "");
  EXPECT_EQ(NeighbourPhoto(Path("img1.jpg"), TFolderStep::Previous), "");
}

TEST_F(FolderWalk, AStepFromAFileNoLongerThereGoesOnFromWhereItWas) {
  std::remove(Path("img4").c_str());
  EXPECT_EQ(NeighbourPhoto(Path("img4"), TFolderStep::Next), Path("img9.jpg"));
  EXPECT_EQ(NeighbourPhoto(Path("img4"), TFolderStep::Previous), Path("img2.png"));
}

TEST_F(FolderWalk, AStepFromAHiddenPhotoGoesToItsNeighbours) {
  EXPECT_EQ(NeighbourPhoto(Path(".img6.jpg"), TFolderStep::Next), Path("img1.jpg"));
  EXPECT_EQ(NeighbourPhoto(Path(".img6.jpg"), TFolderStep::Previous), "");
}

TEST(PhotoFolder, AFolderWithoutPhotosHasNoFirstOne) {
  QTemporaryDir folder;
  std::ofstream(folder.filePath("readme.txt").toStdString()) << "text";
  EXPECT_EQ(FirstPhoto(folder.path().toStdString()), "");
  EXPECT_EQ(FirstPhoto(folder.filePath("missing").toStdString()), "");
}

TEST(PhotoFolder, PhotosAreKnownByTheirFirstBytes) {
  EXPECT_TRUE(IsPhotoHead(JpegStart));
  EXPECT_TRUE(IsPhotoHead(PngStart));
  EXPECT_FALSE(IsPhotoHead(""));
  EXPECT_FALSE(IsPhotoHead("\xFF\xD8"));
  EXPECT_FALSE(IsPhotoHead("GIF89a"));
  EXPECT_FALSE(IsPhotoHead(PngStart.substr(0, 7)));
}

}  // namespace
