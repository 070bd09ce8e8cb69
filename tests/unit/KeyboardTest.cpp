// The keyboard walk, driven through the form's keyboard entry points as the native window
// drives them: focus order, arrows, typed letters (on a clock of the test's own), Enter, Space,
// Escape and the focus rectangle; and the text as shown that names, searches and copies use.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Form.h"
#include "Label.h"
#include "PointerScript.h"
#include "ShownText.h"
#include "System.h"

namespace {

// A tab stop that logs getting and losing the focus and being clicked, and paints one colour.
class TStop : public TGraphicControl {
 public:
  TStop(TForm* owner, std::vector<std::string>* log) : TGraphicControl(owner), FLog(log) {}

 protected:
  void DoEnter() override {
    FLog->push_back(Name() + ".enter");
    TGraphicControl::DoEnter();
  }
  void DoExit() override {
    FLog->push_back(Name() + ".exit");
    TGraphicControl::DoExit();
  }
  void Click() override { FLog->push_back(Name() + ".click"); }

 public:
  TColor Color = RGB(200, 100, 50);

 protected:
  void Paint() override {
    Canvas()->Brush.Color = Color;
    Canvas()->FillRect({0, 0, Width(), Height()});
  }

 private:
  std::vector<std::string>* FLog;
};

// Four people in a square and, in a TabOrder of its own, a button (names in code page 1250):
//   P1 "Rut"     P2 "Řehoř"        B "Zavřít"
//   P3 "R&&D"    P4 "Úna"
class KeyboardWalk : public ::testing::Test {
 protected:
  KeyboardWalk() {
    form.SetClientWidth(200);
    form.SetClientHeight(120);
    form.SetColor(RGB(10, 20, 30));
    Make("P1", "Rut", 10, 10, 0);
    Make("P2", "\xD8\x65ho\xF8", 60, 10, 0);
    Make("P3", "R&&D", 10, 60, 0);
    Make("P4", "\xDAna", 60, 60, 0);
    Make("B", "Zav\xF8\xEDt", 150, 10, 1);
    SetTickCountSource([this] { return now; });
  }
  ~KeyboardWalk() override { SetTickCountSource(nullptr); }

  void Make(const std::string& name, const std::string& text, int x, int y, int order) {
    TStop* stop = form.Create<TStop>(&log);
    stop->SetName(name);
    stop->SetBounds(x, y, 40, 40);
    stop->SetTabStop(true);
    stop->SetTabOrder(order);
    stop->SetAccessibleName(text);
  }

  // Runs one step: "Tab", "S+Tab", "Left", "Right", "Up", "Down", "Esc", "Enter", "Space", a
  // character to type as "'x", or "+N" to let N milliseconds pass.
  void Step(const std::string& step) {
    if (step[0] == '+') {
      now += static_cast<uint32_t>(std::stoul(step.substr(1)));
      return;
    }
    if (step[0] == '\'') {
      form.KeyPress(static_cast<unsigned char>(step[1]));
      return;
    }
    static const std::pair<const char*, std::pair<int, TShiftState>> keys[] = {
        {"Tab", {VK_TAB, 0}},     {"S+Tab", {VK_TAB, ssShift}}, {"Left", {VK_LEFT, 0}},
        {"Right", {VK_RIGHT, 0}}, {"Up", {VK_UP, 0}},           {"Down", {VK_DOWN, 0}},
        {"Esc", {VK_ESCAPE, 0}},  {"Enter", {VK_RETURN, 0}},    {"Space", {VK_SPACE, 0}},
    };
    for (const auto& [name, key] : keys)
      if (step == name) {
        // As the native window does: a key the form does not use becomes a character.
        if (!form.KeyDown(key.first, key.second) && key.first == VK_SPACE) form.KeyPress(U' ');
        return;
      }
    FAIL() << "unknown step " << step;
  }

  std::string Focused() const {
    return form.FocusedControl() ? form.FocusedControl()->Name() : "-";
  }

  TForm form;
  std::vector<std::string> log;
  uint32_t now = 5000;
};

struct TWalk {
  const char* Name;
  std::vector<std::string> Steps;
  std::vector<std::string> Focus;  // the focused control after each step ("-": none)
  std::string Beeps = "";          // "b" for each step that rings the bell, "." for the others
};

const TWalk kWalks[] = {
    {"tab walks in reading order, then the other TabOrder, then round",
     {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab"},
     {"P1", "P2", "P3", "P4", "B", "P1"}},
    {"shift tab walks back, from nothing to the last",
     {"S+Tab", "S+Tab", "S+Tab", "Tab"},
     {"B", "P4", "P3", "P4"}},
    {"escape takes the focus away", {"Tab", "Esc", "Tab"}, {"P1", "-", "P1"}},
    {"the first arrow starts where tab would, then the nearest in each direction",
     {"Down", "Right", "Down", "Left", "Up"},
     {"P1", "P2", "P4", "P3", "P1"}},
    {"an arrow with nothing in its direction rings the bell and moves nothing",
     {"Tab", "Up", "Left", "Tab", "Right", "Down"},
     {"P1", "P1", "P1", "P2", "P2", "P4"},
     ".bb.b."},
    {"arrows stay within one TabOrder", {"S+Tab", "Left", "Down"}, {"B", "B", "B"}, ".bb"},
    {"a letter finds a name without regard to case or diacritics",
     {"'u", "+1001", "'r"},
     {"P4", "P4", "P1"}},
    {"the same letter again steps through the names that start with it",
     {"'r", "'r", "'r", "'r"},
     {"P1", "P2", "P3", "P1"}},
    {"letters within a second make one word; later, a new one",
     {"'r", "+1000", "'e", "+1001", "'r", "+1001", "'e"},
     {"P1", "P1", "P2", "P2", "P3", "P3", "P3"},
     "......b"},
    {"the pause that ends a word counts from the letter before, not the word's first",
     {"'r", "+700", "'e", "+700", "'h", "+700", "'o", "+700", "'r"},
     {"P1", "P1", "P2", "P2", "P2", "P2", "P2", "P2", "P2"},
     "........."},
    {"the text as shown: && is one &", {"'r", "'&"}, {"P1", "P3"}},
    {"a word no name starts with leaves the focus and rings the bell",
     {"Tab", "'x", "'q"},
     {"P1", "P1", "P1"},
     ".bb"},
    {"within a word a space is a letter, not a click",
     {"'r", "Space", "'u"},
     {"P1", "P1", "P1"},
     ".bb"},
    {"a key other than a letter ends the word", {"'r", "Tab", "'e"}, {"P1", "P2", "P2"}, "..b"},
};

void PrintTo(const TWalk& w, std::ostream* out) {
  *out << w.Name;
}

class KeyboardWalks : public KeyboardWalk, public ::testing::WithParamInterface<TWalk> {};

TEST_P(KeyboardWalks, FocusAndBellAfterEachStep) {
  const TWalk& walk = GetParam();
  ASSERT_EQ(walk.Steps.size(), walk.Focus.size());
  std::string beeps = walk.Beeps.empty() ? std::string(walk.Steps.size(), '.') : walk.Beeps;
  ASSERT_EQ(beeps.size(), walk.Steps.size());
  std::vector<unsigned> rung;
  SetMessageBeepSink([&](unsigned type) { rung.push_back(type); });
  for (std::size_t i = 0; i < walk.Steps.size(); ++i) {
    rung.clear();
    Step(walk.Steps[i]);
    EXPECT_EQ(Focused(), walk.Focus[i]) << "after step " << i << " (" << walk.Steps[i] << ")";
    EXPECT_EQ(rung, beeps[i] == 'b' ? std::vector<unsigned>{0} : std::vector<unsigned>{})
        << "the bell after step " << i << " (" << walk.Steps[i] << ")";
  }
  SetMessageBeepSink(nullptr);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.ends_with(".click"); }),
            0);
}

INSTANTIATE_TEST_SUITE_P(Form, KeyboardWalks, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(KeyboardWalk, FocusMovesWithExitBeforeEnterAndEnterOrSpaceClick) {
  for (const char* step : {"Tab", "Tab", "Enter", "S+Tab", "Space", "Esc", "Enter"}) Step(step);
  EXPECT_EQ(log, (std::vector<std::string>{"P1.enter", "P1.exit", "P2.enter", "P2.click", "P2.exit",
                                           "P1.enter", "P1.click", "P1.exit"}));
}

TEST_F(KeyboardWalk, ControlAndAltKeysAreLeftToOthers) {
  EXPECT_FALSE(form.KeyDown(VK_TAB, ssCtrl));
  EXPECT_FALSE(form.KeyDown(VK_RIGHT, ssAlt));
  EXPECT_EQ(form.FocusedControl(), nullptr);
  int seen = -1;
  form.OnKeyDown = [&](TObject*, int& key, TShiftState) {
    seen = key;
    key = 0;
  };
  EXPECT_TRUE(form.KeyDown(VK_TAB, 0)) << "a key the handler used up";
  EXPECT_EQ(seen, VK_TAB);
  EXPECT_EQ(form.FocusedControl(), nullptr) << "the form does not act on a used-up key";
}

TEST_F(KeyboardWalk, AFreedControlLosesTheFocusQuietly) {
  Step("Tab");
  form.Free(form.FindControl("P1"));
  EXPECT_EQ(form.FocusedControl(), nullptr);
  Step("Tab");
  EXPECT_EQ(Focused(), "P2");
  EXPECT_EQ(log, (std::vector<std::string>{"P1.enter", "P2.enter"}));
}

TEST_F(KeyboardWalk, FocusRectangleShowsOnlyWhileTheKeyboardIsInUse) {
  TBitmap before, focused, after;
  form.PaintTo(before);
  Step("Tab");
  EXPECT_TRUE(form.FocusRectVisible());
  form.PaintTo(focused);
  // Only P1's outer four rings of pixels change.
  int changed = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      bool inside = x >= 10 && x <= 49 && y >= 10 && y <= 49;
      bool edge = inside && (x < 14 || x > 45 || y < 14 || y > 45);
      bool differs = focused.Pixel(x, y) != before.Pixel(x, y);
      if (differs) ++changed;
      if (!edge) {
        ASSERT_FALSE(differs) << x << "," << y;
      }
    }
  EXPECT_GT(changed, 4 * 40) << "the ring is drawn";
  Play(form, Move(150, 100));
  EXPECT_FALSE(form.FocusRectVisible());
  EXPECT_EQ(Focused(), "P1") << "the pointer hides the rectangle, not the focus";
  form.PaintTo(after);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(after.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
}

// The contrast ratio of two colours (relative luminance, sRGB), 1 to 21.
double Contrast(TColor a, TColor b) {
  auto luminance = [](TColor c) {
    auto channel = [](int v) {
      double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
           0.0722 * channel(GetBValue(c));
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Controls and windows of any shade: black, white, the grey that stands out least from both,
// and colours.
const TColor kShades[] = {RGB(0, 0, 0),      RGB(255, 255, 255), RGB(118, 118, 118),
                          RGB(200, 100, 50), RGB(0, 0, 255),     RGB(255, 255, 0)};

class FocusRing : public KeyboardWalk, public ::testing::WithParamInterface<TColor> {};

// On every side of the focused control and of the button, from the edge inwards: 2 pixels
// darker than 1:3 and 2 lighter, and at least 2 neighbouring ones that differ by 3:1 from what
// the control shows there without the ring.
TEST_P(FocusRing, TwoBandsOf2PixelsOneOfThemStandingOutBy3To1) {
  for (const auto& control : form.Controls())
    static_cast<TStop*>(control.get())->Color = GetParam();
  form.SetColor(GetParam());
  TBitmap plain;
  form.PaintTo(plain);
  for (const char* steps : {"Tab", "S+Tab"}) {
    Step(steps);
    TControl* focused = form.FocusedControl();
    ASSERT_NE(focused, nullptr);
    TBitmap ring;
    form.PaintTo(ring);
    TRect r = focused->BoundsRect();
    int midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
    // Each side as a start on the edge and a step inwards.
    const std::array<std::array<int, 4>, 4> sides = {{{r.Left, midY, 1, 0},
                                                      {r.Right - 1, midY, -1, 0},
                                                      {midX, r.Top, 0, 1},
                                                      {midX, r.Bottom - 1, 0, -1}}};
    for (const auto& [x0, y0, dx, dy] : sides) {
      std::vector<double> bands, standOut;
      for (int i = 0; i < 5; ++i) {
        TColor shown = ring.Pixel(x0 + i * dx, y0 + i * dy);
        bands.push_back(Contrast(shown, RGB(0, 0, 0)));
        standOut.push_back(Contrast(shown, plain.Pixel(x0 + i * dx, y0 + i * dy)));
      }
      SCOPED_TRACE(focused->Name() + " side at " + std::to_string(x0) + "," + std::to_string(y0));
      EXPECT_LT(bands[0], 3.0);
      EXPECT_LT(bands[1], 3.0);
      EXPECT_GT(bands[2], 3.0 * 3.0);
      EXPECT_GT(bands[3], 3.0 * 3.0);
      EXPECT_EQ(ring.Pixel(x0 + 4 * dx, y0 + 4 * dy), plain.Pixel(x0 + 4 * dx, y0 + 4 * dy))
          << "the ring is 4 pixels wide";
      bool twoInARow =
          (standOut[0] >= 3 && standOut[1] >= 3) || (standOut[2] >= 3 && standOut[3] >= 3);
      EXPECT_TRUE(twoInARow) << standOut[0] << " " << standOut[1] << " " << standOut[2] << " "
                             << standOut[3];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Form, FocusRing, ::testing::ValuesIn(kShades));

struct TTextCase {
  const char* Name;
  std::string Caption;  // code page 1250
  std::u32string Shown;
};

const TTextCase kTexts[] = {
    {"plain", "Jan", U"Jan"},
    {"&& is one &, & marks the next letter", "R&&D &Team", U"R&D Team"},
    {"a last & shows nothing", "Tom&", U"Tom"},
    {"&&& is & and a mark", "a&&&b", U"a&b"},
    {"code page 1250", "\xD8\x65ho\xF8 \xDA\x64ol\xED \x9A\xE8", U"Řehoř Údolí šč"},
    {"empty", "", U""},
};

void PrintTo(const TTextCase& c, std::ostream* out) {
  *out << c.Name;
}

class ShownTexts : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ShownTexts, AsTheLabelShowsThem) {
  const TTextCase& c = GetParam();
  QString expected = QString::fromUcs4(c.Shown.data(), static_cast<qsizetype>(c.Shown.size()));
  EXPECT_EQ(ShownText(c.Caption).toStdString(), expected.toStdString());
  // The clipboard gets the same text from a label with that caption.
  TForm form;
  TLabel* label = form.Create<TLabel>();
  label->SetCaption(c.Caption);
  label->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Accessible, ShownTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct TSearchCase {
  std::string Caption;  // code page 1250
  std::u32string Typed;
  bool Starts;
};

const TSearchCase kSearches[] = {
    {"\xD8\x65ho\xF8", U"reh", true},
    {"\xD8\x65ho\xF8", U"ŘEHOŘ", true},
    {"Ruzena", U"růž", true},
    {"R&&D", U"r&d", true},
    {"&Team", U"t", true},
    {"anything", U"", true},
    {"\xD8\x65ho\xF8", U"rr", false},
    {"Rut", U"rutx", false},
    {"", U"a", false},
    {"R&&D", U"r&&", false},
};

class TypedSearches : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(TypedSearches, IgnoreCaseAndDiacriticsButNotLetters) {
  EXPECT_EQ(ShownTextStartsWith(TProfileText{GetParam().Caption}, GetParam().Typed),
            GetParam().Starts);
}

// A caption read from a UTF-8 file is searched and shown by what it says, not by its bytes.
TEST(TypedSearch, ACaptionInUtf8IsDecodedAsTheLabelDecodesIt) {
  const TProfileText rehor{
      "\xC5\x98"
      "eho\xC5\x99 &Novák",
      TTextEncoding::Utf8};
  EXPECT_TRUE(ShownTextStartsWith(rehor, U"reho"));
  EXPECT_TRUE(ShownTextStartsWith(rehor, U"\u0158EHO\u0158 n"));
  EXPECT_FALSE(ShownTextStartsWith(TProfileText{rehor.Text}, U"reho"))
      << "the same bytes read as code page 1250 are other letters";
  EXPECT_EQ(ShownText(rehor), QString::fromUtf8("\xC5\x98"
                                                "eho\xC5\x99 Novák"));
}

INSTANTIATE_TEST_SUITE_P(Accessible, TypedSearches, ::testing::ValuesIn(kSearches));

}  // namespace
