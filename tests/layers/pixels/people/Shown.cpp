/*
 * Passes on the result of Decoded(), declared in Pixels.h, unchanged.
 */
#include <QImage>

#include "Pixels.h"

int Shown() {
  return Decoded();
}
