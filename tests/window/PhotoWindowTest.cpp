// The photo window as a person meets it: a real window under X, a real pointer, pixels read back.
// Captions are compared with each other (the same text looks the same wherever it comes from),
// never with stored pictures of one machine's fonts.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "Harness.h"
#include "People.h"

namespace {

// The built-in text shown when a caption cannot be read, in code page 1250.
const std::string kDefaultText =
    "ERROR: Chyba souboru \"data.ini\" \xDA"
    "daj nena\xE8ten. D\xF9vod: \x9Apatn\xE9 jm\xE9no dat. souboru, soubor neexistuje, "
    "\x9Apatn\xE1 struktura souboru.";

class PhotoWindow : public ::testing::Test {
 protected:
  void Start(const std::optional<std::string>& dataIni) {
    PointerMove(5, 1000);  // well away from where the window opens
    FRun = std::make_unique<TProgramRun>(dataIni);
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    FEmpty = Caption();
  }

  TShot Caption() const {
    return FRun->CaptureClient(kCaptionLeft, kCaptionTop, kCaptionWidth, kCaptionHeight);
  }

  void MoveTo(int clientX, int clientY) {
    PointerMove(FRun->ScreenX(clientX), FRun->ScreenY(clientY));
  }

  // Points at the hot spot and returns the caption once it has settled on something new.
  TShot PointAt(const std::string& name) {
    TPoint p = Probe(SpotIndex(name));
    if (!(Caption() == FEmpty)) {
      EXPECT_TRUE(Leave());
    }
    TShot before = Caption();
    MoveTo(p.X, p.Y);
    WaitFor([&] { return !(Caption() == before); }, std::chrono::milliseconds(1500));
    return Settled();
  }

  // The caption after it has stopped changing.
  TShot Settled() const {
    return ::Settled([&] { return Caption(); });
  }

  // Moves off every person onto the bare photograph and waits for the caption to empty.
  ::testing::AssertionResult Leave() {
    MoveTo(770, 120);
    if (WaitFor([&] { return Caption() == FEmpty; })) return ::testing::AssertionSuccess();
    auto box = Caption().DiffBox(FEmpty);
    if (!box) return ::testing::AssertionFailure() << "the caption could not be read";
    return ::testing::AssertionFailure()
           << "the caption did not empty; it differs in x " << (*box)[0] << "-" << (*box)[2]
           << ", y " << (*box)[1] << "-" << (*box)[3];
  }

  std::unique_ptr<TProgramRun> FRun;
  TShot FEmpty;
};

TEST_F(PhotoWindow, OpensUnframedAt231WithEmptyCaption) {
  Start(Ini({{"tovrin", "Someone"}}));
  int left, top, width, height;
  ASSERT_TRUE(FRun->Geometry(left, top, width, height));
  EXPECT_EQ(left, 231);
  EXPECT_EQ(top, 231);
  EXPECT_EQ(width, 785);
  EXPECT_EQ(height, 482);

  // No decorations are asked of a window manager.
  Display* d = TestDisplay();
  Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", True);
  ASSERT_NE(hints, None);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, FRun->Handle(), hints, 0, 5, False, AnyPropertyType, &type,
                               &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(count, 3u);
  auto* values = reinterpret_cast<unsigned long*>(data);
  EXPECT_TRUE(values[0] & 2) << "decorations flag";
  EXPECT_EQ(values[2], 0u) << "no decorations";
  XFree(data);

  // The caption line starts empty: it looks as it does after leaving a person.
  TShot text = PointAt("tovrin");
  EXPECT_FALSE(text == FEmpty);
  EXPECT_TRUE(Leave());
}

TEST_F(PhotoWindow, PersonTextShowsAndEmptiesOnLeaving) {
  Start(Ini({{"tovrin", "Alpha Beta"}, {"morvane", "Alpha Beta"}, {"qarn", "Gamma"}}));
  TShot tovrin = PointAt("tovrin");
  EXPECT_FALSE(tovrin == FEmpty);
  EXPECT_TRUE(Leave());
  TShot morvane = PointAt("morvane");
  EXPECT_EQ(morvane, tovrin) << "the same text looks the same for every person";
  TShot qarn = PointAt("qarn");
  EXPECT_FALSE(qarn == tovrin);
  EXPECT_FALSE(qarn == FEmpty);
  EXPECT_TRUE(Leave());
}

// "key=" is the empty text, not a missing key: moving straight from a person with a text onto
// one whose value is empty leaves the caption line empty, where a missing key shows the
// built-in text.
TEST_F(PhotoWindow, AnEmptyValueEmptiesTheCaption) {
  Start(Ini({{"tovrin", "Alpha Beta"}, {"morvane", ""}}));
  TShot tovrin = PointAt("tovrin");
  ASSERT_FALSE(tovrin == FEmpty);
  // Onto morvane without passing through empty photograph: tovrin's right edge touches it.
  MoveTo(80, 170);
  EXPECT_TRUE(WaitFor([&] { return Caption() == FEmpty; })) << "the caption did not empty";
  EXPECT_EQ(Settled(), FEmpty);
  TShot missing = PointAt("qarn");
  EXPECT_FALSE(missing == FEmpty) << "a missing key shows the built-in text";
}

TEST_F(PhotoWindow, WithoutFileEveryPersonShowsDefaultText) {
  Start(std::nullopt);
  std::optional<TShot> first;
  for (const TSpot& spot : kSpots) {
    TShot shot = PointAt(spot.Name);
    EXPECT_FALSE(shot == FEmpty) << spot.Name;
    if (!first) first = shot;
    EXPECT_EQ(shot, *first) << spot.Name;
  }
  EXPECT_TRUE(Leave());
  // The text shown is the built-in one: a file holding those very bytes looks the same.
  FRun->WriteDataIni(Ini({{"tovrin", kDefaultText}}));
  EXPECT_EQ(PointAt("tovrin"), *first);
}

TEST_F(PhotoWindow, KeysAreFixedPerHotSpotAndTheLaterOneWinsInOverlaps) {
  Start(Ini({{"sarvo", "Alpha"},
             {"sarvo1", "Beta"},
             {"tovrin", "Alpha"},
             {"morvane", "Beta"},
             {"trevash", "Gamma"},
             {"qarn", "Gamma"}}));
  TShot alpha = PointAt("tovrin");
  TShot beta = PointAt("morvane");
  TShot gamma = PointAt("qarn");
  ASSERT_FALSE(alpha == beta);
  EXPECT_EQ(PointAt("sarvo1"), alpha) << "sarvo1 reads the key \"sarvo\"";
  // The 13 x 33 overlap of sarvo1 and trevash belongs to trevash, created later.
  MoveTo(240, 170);
  WaitFor([&] { return Caption() == gamma; });
  EXPECT_EQ(Settled(), gamma);
  // Straight from one person onto another: the second one's text shows at once.
  MoveTo(228, 150);
  WaitFor([&] { return Caption() == alpha; });
  EXPECT_EQ(Settled(), alpha);
}

TEST_F(PhotoWindow, AnEditShowsAtTheNextMove) {
  Start(Ini({{"tovrin", "Alpha"}, {"morvane", "Beta"}}));
  TShot beta = PointAt("morvane");
  TShot alpha = PointAt("tovrin");
  ASSERT_FALSE(alpha == beta);
  FRun->WriteDataIni(Ini({{"tovrin", "Beta"}, {"morvane", "Beta"}}));
  TPoint p = Probe(SpotIndex("tovrin"));
  MoveTo(p.X + 1, p.Y);
  WaitFor([&] { return Caption() == beta; });
  EXPECT_EQ(Settled(), beta);
}

TEST_F(PhotoWindow, AmpersandsMarkMnemonics) {
  Start(Ini({{"tovrin", "R&&D"}, {"morvane", "R&D"}, {"qarn", "RD"}, {"dunel", "R&&&&D"}}));
  TShot doubled = PointAt("tovrin");
  TShot mnemonic = PointAt("morvane");
  TShot plain = PointAt("qarn");
  TShot twoAmpersands = PointAt("dunel");

  // "&D" draws D underlined: the same letters as "RD", differing only in a thin line under D.
  ASSERT_FALSE(mnemonic == plain);
  auto box = mnemonic.DiffBox(plain);
  ASSERT_TRUE(box);
  EXPECT_LE((*box)[3] - (*box)[1], 2) << "only an underline differs";
  auto plainInk = plain.InkColumns(FEmpty);
  auto mnemonicInk = mnemonic.InkColumns(FEmpty);
  ASSERT_TRUE(plainInk && mnemonicInk);
  EXPECT_EQ(plainInk->first, mnemonicInk->first);

  // "&&" shows one ampersand: wider than "RD", narrower than "R&&D" drawn from "&&&&".
  auto doubledInk = doubled.InkColumns(FEmpty);
  auto twoInk = twoAmpersands.InkColumns(FEmpty);
  ASSERT_TRUE(doubledInk && twoInk);
  EXPECT_GT(doubledInk->second, plainInk->second);
  EXPECT_GT(twoInk->second, doubledInk->second);
}

TEST_F(PhotoWindow, LongTextIsCutTo2047Bytes) {
  // Soft hyphens draw nothing inside a word, so what shows is the letters around them: byte
  // 2047 ("Z") is the last one read, byte 2048 ("Q") and the rest are not.
  const std::string hyphens(2045, '\xAD');
  Start(Ini({{"tovrin", "W" + hyphens + "Z" + std::string(2953, 'Q')},
             {"morvane", "WZ"},
             {"qarn", "WZQ"}}));
  TShot cut = PointAt("tovrin");
  TShot wz = PointAt("morvane");
  TShot wzq = PointAt("qarn");
  ASSERT_FALSE(wz == wzq);
  EXPECT_EQ(cut, wz);
}

TEST_F(PhotoWindow, DraggingTheBarMovesTheWindow) {
  Start(Ini({}));
  TShot bar = FRun->CaptureClient(100, 2, 600, 16);
  MoveTo(400, 10);
  int x0 = FRun->ScreenX(400), y0 = FRun->ScreenY(10);
  PointerDown();
  ASSERT_TRUE(WaitFor([&] { return !(FRun->CaptureClient(100, 2, 600, 16) == bar); }))
      << "the bar shows its pressed picture while held";
  // A step at a time, each once the window has followed the one before: the program places the
  // window by where the pointer is in it when it handles a move.
  int left = 0, top = 0, width, height;
  for (int step = 1; step <= 10; ++step) {
    PointerMove(x0 + 5 * step, y0 + 3 * step);
    EXPECT_TRUE(WaitFor([&] {
      FRun->Geometry(left, top, width, height);
      return left == 231 + 5 * step && top == 231 + 3 * step;
    })) << "step "
        << step << ": window at " << left << ", " << top;
  }
  PointerUp();
  EXPECT_TRUE(WaitFor([&] { return FRun->CaptureClient(100, 2, 600, 16) == bar; }))
      << "the bar shows its normal picture after the release";
  FRun->Geometry(left, top, width, height);
  EXPECT_EQ(left, 281);
  EXPECT_EQ(top, 261);
}

TEST_F(PhotoWindow, CloseButtonClosesOnlyWhenReleasedInside) {
  Start(Ini({}));
  TShot button = FRun->CaptureClient(764, 0, 20, 20);
  MoveTo(774, 10);
  PointerDown();
  ASSERT_TRUE(WaitFor([&] { return !(FRun->CaptureClient(764, 0, 20, 20) == button); }));
  MoveTo(700, 100);
  PointerUp();
  EXPECT_TRUE(WaitFor([&] { return FRun->CaptureClient(764, 0, 20, 20) == button; }));
  EXPECT_FALSE(FRun->WaitForExit(std::chrono::milliseconds(300)));

  MoveTo(774, 10);
  PointerDown();
  PointerUp();
  auto status = FRun->WaitForExit(std::chrono::seconds(5));
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0);
}

}  // namespace
