#pragma once

// A HEIF file (HEIC, AVIF and the other kinds libheif reads) opened from its bytes within the
// limits this program sets, before any pixel is decoded: its primary image (never a thumbnail),
// the frame that image shows once the file's own transforms (rotation, mirroring, crop) are
// applied, and its XMP.

#include <cstddef>
#include <string>

struct heif_context;
struct heif_image_handle;

// The largest side libheif is allowed to meet in a file; larger images and grids are refused
// while the file is read, before any allocation for their pixels.
constexpr int MaxHeifSide = 32768;
// The most tiles an image of the file may be made of: a grid of more is refused before libheif
// reads it (each tile is decoded on its own; a phone's 48-megapixel photo has some 200).
constexpr long MaxHeifTiles = 4096;
// The largest XMP item read.
constexpr std::size_t MaxHeifXmpBytes = 16 * 1024 * 1024;

class THeifFile {
 public:
  // Reads the structure of the HEIF file in Bytes, which must stay as they are while the file is
  // used (the pixels are taken from them when decoded).
  explicit THeifFile(const std::string& Bytes);
  ~THeifFile();
  THeifFile(const THeifFile&) = delete;
  THeifFile& operator=(const THeifFile&) = delete;

  // The primary image, or null when the file cannot be read (Problem says why, for a person).
  heif_image_handle* Primary() const { return FPrimary; }
  const std::string& Problem() const { return FProblem; }
  // The size of the primary image as shown, its transforms applied; 0 without one.
  int Width() const;
  int Height() const;
  // The primary image's XMP: the text of its metadata item of content type
  // application/rdf+xml; empty when it has none, or one larger than MaxHeifXmpBytes.
  std::string Xmp() const;

 private:
  heif_context* FContext = nullptr;
  heif_image_handle* FPrimary = nullptr;
  std::string FProblem;
};
