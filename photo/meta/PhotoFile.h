#pragma once

// A photo file on disk as the rest of the program meets it before any pixel is decoded: what the
// file is (its identity and stamps, to tell whether another program changed it), its bytes, read
// without blocking, and the size of the frame its header states.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a file was when it was read, to tell whether another program changed it since.
struct TFileStamp {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Size = 0;
  int64_t ModifiedNs = 0;  // modification time, nanoseconds since the epoch
  bool operator==(const TFileStamp&) const = default;
};
// The stamp of the file at Path now (Exists false when there is none); a link gives the stamp
// of the file it points to.
TFileStamp StampOf(const std::string& Path);

// Reads the whole of a regular file of at most Limit bytes into Bytes. A missing file, a
// directory, a FIFO, a device, a link loop or a larger file gives false and a reason; it never
// blocks and never writes.
bool ReadRegularFile(const std::string& Path, std::size_t Limit, std::string& Bytes,
                     std::string& Reason);
// The largest photo file the program reads.
constexpr std::size_t MaxPhotoFileBytes = std::size_t{1} << 30;

// A regular file open for reading, closed with this: read as it is needed rather than whole.
class TOpenFile {
 public:
  TOpenFile() = default;
  ~TOpenFile();
  TOpenFile(TOpenFile&& Other) noexcept;
  TOpenFile& operator=(TOpenFile&& Other) noexcept;
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;

  // Opens the regular file at Path of at most Limit bytes, as ReadRegularFile would read it, and
  // reads its first HeadBytes (fewer when it is shorter) into Head; false and a reason as
  // ReadRegularFile gives them.
  bool Open(const std::string& Path, std::size_t Limit, std::size_t HeadBytes, std::string& Head,
            std::string& Reason);
  bool IsOpen() const { return FFd >= 0; }
  // The file's size when it was opened.
  std::size_t Size() const { return FSize; }
  // Reads up to Length bytes from Offset into Into; how many were read (0 at the end, or when
  // the file cannot be read any more).
  std::size_t ReadAt(std::size_t Offset, char* Into, std::size_t Length) const;
  // Reads on from the end of Bytes, which hold the file's first bytes (the head Open read), to the
  // file's end, as ReadRegularFile does; false and a reason, Bytes emptied, when it cannot.
  bool ReadOn(std::string& Bytes, std::string& Reason) const;

 private:
  int FFd = -1;
  std::size_t FSize = 0;
  std::size_t FLimit = 0;
};

// The names of a photo's sidecar files, in the order they count: "photo.jpg.xmp", then
// "photo.xmp" (either may be spelt in any letter case; see SpellingsOf).
std::vector<std::string> SidecarNames(const std::string& PhotoPath);

// Whether Bytes start as a JPEG file does (its start-of-image marker and another marker), or as
// a PNG file does (its eight-byte signature).
bool IsJpeg(const std::string& Bytes);
bool IsPng(const std::string& Bytes);

// The size of a photo's stored frame (before its orientation is applied), read from the file's
// header as libjpeg and libpng read it; 0 x 0 when the bytes are no photo this program reads.
struct TFrameSize {
  int Width = 0;
  int Height = 0;
};
TFrameSize PhotoFrameSize(const std::string& Bytes);
