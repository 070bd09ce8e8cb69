/*
 * Resolves colours: negative values are system indexes, others lose their top byte.
 */
#include "Color.h"

#include "System.h"

TColor ColorToRGB(TColor c) {
  if (c < 0) return static_cast<TColor>(GetSysColor(c & 0x7FFFFFFF));
  return c & 0x00FFFFFF;
}
