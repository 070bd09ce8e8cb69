#pragma once

// The search of typed letters: letters typed one soon after another spell the start of a name,
// and the keyboard moves to the next item whose name starts with them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "System.h"

// Whether a name as shown (UTF-8) starts with the letters typed (UTF-8): a window's own rule of
// comparing names, in place of ShownTextStartsWith.
using TNameStart = std::function<bool(const std::string& Name, const std::string& Typed)>;

// Where typed letters go among Names (in the order the keyboard walks them) from the one at At
// (Names.size() for none): to the first name that starts with Typed, the first letter looking
// past At and later ones from At on; the same letter typed again and again steps through the
// names that start with it. None when no name starts with what was typed. Names start with
// Typed by Starts where it is given, else by ShownTextStartsWith.
std::optional<std::size_t> TypedMatch(const std::vector<TProfileText>& Names, std::size_t At,
                                      const std::u32string& Typed, const TNameStart& Starts = {});

// The letters typed so far, each within a second of the one before.
class TTypeAhead {
 public:
  // True while typed letters still count (the last came within a second).
  bool Typing() const;
  // Forgets the letters typed (another key came between).
  void Clear() { FTyped.clear(); }
  // Adds a typed letter to the word, or starts a new word once a second has passed, and finds
  // where the word goes among Names from At, as TypedMatch does. A word no name starts with
  // sounds the bell, as an arrow with no one that way does.
  std::optional<std::size_t> Type(char32_t Char, const std::vector<TProfileText>& Names,
                                  std::size_t At, const TNameStart& Starts = {});

 private:
  std::u32string FTyped;    // letters typed, each within a second of the one before
  uint32_t FTypedTick = 0;  // when the last of them came (GetTickCount)
};
