/*
 * Turns names and descriptions into display text, doubling "&" ("A & B" becomes "A && B"), and
 * counts people whose name is empty.
 */
#include "PhotoText.h"

#include <algorithm>

#include "Text.h"

std::string Plain(const std::string& Text) {
  std::string result;
  for (char c : Text) {
    result += c;
    if (c == '&') result += '&';
  }
  return result;
}

std::string ShownCaption(const TPerson& Person) {
  std::string name = IsolatedName(Person.Name);
  if (Person.Description.empty()) return name;
  // The escaped bytes are an en dash in UTF-8.
  return name + " \xE2\x80\x93 " + IsolatedName(Person.Description);
}

std::size_t Unnamed(const std::vector<TPerson>& People) {
  return static_cast<std::size_t>(std::count_if(
      People.begin(), People.end(), [](const TPerson& Person) { return Person.Name.empty(); }));
}
