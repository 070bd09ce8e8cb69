#pragma once

// A one-line edit field: typed text at a caret, a selection, completion from a list of offered
// texts, Ctrl+A to select all and Ctrl+V to paste. Enter accepts the text, Escape cancels the
// edit; what happens then is the owner's.

#include <functional>
#include <string>
#include <vector>

#include "Control.h"

class TEdit : public TGraphicControl {
 public:
  explicit TEdit(TForm* AOwner);

  // The text (UTF-8).
  std::string Text() const;
  // Sets the text, all of it selected, the caret at the end.
  void SetText(const std::string& Value);
  // The selection as character positions: the caret and the other end (equal: none).
  std::size_t Caret() const { return FCaret; }
  std::size_t Anchor() const { return FAnchor; }

  // Texts offered while typing (UTF-8): when the text typed is the start of one (letter case
  // and accents aside), the field shows that one as it is spelt with the part not typed
  // selected, so that Enter takes it and typing on replaces the selection.
  void SetCompletions(std::vector<std::string> Value) { FCompletions = std::move(Value); }

  TNotifyEvent OnAccept;  // Enter
  TNotifyEvent OnCancel;  // Escape
  TNotifyEvent OnChange;  // the text changed

  std::string AccessibleValue() const override { return Text(); }

 protected:
  bool KeyDown(int Key, TShiftState Shift) override;
  bool KeyPress(char32_t Char) override;
  void Paint() override;

 private:
  // Replaces the selection by Text and puts the caret after it.
  void Replace(const std::u32string& Text);
  // Fills in the first offered text that starts with the text before the caret.
  void Complete();
  void Changed();

  std::u32string FText;
  std::size_t FCaret = 0;
  std::size_t FAnchor = 0;
  std::vector<std::string> FCompletions;
  int FScroll = 0;  // pixels of text scrolled out at the left, to keep the caret in sight
};
