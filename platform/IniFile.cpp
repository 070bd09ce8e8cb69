#include "IniFile.h"

#include "System.h"

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  char buffer[2048];
  uint32_t n = GetPrivateProfileString(Section.c_str(), Ident.c_str(), Default.c_str(), buffer,
                                       sizeof buffer, FFileName.c_str());
  return std::string(buffer, n);
}

TProfileText TIniFile::ReadText(const std::string& Section, const std::string& Ident,
                                const std::string& Default) const {
  return ReadProfileText(Section.c_str(), Ident.c_str(), Default.c_str(), 2048, FFileName.c_str());
}
