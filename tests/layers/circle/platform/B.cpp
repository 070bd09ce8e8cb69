/*
 * Defines a function that returns one less than A() from the neighbouring header.
 */
#include "B.h"

#include "A.h"

int B() {
  return A() - 1;
}
