#pragma once

// The web page of a shared photo: one file that any browser opens without a network, on a
// desktop or a phone. The photo is in it (a JPEG as a data: address); each named person is a
// button over the face that shows the name on hover, on keyboard focus and on a touch; beside
// the photo, the people as a list in reading order with their descriptions, and a search of the
// names that ignores letter case and accents. The style and the script are in the page, and the
// page's content security policy lets no other script run: the people's names and texts are
// only ever HTML text, never part of the script.

#include <string>
#include <string_view>

#include "SharedPhoto.h"

// Text made safe as HTML text and as the value of a quoted attribute: & < > " ' as character
// references, NUL (which HTML drops or refuses) as U+FFFD; all else as it is.
std::string EscapeHtml(std::string_view Text);

// The page of Photo, with the photo as the JPEG bytes Jpeg.
std::string WebPageOf(const TSharedPhoto& Photo, const std::string& Jpeg);

// Encodes the photo's image as a JPEG.
std::string JpegOf(const TSharedPhoto& Photo);

// Writes the page of Photo to OutPath, in place of what was there; false with one line for a
// person in Problem.
bool WriteWebPage(const TSharedPhoto& Photo, const std::string& OutPath, std::string& Problem);
