#pragma once

// A user's photo decoded whole, at full size and turned upright, as plain RGB bytes: for code
// that looks at every pixel (finding faces) rather than showing the photo. The decoded pixels
// of a JPEG are written straight to their upright places, so no second full-size copy is held;
// the other formats' decoders hand over a whole frame, which is placed and then freed.

#include <cstdint>
#include <string>
#include <vector>

// The pixels of a photo: Width x Height, three bytes (red, green, blue) a pixel, row by row.
struct TRgbPixels {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  // Why there are no pixels (one line for a person), or empty.
  std::string Problem;
  // Why the pixels may be incomplete (a damaged JPEG shows what decodes), or empty.
  std::string Warning;
};

// Decodes the photo in Bytes (JPEG, PNG, HEIF, WebP or TIFF), turned upright by the EXIF
// Orientation (1 to 8; anything else counts as 1). A photo of more than MaxPixels pixels is refused
// with a Problem before any pixel is decoded.
TRgbPixels DecodeUprightRgb(const std::string& Bytes, int Orientation, long MaxPixels);
