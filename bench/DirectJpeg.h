#pragma once

// libjpeg called directly, with its default decompression settings, into 32-bit pixels
// (blue, green, red, unused): the least a program can do to turn JPEG bytes into pixels.

#include <cstddef>
#include <cstdint>
#include <memory>

struct TDirectImage {
  int Width = 0;
  int Height = 0;
  std::unique_ptr<uint8_t[]> Pixels;  // Width * 4 bytes a row, rows top to bottom
};

// Decodes `data` into a newly allocated image. The data must be a valid JPEG file: libjpeg's
// standard error handler ends the process on corrupt data.
TDirectImage DecodeJpegDirect(const uint8_t* data, size_t size);
