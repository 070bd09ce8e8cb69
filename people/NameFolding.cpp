#include "NameFolding.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace {

// Any script into Latin letters, the marks and invisible controls dropped, Latin into plain
// ASCII where it has a plain spelling, then lower case.
constexpr const char* Folding =
    "Any-Latin; NFD; [[:Nonspacing Mark:][:Format:]] Remove; NFC; Latin-ASCII; Any-Lower";

// The folding's transliterator, made once for each thread that folds (ICU's transliterators
// are not to be shared between threads while they work).
const icu::Transliterator& Folder() {
  thread_local const std::unique_ptr<icu::Transliterator> folder = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(Folding), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made)
      throw std::runtime_error(std::string("the folding of names is missing from ICU: ") +
                               u_errorName(status));
    return made;
  }();
  return *folder;
}

// Blanks at either end dropped, and each run of blanks within as one space.
std::string Squeezed(const std::string& Text) {
  std::string squeezed;
  bool blank = false;
  for (char c : Text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !squeezed.empty();
      continue;
    }
    if (blank) squeezed += ' ';
    blank = false;
    squeezed += c;
  }
  return squeezed;
}

}  // namespace

std::string FoldName(std::string_view Name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(Name.data(), static_cast<int32_t>(Name.size())));
  Folder().transliterate(text);
  std::string folded;
  text.toUTF8String(folded);
  return Squeezed(folded);
}

bool NameHolds(std::string_view Name, std::string_view Query) {
  std::string query = FoldName(Query);
  return query.empty() || FoldName(Name).find(query) != std::string::npos;
}

bool NameStartsWith(std::string_view Name, std::string_view Query) {
  std::string query = FoldName(Query);
  return !query.empty() && FoldName(Name).starts_with(query);
}
