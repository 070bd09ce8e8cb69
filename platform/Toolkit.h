#pragma once

// Conversions between the class library's values and the toolkit's (inside the library only).

#include <QColor>
#include <QFont>
#include <QRect>

#include "Color.h"
#include "Font.h"
#include "Types.h"

inline QRect ToQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

inline QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The font, with common sans faces standing in where the named one is missing.
QFont ToQFont(const TFont& font);
