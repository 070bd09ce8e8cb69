/*
 * A one-line text field that offers completions in rows under it. The text is held as one element
 * per code point, so the caret, the anchor and Backspace count whole code points; the selection
 * lies between anchor and caret. An edit runs through Replace, then Typed, which finds the offers
 * anew, then Changed, which fits the height, asks for a repaint and calls OnChange. FChosen is the
 * row picked with the arrows, or -1 for the text typed. Paint works from this state and alters
 * only the scroll position.
 */
#include "Edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <algorithm>

#include "ShownText.h"
#include "Text.h"

namespace {

std::string Utf8(const std::u32string& Text) {
  return QString::fromUcs4(Text.data(), static_cast<qsizetype>(Text.size())).toStdString();
}

std::u32string Ucs4(const std::string& Text) {
  QList<uint> chars = QString::fromStdString(Text).toUcs4();
  return std::u32string(chars.begin(), chars.end());
}

constexpr int Padding = 3;

}  // namespace

// Names that match at their start come before those that match at a later word, each group in the
// order of Names. A name equal to the text typed is left out, having nothing to add.
std::vector<std::string> OffersFor(const std::vector<std::string>& Names,
                                   const std::u32string& Typed) {
  std::vector<std::string> starts, words;
  std::string typed = Utf8(Typed);
  for (const std::string& name : Names) {
    if (name == typed) continue;
    switch (ShownTextMatch(TProfileText{name, TTextEncoding::Utf8}, Typed)) {
      case TTypedMatch::Start:
        starts.push_back(name);
        break;
      case TTypedMatch::Word:
        words.push_back(name);
        break;
      case TTypedMatch::None:
        break;
    }
  }
  starts.insert(starts.end(), words.begin(), words.end());
  return starts;
}

TEdit::TEdit(TForm* AOwner) : TGraphicControl(AOwner) {
  SetAccessibleRole(arEditableText);
  SetTabStop(true);
  SetCursor(crIBeam);
}

std::string TEdit::Text() const {
  return Utf8(FText);
}

void TEdit::SetText(const std::string& Value) {
  FText = Ucs4(Value);
  // The whole text ends up selected, so the next letter typed replaces it.
  FAnchor = 0;
  FCaret = FText.size();
  FOffers.clear();
  FChosen = -1;
  Changed();
}

std::u32string TEdit::SuffixChars() const {
  // The rest of an offer is shown only while the user types at the end of the text: not with a
  // selection, a caret further left or a row chosen.
  if (FOffers.empty() || FChosen >= 0 || FCaret != FText.size() || FAnchor != FCaret) return {};
  std::u32string offer = Ucs4(FOffers.front());
  std::optional<std::size_t> typed = TypedLength(offer, FText);
  if (!typed) return {};
  // Cut where TypedLength says the typed part of the offer ends, which need not be FText.size().
  // If that is 2 in "Anna", the suffix is "na".
  return offer.substr(*typed);
}

std::string TEdit::Suffix() const {
  return Utf8(SuffixChars());
}

// The control is as high as the field and its rows together. Invalidate is still needed when the
// height stays the same, as the text or the offers may differ.
void TEdit::Changed() {
  std::size_t rows = std::min(FOffers.size(), MaxRows);
  int height = FieldHeight + static_cast<int>(rows) * RowHeight;
  if (height != Height()) SetBounds(Left(), Top(), Width(), height);
  Invalidate();
  if (OnChange) OnChange(this);
}

// Puts Text in place of the selection, or at the caret when there is none, and leaves the caret
// after it: "Hello" with 1 to 4 selected and "i" given becomes "Hio", caret at 2. Callers follow
// it with Typed to bring the offers up to date.
void TEdit::Replace(const std::u32string& Text) {
  std::size_t from = std::min(FCaret, FAnchor), to = std::max(FCaret, FAnchor);
  FText.replace(from, to - from, Text);
  FCaret = FAnchor = from + Text.size();
}

void TEdit::Typed() {
  // Leading spaces do not count for the search, and a text of spaces alone has no offers.
  std::size_t start = FText.find_first_not_of(U' ');
  FOffers = start == std::u32string::npos ? std::vector<std::string>{}
                                          : OffersFor(FCompletions, FText.substr(start));
  FChosen = -1;
  Changed();
}

void TEdit::Take(std::size_t Index) {
  if (Index >= FOffers.size()) return;
  // The offer must be copied before FOffers is cleared.
  FText = Ucs4(FOffers[Index]);
  FCaret = FAnchor = FText.size();
  FOffers.clear();
  FChosen = -1;
  Changed();
}

bool TEdit::KeyPress(char32_t Char) {
  Replace(std::u32string(1, Char));
  Typed();
  return true;
}

void TEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // A press in the field itself does not move the caret; only presses on the rows go on from here.
  if (Button != mbLeft || Y < FieldHeight) return;
  auto row = static_cast<std::size_t>((Y - FieldHeight) / RowHeight);
  if (row >= std::min(FOffers.size(), MaxRows)) return;
  Take(row);
  if (OnAccept) OnAccept(this);
}

bool TEdit::KeyDown(int Key, TShiftState Shift) {
  if ((Shift & (ssCtrl | ssAlt | ssShift)) == ssCtrl && (Key == 'V' || Key == 'A')) {
    if (Key == 'A') {
      FAnchor = 0;
      FCaret = FText.size();
      Invalidate();
      return true;
    }
    // One line: line breaks and tabs become spaces.
    QString pasted = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : "";
    std::u32string text;
    for (char32_t c : pasted.toUcs4()) text += c < 0x20 || c == 0x7F ? U' ' : c;
    Replace(text);
    Typed();
    return true;
  }
  if (Shift & (ssCtrl | ssAlt)) return false;
  bool extend = Shift & ssShift;
  // Without Shift the anchor follows the caret and the selection goes; with Shift it stays, and
  // the selection stretches to the caret.
  auto moveTo = [&](std::size_t At) {
    FCaret = At;
    if (!extend) FAnchor = At;
    Invalidate();
  };
  switch (Key) {
    case VK_RETURN:
      // Enter takes the chosen row before accepting. Tab enters below and accepts the text as it
      // stands, even with a row chosen.
      if (FChosen >= 0) Take(static_cast<std::size_t>(FChosen));
      [[fallthrough]];
    case VK_TAB:
      if (OnAccept) OnAccept(this);
      return true;
    case VK_ESCAPE:
      if (OnCancel) OnCancel(this);
      return true;
    case VK_LEFT:
      // With a selection, Left goes to its left end without a further step: anchor 1 and caret 4
      // give 1. Otherwise it moves back by one and stops at 0.
      moveTo(!extend && FAnchor != FCaret ? std::min(FCaret, FAnchor) : FCaret - (FCaret > 0));
      return true;
    case VK_RIGHT:
    case VK_END:
      // At the end of the text, the rest of the offer shown is taken.
      if (!extend && !SuffixChars().empty()) {
        // Row 0 is the offer the suffix was cut from. The whole text is replaced, so the letters
        // typed take on the offer's own spelling.
        Take(0);
        return true;
      }
      if (Key == VK_END) {
        moveTo(FText.size());
        return true;
      }
      moveTo(!extend && FAnchor != FCaret ? std::max(FCaret, FAnchor)
                                          : FCaret + (FCaret < FText.size()));
      return true;
    case VK_HOME:
      moveTo(0);
      return true;
    case VK_BACK:
    case VK_DELETE:
      // With nothing selected, the anchor steps over one character so that Replace removes it: in
      // "abc" with the caret at 3, Backspace moves the anchor to 2 and leaves "ab".
      if (FCaret == FAnchor) {
        if (Key == VK_BACK && FCaret > 0) --FAnchor;
        if (Key == VK_DELETE && FCaret < FText.size()) ++FAnchor;
      }
      Replace({});
      Typed();
      return true;
    case VK_SPACE:
      // A space is one more letter here, never a click.
      return KeyPress(U' ');
    case VK_DOWN:
    case VK_UP: {
      // Through the offers and back to the text typed.
      auto count = static_cast<std::ptrdiff_t>(std::min(FOffers.size(), MaxRows));
      if (count > 0) {
        // With three rows, Down goes from -1 to 0, 1, 2 and stays there; Up from 0 returns to -1.
        // FText does not change until a row is taken.
        FChosen = Key == VK_DOWN ? std::min(FChosen + 1, count - 1)
                                 : std::max<std::ptrdiff_t>(FChosen - 1, -1);
        Invalidate();
        if (OnChange) OnChange(this);
      }
      // Used up even without offers, so the form does not move the focus with these arrows.
      return true;
    }
    default:
      return false;
  }
}

void TEdit::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font = TFont{"MS Sans Serif", -11, 0, clBlack};
  canvas->Brush = {clWhite, bsSolid};
  canvas->FillRect({0, 0, Width(), FieldHeight});
  canvas->Brush = {clBlack, bsSolid};
  canvas->FrameRect({0, 0, Width(), FieldHeight});
  std::u32string suffix = SuffixChars();
  std::u32string shown = FText + suffix;
  auto width = [&](std::size_t Count) {
    return canvas->TextExtent({Utf8(shown.substr(0, Count)), TTextEncoding::Utf8}).Width();
  };
  int caret = width(FCaret);
  int room = Width() - 2 * Padding;
  int end = width(shown.size());
  // Scrolls to show the end of the text, but not past the caret. With room 100 and end 150, a
  // caret at 120 gives a scroll of 50 and a caret at 30 gives 30. The next two lines keep the
  // caret in view when it moves out on either side.
  if (end - FScroll > room) FScroll = std::min(end - room, caret);
  if (caret - FScroll > room) FScroll = caret - room;
  if (caret < FScroll) FScroll = caret;
  int x = Padding - FScroll;
  int height = canvas->TextExtent({"Wy"}).Height();
  int y = (FieldHeight - height) / 2;
  // The selection, or the rest of the offer shown after the caret, on navy.
  std::size_t from = std::min(FCaret, FAnchor), to = std::max(FCaret, FAnchor);
  // A suffix implies that caret and anchor are both at the end of FText, so the stretch from there
  // on is exactly the suffix.
  if (!suffix.empty()) to = shown.size();
  if (from != to) {
    canvas->Brush = {clNavy, bsSolid};
    canvas->FillRect({x + width(from), y, x + width(to), y + height});
  }
  canvas->Brush = {clWhite, bsClear};
  // Drawn in three pieces, each placed at the measured width of all the text before it, so that
  // only the middle one is white.
  canvas->TextOut(x, y, {Utf8(shown.substr(0, from)), TTextEncoding::Utf8});
  canvas->Font.Color = clWhite;
  canvas->TextOut(x + width(from), y, {Utf8(shown.substr(from, to - from)), TTextEncoding::Utf8});
  canvas->Font.Color = clBlack;
  canvas->TextOut(x + width(to), y, {Utf8(shown.substr(to)), TTextEncoding::Utf8});
  if (Focused()) {
    canvas->Brush = {clBlack, bsSolid};
    canvas->FillRect({x + caret, y, x + caret + 1, y + height});
  }
  // The offers under the field, the one chosen on navy.
  std::size_t rows = std::min(FOffers.size(), MaxRows);
  for (std::size_t i = 0; i < rows; ++i) {
    int top = FieldHeight + static_cast<int>(i) * RowHeight;
    bool chosen = static_cast<std::ptrdiff_t>(i) == FChosen;
    canvas->Brush = {chosen ? clNavy : clWhite, bsSolid};
    canvas->FillRect({0, top, Width(), top + RowHeight});
    canvas->Brush = {clBlack, bsSolid};
    // The frame starts one pixel higher, on the bottom line of the field or of the row above, so
    // neighbours share one line.
    canvas->FrameRect({0, top - 1, Width(), top + RowHeight});
    canvas->Font.Color = chosen ? clWhite : clBlack;
    canvas->Brush = {clWhite, bsClear};
    canvas->TextOut(Padding, top + (RowHeight - height) / 2,
                    {IsolatedName(FOffers[i]), TTextEncoding::Utf8});
  }
}
