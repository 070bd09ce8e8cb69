#pragma once

// A caption's text as it is shown, and what typed letters find in it: every name a screen reader
// reads, every search of typed letters and every copy to the clipboard goes through here.

#include <optional>
#include <string>

#include "System.h"

class QString;

// A caption's text as it is shown, as plain text: decoded by its encoding (ToQString), "&&" as
// one "&", the other "&" marks left out. A bare string is code page 1250.
QString ShownText(const TProfileText& Caption);
QString ShownText(const std::string& Caption);

// True when the caption's text as shown starts with `Typed`, without regard to letter case or
// diacritics ("Ř" matches "r", "ů" matches "U").
bool ShownTextStartsWith(const TProfileText& Caption, const std::u32string& Typed);

// Where typed letters are found in a text as shown, letter case and diacritics aside ("sara"
// in "Šára", "nov" in "Eva Nová"): at its start, at the start of a later word, or nowhere.
enum class TTypedMatch { None, Start, Word };
TTypedMatch ShownTextMatch(const TProfileText& Caption, const std::u32string& Typed);

// How many characters at the start of Text the typed letters stand for, letter case and
// diacritics aside (2 for "sa" in "Šára"); none when Text does not start with them.
std::optional<std::size_t> TypedLength(const std::u32string& Text, const std::u32string& Typed);

// Puts the caption's text as shown on the clipboard.
void CopyTextToClipboard(const TProfileText& Caption);
// Puts the plain text Utf8, as it is, on the clipboard.
void CopyPlainTextToClipboard(const std::string& Utf8);
