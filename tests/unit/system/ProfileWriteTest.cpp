// Tests of WritePrivateProfileString: what it writes reads back through GetPrivateProfileString,
// and every other byte of the file stays as it was (one table of files before and after).

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ProfileWrite.h"
#include "System.h"

namespace {

// Each test works on one settings file in a temporary folder of its own, which is removed
// afterwards. Put and Bytes go round the profile functions with binary streams, so a test sets up
// and compares exact bytes, line ends and NULs included. Read takes the other way, through
// GetPrivateProfileString, to show that a written value is found again. SetUp only names the
// settings folder and the file; Put or the function under test has to make them.
class ProfileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/foto-profile-write-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    FFolder = folder;
    FFile = FFolder + "/settings/foto.ini";
  }
  void TearDown() override { std::system(("rm -rf '" + FFolder + "'").c_str()); }

  void Put(const std::string& Bytes) {
    // On later calls the folder is already there and mkdir fails, which does no harm.
    mkdir((FFolder + "/settings").c_str(), 0700);
    std::ofstream(FFile, std::ios::binary) << Bytes;
  }
  // A missing file gives an empty string, just as an empty file does.
  std::string Bytes() const {
    std::ifstream in(FFile, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::string Read(const char* Section, const char* Key) const {
    char buffer[256];
    // The default tells a missing key from an empty value: K= reads as "", no K at all as
    // "(none)".
    GetPrivateProfileString(Section, Key, "(none)", buffer, sizeof buffer, FFile.c_str());
    return buffer;
  }

  std::string FFolder, FFile;
};

struct TWriteCase {
  const char* Label;
  const char* Before;  // nullptr: no file
  const char* Section;
  const char* Key;
  const char* Value;
  const char* After;
};

// In the row with VIEW and namesonfaces, the header keeps its spelling [view], while the key's
// line becomes namesonfaces=1, with the caller's spelling, no spaces round the equals sign and its
// old CR LF.
const TWriteCase kWrites[] = {
    {"no file: made with its folder", nullptr, "view", "NamesOnFaces", "1",
     "[view]\nNamesOnFaces=1\n"},
    {"an empty file", "", "view", "NamesOnFaces", "1", "[view]\nNamesOnFaces=1\n"},
    {"another section: the new one after a blank line", "[tags]\nSaveInto=photo\n", "view",
     "NamesOnFaces", "1", "[tags]\nSaveInto=photo\n\n[view]\nNamesOnFaces=1\n"},
    {"the key there: only its line changes", "[view]\r\n; mine\r\nNamesOnFaces = 0\r\nA=b\r\n",
     "VIEW", "namesonfaces", "1", "[view]\r\n; mine\r\nnamesonfaces=1\r\nA=b\r\n"},
    {"a new key at the end of its section, before the next", "[view]\nA=b\n\n[tags]\nX=y", "view",
     "NamesOnFaces", "1", "[view]\nA=b\nNamesOnFaces=1\n\n[tags]\nX=y"},
    {"the last line without a line end", "[view]\nA=b", "view", "C", "d", "[view]\nA=b\nC=d\n"},
    {"a comment that looks like the key is no key", "[view]\n;NamesOnFaces=0\n", "view",
     "NamesOnFaces", "1", "[view]\n;NamesOnFaces=0\nNamesOnFaces=1\n"},
    {"only the first section of the name", "[view]\nA=b\n[view]\nNamesOnFaces=0\n", "view",
     "NamesOnFaces", "1", "[view]\nA=b\nNamesOnFaces=1\n[view]\nNamesOnFaces=0\n"},
    {"an empty value", "[view]\nK=v\n", "view", "K", "", "[view]\nK=\n"},
};

TEST_F(ProfileWrite, WritesTheValueAndKeepsEveryOtherLine) {
  for (const TWriteCase& c : kWrites) {
    SCOPED_TRACE(c.Label);
    // Without this a row with no Before would find the previous row's file. The settings folder
    // stays, so only the first row starts without it.
    std::remove(FFile.c_str());
    if (c.Before) Put(c.Before);
    std::string reason;
    ASSERT_TRUE(WritePrivateProfileString(c.Section, c.Key, c.Value, FFile, reason)) << reason;
    EXPECT_EQ(Bytes(), c.After);
    EXPECT_EQ(Read(c.Section, c.Key), c.Value);
  }
}

TEST_F(ProfileWrite, RefusesWhatWouldNotReadBackAndLeavesTheFile) {
  Put("[view]\nA=b\n");
  const struct {
    const char* Section;
    const char* Key;
    // A std::string, since the last value holds a NUL: as a C string, its four bytes would end
    // after "n".
    std::string Value;
  } refused[] = {{"view", "A", "two\nlines"},
                 {"view", "A", " padded"},
                 {"view", "A", "\"quoted\""},
                 {"view", "A=B", "x"},
                 {"vi]ew", "A", "x"},
                 {"view", ";A", "x"},
                 {"", "A", "x"},
                 {"view", "", "x"},
                 {"view", "A", std::string("n\0ul", 4)}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Value);
    // Fresh for each case, so an earlier message cannot pass for this one's.
    std::string reason;
    EXPECT_FALSE(WritePrivateProfileString(c.Section, c.Key, c.Value, FFile, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(Bytes(), "[view]\nA=b\n");
  }
}

TEST_F(ProfileWrite, RefusesAFolderAndAUtf16File) {
  std::string reason;
  mkdir((FFolder + "/settings").c_str(), 0700);
  mkdir(FFile.c_str(), 0700);
  EXPECT_FALSE(WritePrivateProfileString("view", "A", "1", FFile, reason));
  EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
  // The folder has to go before Put can make a file of the same name.
  rmdir(FFile.c_str());
  // The byte order mark FF FE, then "[v]" in two-byte units; the length 8 is given because the
  // text holds NULs.
  Put(std::string("\xFF\xFE[\0v\0]\0", 8));
  EXPECT_FALSE(WritePrivateProfileString("view", "A", "1", FFile, reason));
  EXPECT_EQ(Bytes(), std::string("\xFF\xFE[\0v\0]\0", 8));
}

}  // namespace
