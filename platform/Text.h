#pragma once

// The one place where text becomes the toolkit's text. The program's own texts are code page 1250
// bytes; a text read from the caption file carries its encoding with it (TProfileText).

#include <string>

#include "System.h"

class QString;

// The text as a person sees it: code page 1250 or UTF-8 decoded by the encoding it carries.
// Bytes that neither encoding defines show as the replacement mark U+FFFD. Drawing, and whatever
// else presents a caption (keyboard, screen reader), goes through this function.
QString ToQString(const TProfileText& Text);

// Converts code page 1250 bytes; bytes that the code page leaves undefined become U+FFFD.
QString FromCodePage1250(const std::string& Bytes);
