#pragma once

// How the photo window words what it shows: file names, plain text, a person's caption.

#include <cstddef>
#include <string>
#include <vector>

#include "FaceTags.h"

// Text shown as it is: every "&" doubled, so that none underlines the next letter.
std::string Plain(const std::string& Text);
// A person's caption as shown: the name, and the description after it when there is one, each
// isolated (IsolatedName).
std::string ShownCaption(const TPerson& Person);
// The faces of People that have no name.
std::size_t Unnamed(const std::vector<TPerson>& People);
