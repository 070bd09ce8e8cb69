// Caption text: code page 1250, mnemonics, plain text, wrapping and cutting off.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include "Label.h"
#include "TestPictures.h"
#include "Text.h"

namespace {

constexpr TColor kBackground = RGB(20, 40, 60);

// Renders one label on a form of its own; returns the whole client area.
class LabelRender : public ::testing::Test {
 protected:
  LabelRender() {
    form.SetClientWidth(300);
    form.SetClientHeight(80);
    form.SetColor(kBackground);
    label = form.Create<TLabel>();
    label->SetBounds(10, 10, 200, 37);
    label->SetWordWrap(true);
    label->SetTransparent(true);
    label->SetFont(TFont{"MS Sans Serif", -11, fsBold, clWhite});
  }

  TBitmap& Render(const std::string& caption) {
    label->SetCaption(caption);
    form.PaintTo(bitmap);
    return bitmap;
  }

  // The ink of a caption: for each pixel, whether it differs from the background.
  std::vector<bool> Ink(const std::string& caption) {
    TBitmap& b = Render(caption);
    std::vector<bool> ink;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) ink.push_back(b.Pixel(x, y) != kBackground);
    return ink;
  }

  // The rightmost column and the lowest row with ink, -1 when there is none.
  std::pair<int, int> Extent(const std::string& caption) {
    std::vector<bool> ink = Ink(caption);
    int right = -1, bottom = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x)
        if (ink[y * 300 + x]) {
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    return {right, bottom};
  }

  TForm form;
  TLabel* label;
  TBitmap bitmap;
};

TEST(CodePage1250, ConvertsLettersAndMarksUndefinedBytes) {
  struct {
    std::string Bytes;
    QString Text;
  } cases[] = {
      {"\xDA\xE8\xF9\x9A", QString::fromUtf8("Účůš")},
      {"\x8A\x8E\x9E\xEC\xF8", QString::fromUtf8("ŠŽžěř")},
      {"plain ASCII &&", QStringLiteral("plain ASCII &&")},
      {"a\x81"
       "b\x83\x88\x90\x98",
       QString::fromUtf8("a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD")},
  };
  for (const auto& c : cases) EXPECT_EQ(FromCodePage1250(c.Bytes), c.Text);
}

TEST_F(LabelRender, CzechLettersDrawAsThemselves) {
  // Each accented letter draws differently from its bare letter and from the replacement mark.
  struct {
    const char* Accented;
    const char* Bare;
  } letters[] = {{"\xDA", "U"}, {"\xE8", "c"}, {"\xF9", "u"}, {"\x9A", "s"}};
  auto mark = Ink("\x81");
  for (const auto& l : letters) {
    auto accented = Ink(l.Accented);
    EXPECT_NE(accented, Ink(l.Bare)) << l.Bare;
    EXPECT_NE(accented, mark) << l.Bare;
    EXPECT_NE(accented, Ink("")) << l.Bare;
  }
  EXPECT_NE(mark, Ink("")) << "an undefined byte shows a mark, not nothing";
}

TEST_F(LabelRender, AmpersandUnderlinesTheNextLetter) {
  auto plain = Ink("Hello");
  auto marked = Ink("&Hello");
  ASSERT_NE(plain, marked);
  // They differ only in a thin line under the H.
  int top = 80, bottom = -1;
  for (int i = 0; i < 300 * 80; ++i)
    if (plain[i] != marked[i]) {
      top = std::min(top, i / 300);
      bottom = std::max(bottom, i / 300);
    }
  EXPECT_LE(bottom - top, 1);
  EXPECT_GT(Extent("A&&B").first, Extent("AB").first) << "&& shows one ampersand";
  EXPECT_GT(Extent("A&&&&B").first, Extent("A&&B").first);
  EXPECT_EQ(Extent("A&B").first, Extent("AB").first);
}

TEST_F(LabelRender, CaptionsArePlainText) {
  EXPECT_GT(Extent("<b>x</b>").first - 10, 4 * (Extent("x").first - 10));
}

TEST_F(LabelRender, WrapsAtWordsAndCutsOffWhatDoesNotFit) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  auto [right, bottom] = Extent(words);
  EXPECT_LT(right, 210) << "nothing past the right edge";
  EXPECT_LT(bottom, 47) << "nothing below the bottom edge";
  // Wrapped: the text reaches the bottom part of the label, beyond its first line.
  EXPECT_GT(bottom, Extent("word").second + 8);
}

TEST_F(LabelRender, TransparentLabelShowsWhatLiesBeneath) {
  TBitmap& b = Render("x");
  EXPECT_EQ(b.Pixel(205, 40), kBackground);
}

}  // namespace

namespace {

// Counts its paints.
class TCountingLabel : public TLabel {
 public:
  using TLabel::TLabel;
  int Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    TLabel::Paint();
  }
};

TEST(LabelRepaint, TheSameCaptionAgainRepaintsNothing) {
  TForm form;
  form.SetClientWidth(100);
  form.SetClientHeight(40);
  auto* label = form.Create<TCountingLabel>();
  label->SetBounds(0, 0, 100, 20);
  label->SetCaption("one");
  form.Show();
  QCoreApplication::processEvents();
  ASSERT_GT(label->Paints, 0) << "the shown form paints its label";
  int before = label->Paints;
  label->SetCaption("one");
  QCoreApplication::processEvents();
  EXPECT_EQ(label->Paints, before);
  label->SetCaption("two");
  QCoreApplication::processEvents();
  EXPECT_EQ(label->Paints, before + 1);
  form.Close();
}

}  // namespace
