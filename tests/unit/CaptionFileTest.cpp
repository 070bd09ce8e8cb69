// Caption files as people save them: file contents through the path a caption takes (the reader,
// TIniFile, the caption label) to the text the label shows.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "IniFile.h"
#include "Label.h"
#include "Text.h"
#include "foto.h"

namespace {

using namespace std::string_literals;

// UTF-16 little endian with its byte-order mark.
std::string Utf16File(const QString& text) {
  // The low byte of each code unit goes first: U+20AC becomes AC 20. Units are written one by one
  // without any check, which lets a case store half of a surrogate pair.
  std::string bytes = "\xFF\xFE";
  for (QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

QString Shown(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// File holds raw bytes, so one table can mix encodings and broken input; Text is what should
// remain after decoding and cutting.
struct TCaptionCase {
  const char* Name;
  std::string File;
  QString Text;  // what the label shows for key "tovrin"
};

// In a file without a mark each value is expected to be judged by itself: valid UTF-8 is read as
// such, anything else as code page 1250. A mark settles it for the whole file, and a bad byte then
// becomes U+FFFD.
std::vector<TCaptionCase> CaptionCases() {
  const std::string s = "[seznam]\r\n";
  const std::string bom = "\xEF\xBB\xBF";
  // The long cases surround a limit of 2047 units, bytes or UTF-16 code units by the file's
  // encoding. After 2046 letters a two-byte "š" would end at 2048 and is dropped whole, after 2045
  // it just fits and the "z" goes, and in code page 1250 one of the two single-byte letters fits.
  const std::string as(2046, 'a');
  const QString shownAs(2046, 'a');
  return {
      {"code page 1250", s + "tovrin=P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\n",
       Shown("Příliš žluťoučký kůň")},
      {"utf-8 without a mark", s + "tovrin=Příliš žluťoučký kůň\r\n",
       Shown("Příliš žluťoučký kůň")},
      {"utf-8 with a mark", bom + s + "tovrin=Příliš žluťoučký kůň\r\n",
       Shown("Příliš žluťoučký kůň")},
      {"utf-16 with a mark", Utf16File(Shown("[Seznam]\r\nTOVRIN = Příliš žluťoučký kůň\r\n")),
       Shown("Příliš žluťoučký kůň")},
      {"each value by itself", s + "qarn=\xE8\r\ntovrin=\xC4\x8D\r\ndunel=\xE8\r\n", Shown("č")},
      {"ascii", s + "tovrin=R&&D\r\n", Shown("R&&D")},
      {"undefined code page byte", s + "tovrin=a\x81z\r\n", Shown("a\uFFFDz")},
      {"utf-8 and one stray byte", s + "tovrin=\xC5\xA1\x81\r\n", Shown("Ĺˇ\uFFFD")},
      {"bad byte in a file marked utf-8", bom + s + "tovrin=a\xE8z\r\n", Shown("a\uFFFDz")},
      {"lone surrogate in utf-16",
       Utf16File(QStringLiteral("[seznam]\r\ntovrin=a") + QChar(0xD800) + QChar('z')),
       Shown("a\uFFFDz")},
      {"cut splits a utf-8 letter", s + "tovrin=" + as + "š\r\n", shownAs},
      {"cut after a utf-8 letter", s + "tovrin=" + std::string(2045, 'a') + "šz\r\n",
       QString(2045, 'a') + Shown("š")},
      {"cut keeps a code page 1250 letter", s + "tovrin=" + as + "\x9A\x9A\r\n",
       shownAs + Shown("š")},
      {"utf-16 cut in code units",
       Utf16File(QStringLiteral("[seznam]\r\ntovrin=") + QString(2100, QChar(0x20AC))),
       QString(2047, QChar(0x20AC))},
      {"utf-16 cut never splits a pair",
       Utf16File(QStringLiteral("[seznam]\r\ntovrin=") + QString(2046, 'a') + Shown("😀")), shownAs},
      {"missing key", s + "qarn=x\r\n", FromCodePage1250(DefaultCaption)},
      {"missing key in a utf-16 file", Utf16File(QStringLiteral("[seznam]\r\nqarn=x\r\n")),
       FromCodePage1250(DefaultCaption)},
      {"empty value", bom + s + "tovrin=\r\n", QString()},
  };
}

class CaptionFile : public ::testing::TestWithParam<TCaptionCase> {};

// Writes the case's bytes unchanged to a real file, since the encoding has to be found from the
// file alone.
TEST_P(CaptionFile, ShowsTheTextAsSaved) {
  const TCaptionCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("data.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(c.File.data(), static_cast<qint64>(c.File.size()));
  // Closed before the reader opens the path, so that no bytes are still waiting in the buffer.
  file.close();

  TForm form;
  TLabel* label = form.Create<TLabel>();
  // The default stands in for a missing key only; a key with an empty value must show an empty
  // label.
  label->SetCaption(TIniFile(path.toStdString()).ReadText("seznam", "tovrin", DefaultCaption));
  EXPECT_EQ(label->DisplayText(), c.Text) << c.Name;
  EXPECT_EQ(label->DisplayText(), ToQString(label->CaptionText())) << c.Name;
}

// Test names may hold only letters, digits and underscores and must be unique, hence the index in
// front: the second case becomes "1_utf_8_without_a_mark".
std::string CaptionCaseName(const ::testing::TestParamInfo<TCaptionCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, CaptionFile, ::testing::ValuesIn(CaptionCases()), CaptionCaseName);

// The same letters draw the same whichever way the file stored them; the same bytes with
// another encoding are another text.
TEST(CaptionText, DrawsTheSameWhateverTheEncoding) {
  TForm form;
  form.SetClientWidth(200);
  form.SetClientHeight(30);
  TLabel* label = form.Create<TLabel>();
  label->SetBounds(0, 0, 200, 30);
  // Draws through the same form and label each time, so two results differ only by what the text
  // changes. Pixels are gathered row by row, which makes the vectors comparable directly.
  auto render = [&](const TProfileText& text) {
    label->SetCaption(text);
    TBitmap bitmap;
    form.PaintTo(bitmap);
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.Pixel(x, y));
    return pixels;
  };
  const auto cp1250 = render({"\x8Alu\x9D", TTextEncoding::CodePage1250});
  const auto utf8 = render({"Šluť", TTextEncoding::Utf8});
  EXPECT_EQ(cp1250, utf8);
  // The same bytes as `utf8` but read as code page 1250, so other letters must appear. This call
  // also leaves the label holding the text that the last check reads.
  EXPECT_NE(render({"Šluť", TTextEncoding::CodePage1250}), utf8);
  EXPECT_EQ(label->Caption(), "Šluť") << "the bytes stay as read";
}

}  // namespace
