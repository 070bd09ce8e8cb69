#pragma once

// Writing pictures as JPEG files with libjpeg, and the sRGB colour profile the photograph carries.

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace pictures {

struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  std::vector<uint8_t> icc_profile;  // embedded when not empty
};

// Writes `image` to `path`; returns false (with a message on stderr) when the file cannot be made.
bool write_jpeg(const std::string& path, const Image& image, const JpegOptions& options);

// A compact ICC version 2 display profile describing sRGB (gamma 2.2 curves).
std::vector<uint8_t> srgb_profile();

}  // namespace pictures
