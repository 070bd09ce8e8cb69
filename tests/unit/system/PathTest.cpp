// The path helper: a path split by its last slash, names compared in ASCII letter case, and the
// spellings of one name found in a real folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Path.h"

namespace {

TEST(Path, SplitByTheLastSlash) {
  struct {
    const char* Path;
    const char* FileName;
    const char* Folder;
    const char* DataIniBeside;
  } cases[] = {
      {"/home/ann/photo.jpg", "photo.jpg", "/home/ann", "/home/ann/data.ini"},
      {"photo.jpg", "photo.jpg", ".", "data.ini"},
      {"/photo.jpg", "photo.jpg", "/", "/data.ini"},
      {"a/b/", "", "a/b", "a/b/data.ini"},
      {"", "", ".", "data.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(FileNameOf(c.Path), c.FileName);
    EXPECT_EQ(FolderOf(c.Path), c.Folder);
    EXPECT_EQ(Beside(c.Path, "data.ini"), c.DataIniBeside);
  }
}

// The stem is std::filesystem's, for every kind of name a photo may have.
TEST(Path, TheStemIsTheStandardLibrarys) {
  for (const char* name : {"photo.jpg", "photo", "photo.tar.gz", ".hidden", ".hidden.jpg", "photo.",
                           ".", "..", "", "a.b.c"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StemOf(name), std::filesystem::path(name).stem().string());
  }
}

TEST(Path, NamesAreTheSameButForAsciiLetterCase) {
  struct {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {
      {"photo.xmp", "Photo.XMP", true},
      {"photo.xmp", "photo.xmp", true},
      {"photo.xmp", "photo.xm", false},
      {"photo.xmp", "photo_xmp", false},
      {"\xc3\xa9.xmp", "\xc3\x89.xmp", false},  // letters beyond ASCII are not folded
      {"@", "`", false},                        // the neighbours of the letters are not letters
      {"[", "{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameNameAnyCase(c.A, c.B), c.Same) << c.A << " " << c.B;
}

TEST(Path, EverySpellingOfANameInAFolderTheExactOneFirst) {
  char pattern[] = "/tmp/foto-path-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/";
  for (const char* name : {"photo.xmp", "PHOTO.xmp", "Photo.Xmp", "photo.xmp.bak", "other.xmp"})
    std::ofstream(folder + name) << "x";
  ASSERT_EQ(symlink("nowhere", (folder + "PhoTo.xmp").c_str()), 0);
  EXPECT_EQ(SpellingsOf(folder, "photo.xmp"),
            (std::vector<std::string>{folder + "photo.xmp", folder + "PHOTO.xmp",
                                      folder + "PhoTo.xmp", folder + "Photo.Xmp"}));
  // Not there as spelt: only the other spellings.
  EXPECT_EQ(SpellingsOf(folder, "OTHER.XMP"), std::vector<std::string>{folder + "other.xmp"});
  EXPECT_TRUE(SpellingsOf(folder, "none.xmp").empty());
  EXPECT_TRUE(SpellingsOf(folder + "missing/", "photo.xmp").empty());
  std::filesystem::remove_all(pattern);
}

}  // namespace
