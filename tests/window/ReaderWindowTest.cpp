// The program as a screen reader meets it: a private D-Bus session with the AT-SPI bus, the
// program started with accessibility on, and a real AT-SPI client reading its tree and hearing
// its events while real keys are pressed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "People.h"
#include "Reader.h"

namespace {

// Each person's text in data.ini (code page 1250) and as a screen reader must read it (UTF-8):
// "Člen N key", and for tovrin "R&&D &Team Řehoř", which shows as "R&D Team Řehoř".
struct TText {
  std::string Bytes;
  std::string Read;
};

TText TextOf(int index) {
  if (std::string(kSpots[index].Key) == "tovrin")
    return {
        "R&&D &Team \xD8"
        "eho\xF8",
        "R&D Team Řehoř"};
  std::string tail = " " + std::to_string(index + 1) + " " + kSpots[index].Key;
  return {"\xC8len" + tail, "Člen" + tail};
}

std::string DataIni() {
  std::string text = "[seznam]\r\n";
  for (int i = 0; i < kSpotCount; ++i)
    text += std::string(kSpots[i].Key) + "=" + TextOf(i).Bytes + "\r\n";
  return text;
}

// The people in reading order, front row then back row, left to right.
const std::vector<std::string> kReadingOrder = {
    "tovrin",  "morvane", "qarn",    "dunel",   "hollip",   "pexa",   "sarvo1",   "trevash",
    "lomira",  "kesto",   "idravel", "orvelt",  "elsquine", "wendix", "dorisand", "jumbrel",
    "yolvane", "selvina", "tamerit", "rinolet", "glimdor",  "nurvel", "tessomar", "ravelt",
    "ulmarc",  "adrevo",  "fenrow",  "keplin",  "zelmira",  "hembry", "dasvin",   "mirrowel"};

class ScreenReader : public ::testing::Test {
 protected:
  // The accessibility switch as the program starts.
  virtual TSwitch SwitchAtStart() const { return swOn; }
  // The program's arguments (the session's folder is there for files to give it).
  virtual std::vector<std::string> Arguments() { return {}; }

  void SetUp() override {
    FSession = std::make_unique<TReaderSession>(SwitchAtStart());
    ASSERT_TRUE(FSession->Ready()) << FSession->Problem();
    PointerMove(5, 1000);
    FRun = std::make_unique<TProgramRun>(DataIni(), BuiltProgram(), false, Arguments());
    ASSERT_TRUE(FRun->WaitForWindow()) << "the window did not appear";
    ASSERT_TRUE(FRun->Geometry(FLeft, FTop, FWidth, FHeight));
  }

  void TearDown() override {
    FRun.reset();
    FSession.reset();
  }

  // The extents a screen reader must give for a client rectangle.
  std::vector<std::string> Extents(int left, int top, int width, int height) const {
    return {std::to_string(FLeft + left), std::to_string(FTop + top), std::to_string(width),
            std::to_string(height)};
  }
  std::vector<std::string> ExtentsOf(const TSpot& s) const {
    return Extents(s.Left, s.Top, s.Width, s.Height);
  }

  std::unique_ptr<TReaderSession> FSession;  // outlives the program
  std::unique_ptr<TProgramRun> FRun;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// The fields from `first` on.
std::vector<std::string> Fields(const std::vector<std::string>& line, std::size_t first,
                                std::size_t count) {
  if (line.size() < first + count) return {};
  return {line.begin() + first, line.begin() + first + count};
}

// The people as `reader.py tree` reads them: role, name and extents of each.
std::vector<std::vector<std::string>> PeopleRead(TReader& reader) {
  std::vector<std::vector<std::string>> people;
  for (auto line = reader.Next(); line && !line->empty() && (*line)[0] != "end";
       line = reader.Next())
    if ((*line)[0] == "person") people.push_back(*line);
  return people;
}

// A screen reader that starts after the program: the switch is off as the program starts.
class ScreenReaderStartedLater : public ScreenReader {
 protected:
  TSwitch SwitchAtStart() const override { return swOff; }
};

TEST_F(ScreenReaderStartedLater, FindsNothingWhileTheSwitchIsOffAndThePeopleOnceItTurnsOn) {
  {
    TReader reader("present", FRun->Pid());
    auto line = reader.Next();
    ASSERT_TRUE(line && !line->empty());
    EXPECT_EQ((*line)[0], "absent") << "the program joined the registry with the switch off";
  }
  ASSERT_TRUE(FSession->SetSwitch(swOn));
  TReader reader("tree", FRun->Pid());
  auto people = PeopleRead(reader);
  ASSERT_EQ(people.size(), static_cast<std::size_t>(kSpotCount));
  for (int i = 0; i < kSpotCount; ++i) {
    int index = SpotIndex(kReadingOrder[i]);
    ASSERT_GE(people[i].size(), 7u);
    EXPECT_EQ(people[i][2], TextOf(index).Read);
    EXPECT_EQ(Fields(people[i], 3, 4), ExtentsOf(kSpots[index])) << kReadingOrder[i];
  }
}

TEST_F(ScreenReader, ReadsTheFrameItsPartsAndThePeopleWithTheirTextsAndRectangles) {
  TReader reader("tree", FRun->Pid());
  std::vector<std::vector<std::string>> parts, people;
  std::vector<std::string> frame;
  for (;;) {
    auto line = reader.Next();
    ASSERT_TRUE(line) << "the client ended early";
    ASSERT_FALSE(line->empty());
    if ((*line)[0] == "end") break;
    if ((*line)[0] == "frame") frame = *line;
    if ((*line)[0] == "part") parts.push_back(*line);
    if ((*line)[0] == "person") people.push_back(*line);
  }
  EXPECT_EQ(reader.Wait(), 0);

  // The window: a frame named after the program, while its title stays "Form1".
  ASSERT_GE(frame.size(), 7u);
  EXPECT_EQ(frame[1], "frame");
  EXPECT_EQ(frame[2], "foto");
  EXPECT_EQ(Fields(frame, 3, 4), Extents(0, 0, 785, 482));
  ASSERT_GE(frame.size(), 8u) << "the window has no description";
  EXPECT_EQ(frame[7],
            "Lidi na fotografii procházíte tabulátorem a šipkami, napsáním začátku textu skočíte "
            "na člověka.");
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(TestDisplay(), FRun->Handle(), &title));
  EXPECT_STREQ(title, "Form1");
  XFree(title);

  // Its parts, in the order the window makes them: role, name, extents, actions, states, parts.
  using TPart = std::vector<std::string>;
  std::vector<TPart> expected = {
      TPart{"image", "Skupinová fotografie", "0", "0", "785", "482", "", "", "32"},
      TPart{"tool bar", "Přesunout okno", "0", "0", "784", "20", "", "", "0"},
      TPart{"push button", "Zavřít", "764", "0", "20", "20", "Press", "focusable", "0"},
      TPart{"image", "Logo", "0", "-4", "80", "25", "", "", "0"},
      TPart{"label", "", "4", "432", "777", "37", "", "", "0"},
  };
  ASSERT_EQ(parts.size(), expected.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TPart want = expected[i];
    auto extents =
        Extents(std::stoi(want[2]), std::stoi(want[3]), std::stoi(want[4]), std::stoi(want[5]));
    std::copy(extents.begin(), extents.end(), want.begin() + 2);
    want.insert(want.begin(), "part");
    EXPECT_EQ(parts[i], want) << "part " << i;
  }

  // The people, as children of the photograph in the order Tab walks them (so that each one's
  // place among them is the place in the walk): each named by their text from data.ini as
  // shown, over their hot spot on the screen, focusable.
  ASSERT_EQ(people.size(), static_cast<std::size_t>(kSpotCount));
  for (int i = 0; i < kSpotCount; ++i) {
    int index = SpotIndex(kReadingOrder[i]);
    std::vector<std::string> want = {"person", "list item", TextOf(index).Read};
    for (const auto& e : ExtentsOf(kSpots[index])) want.push_back(e);
    want.push_back("focusable");
    EXPECT_EQ(people[i], want) << kReadingOrder[i];
  }
}

TEST_F(ScreenReader, NamesAreReadWhenAskedSoAnEditShows) {
  std::string edited = DataIni();
  std::string from = "\xC8len 2 morvane", to = "Upraveno";
  edited.replace(edited.find(from), from.size(), to);
  FRun->WriteDataIni(edited);
  TReader reader("tree", FRun->Pid());
  std::string morvane;
  for (auto line = reader.Next(); line && (*line)[0] != "end"; line = reader.Next())
    if ((*line)[0] == "person" && line->size() > 3 && (*line)[3] == ExtentsOf(kSpots[1])[0])
      morvane = (*line)[2];
  EXPECT_EQ(morvane, "Upraveno");
}

TEST_F(ScreenReader, TabMovesTheFocusEventByEventAndTheCaptionFollows) {
  TReader reader("watch", FRun->Pid());
  auto ready = reader.Next();
  ASSERT_TRUE(ready && !ready->empty() && (*ready)[0] == "ready") << "the client did not listen";

  std::vector<std::string> order = kReadingOrder;
  order.push_back("close");
  order.push_back("tovrin");  // and round again
  for (const std::string& name : order) {
    RunCommand({"xdotool", "key", "Tab"});
    // Lines up to the focus event: the caption line's changes announced on the way.
    int announced = 0;
    std::optional<std::vector<std::string>> line;
    while ((line = reader.Next()) && (*line)[0] != "focus")
      if ((*line)[0] == "announced") ++announced;
    ASSERT_TRUE(line) << "no focus event for " << name;
    auto caption = reader.Next();
    ASSERT_TRUE(caption && caption->size() >= 1 && (*caption)[0] == "caption");
    std::string shown = caption->size() > 1 ? (*caption)[1] : "";
    EXPECT_GE(announced, 1) << name << ": the caption's change was not announced";
    if (name == "close") {
      EXPECT_EQ(Fields(*line, 1, 2), (std::vector<std::string>{"push button", "Zavřít"}));
      EXPECT_EQ(shown, "") << "the caption line empties on leaving the people";
      continue;
    }
    int index = SpotIndex(name);
    std::vector<std::string> want = {"list item", TextOf(index).Read};
    for (const auto& e : ExtentsOf(kSpots[index])) want.push_back(e);
    EXPECT_EQ(Fields(*line, 1, 6), want) << name;
    EXPECT_EQ(shown, TextOf(index).Read) << name << ": the caption line follows the focus";
  }

  RunCommand({"xdotool", "key", "Escape"});
  std::optional<std::vector<std::string>> line;
  while ((line = reader.Next()) && (*line)[0] != "focus") {
  }
  ASSERT_TRUE(line);
  EXPECT_EQ(Fields(*line, 1, 2), (std::vector<std::string>{"frame", "foto"}));
  auto caption = reader.Next();
  ASSERT_TRUE(caption && !caption->empty());
  EXPECT_EQ(caption->size() > 1 ? (*caption)[1] : "", "") << "Escape empties the caption line";
}

// The next line that is not about the caption line, or none.
std::optional<std::vector<std::string>> NextBesidesTheCaption(TReader& reader) {
  std::optional<std::vector<std::string>> line;
  while ((line = reader.Next()) && !line->empty() && (*line)[0] == "announced") {
  }
  return line;
}

TEST_F(ScreenReader, AnEditOfTheFocusedPersonsTextIsToldOnceWithTheNewText) {
  TReader reader("watch", FRun->Pid());
  auto ready = reader.Next();
  ASSERT_TRUE(ready && !ready->empty() && (*ready)[0] == "ready") << "the client did not listen";
  RunCommand({"xdotool", "key", "Tab"});
  auto focus = NextBesidesTheCaption(reader);
  ASSERT_TRUE(focus && focus->size() > 2 && (*focus)[0] == "focus");
  EXPECT_EQ((*focus)[2], TextOf(0).Read);
  ASSERT_TRUE(reader.Next());  // the caption line as it was then

  // Someone else's line, then the focused person's: only the second is told, with its new text.
  std::string data = DataIni();
  std::string other = "\xC8len 2 morvane", own =
                                               "R&&D &Team \xD8"
                                               "eho\xF8";
  data.replace(data.find(other), other.size(), "Upraveno");
  FRun->WriteDataIni(data);
  data.replace(data.find(own), own.size(), "Nov\xFD text");
  FRun->WriteDataIni(data);
  auto renamed = NextBesidesTheCaption(reader);
  ASSERT_TRUE(renamed) << "the edit was not told";
  EXPECT_EQ(*renamed, (std::vector<std::string>{"renamed", "list item", "Nový text"}));

  // Again: an edit of another line tells nothing of the focused person (whose text as it was
  // would come first), the next edit of theirs tells the newer text.
  data.replace(data.find("Upraveno"), 8, "Znovu");
  FRun->WriteDataIni(data);
  std::string second = "Nov\xFD text";
  data.replace(data.find(second), second.size(), "T\xF8\x65t\xED");
  FRun->WriteDataIni(data);
  renamed = NextBesidesTheCaption(reader);
  ASSERT_TRUE(renamed) << "the second edit was not told";
  EXPECT_EQ(*renamed, (std::vector<std::string>{"renamed", "list item", "Třetí"}));
}

// The focused person's new text is read out by a notification of the window as it shows: one
// that tells its place, the window's, as everything a screen reader meets does.
TEST_F(ScreenReader, TheNotificationOfAnEditShowsOverTheWindowWithItsExtents) {
  TReader reader("notices", FRun->Pid());
  auto ready = reader.Next();
  ASSERT_TRUE(ready && !ready->empty() && (*ready)[0] == "ready") << "the client did not listen";
  RunCommand({"xdotool", "key", "Tab"});
  ASSERT_TRUE(CaughtUp(FRun->Handle()));
  std::string data = DataIni();
  std::string own =
      "R&&D &Team \xD8"
      "eho\xF8";
  data.replace(data.find(own), own.size(), "Nov\xFD text");
  FRun->WriteDataIni(data);
  std::optional<std::vector<std::string>> shown;
  while ((shown = reader.Next()) && !(shown->size() > 2 && (*shown)[2] == "Nový text")) {
  }
  ASSERT_TRUE(shown) << "the edit was not read out";
  std::string line;
  for (const std::string& field : *shown) line += field + " ";
  EXPECT_EQ(Fields(*shown, 3, 4), Extents(0, 0, FWidth, FHeight)) << line;
}

TEST_F(ScreenReader, PressingTheCloseButtonEndsTheProgramWithStatus0) {
  TReader reader("press", FRun->Pid(), {"Zavřít"});
  auto pressing = reader.Next();
  ASSERT_TRUE(pressing && pressing->size() == 2 && (*pressing)[0] == "pressing");
  EXPECT_EQ((*pressing)[1], "Press");
  auto status = FRun->WaitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(reader.Wait(), 0);
}

}  // namespace

// The real screen reader, Orca, started after the program (the switch is off until Orca turns
// it on). What it says comes in order; each check takes what was said up to a text.
class Orca : public ScreenReader {
 protected:
  TSwitch SwitchAtStart() const override { return swOff; }

  void SetUp() override {
    // In a leak-checking build, the program runs with the leaks of the toolkit's key hand-over
    // to the screen reader allowed (see the file).
    if (const char* options = std::getenv("LSAN_OPTIONS")) {
      FLeakOptions = options;
      setenv("LSAN_OPTIONS",
             (std::string("suppressions=") + FOTO_SCREEN_READER_LSAN + ":print_suppressions=0")
                 .c_str(),
             1);
    }
    ScreenReader::SetUp();
    if (HasFatalFailure()) return;
    FOrca = std::make_unique<TOrca>(*FSession);
    ASSERT_TRUE(FOrca->Ready()) << FOrca->Problem();
  }

  void TearDown() override {
    if (FOrca) {
      EXPECT_EQ(FOrca->Stop(), "") << "the test's Orca left processes behind";
    }
    FOrca.reset();
    ScreenReader::TearDown();
    if (FLeakOptions) setenv("LSAN_OPTIONS", FLeakOptions->c_str(), 1);
  }

  // What was said up to `text`, or a failure when it was not said.
  std::vector<std::string> Said(const std::string& text) {
    auto said = FOrca->SaidUpTo(text);
    EXPECT_TRUE(said) << "Orca did not say \"" << text << "\"";
    return said ? *said : std::vector<std::string>{};
  }

  std::unique_ptr<TOrca> FOrca;
  std::optional<std::string> FLeakOptions;  // as the test run had them
};

bool Holds(const std::vector<std::string>& said, const std::string& text) {
  return std::any_of(said.begin(), said.end(),
                     [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

TEST_F(Orca, StartedAfterTheProgramItReadsThePeopleTheirPlaceAndAnEditOfTheFocusedOne) {
  // The window as Orca finds it: its name and how to walk the people.
  Said("Lidi na fotografii procházíte tabulátorem a šipkami");

  RunCommand({"xdotool", "key", "Tab"});
  auto said = Said("of 32");
  EXPECT_TRUE(Holds(said, TextOf(SpotIndex(kReadingOrder[0])).Read));
  EXPECT_EQ(said.empty() ? "" : said.back(), "1 of 32.");

  RunCommand({"xdotool", "key", "Tab"});
  said = Said("of 32");
  int second = SpotIndex(kReadingOrder[1]);
  EXPECT_TRUE(Holds(said, TextOf(second).Read));
  EXPECT_EQ(said.empty() ? "" : said.back(), "2 of 32.");

  // The focused person's text edited: the new text is said, once.
  std::string data = DataIni();
  std::string old = TextOf(second).Bytes;
  data.replace(data.find(old), old.size(), "Nov\xFD text");
  FRun->WriteDataIni(data);
  Said("Nový text");
  RunCommand({"xdotool", "key", "Tab"});
  said = Said("of 32");
  EXPECT_FALSE(Holds(said, "Nový text")) << "the edit was said again";
  EXPECT_EQ(said.empty() ? "" : said.back(), "3 of 32.");
}

TEST_F(Orca, TheCloseButtonIsSaidAndPressedAndCaptionsUnderThePointerAreNotSaid) {
  Said("Lidi na fotografii");
  RunCommand({"xdotool", "key", "shift+Tab"});
  EXPECT_TRUE(Holds(Said("Zavřít"), "Zavřít push button"));

  // The pointer brings a caption while the focus stays on the button: nothing is said of it
  // (mouse review is off), the next thing said is the next focus.
  const TSpot& pointed = kSpots[SpotIndex("tovrin")];
  PointerMove(FLeft + pointed.Left + pointed.Width / 2, FTop + pointed.Top + pointed.Height / 2);
  RunCommand({"xdotool", "key", "shift+Tab"});
  auto said = Said("of 32");
  EXPECT_FALSE(Holds(said, TextOf(SpotIndex("tovrin")).Read)) << "the pointer's caption was said";
  EXPECT_TRUE(Holds(said, TextOf(SpotIndex(kReadingOrder.back())).Read));
  EXPECT_EQ(said.empty() ? "" : said.back(), "32 of 32.");

  RunCommand({"xdotool", "key", "Tab"});
  Said("Zavřít");
  RunCommand({"xdotool", "key", "Return"});
  auto status = FRun->WaitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the button's press did not end the program";
  EXPECT_EQ(*status, 0);
}

namespace {

// A user's own screen reader beside the test's: Orca as a desktop runs it, in a D-Bus session
// and on an accessibility bus of its own, the same user's, already running when the test's Orca
// starts.
class OrcaBesideADesktopOrca : public Orca {
 protected:
  void SetUp() override {
    FDesktop = std::make_unique<TReaderSession>(swOn, suBeside);
    ASSERT_TRUE(FDesktop->Ready()) << FDesktop->Problem();
    FDesktopOrca = std::make_unique<TOrca>(*FDesktop, osDesktop);
    ASSERT_TRUE(FDesktopOrca->Ready()) << FDesktopOrca->Problem();
    Orca::SetUp();
  }

  void TearDown() override {
    Orca::TearDown();
    if (FDesktopOrca) {
      EXPECT_EQ(FDesktopOrca->Stop(), "") << "the desktop's Orca left processes behind";
    }
    FDesktopOrca.reset();
    FDesktop.reset();
  }

  std::unique_ptr<TReaderSession> FDesktop;
  std::unique_ptr<TOrca> FDesktopOrca;
};

TEST_F(OrcaBesideADesktopOrca, NeitherStopsTheOtherAndADesktopOrcaStartedMeanwhileComesUp) {
  // The test's Orca came up beside the desktop's (it would have refused, had it seen it) and
  // reads the program, not the desktop's session.
  Said("Lidi na fotografii");
  RunCommand({"xdotool", "key", "Tab"});
  auto said = Said("of 32");
  EXPECT_EQ(said.empty() ? "" : said.back(), "1 of 32.");
  EXPECT_TRUE(FDesktopOrca->Running()) << "the test's Orca stopped the desktop's";

  // The user's Orca restarted while the test's runs: it does not take the test's for one of
  // its own, so it comes up.
  ASSERT_EQ(FDesktopOrca->Stop(), "");
  FDesktopOrca = std::make_unique<TOrca>(*FDesktop, osDesktop);
  ASSERT_TRUE(FDesktopOrca->Ready()) << FDesktopOrca->Problem();
  EXPECT_TRUE(FOrca->Running()) << "the desktop's Orca stopped the test's";
  RunCommand({"xdotool", "key", "Tab"});
  said = Said("of 32");
  EXPECT_EQ(said.empty() ? "" : said.back(), "2 of 32.");

  // The test's Orca ends, collected, and leaves the desktop's running.
  EXPECT_EQ(FOrca->Stop(), "");
  EXPECT_FALSE(FOrca->Running());
  EXPECT_TRUE(FDesktopOrca->Running()) << "the end of the test's Orca stopped the desktop's";
}

// A user's photo with two tagged faces, its tags edited with the keyboard while Orca listens.
class OrcaTagging : public Orca {
 protected:
  std::vector<std::string> Arguments() override {
    std::string photo = FSession->Folder() + "/group.jpg";
    EXPECT_EQ(RunCommand({"convert", "-size", "800x500", "xc:#708090", photo}), 0);
    EXPECT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                          "-XMP-mwg-rs:RegionInfo={RegionList=["
                          "{Area={X=0.2,Y=0.3,W=0.1,H=0.2,Unit=normalized},Name=Šárka,Type=Face},"
                          "{Area={X=0.6,Y=0.3,W=0.1,H=0.2,Unit=normalized},Name=Ben,Type=Face}]}",
                          photo}),
              0);
    return {photo};
  }
};

TEST_F(OrcaTagging, TheBoxesTheNameFieldAndEachEditAreSaid) {
  Said("Lidi na fotografii");
  RunCommand({"xdotool", "key", "ctrl+e"});
  Said("Face boxes: Tab selects one");
  RunCommand({"xdotool", "key", "Tab"});
  Said("Šárka, box 1 of 2");
  RunCommand({"xdotool", "key", "Tab"});
  Said("Ben, box 2 of 2");
  RunCommand({"xdotool", "key", "F2"});
  auto said = Said("Jméno");
  RunCommand({"xdotool", "key", "Escape"});
  Said("Ben, box 2 of 2");
  RunCommand({"xdotool", "key", "Delete"});
  Said("deleted Ben. Šárka, box 1 of 1");
  RunCommand({"xdotool", "key", "ctrl+z"});
  Said("undone. Ben, box 2 of 2");
}

// A user's photo whose help and menu Orca reads.
class OrcaFindable : public OrcaTagging {
 protected:
  // The program's windows beside its photo window (the help, a menu).
  std::vector<std::string> OtherWindows() const {
    std::vector<std::string> others;
    std::string command =
        "xdotool search --onlyvisible --pid " + std::to_string(FRun->Pid()) + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[64];
      while (std::fgets(line, sizeof line, pipe)) {
        std::string window = line;
        while (!window.empty() && window.back() == '\n') window.pop_back();
        if (!window.empty() && std::stoul(window) != FRun->Handle()) others.push_back(window);
      }
      pclose(pipe);
    }
    return others;
  }
  // Waits until the program shows Count windows beside its photo window.
  bool OthersBecome(std::size_t Count) const {
    return WaitFor([&] { return OtherWindows().size() == Count; });
  }
};

TEST_F(OrcaFindable, TheHelpIsReadRowByRowAndTheMenuItemByItem) {
  Said("Lidi na fotografii");
  RunCommand({"xdotool", "key", "F1"});
  ASSERT_TRUE(OthersBecome(1)) << "no help came";
  RunCommand({"xdotool", "windowfocus", "--sync", OtherWindows()[0]});
  // The help is a dialog with its text, then a table of the keys.
  EXPECT_TRUE(Holds(Said("Keys of foto"), "F1 or Escape closes this help"));
  EXPECT_TRUE(Holds(Said("3 columns"), "table with"));
  RunCommand({"xdotool", "key", "Down"});
  std::vector<std::string> said = Said("2 of");
  EXPECT_TRUE(Holds(said, "Ctrl+D")) << "the second row's keys were not said";
  EXPECT_TRUE(Holds(said, "Find faces")) << "the second row's command was not said";
  RunCommand({"xdotool", "key", "Right"});
  Said("What they do column header Find faces");
  RunCommand({"xdotool", "key", "Escape"});
  ASSERT_TRUE(OthersBecome(0)) << "Escape did not close the help";
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(FRun->Handle())});
  RunCommand({"xdotool", "key", "shift+F10"});
  ASSERT_TRUE(OthersBecome(1)) << "no menu came";
  RunCommand({"xdotool", "key", "Down"});
  said = Said("1 of");
  EXPECT_TRUE(Holds(said, "Edit the tags")) << "the first item was not said";
  EXPECT_TRUE(Holds(said, "Ctrl+E")) << "the first item's keys were not said";
  RunCommand({"xdotool", "key", "Down"});
  EXPECT_TRUE(Holds(Said("2 of"), "Find faces"));
  RunCommand({"xdotool", "key", "Escape"});
  EXPECT_TRUE(OthersBecome(0)) << "Escape did not close the menu";
}

}  // namespace
