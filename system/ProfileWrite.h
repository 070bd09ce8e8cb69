#pragma once

// Writes one value into a profile (".ini") file, the counterpart of GetPrivateProfileString:
// what it writes reads back by the reader's rules, and every other line of the file stays as it
// was, byte for byte. The file is replaced safely (ReplaceFile), so a crash leaves the old file or
// the new one.

#include <string>

// Sets Key in Section of the profile file at FileName to Value: the first line of the key in the
// first section of that name (names compared without regard to ASCII letter case) becomes
// "Key=Value"; a key not there is added at the end of that section, and a section not there at
// the end of the file. Makes the file, and its folder, when missing. Refuses a Section, Key or
// Value that would not read back (a line end, a NUL, "]" or "=" in a name, blanks at either end,
// a key starting with ";") and a file that is not a regular file or holds UTF-16, with the
// reason; false then, and when the file cannot be written.
bool WritePrivateProfileString(const std::string& Section, const std::string& Key,
                               const std::string& Value, const std::string& FileName,
                               std::string& Reason);
