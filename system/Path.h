#pragma once

// Paths as the program splits them: by their last slash, with names compared in ASCII letter
// case where a file may be spelt either way (a sidecar "photo.xmp" may be "Photo.XMP").

#include <string>
#include <vector>

// The file name of Path: what follows its last slash (all of it when it has none).
std::string FileNameOf(const std::string& Path);
// The folder of Path as a path of its own: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& Path);
// The path of the file Name beside Path: Path up to and with its last slash, then Name (Name
// alone for a bare name).
std::string Beside(const std::string& Path, const std::string& Name);
// A file name without its extension, as std::filesystem takes it: from the last dot on, but
// for a name that starts with its only dot (".xmp" stays whole), "." and "..".
std::string StemOf(const std::string& Name);

// Whether A and B are one name but for ASCII letter case.
bool SameNameAnyCase(const std::string& A, const std::string& B);
// The paths in Folder (ending in a slash, or empty for the current folder) of the files named
// Name in any ASCII letter case: Name as spelt first when it is there (a broken link too), then
// the other spellings in sorted order. A folder of more than MaxFolderNames names is searched
// only that far.
constexpr int MaxFolderNames = 100000;
std::vector<std::string> SpellingsOf(const std::string& Folder, const std::string& Name);
