#pragma once

// The program's pictures: the group photograph, the title bar pieces, the logo and the icon.

#include <string>

#include "canvas.h"

namespace pictures {

// Each picture at `density` image pixels per picture pixel along either axis (1, or 2 for
// screens of twice the density): the same drawing in as many times the detail.
Image render_photo(int density);
Image render_bar(bool pressed, int density);
Image render_close(bool pressed, int density);
Image render_logo(int density);
// The window icon as the text of an XPM file.
std::string render_icon_xpm();

}  // namespace pictures
