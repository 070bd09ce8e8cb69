#pragma once

// The kinds of photo file the program reads, told apart by their bytes (never by the name), the
// names and media types they go by, and where each keeps the tags a save writes.

#include <string>
#include <vector>

enum class TPhotoFormat { Unknown, Jpeg, Png, Heif, Webp, Tiff };

// The format the bytes of a photo file are in, by the signature they start with: HEIF covers
// its image kinds (HEIC, AVIF, ...) by the brands of its file-type box.
TPhotoFormat PhotoFormatOf(const std::string& Bytes);
// The same for the file at Path, from its first bytes; Unknown when it cannot be read or is no
// regular file (it never blocks on a FIFO or a device).
TPhotoFormat PhotoFormatOfFile(const std::string& Path);

// The formats a person knows the file by, for messages: "JPEG", "HEIF", ...
std::string FormatName(TPhotoFormat Format);

// The extensions photo files of the program's formats have, in lower case, without the dot
// ("jpg", "heic", ...); a file of another name is still read by its content.
const std::vector<std::string>& PhotoExtensions();
// Whether the name of the file at Path ends in one of them, in any letter case.
bool HasPhotoExtension(const std::string& Path);
// The media types of those files ("image/jpeg", "image/heic", ...).
const std::vector<std::string>& PhotoMediaTypes();

// Whether a save can put the tags into the photo in Bytes itself; when not, Why says for a
// person where they go instead and why. HEIF files never take them: their metadata is an item
// the image points to, which the XMP toolkit cannot rewrite. A WebP file takes them only when it
// has an extended header already: the toolkit damages the image data of a simple one. A BigTIFF
// file does not: the toolkit reads classic TIFF only.
bool TakesTagsInside(const std::string& Bytes, std::string& Why);

// The same for the photo file at Path, from its first bytes.
bool FileTakesTagsInside(const std::string& Path, std::string& Why);
