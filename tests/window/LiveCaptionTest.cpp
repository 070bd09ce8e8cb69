// The caption follows edits of data.ini while the pointer rests on a person, without a pointer
// move, however the file is changed; and caption files saved in UTF-8 or UTF-16 show the same
// letters as code page 1250. Captions are compared with each other, as in PhotoWindowTest.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "Harness.h"
#include "People.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// UTF-16 little endian with its byte-order mark, from UTF-8 holding only two- and one-byte
// letters.
std::string Utf16(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

const std::string kCzechUtf8 = "Příliš žluťoučký kůň úpěl ďábelské ódy";
const std::string kCzech1250 =
    "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 \xF3\x64y";

class LiveCaption : public ::testing::Test {
 protected:
  void Start(const std::string& dataIni) {
    PointerMove(5, 1000);
    FRun = std::make_unique<TProgramRun>(dataIni);
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    FEmpty = Caption();
  }

  TShot Caption() const {
    return FRun->CaptureClient(kCaptionLeft, kCaptionTop, kCaptionWidth, kCaptionHeight);
  }

  // Moves onto a person (or, with none, onto the bare photograph) and returns the caption once
  // it has settled.
  TShot RestOn(const char* name) {
    const TShot before = Caption();
    TPoint p = name ? Probe(SpotIndex(name)) : TPoint{770, 120};
    PointerMove(FRun->ScreenX(p.X), FRun->ScreenY(p.Y));
    if (name) WaitFor([&] { return !(Caption() == before); }, 1500ms);
    return Settled();
  }

  TShot Settled() const {
    return ::Settled([&] { return Caption(); });
  }

  // Waits, with the pointer still, for the caption to show `expected` and stay so.
  ::testing::AssertionResult ComesToShow(const TShot& expected) {
    if (!WaitFor([&] { return Caption() == expected; }, 5s))
      return ::testing::AssertionFailure() << "the caption did not change to the text expected";
    if (!(Settled() == expected))
      return ::testing::AssertionFailure() << "the caption changed again";
    return ::testing::AssertionSuccess();
  }

  std::string DataIni() const { return FRun->Folder() + "/data.ini"; }

  // Writes data.ini in place, as an editor that saves over the file does.
  void WriteInPlace(const std::string& bytes) const {
    std::ofstream out(DataIni(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::unique_ptr<TProgramRun> FRun;
  TShot FEmpty;
};

TEST_F(LiveCaption, FollowsEveryKindOfEditWithoutAPointerMove) {
  Start(Ini({{"tovrin", "Alpha"}, {"morvane", "Beta"}, {"qarn", "Gamma"}}));
  const TShot beta = RestOn("morvane");
  const TShot gamma = RestOn("qarn");
  const TShot byDefault = RestOn("dunel");  // no key: the built-in text
  const TShot alpha = RestOn("tovrin");
  ASSERT_FALSE(alpha == beta);
  ASSERT_FALSE(beta == gamma);
  ASSERT_FALSE(alpha == byDefault);

  // From here on the pointer rests on tovrin and never moves.
  struct {
    const char* Name;
    std::function<void()> Edit;
    const TShot& Shows;
  } edits[] = {
      {"written in place",
       [&] {
         WriteInPlace(Ini({{"tovrin", "Beta"}}));
       },
       beta},
      {"replaced by a rename",
       [&] {
         FRun->WriteDataIni(Ini({{"tovrin", "Gamma"}}));
       },
       gamma},
      {"deleted", [&] { FRun->WriteDataIni(std::nullopt); }, byDefault},
      {"created by a rename where no file was",
       [&] {
         FRun->WriteDataIni(Ini({{"tovrin", "Gamma"}}));
       },
       gamma},
      {"deleted again", [&] { FRun->WriteDataIni(std::nullopt); }, byDefault},
      {"created again",
       [&] {
         WriteInPlace(Ini({{"tovrin", "Alpha"}}));
       },
       alpha},
      {"key removed",
       [&] {
         WriteInPlace(Ini({{"qarn", "Alpha"}}));
       },
       byDefault},
      {"key back",
       [&] {
         FRun->WriteDataIni(Ini({{"tovrin", "Beta"}}));
       },
       beta},
      {"replaced by a directory",
       [&] {
         fs::remove(DataIni());
         fs::create_directory(DataIni());
       },
       byDefault},
      {"the directory replaced by a file",
       [&] {
         fs::remove(DataIni());
         WriteInPlace(Ini({{"tovrin", "Gamma"}}));
       },
       gamma},
  };
  for (const auto& e : edits) {
    e.Edit();
    EXPECT_TRUE(ComesToShow(e.Shows)) << e.Name;
  }
}

TEST_F(LiveCaption, RestingOnNoOneAChangeShowsNothing) {
  Start(Ini({{"tovrin", "Alpha"}}));
  ASSERT_FALSE(RestOn("tovrin") == FEmpty);
  ASSERT_EQ(RestOn(nullptr), FEmpty);
  WriteInPlace(Ini({{"tovrin", "Beta"}}));
  FRun->WriteDataIni(Ini({{"tovrin", "Gamma"}}));
  FRun->WriteDataIni(std::nullopt);
  // Long enough for any refresh to have shown (the goal is 100 ms).
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Settled(), FEmpty);
}

TEST_F(LiveCaption, UnicodeFilesShowTheSameLettersAsCodePage1250) {
  Start(Ini({{"tovrin", kCzechUtf8}, {"morvane", kCzech1250}, {"qarn", "Gamma"}}));
  const TShot fromUtf8 = RestOn("tovrin");
  const TShot from1250 = RestOn("morvane");
  EXPECT_EQ(fromUtf8, from1250) << "UTF-8 without a mark";
  const TShot gamma = RestOn("qarn");
  ASSERT_FALSE(gamma == from1250);
  // Resting on qarn: the file saved as UTF-8 with a mark, then as UTF-16.
  WriteInPlace("\xEF\xBB\xBF" + Ini({{"qarn", kCzechUtf8}}));
  EXPECT_TRUE(ComesToShow(from1250)) << "UTF-8 with a mark";
  FRun->WriteDataIni(Ini({{"qarn", "Gamma"}}));
  EXPECT_TRUE(ComesToShow(gamma));
  FRun->WriteDataIni(Utf16(Ini({{"qarn", kCzechUtf8}})));
  EXPECT_TRUE(ComesToShow(from1250)) << "UTF-16";
}

}  // namespace
