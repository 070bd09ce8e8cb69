/*
 * Converts a library font to the toolkit's.
 */
#include "Toolkit.h"

#include <algorithm>

QFont ToQFont(const TFont& font) {
  QFont result;
  result.setFamilies({QString::fromStdString(font.Name), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  // A negative Height is already the pixel size; a positive one is scaled, so 16 gives 12.
  result.setPixelSize(font.Height < 0 ? -font.Height : std::max(font.Height * 3 / 4, 1));
  result.setBold(font.Style & fsBold);
  return result;
}
