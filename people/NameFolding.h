#pragma once

// How names are compared when someone looks for a person: letter case, accents and the other
// marks on letters, and the script a name is written in aside, so that "lukas" finds "Łukasz",
// "gross" finds "Groß", "soren" finds "Søren" and "isil" finds "Işıl". Every search of names
// (the people list, typing over the people of a photo) goes through here.

#include <string>
#include <string_view>

// Name (UTF-8) folded for comparison: written in Latin letters, without marks on them, in plain
// ASCII where Latin has a plain spelling ("ß" as "ss", "ø" as "o", "ı" as "i"), in lower case,
// and without the invisible controls of direction and joining. Bytes that are not UTF-8 count as
// replacement marks. What is shown and stored stays the name as it was.
std::string FoldName(std::string_view Name);

// True when Query, folded, is a part of Name, folded: at its start, within a word or across
// words. A query that folds to nothing (empty, or only spaces and marks) is a part of every name.
bool NameHolds(std::string_view Name, std::string_view Query);

// True when Name, folded, starts with Query, folded (typed letters that spell the start of a
// name). A query that folds to nothing starts no name.
bool NameStartsWith(std::string_view Name, std::string_view Query);
