/*
 * Splits paths at their last slash by string work alone, and looks through a folder for files
 * whose names differ from a given one only in ASCII letter case. Only SpellingsOf touches the file
 * system.
 */
#include "Path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string FileNameOf(const std::string& Path) {
  std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string FolderOf(const std::string& Path) {
  std::size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}

std::string Beside(const std::string& Path, const std::string& Name) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the prefix is empty and Name
  // stands alone.
  return Path.substr(0, Path.rfind('/') + 1) + Name;
}

std::string StemOf(const std::string& Name) {
  if (Name == "." || Name == "..") return Name;
  std::size_t dot = Name.rfind('.');
  return dot == std::string::npos || dot == 0 ? Name : Name.substr(0, dot);
}

bool SameNameAnyCase(const std::string& A, const std::string& B) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char a, char b) { return lower(a) == lower(b); });
}

std::vector<std::string> SpellingsOf(const std::string& Folder, const std::string& Name) {
  std::vector<std::string> found;
  std::error_code error;
  // symlink_status does not follow a link, so a link counts even when its target is gone.
  if (std::filesystem::exists(std::filesystem::symlink_status(Folder + Name, error)))
    found.push_back(Folder + Name);
  std::vector<std::string> others;
  std::filesystem::directory_iterator entries(Folder.empty() ? "." : Folder, error), end;
  for (int count = 0; !error && entries != end && count < MaxFolderNames; ++count) {
    std::string name = entries->path().filename().string();
    if (name != Name && SameNameAnyCase(name, Name)) others.push_back(Folder + name);
    // A failed step sets error, which ends the loop with the names found so far.
    entries.increment(error);
  }
  std::sort(others.begin(), others.end());
  found.insert(found.end(), others.begin(), others.end());
  return found;
}
