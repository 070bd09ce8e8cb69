#include "PhotoRegion.h"

#include <QImage>
#include <cmath>
#include <cstdint>
#include <vector>

#include "JpegErrors.h"

namespace {

// libjpeg may hold at most this much besides the output (a progressive photo keeps all its
// coefficients).
constexpr long JpegMemoryLimit = 512L * 1024 * 1024;
// Rows decoded between looks at whether the work was cancelled.
constexpr int RowsBetweenLooks = 16;

bool IsJpeg(const std::string& Bytes) {
  return Bytes.size() > 3 && static_cast<uint8_t>(Bytes[0]) == 0xFF &&
         static_cast<uint8_t>(Bytes[1]) == 0xD8 && static_cast<uint8_t>(Bytes[2]) == 0xFF;
}

}  // namespace

TPhotoRegion::TPhotoRegion(std::unique_ptr<QImage> Image, const TFractionBox& Box)
    : FImage(std::move(Image)), FBox(Box) {}

TPhotoRegion::~TPhotoRegion() = default;

int TPhotoRegion::Width() const {
  return FImage->width();
}

int TPhotoRegion::Height() const {
  return FImage->height();
}

int RegionScale(double FullPixels, double PixelsWanted) {
  if (FullPixels <= 0) return 8;
  return std::clamp(static_cast<int>(std::ceil(8 * PixelsWanted / FullPixels - 1e-9)), 1, 8);
}

std::shared_ptr<const TPhotoRegion> DecodePhotoRegion(const std::string& Bytes, int Orientation,
                                                      const TFractionBox& Box, int Eighths,
                                                      const std::function<bool()>& Cancelled) {
  if (!IsJpeg(Bytes) || Box.Width <= 0 || Box.Height <= 0) return nullptr;
  jpeg_decompress_struct info;
  TJpegErrors errors;
  UseJpegErrors(info, errors);
  // Everything the decoding changes after setjmp lives outside this frame.
  auto image = std::make_unique<QImage>();
  auto row = std::make_unique<std::vector<uint8_t>>();
  if (setjmp(errors.Return)) {
    jpeg_destroy_decompress(&info);
    throw EInvalidGraphic(std::string("the photo cannot be read: ") + errors.Message);
  }
  StartJpeg(info, Bytes, JpegMemoryLimit);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  info.out_color_space = JCS_RGB;
  info.scale_num = static_cast<unsigned>(std::clamp(Eighths, 1, 8));
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  long width = info.output_width, height = info.output_height;
  TFractionBox stored = StoredBox(Orientation, Box);
  auto first = [](double Fraction, long Size) {
    return std::clamp(static_cast<long>(std::floor(Fraction * Size + 1e-9)), 0L, Size - 1);
  };
  auto end = [](double Fraction, long Size, long From) {
    return std::clamp(static_cast<long>(std::ceil(Fraction * Size - 1e-9)), From + 1, Size);
  };
  long left = first(stored.Left, width), top = first(stored.Top, height);
  long right = end(stored.Left + stored.Width, width, left);
  long bottom = end(stored.Top + stored.Height, height, top);
  // The decoder smooths the colour samples with their neighbours: where it starts and ends it
  // has none, so it decodes a margin of a whole block of the scaled photo around the part, which
  // is then left out. It widens the columns to whole blocks itself.
  long margin = static_cast<long>(info.max_h_samp_factor) * info.min_DCT_scaled_size;
  long marginDown = static_cast<long>(info.max_v_samp_factor) * info.min_DCT_scaled_size;
  JDIMENSION cropLeft = static_cast<JDIMENSION>(std::max(0L, left - margin));
  JDIMENSION cropWidth =
      static_cast<JDIMENSION>(std::min(width, right + margin) - static_cast<long>(cropLeft));
  jpeg_crop_scanline(&info, &cropLeft, &cropWidth);
  long firstRow = std::max(0L, top - marginDown);
  if (firstRow > 0) jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(firstRow));
  long across = right - left, down = bottom - top, skip = left - static_cast<long>(cropLeft);
  bool swaps = SwapsSides(Orientation);
  *image = QImage(static_cast<int>(swaps ? down : across), static_cast<int>(swaps ? across : down),
                  QImage::Format_RGB32);
  TPlacement place = PlacementOf(Orientation, across, down);
  auto* pixels = reinterpret_cast<uint32_t*>(image->bits());
  // The image's rows may be padded; a row of RGB32 is a whole number of pixels.
  long stride = image->bytesPerLine() / 4, uprightWidth = image->width();
  row->resize(static_cast<std::size_t>(info.output_width) * 3);
  for (long y = firstRow; y < bottom; ++y) {
    if (Cancelled && y % RowsBetweenLooks == 0 && Cancelled()) {
      jpeg_abort_decompress(&info);
      jpeg_destroy_decompress(&info);
      return nullptr;
    }
    JSAMPROW line = row->data();
    if (jpeg_read_scanlines(&info, &line, 1) != 1) break;
    if (y < top) continue;
    long at = place.Origin + (y - top) * place.StepY;
    const uint8_t* rgb = row->data() + skip * 3;
    for (long x = 0; x < across; ++x, at += place.StepX, rgb += 3) {
      long upright = (at / uprightWidth) * stride + at % uprightWidth;
      pixels[upright] = 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    }
  }
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  TFractionBox covered{static_cast<double>(left) / width, static_cast<double>(top) / height,
                       static_cast<double>(across) / width, static_cast<double>(down) / height};
  return std::make_shared<const TPhotoRegion>(std::move(image), UprightBox(Orientation, covered));
}
