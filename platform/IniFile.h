#pragma once

// Reads a profile (".ini") file by the system's profile-file rules. Reads only; never writes.

#include <string>

#include "System.h"

class TIniFile {
 public:
  explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

  // The text under Ident in Section (at most 2047 bytes), or Default when the file, the section
  // or the key is missing.
  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;

  // The text under Ident in Section with its encoding (at most 2047 bytes, or in a UTF-16 file
  // 2047 UTF-16 code units), or Default (code page 1250) when the file, the section or the key
  // is missing. The rules are ReadProfileText's.
  TProfileText ReadText(const std::string& Section, const std::string& Ident,
                        const std::string& Default) const;

  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};
