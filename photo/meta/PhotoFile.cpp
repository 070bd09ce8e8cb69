#include "PhotoFile.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "HeifFile.h"
#include "JpegErrors.h"
#include "Path.h"
#include "PhotoFormats.h"

TFileStamp StampOf(const std::string& Path) {
  struct stat status;
  if (stat(Path.c_str(), &status) != 0) return {};
  return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

namespace {

// Opens the regular file at Path of at most Limit bytes without blocking: its descriptor and
// size, or -1 and the reason.
int OpenRegular(const std::string& Path, std::size_t Limit, std::size_t& Size,
                std::string& Reason) {
  int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Reason = errno == ENOENT ? "no such file" : std::strerror(errno);
    return -1;
  }
  struct stat status;
  bool ok = fstat(fd, &status) == 0;
  if (!ok)
    Reason = std::strerror(errno);
  else if (S_ISDIR(status.st_mode))
    Reason = "it is a folder", ok = false;
  else if (!S_ISREG(status.st_mode))
    Reason = "it is not a regular file", ok = false;
  Size = ok ? static_cast<std::size_t>(status.st_size) : 0;
  if (ok && Size > Limit) Reason = "the file is too large", ok = false;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads up to Length bytes at Offset of the file Fd into Into: how many, fewer only at the end of
// the file or on a failure, whose errno goes into Error (0 when there was none).
std::size_t ReadFrom(int Fd, std::size_t Offset, char* Into, std::size_t Length, int& Error) {
  Error = 0;
  std::size_t got = 0;
  while (got < Length) {
    ssize_t part = pread(Fd, Into + got, Length - got, static_cast<off_t>(Offset + got));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) Error = errno;
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
  }
  return got;
}

}  // namespace

bool ReadRegularFile(const std::string& Path, std::size_t Limit, std::string& Bytes,
                     std::string& Reason) {
  TOpenFile file;
  return file.Open(Path, Limit, 0, Bytes, Reason) && file.ReadOn(Bytes, Reason);
}

TOpenFile::~TOpenFile() {
  if (FFd >= 0) close(FFd);
}

TOpenFile::TOpenFile(TOpenFile&& Other) noexcept
    : FFd(Other.FFd), FSize(Other.FSize), FLimit(Other.FLimit) {
  Other.FFd = -1;
}

TOpenFile& TOpenFile::operator=(TOpenFile&& Other) noexcept {
  if (this != &Other) {
    if (FFd >= 0) close(FFd);
    FFd = Other.FFd;
    FSize = Other.FSize;
    FLimit = Other.FLimit;
    Other.FFd = -1;
  }
  return *this;
}

bool TOpenFile::Open(const std::string& Path, std::size_t Limit, std::size_t HeadBytes,
                     std::string& Head, std::string& Reason) {
  *this = TOpenFile();
  Head.clear();
  FFd = OpenRegular(Path, Limit, FSize, Reason);
  if (FFd < 0) return false;
  FLimit = Limit;
  Head.resize(std::min(HeadBytes, FSize));
  Head.resize(ReadAt(0, Head.data(), Head.size()));
  return true;
}

std::size_t TOpenFile::ReadAt(std::size_t Offset, char* Into, std::size_t Length) const {
  int error = 0;
  return FFd >= 0 ? ReadFrom(FFd, Offset, Into, Length, error) : 0;
}

bool TOpenFile::ReadOn(std::string& Bytes, std::string& Reason) const {
  // One read into a buffer of the file's size; a file that grew meanwhile is read on to its end.
  std::size_t got = Bytes.size();
  Bytes.resize(std::max(FSize, got) + 1);
  for (int error = 0;;) {
    if (got == Bytes.size()) {
      if (Bytes.size() > FLimit) {
        Reason = "the file is too large";
        Bytes.clear();
        return false;
      }
      Bytes.resize(std::min(FLimit + 1, Bytes.size() * 2));
    }
    std::size_t wanted = Bytes.size() - got;
    std::size_t part = FFd >= 0 ? ReadFrom(FFd, got, Bytes.data() + got, wanted, error) : 0;
    got += part;
    if (error) {
      Reason = std::strerror(error);
      Bytes.clear();
      return false;
    }
    if (part < wanted) break;
  }
  if (got > FLimit) {
    Reason = "the file is too large";
    Bytes.clear();
    return false;
  }
  Bytes.resize(got);
  return true;
}

std::vector<std::string> SidecarNames(const std::string& PhotoPath) {
  std::string name = FileNameOf(PhotoPath);
  return {name + ".xmp", StemOf(name) + ".xmp"};
}

bool IsJpeg(const std::string& Bytes) {
  return PhotoFormatOf(Bytes) == TPhotoFormat::Jpeg;
}

bool IsPng(const std::string& Bytes) {
  return PhotoFormatOf(Bytes) == TPhotoFormat::Png;
}

namespace {

TFrameSize JpegFrameSize(const std::string& Bytes) {
  jpeg_decompress_struct info;
  TJpegErrors errors;
  UseJpegErrors(info, errors);
  if (setjmp(errors.Return)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(Bytes.data()),
               static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&info, TRUE);
  TFrameSize size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  jpeg_destroy_decompress(&info);
  return size;
}

// The bytes libpng reads a header from, and how far it has read.
struct TPngSource {
  const std::string& Bytes;
  std::size_t At = 0;
};

void ReadPng(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* source = static_cast<TPngSource*>(png_get_io_ptr(Png));
  if (source->Bytes.size() - source->At < Length) png_error(Png, "Read Error");
  std::memcpy(Data, source->Bytes.data() + source->At, Length);
  source->At += Length;
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// The header as the toolkit's PNG reader takes it: every chunk up to the image data read, a
// damaged critical chunk an error.
TFrameSize PngFrameSize(const std::string& Bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_set_error_fn(png, nullptr, nullptr, IgnorePngWarning);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
  png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {};
  }
  TPngSource source{Bytes};
  TFrameSize size;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &source, ReadPng);
  png_read_info(png, info);
  size = {static_cast<int>(png_get_image_width(png, info)),
          static_cast<int>(png_get_image_height(png, info))};
  png_destroy_read_struct(&png, &info, nullptr);
  return size.Width > 0 && size.Height > 0 ? size : TFrameSize{};
}

// The canvas a WebP file's header states.
TFrameSize WebpFrameSize(const std::string& Bytes) {
  int width = 0, height = 0;
  if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), &width, &height))
    return {};
  return {width, height};
}

// Reads the numbers of a TIFF file in its byte order; 0 past the end.
struct TTiffBytes {
  const std::string& Bytes;
  bool Big = false;  // Motorola order ("MM")
  uint64_t Number(uint64_t At, int Size) const {
    if (At > Bytes.size() || Bytes.size() - At < static_cast<uint64_t>(Size)) return 0;
    uint64_t value = 0;
    for (int i = 0; i < Size; ++i) {
      uint64_t b = static_cast<uint8_t>(Bytes[At + (Big ? i : Size - 1 - i)]);
      value = value << 8 | b;
    }
    return value;
  }
};

// The size of the first image of a TIFF file that is not a reduced copy of another (a
// thumbnail).
TFrameSize TiffFrameSize(const std::string& Bytes) {
  if (PhotoFormatOf(Bytes) != TPhotoFormat::Tiff) return {};
  TTiffBytes tiff{Bytes, Bytes[0] == 'M'};
  bool bigTiff = tiff.Number(2, 2) == 43;
  // The sizes of an offset, of an entry count and of an entry, classic or BigTIFF.
  int offset = bigTiff ? 8 : 4, countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
  uint64_t directory = tiff.Number(bigTiff ? 8 : 4, offset);
  // A chain of directories is followed a bounded number of steps: a loop ends too.
  for (int step = 0; step < 64 && directory >= 8 && directory < Bytes.size(); ++step) {
    uint64_t count = tiff.Number(directory, countSize);
    if (count > 4096) return {};
    uint64_t width = 0, height = 0, kind = 0;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t entry = directory + countSize + i * entrySize;
      uint64_t tag = tiff.Number(entry, 2), type = tiff.Number(entry + 2, 2);
      // A SHORT or LONG value lies in the entry's value field itself.
      uint64_t value = type == 3    ? tiff.Number(entry + 4 + offset, 2)
                       : type == 4  ? tiff.Number(entry + 4 + offset, 4)
                       : type == 16 ? tiff.Number(entry + 4 + offset, 8)
                                    : 0;
      if (tag == 256) width = value;
      if (tag == 257) height = value;
      if (tag == 254) kind = value;
    }
    if (!(kind & 1)) {
      if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return {};
      return {static_cast<int>(width), static_cast<int>(height)};
    }
    directory = tiff.Number(directory + countSize + count * entrySize, offset);
  }
  return {};
}

}  // namespace

TFrameSize PhotoFrameSize(const std::string& Bytes) {
  if (IsJpeg(Bytes)) return JpegFrameSize(Bytes);
  if (IsPng(Bytes)) return PngFrameSize(Bytes);
  switch (PhotoFormatOf(Bytes)) {
    case TPhotoFormat::Heif: {
      THeifFile heif(Bytes);
      return {heif.Width(), heif.Height()};
    }
    case TPhotoFormat::Webp:
      return WebpFrameSize(Bytes);
    case TPhotoFormat::Tiff:
      return TiffFrameSize(Bytes);
    default:
      return {};
  }
}
