#pragma once

// The font that text is drawn in.

#include <string>

#include "Color.h"

enum TFontStyle { fsBold = 1 };

// A negative Height is the height of the characters in pixels.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  unsigned Style = 0;  // a set of TFontStyle flags
  TColor Color = clBlack;

  bool operator==(const TFont&) const = default;
};
