/*
 * Defines a function that returns one more than B() from the neighbouring header.
 */
#include "A.h"

#include "B.h"

int A() {
  return B() + 1;
}
