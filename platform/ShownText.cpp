/*
 * Turns captions into the plain text a person sees and compares typed letters with it. Searches
 * first strip the "&" marks, then fold caption and typed letters alike, so that case and
 * diacritics drop out on both sides. TypedLength works on a text that has no "&" marks to strip,
 * and the clipboard functions differ in the same way.
 */
#include "ShownText.h"

#include <QClipboard>
#include <QGuiApplication>

#include "Text.h"

QString ShownText(const std::string& Caption) {
  return ShownText(TProfileText{Caption});
}

QString ShownText(const TProfileText& Caption) {
  QString decoded = ToQString(Caption);
  QString text;
  text.reserve(decoded.size());
  for (qsizetype i = 0; i < decoded.size(); ++i) {
    // As the label draws it: "&" marks the next character, which shows; a last "&" shows nothing.
    if (decoded[i] == u'&' && ++i == decoded.size()) break;
    text += decoded[i];
  }
  return text;
}

namespace {

// Letters without case or diacritics: decomposed, marks and invisible format characters (the
// isolates around a name shown) dropped, case folded.
QString Folded(const QString& Text) {
  // Decomposing comes first, as it splits a letter from its marks: "Ř" becomes "R" and a caron,
  // the caron is dropped, and folding leaves "r". A letter with no decomposition, such as "ł",
  // keeps its form.
  QString decomposed = Text.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Other_Format) folded += c;
  return folded.toCaseFolded();
}

}  // namespace

bool ShownTextStartsWith(const TProfileText& Caption, const std::u32string& Typed) {
  QString typed = QString::fromUcs4(Typed.data(), static_cast<qsizetype>(Typed.size()));
  return Folded(ShownText(Caption)).startsWith(Folded(typed));
}

TTypedMatch ShownTextMatch(const TProfileText& Caption, const std::u32string& Typed) {
  QString typed = Folded(QString::fromUcs4(Typed.data(), static_cast<qsizetype>(Typed.size())));
  // Blank input finds nothing here, whereas ShownTextStartsWith has no such test.
  if (typed.trimmed().isEmpty()) return TTypedMatch::None;
  QString text = Folded(ShownText(Caption));
  if (text.startsWith(typed)) return TTypedMatch::Start;
  // Tries each later word start, a letter or digit after something that is neither: in "eva nova"
  // that is index 4, where "nov" matches. Typed letters may run on across spaces.
  for (qsizetype i = 1; i < text.size(); ++i)
    if (!text[i - 1].isLetterOrNumber() && text[i].isLetterOrNumber() &&
        QStringView(text).mid(i).startsWith(typed))
      return TTypedMatch::Word;
  return TTypedMatch::None;
}

// Grows a prefix of Text until its folded form is as long as the folded letters, then compares
// once. The count is in characters of Text, not of the folded form: for "s" in "S", U+030C, "a"
// the prefix of 1 matches, the caron is added, and the result is 2.
std::optional<std::size_t> TypedLength(const std::u32string& Text, const std::u32string& Typed) {
  QString typed = Folded(QString::fromUcs4(Typed.data(), static_cast<qsizetype>(Typed.size())));
  for (std::size_t length = 0; length <= Text.size(); ++length) {
    QString start = Folded(QString::fromUcs4(Text.data(), static_cast<qsizetype>(length)));
    if (start.size() < typed.size()) continue;
    // A longer prefix would begin with the same letters, so a mismatch is final.
    if (!start.startsWith(typed)) break;
    // Marks that go with the last letter typed are part of it.
    while (length < Text.size() && QChar::category(Text[length]) == QChar::Mark_NonSpacing)
      ++length;
    return length;
  }
  return std::nullopt;
}

void CopyTextToClipboard(const TProfileText& Caption) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ShownText(Caption));
}

// Bypasses ShownText, so each "&" in the text is kept.
void CopyPlainTextToClipboard(const std::string& Utf8) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(Utf8));
}
