#pragma once

// A photo decoded in its stored frame, whatever its format: the step before it is turned upright
// and given its exact size (TPhotoImage).

#include <functional>
#include <string>

#include "JpegReduced.h"

// What a decoding of bytes that are neither JPEG nor PNG says.
constexpr const char* NotAPhoto = "this is not a photo (neither JPEG nor PNG)";

// The photo in Bytes decoded in its stored frame and made smaller as it is decoded, to about the
// size Want gives for the frame (JPEG or PNG; for anything else, Error is NotAPhoto).
TReducedPhoto DecodeStoredFrame(const std::string& Bytes,
                                const std::function<TFrameSize(TFrameSize Frame)>& Want,
                                const TJpegOptions& Options = {});
