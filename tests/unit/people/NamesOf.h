#pragma once

// The names of people in order, comma-separated: what a test compares a list of people by.

#include <string>
#include <vector>

#include "FaceTags.h"

inline std::string NamesOf(const std::vector<TPerson>& People) {
  std::string names;
  for (const TPerson& person : People) names += (names.empty() ? "" : ",") + person.Name;
  return names;
}
