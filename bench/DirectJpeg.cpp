/*
 * Takes libjpeg through its fixed sequence, from header to scanlines to finish, with all decoder
 * state local to the call.
 */
#include "DirectJpeg.h"

#include <jpeglib.h>

TDirectImage DecodeJpegDirect(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Must stand between reading the header, which sets a default colour space, and the start, which
  // fixes it.
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  TDirectImage image;
  image.Width = static_cast<int>(info.output_width);
  image.Height = static_cast<int>(info.output_height);
  size_t stride = static_cast<size_t>(image.Width) * 4;
  image.Pixels.reset(new uint8_t[stride * image.Height]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.Pixels.get() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}
