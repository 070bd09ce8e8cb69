#include "PhotoFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Path.h"

namespace {

// The brands of a HEIF file's type box that name still images libheif decodes.
bool IsHeifBrand(const std::string& Brand) {
  static const char* const Brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "mif1", "msf1", "avif", "avis", "mif2", "miaf"};
  return std::any_of(std::begin(Brands), std::end(Brands),
                     [&](const char* B) { return Brand == B; });
}

// Whether Bytes start with a file-type box whose major brand or a compatible one is a HEIF
// image's.
bool IsHeif(const std::string& Bytes) {
  if (Bytes.size() < 16 || Bytes.compare(4, 4, "ftyp") != 0) return false;
  std::size_t size = 0;
  for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(Bytes[i]);
  if (size < 16) return false;
  if (IsHeifBrand(Bytes.substr(8, 4))) return true;
  for (std::size_t at = 16; at + 4 <= std::min(size, Bytes.size()); at += 4)
    if (IsHeifBrand(Bytes.substr(at, 4))) return true;
  return false;
}

// Whether the first chunk of a WebP file is the extended header (VP8X).
bool HasExtendedHeader(const std::string& Bytes) {
  return Bytes.size() >= 16 && Bytes.compare(12, 4, "VP8X") == 0;
}

}  // namespace

TPhotoFormat PhotoFormatOf(const std::string& Bytes) {
  auto byte = [&Bytes](std::size_t At) { return static_cast<uint8_t>(Bytes[At]); };
  if (Bytes.size() >= 3 && byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF)
    return TPhotoFormat::Jpeg;
  if (Bytes.size() >= 8 && std::memcmp(Bytes.data(), "\x89PNG\r\n\x1A\n", 8) == 0)
    return TPhotoFormat::Png;
  if (Bytes.size() >= 16 && Bytes.compare(0, 4, "RIFF") == 0 && Bytes.compare(8, 4, "WEBP") == 0)
    return TPhotoFormat::Webp;
  // Classic TIFF (42) and BigTIFF (43), either byte order.
  if (Bytes.size() >= 8 &&
      ((Bytes.compare(0, 2, "II") == 0 && byte(3) == 0 && (byte(2) == 42 || byte(2) == 43)) ||
       (Bytes.compare(0, 2, "MM") == 0 && byte(2) == 0 && (byte(3) == 42 || byte(3) == 43))))
    return TPhotoFormat::Tiff;
  if (IsHeif(Bytes)) return TPhotoFormat::Heif;
  return TPhotoFormat::Unknown;
}

namespace {

// The first bytes of the file at Path: enough for every signature (the file-type box of a HEIF
// file lists its brands in its first few dozen bytes); empty when it cannot be read or is no
// regular file. Never blocks on a FIFO or a device.
std::string HeadOf(const std::string& Path) {
  int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat status;
  std::string head;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    head.resize(256);
    std::size_t got = 0;
    while (got < head.size()) {
      ssize_t n = read(fd, head.data() + got, head.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head.resize(got);
  }
  close(fd);
  return head;
}

}  // namespace

TPhotoFormat PhotoFormatOfFile(const std::string& Path) {
  return PhotoFormatOf(HeadOf(Path));
}

std::string FormatName(TPhotoFormat Format) {
  switch (Format) {
    case TPhotoFormat::Jpeg:
      return "JPEG";
    case TPhotoFormat::Png:
      return "PNG";
    case TPhotoFormat::Heif:
      return "HEIF";
    case TPhotoFormat::Webp:
      return "WebP";
    case TPhotoFormat::Tiff:
      return "TIFF";
    case TPhotoFormat::Unknown:
      break;
  }
  return "unknown";
}

const std::vector<std::string>& PhotoExtensions() {
  static const std::vector<std::string> Extensions = {"jpg", "jpeg", "jpe",  "png", "heic", "heif",
                                                      "hif", "avif", "webp", "tif", "tiff"};
  return Extensions;
}

bool HasPhotoExtension(const std::string& Path) {
  std::string name = FileNameOf(Path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto& all = PhotoExtensions();
  return std::find(all.begin(), all.end(), extension) != all.end();
}

const std::vector<std::string>& PhotoMediaTypes() {
  static const std::vector<std::string> Types = {
      "image/jpeg",          "image/png",  "image/heic", "image/heif", "image/heic-sequence",
      "image/heif-sequence", "image/avif", "image/webp", "image/tiff"};
  return Types;
}

bool TakesTagsInside(const std::string& Bytes, std::string& Why) {
  switch (PhotoFormatOf(Bytes)) {
    case TPhotoFormat::Heif:
      Why = "HEIF and AVIF photos keep their tags in the sidecar";
      return false;
    case TPhotoFormat::Webp:
      if (HasExtendedHeader(Bytes)) return true;
      Why =
          "this WebP photo keeps its tags in the sidecar (its simple format cannot take them "
          "without being rewritten)";
      return false;
    case TPhotoFormat::Tiff:
      if (static_cast<uint8_t>(Bytes[2]) != 43 && static_cast<uint8_t>(Bytes[3]) != 43) return true;
      Why = "BigTIFF photos keep their tags in the sidecar";
      return false;
    default:
      return true;
  }
}

bool FileTakesTagsInside(const std::string& Path, std::string& Why) {
  return TakesTagsInside(HeadOf(Path), Why);
}
