#pragma once

// Photos of every format the program reads, made at test time with Debian's own tools (heif-enc,
// cwebp, ImageMagick's convert) from one picture, and HEIF files that those tools cannot write,
// made through libheif's encoder: with a rotation transform, with their own thumbnail, with XMP.

#include <libheif/heif.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// Width x Height with a left half red and a right half blue, a little noise so that it does not
// compress to nothing. Fill gives one colour instead.
inline QImage HalvesPicture(int Width, int Height, QColor Fill = QColor()) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      int noise = (x * 7 + y * 13) % 16;
      image.setPixel(x, y,
                     Fill.isValid()  ? Fill.rgb()
                     : x < Width / 2 ? qRgb(230 + noise / 2, noise, noise)
                                     : qRgb(noise, noise, 230 + noise / 2));
    }
  return image;
}

inline bool RedPixel(QColor C) {
  return C.red() > 150 && C.blue() < 100 && C.green() < 100;
}
inline bool BluePixel(QColor C) {
  return C.blue() > 150 && C.red() < 100 && C.green() < 100;
}

inline std::string FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How each format's photo is made from a PNG by a Debian tool: the command with %in and %out.
struct TFormatMaker {
  const char* Name;  // the file's name, with the extension its kind has
  const char* Command;
};
inline const TFormatMaker FormatMakers[] = {
    {"photo.heic", "heif-enc -q 90 %in -o %out >/dev/null"},
    {"photo.avif", "heif-enc -A -q 90 %in -o %out >/dev/null"},
    {"photo.webp", "cwebp -quiet -q 90 %in -o %out"},
    {"lossless.webp", "cwebp -quiet -lossless %in -o %out"},
    {"photo.tif", "convert %in %out"},
    {"lzw.tif", "convert %in -compress lzw %out"},
};

// Runs Maker's command on Source (a PNG) into Folder/Maker.Name; the path made, or "" when the
// tool failed.
inline std::string MakeFormat(const std::string& Folder, const std::string& Source,
                              const TFormatMaker& Maker) {
  std::string target = Folder + "/" + Maker.Name, command = Maker.Command;
  for (auto [key, value] : {std::pair<std::string, std::string>{"%in", "'" + Source + "'"},
                            {"%out", "'" + target + "'"}})
    command.replace(command.find(key), key.size(), value);
  return std::system(command.c_str()) == 0 ? target : "";
}

struct THeifWriteOptions {
  heif_orientation Orientation = heif_orientation_normal;
  // XMP to put in as the image's metadata item; none when empty.
  std::string Xmp;
  // A thumbnail of its own to give the image; none when null.
  const QImage* Thumbnail = nullptr;
  heif_compression_format Compression = heif_compression_HEVC;
};

// Writes Image as a HEIF file at Path through libheif's encoder; false when it fails.
inline bool WriteHeif(const QImage& Image, const std::string& Path,
                      const THeifWriteOptions& Options = {}) {
  struct TContext {
    heif_context* Context = heif_context_alloc();
    heif_encoder* Encoder = nullptr;
    ~TContext() {
      if (Encoder) heif_encoder_release(Encoder);
      heif_context_free(Context);
    }
  } heif;
  auto encode = [&](const QImage& Source, heif_encoding_options* EncodeOptions,
                    heif_image_handle** Handle) {
    QImage rgb = Source.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &image)
            .code != heif_error_Ok)
      return false;
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
      std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + y * stride);
    bool ok =
        heif_context_encode_image(heif.Context, image, heif.Encoder, EncodeOptions, Handle).code ==
        heif_error_Ok;
    heif_image_release(image);
    return ok;
  };
  if (heif_context_get_encoder_for_format(heif.Context, Options.Compression, &heif.Encoder).code !=
      heif_error_Ok)
    return false;
  heif_encoder_set_lossy_quality(heif.Encoder, 90);
  std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
      heif_encoding_options_alloc(), heif_encoding_options_free);
  options->image_orientation = Options.Orientation;
  heif_image_handle* primary = nullptr;
  if (!encode(Image, options.get(), &primary)) return false;
  bool ok = true;
  if (Options.Thumbnail) {
    heif_image_handle* thumbnail = nullptr;
    ok = encode(*Options.Thumbnail, nullptr, &thumbnail) &&
         heif_context_assign_thumbnail(heif.Context, primary, thumbnail).code == heif_error_Ok &&
         heif_context_set_primary_image(heif.Context, primary).code == heif_error_Ok;
    if (thumbnail) heif_image_handle_release(thumbnail);
  }
  if (ok && !Options.Xmp.empty())
    ok = heif_context_add_XMP_metadata(heif.Context, primary, Options.Xmp.data(),
                                       static_cast<int>(Options.Xmp.size()))
             .code == heif_error_Ok;
  heif_image_handle_release(primary);
  return ok && heif_context_write_to_file(heif.Context, Path.c_str()).code == heif_error_Ok;
}
