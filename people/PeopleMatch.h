#pragma once

// Which person of one list is which of another, when a save compares the people it read with
// those in the file now (another program may have moved, renamed or removed some).

#include <cstddef>
#include <vector>

#include "FaceTags.h"

// Whether every side of A lies within Tolerance of B's (fractions of the photo).
bool Near(const TBox& A, const TBox& B, double Tolerance);

// For each person read, the one of People that is the same person: the same regions unchanged,
// else the same face and name, else the same face (renamed), else the same name (moved); -1 for
// one no longer there. Boxes of Read are upright (Orientation), those of People stored.
std::vector<std::ptrdiff_t> MatchPeople(const std::vector<TPerson>& Read, int Orientation,
                                        const std::vector<TPerson>& People);
