#pragma once

// The photos of a folder, in the order a file manager lists them: which files are photos (by how
// they begin, whatever they are called), and the photo before or after another one.

#include <cstddef>
#include <string>
#include <vector>

// Whether Head, the start of a file, is that of a photo of one of the program's formats
// (PhotoFormatOf, PhotoFormats.h: the one list of them).
bool IsPhotoHead(const std::string& Head);
// Whether Path names a regular file (or a link to one) that begins as a photo does. Never
// blocks on a FIFO or a device (PhotoFormatOfFile).
bool IsPhotoFile(const std::string& Path);

// Whether file name A comes before file name B as a file manager lists them, by the collation
// of the user's language: letters alike in either case, digits as whole numbers ("img2" before
// "img10"), punctuation and accents by the collation's rules. Names that collate alike come in
// the order of their bytes, so that no two names are ever equal.
bool FileNameBefore(const std::string& A, const std::string& B);

// The names in Folder that a file manager shows by default: every entry but the hidden ones
// (a name starting with "."), in FileNameBefore order. No more than MaxFolderNames (Path.h) are
// read.
std::vector<std::string> FolderNames(const std::string& Folder);

// The photos of a folder, walked from a photo to the next or the previous one.
enum class TFolderStep { Next, Previous };
// The path of the photo after (Next) or before (Previous) the file at PhotoPath among the
// photos of its folder (FolderNames that are IsPhotoFile): the walk stops at either end, where
// it gives "". PhotoPath itself need not be there any more.
std::string NeighbourPhoto(const std::string& PhotoPath, TFolderStep Step);
// The path of the first photo of Folder, or "" when it holds none.
std::string FirstPhoto(const std::string& Folder);
