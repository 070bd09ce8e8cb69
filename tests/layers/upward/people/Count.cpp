/*
 * Passes on the result of Width(), declared in Window.h, unchanged.
 */
#include "Window.h"

int Count() {
  return Width();
}
