/*
 * Keeps the text as UTF-32, so that caret and anchor count whole code points, and converts to
 * UTF-8 where text enters, leaves or is drawn. Keys reach KeyDown first; those it declines may
 * come back from the form as characters through KeyPress. Edits go through Replace, which works on
 * the range between caret and anchor, and end in Changed, which repaints and tells the owner. Both
 * positions must stay within 0 and the text's length, as they index it directly.
 */
#include "Edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <algorithm>

#include "Accessible.h"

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

TEdit::TEdit(TForm* AOwner) : TGraphicControl(AOwner) {
  SetAccessibleRole(arEditableText);
  SetTabStop(true);
  SetCursor(crIBeam);
}

std::string TEdit::Text() const {
  return Utf8(FText);
}

// Setting the text from the program also runs OnChange, but offers no completion.
void TEdit::SetText(const std::string& Value) {
  FText = Ucs4(Value);
  FAnchor = 0;
  FCaret = FText.size();
  Changed();
}

void TEdit::Changed() {
  Invalidate();
  if (OnChange) OnChange(this);
}

// The caret may lie on either side of the anchor. In "abcd" with caret 3 and anchor 1, replacing
// by "X" gives "aXd" with both at 2. Callers run Changed themselves, so that Complete can come in
// between.
void TEdit::Replace(const std::u32string& Text) {
  std::size_t from = std::min(FCaret, FAnchor), to = std::max(FCaret, FAnchor);
  FText.replace(from, to - from, Text);
  FCaret = FAnchor = from + Text.size();
}

void TEdit::Complete() {
  // Completing is done only at the end of the text, never while typing in its middle.
  if (FCaret != FText.size() || FText.empty()) return;
  for (const std::string& offer : FCompletions) {
    std::u32string text = Ucs4(offer);
    // An offer no longer than the typed text has nothing to add.
    if (text.size() <= FText.size() ||
        !ShownTextStartsWith(TProfileText{Utf8(text.substr(0, FText.size())), TTextEncoding::Utf8},
                             FText))
      continue;
    // The offer as it is spelt, the part not typed selected.
    FText = text;
    // The caret stays where typing left it: "be" with the offer "Berlin" gives caret 2 and anchor
    // 6, so typing "r" replaces "rlin" and completes again.
    FAnchor = FText.size();
    return;
  }
}

bool TEdit::KeyPress(char32_t Char) {
  Replace(std::u32string(1, Char));
  Complete();
  // Called after Complete, so the owner hears once, with the completed text.
  Changed();
  return true;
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
    // Each control character becomes its own space, so a carriage return with a line feed gives
    // two.
    for (char32_t c : pasted.toUcs4()) text += c < 0x20 || c == 0x7F ? U' ' : c;
    Replace(text);
    Changed();
    return true;
  }
  if (Shift & (ssCtrl | ssAlt)) return false;
  bool extend = Shift & ssShift;
  auto moveTo = [&](std::size_t At) {
    FCaret = At;
    if (!extend) FAnchor = At;
    Invalidate();
  };
  switch (Key) {
    case VK_RETURN:
      if (OnAccept) OnAccept(this);
      return true;
    case VK_ESCAPE:
      if (OnCancel) OnCancel(this);
      return true;
    case VK_LEFT:
      // Without Shift, an arrow key first collapses a selection to its edge on that side. The
      // subtracted comparison is 0 at the start, which keeps the unsigned position from wrapping.
      moveTo(!extend && FAnchor != FCaret ? std::min(FCaret, FAnchor) : FCaret - (FCaret > 0));
      return true;
    case VK_RIGHT:
      moveTo(!extend && FAnchor != FCaret ? std::max(FCaret, FAnchor)
                                          : FCaret + (FCaret < FText.size()));
      return true;
    case VK_HOME:
      moveTo(0);
      return true;
    case VK_END:
      moveTo(FText.size());
      return true;
    case VK_BACK:
    case VK_DELETE:
      // With nothing selected, the anchor steps over one character to make it the selection.
      // Deleting does not call Complete, which would put the removed ending straight back.
      if (FCaret == FAnchor) {
        if (Key == VK_BACK && FCaret > 0) --FAnchor;
        if (Key == VK_DELETE && FCaret < FText.size()) ++FAnchor;
      }
      Replace({});
      Changed();
      return true;
    case VK_SPACE:
      // A space is one more letter here, never a click.
      return KeyPress(U' ');
    case VK_UP:
    case VK_DOWN:
      // Nowhere to go in one line.
      return true;
    default:
      // Tab and letters end here: the form then moves the focus or sends the typed character to
      // KeyPress.
      return false;
  }
}

void TEdit::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font = TFont{"MS Sans Serif", -11, 0, clBlack};
  canvas->Brush = {clWhite, bsSolid};
  canvas->FillRect({0, 0, Width(), Height()});
  canvas->Brush = {clBlack, bsSolid};
  canvas->FrameRect({0, 0, Width(), Height()});
  auto width = [&](std::size_t Count) {
    return canvas->TextExtent({Utf8(FText.substr(0, Count)), TTextEncoding::Utf8}).Width();
  };
  int caret = width(FCaret);
  int room = Width() - 2 * Padding;
  // Scrolls just far enough to show the caret. With a width of 100 the room is 94; a caret at 120
  // sets the scroll to 26 and x to -23, so it is drawn at 97.
  if (caret - FScroll > room) FScroll = caret - room;
  if (caret < FScroll) FScroll = caret;
  int x = Padding - FScroll;
  int height = canvas->TextExtent({"Wy"}).Height();
  int y = (Height() - height) / 2;
  if (FAnchor != FCaret) {
    int from = width(std::min(FCaret, FAnchor)), to = width(std::max(FCaret, FAnchor));
    canvas->Brush = {clNavy, bsSolid};
    canvas->FillRect({x + from, y, x + to, y + height});
  }
  canvas->Brush = {clWhite, bsClear};
  std::size_t from = std::min(FCaret, FAnchor), to = std::max(FCaret, FAnchor);
  // Three pieces, before, inside and after the selection, each placed by the measured width of all
  // text before it.
  canvas->TextOut(x, y, {Utf8(FText.substr(0, from)), TTextEncoding::Utf8});
  canvas->Font.Color = clWhite;
  canvas->TextOut(x + width(from), y, {Utf8(FText.substr(from, to - from)), TTextEncoding::Utf8});
  canvas->Font.Color = clBlack;
  canvas->TextOut(x + width(to), y, {Utf8(FText.substr(to)), TTextEncoding::Utf8});
  if (Focused()) {
    canvas->Brush = {clBlack, bsSolid};
    canvas->FillRect({x + caret, y, x + caret + 1, y + height});
  }
}
