#pragma once

// A PNG decoded row by row into about the size it is shown, in its stored frame: the memory it
// takes is bounded by the size shown, not by the photo's, so that a photo of up to
// MaxPngPixels opens on any machine, interlaced or not.

#include <functional>
#include <string>

#include "JpegReduced.h"
#include "PhotoFile.h"

// The largest photo shown; one claiming more is refused as too large before any pixel is read.
constexpr long MaxPngPixels = 500L * 1000 * 1000;

// The photo in Bytes reduced by whole blocks to about Want (a size in the stored frame).
TReducedPhoto DecodePngReduced(const std::string& Bytes,
                               const std::function<TFrameSize(TFrameSize Frame)>& Want);
// The same, the photo read from the open File as it is decoded: the file is never held whole.
TReducedPhoto DecodePngReduced(const TOpenFile& File,
                               const std::function<TFrameSize(TFrameSize Frame)>& Want);
