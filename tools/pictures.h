#pragma once

// The program's pictures: the group photograph, the title bar pieces, the logo and the icon.

#include <string>

#include "canvas.h"

namespace pictures {

Image render_photo();
Image render_bar(bool pressed);
Image render_close(bool pressed);
Image render_logo();
// The window icon as the text of an XPM file.
std::string render_icon_xpm();

}  // namespace pictures
