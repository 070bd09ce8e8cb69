#pragma once

// A user's photo as it is shared with others who have no photo manager: the photo upright and
// reduced, the named people in reading order (the order of the photo window's keyboard walk)
// and in their rows, and the language the tags give. The web page, the photo key and the copy
// of the names are made from it.

#include <string>
#include <vector>

#include <QImage>

#include "FaceTags.h"

class TPhotoDocument;

// The longest side of the photo as shared, in pixels.
constexpr int SharedPhotoSize = 2560;

struct TSharedPhoto {
  // The photo's file name, as a title.
  std::string Title;
  // The photo upright, its longer side at most the size asked for (never enlarged).
  QImage Image;
  // The language of the tags' texts (a language tag such as "cs" or "en-GB"), or "und" when the
  // tags do not say.
  std::string Language = "und";
  // The named people, row by row from the top, each row left to right.
  std::vector<std::vector<TPerson>> Rows;
  // The same people in reading order.
  std::vector<TPerson> People() const;
};

// The named people of People (a face without a name is left out) in their rows of the reading
// order: the rows the keyboard walks, top row first, each left to right.
std::vector<std::vector<TPerson>> ReadingRowsOf(const std::vector<TPerson>& People);

// The names of the named people in reading order as plain text, one a line.
std::string NamesText(const std::vector<TPerson>& People);

// The photo at Path with the people its tags name, reduced to MaxSize; false with one line for
// a person in Problem when the photo cannot be read or decoded.
bool LoadSharedPhoto(const std::string& Path, int MaxSize, TSharedPhoto& Photo,
                     std::string& Problem);

// The same for the photo of a document, with its people as edited (not saved, perhaps).
bool SharedPhotoOf(const TPhotoDocument& Document, int MaxSize, TSharedPhoto& Photo,
                   std::string& Problem);

// The language tag Meta's dc:language gives, when it is a well-formed one ("cs", "pt-BR"), or "".
std::string LanguageTagOf(const std::string& Tag);
