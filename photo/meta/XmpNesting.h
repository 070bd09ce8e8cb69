#pragma once

// Guards run before XMP reaches the XMP toolkit, over the bytes alone: nesting too deep for its
// parser, and extended XMP that announces more than a file holds.

#include <string>

// True when the JPEG at Path announces extended XMP larger than the file itself anywhere in
// it. The XMP toolkit sets aside the announced size (up to 4 GiB) before it reads a byte, so
// such a file is read as one without XMP.
bool AnnouncesImpossibleExtendedXmp(const std::string& Path);

// The deepest nesting of XML elements an XMP text is given to the toolkit with: its parser
// recurses once per level and would run out of stack on text nested some ten thousand levels
// deep. Real XMP nests a dozen levels.
constexpr int MaxXmpNesting = 200;
// Why XMP nested deeper was not read.
inline constexpr const char* TooDeeplyNested =
    "its XMP is too deeply nested (more than 200 levels) to be read";

// True when XML text in Data nests elements deeper than MaxXmpNesting, in any encoding XML
// allows (UTF-8, UTF-16 or UTF-32, either byte order): a cheap scan of the markup, without
// parsing. Bytes that are no XML character end any nesting (binary data between packets).
bool NestsTooDeeply(const std::string& Data);
// The same for every XMP packet the file at Path may hold: the whole file is scanned as text,
// and each extended XMP of a JPEG file joined from its portions as the toolkit joins them.
bool FileNestsTooDeeply(const std::string& Path);
