/*
 * Finds the item that typed letters lead to. TTypeAhead gathers the letters into a word and passes
 * it to TypedMatch, which walks the names once around, wrapping past the end. A miss leaves the
 * word as typed, so the next letter still extends it.
 */
#include "TypeAhead.h"

#include <QString>

#include "ShownText.h"

std::optional<std::size_t> TypedMatch(const std::vector<TProfileText>& Names, std::size_t At,
                                      const std::u32string& Typed, const TNameStart& Starts) {
  std::size_t n = Names.size();
  if (n == 0 || Typed.empty()) return std::nullopt;
  auto starts = [&](const TProfileText& Name, const std::u32string& typed) {
    if (!Starts) return ShownTextStartsWith(Name, typed);
    QString letters = QString::fromUcs4(typed.data(), static_cast<qsizetype>(typed.size()));
    return Starts(ShownText(Name).toStdString(), letters.toStdString());
  };
  auto find = [&](const std::u32string& typed, std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < n; ++i)
      if (starts(Names[(from + i) % n], typed)) return (from + i) % n;
    return std::nullopt;
  };
  // One letter leaves the item at At; a longer word may stay on it, as it already matched the
  // shorter one.
  std::size_t start = At >= n ? 0 : (Typed.size() == 1 ? At + 1 : At);
  std::optional<std::size_t> found = find(Typed, start);
  // If no name starts with "aa", the search falls back to "a" past At; "ab" gets no second try.
  if (!found && Typed.find_first_not_of(Typed[0]) == std::u32string::npos)
    found = find(Typed.substr(0, 1), At >= n ? 0 : At + 1);
  return found;
}

bool TTypeAhead::Typing() const {
  return !FTyped.empty() && GetTickCount() - FTypedTick <= 1000;
}

std::optional<std::size_t> TTypeAhead::Type(char32_t Char, const std::vector<TProfileText>& Names,
                                            std::size_t At, const TNameStart& Starts) {
  // Must come before the new tick is stored, or an old word would never expire.
  if (!Typing()) FTyped.clear();
  FTyped += Char;
  FTypedTick = GetTickCount();
  std::optional<std::size_t> found = TypedMatch(Names, At, FTyped, Starts);
  if (!found) MessageBeep(0);
  return found;
}
