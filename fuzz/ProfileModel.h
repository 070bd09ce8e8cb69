#pragma once

// A plain second reading of the profile-file rules, used by the fuzz target to check
// GetPrivateProfileString. It is written to be obviously right rather than fast: the whole file
// is in memory (a UTF-16 file turned into UTF-8 first), split into lines, and every line is
// looked at with simple loops.

#include <cstdint>
#include <string>

struct TModelResult {
  std::string Text;     // the bytes stored before the NUL
  uint32_t Return = 0;  // the value GetPrivateProfileString returns
};

// What GetPrivateProfileString(section, key, def, buffer, size, f) stores and returns when f is
// a readable regular file holding `file`. A null `def` is passed as nullptr.
TModelResult ModelProfileString(const std::string& file, const std::string& section,
                                const std::string& key, const char* def, uint32_t size);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ModelWellFormedUtf8(const std::string& text);
