/*
 * Looks up one value per call, handing the stored file name and the same buffer limit to the
 * system's profile functions and keeping no result in the object.
 */
#include "IniFile.h"

#include "System.h"

namespace {

// The reader's buffer: 2048 characters, the terminating NUL included.
constexpr uint32_t kBufferSize = 2048;

}  // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  char buffer[kBufferSize];
  uint32_t n = GetPrivateProfileString(Section.c_str(), Ident.c_str(), Default.c_str(), buffer,
                                       sizeof buffer, FFileName.c_str());
  // The returned length sets how much of the buffer is copied, with no search for the NUL.
  return std::string(buffer, n);
}

TProfileText TIniFile::ReadText(const std::string& Section, const std::string& Ident,
                                const std::string& Default) const {
  return ReadProfileText(Section.c_str(), Ident.c_str(), Default.c_str(), kBufferSize,
                         FFileName.c_str());
}
