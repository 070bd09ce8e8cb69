#pragma once

// The decoders of the photo formats besides JPEG and PNG, for the photo shown and for the
// pixels looked at: HEIF (HEIC, AVIF) through libheif, turned upright by the file's own
// transforms; WebP through libwebp, reduced while it is decoded; TIFF through the toolkit's
// image plugin. Each decodes the first image of the file, never its thumbnail.

#include <QImage>
#include <string>

#include "PhotoFile.h"
#include "PhotoFormats.h"

// The most pixels a frame of these formats may have: a larger one is refused before it is
// decoded.
constexpr long MaxDecodedPixels = 200L * 1000 * 1000;

// Why bytes of no format read here show nothing.
inline constexpr const char* NotAPhoto =
    "this is not a photo (none of JPEG, PNG, HEIF, AVIF, WebP or TIFF)";

// What a decoding gives: the stored frame (for HEIF with its transforms applied), at its full
// size or reduced while decoding; its full size; or why there is nothing, for a person.
struct TDecodedFrame {
  QImage Image;
  TFrameSize Frame;
  std::string Problem;
};

// Decodes the photo in Bytes, of Format (HEIF, WebP or TIFF), at its full size when Want is
// 0 x 0, else at about Want where the library can reduce while it decodes (never smaller).
// A frame of more than MaxPixels pixels is refused with a Problem before any pixel is decoded.
TDecodedFrame DecodeFrame(const std::string& Bytes, TPhotoFormat Format, TFrameSize Want,
                          long MaxPixels);
