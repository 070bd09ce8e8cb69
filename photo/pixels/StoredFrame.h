#pragma once

// A photo decoded in its stored frame, whatever its format: the step before it is turned upright
// and given its exact size (TPhotoImage).

#include <functional>
#include <string>

#include "JpegReduced.h"
#include "PhotoDecoders.h"

// The photo in Bytes decoded in its stored frame and made smaller as it is decoded, to about the
// size Want gives for the frame (JPEG and PNG reduced as decoded, the other formats of
// PhotoDecoders.h decoded whole and then reduced; for anything else, Error is NotAPhoto).
TReducedPhoto DecodeStoredFrame(const std::string& Bytes,
                                const std::function<TFrameSize(TFrameSize Frame)>& Want,
                                const TJpegOptions& Options = {});
