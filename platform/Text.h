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

// A name from a tag (UTF-8) as one line shows it among other text: the controls that would
// reorder the text around it (bidi embeddings, overrides and isolates, U+202A to U+202E and
// U+2066 to U+2069) left out, line and paragraph separators and other control characters as
// spaces, and a name that holds right-to-left letters or such controls isolated (FSI ... PDI)
// so that its direction stays its own. For showing only: what is stored is the name as it was.
std::string IsolatedName(const std::string& Name);
