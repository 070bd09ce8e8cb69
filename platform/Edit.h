#pragma once

// A one-line edit field: typed text at a caret, a selection, names offered while typing,
// Ctrl+A to select all and Ctrl+V to paste. Enter or Tab accepts the text, Escape cancels the
// edit; what happens then is the owner's.

#include <functional>
#include <string>
#include <vector>

#include "Control.h"

// The texts of Names (UTF-8) offered for the letters typed, best first: those that start with
// them, then those with a later word that starts with them, letter case and diacritics aside
// ("sara" offers "Šára"). A text spelt exactly as typed is no offer.
std::vector<std::string> OffersFor(const std::vector<std::string>& Names,
                                   const std::u32string& Typed);

class TEdit : public TGraphicControl {
 public:
  explicit TEdit(TForm* AOwner);

  // The text (UTF-8): exactly what was typed, or the offer chosen.
  std::string Text() const;
  // Sets the text, all of it selected, the caret at the end; nothing offered.
  void SetText(const std::string& Value);
  // The selection as character positions: the caret and the other end (equal: none).
  std::size_t Caret() const { return FCaret; }
  std::size_t Anchor() const { return FAnchor; }

  // Texts offered while typing (UTF-8). The offers for the text typed (OffersFor) show in a
  // list under the field (the control grows to hold it), and the rest of the first one, when
  // it starts with the letters typed, shows after them as if selected. The text stays as typed
  // until the user takes an offer: Down or Up to it and Enter, End or Right for the rest shown,
  // or a click on it. Typing on goes on from the letters typed.
  void SetCompletions(std::vector<std::string> Value) { FCompletions = std::move(Value); }
  const std::vector<std::string>& Offers() const { return FOffers; }
  // The offer Down and Up went to (an index of Offers()), or -1 for the text typed.
  std::ptrdiff_t Chosen() const { return FChosen; }
  // The rest of the first offer shown after the letters typed (UTF-8), or empty.
  std::string Suffix() const;

  // The field's own height, and that of each offer in the list under it.
  static constexpr int FieldHeight = 20;
  static constexpr int RowHeight = 16;
  static constexpr std::size_t MaxRows = 6;

  TNotifyEvent OnAccept;  // Enter or Tab
  TNotifyEvent OnCancel;  // Escape
  TNotifyEvent OnChange;  // the text changed

  std::string AccessibleValue() const override { return Text(); }

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool KeyDown(int Key, TShiftState Shift) override;
  bool KeyPress(char32_t Char) override;
  void Paint() override;

 private:
  // Replaces the selection by Text and puts the caret after it.
  void Replace(const std::u32string& Text);
  // The letters typed changed: the offers for them, none chosen.
  void Typed();
  // The offer Index becomes the text.
  void Take(std::size_t Index);
  // The rest of the first offer shown after the text, as characters.
  std::u32string SuffixChars() const;
  void Changed();

  std::u32string FText;
  std::size_t FCaret = 0;
  std::size_t FAnchor = 0;
  std::vector<std::string> FCompletions;
  std::vector<std::string> FOffers;
  std::ptrdiff_t FChosen = -1;
  int FScroll = 0;  // pixels of text scrolled out at the left, to keep the caret in sight
};
