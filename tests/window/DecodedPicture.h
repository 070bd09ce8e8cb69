#pragma once

// The program's pictures decoded by libjpeg with its default settings, to compare with what the
// screen shows.

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include <vector>

#include "Resources.h"

// A JPEG decoded by libjpeg with its default settings, as 0x00RRGGBB pixels.
struct TDecoded {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

inline TDecoded Decode(const TResource& picture) {
  TDecoded out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, picture.Data, picture.Size);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.Width = static_cast<int>(info.output_width);
  out.Height = static_cast<int>(info.output_height);
  std::vector<uint8_t> row(static_cast<size_t>(out.Width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows = row.data();
    jpeg_read_scanlines(&info, &rows, 1);
    for (int x = 0; x < out.Width; ++x)
      out.Pixels.push_back(uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 |
                           row[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}
