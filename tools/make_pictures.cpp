// Makes the program's pictures: make_pictures OUTDIR
//
// Writes photo.jpg, bar.jpg, bar_down.jpg, close.jpg, close_down.jpg, logo.jpg and foto.xpm, and
// each picture again at twice the width and height for screens of twice the density, named with
// "@2x" (photo@2x.jpg, ...). Everything is drawn in code with fixed seeds, so every run gives the
// same bytes.

#include <cstdio>
#include <string>

#include "jpeg_file.h"
#include "pictures.h"

namespace {

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  using namespace pictures;

  JpegOptions photo_options;
  photo_options.progressive = true;
  photo_options.icc_profile = srgb_profile();
  const JpegOptions plain;

  bool ok = true;
  for (int density : {1, 2}) {
    const std::string suffix = density == 1 ? ".jpg" : "@2x.jpg";
    ok = write_jpeg(dir + "photo" + suffix, render_photo(density), photo_options) && ok;
    ok = write_jpeg(dir + "bar" + suffix, render_bar(false, density), plain) && ok;
    ok = write_jpeg(dir + "bar_down" + suffix, render_bar(true, density), plain) && ok;
    ok = write_jpeg(dir + "close" + suffix, render_close(false, density), plain) && ok;
    ok = write_jpeg(dir + "close_down" + suffix, render_close(true, density), plain) && ok;
    ok = write_jpeg(dir + "logo" + suffix, render_logo(density), plain) && ok;
  }
  ok = write_text(dir + "foto.xpm", render_icon_xpm()) && ok;
  return ok ? 0 : 1;
}
