#include "PhotoImage.h"

#include <jerror.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <vector>

#include "JpegErrors.h"
#include "PhotoDecoders.h"

namespace {

// libjpeg may hold at most this much for one photo (a progressive photo keeps all its
// coefficients); more ends the decoding with an error instead of growing without bound.
constexpr long JpegMemoryLimit = 256L * 1024 * 1024;

// Gathers decoded rows into blocks of Factor x Factor pixels, each the mean of its block, so
// that a photo far larger than the screen passes through one row at a time.
class TRowReducer {
 public:
  TRowReducer(int Width, int Height, int Factor)
      : FWidth(Width),
        FFactor(Factor),
        FImage((Width + Factor - 1) / Factor, (Height + Factor - 1) / Factor, QImage::Format_RGB32),
        FSums(static_cast<std::size_t>(FImage.width()) * 3),
        FCounts(static_cast<std::size_t>(FImage.width())) {
    FImage.fill(Qt::gray);
  }

  bool Valid() const { return !FImage.isNull(); }

  // Takes the next row, as 0xFFRRGGBB pixels.
  void Add(const uint32_t* Row) {
    for (int x = 0; x < FWidth; ++x) {
      std::size_t block = static_cast<std::size_t>(x / FFactor);
      FSums[block * 3] += (Row[x] >> 16) & 0xFF;
      FSums[block * 3 + 1] += (Row[x] >> 8) & 0xFF;
      FSums[block * 3 + 2] += Row[x] & 0xFF;
      ++FCounts[block];
    }
    if (++FRows == FFactor) Flush();
  }

  // Writes out a partly gathered last block row.
  QImage Finish() {
    if (FRows > 0) Flush();
    return std::move(FImage);
  }

 private:
  void Flush() {
    if (FOutRow < FImage.height()) {
      auto* out = reinterpret_cast<uint32_t*>(FImage.scanLine(FOutRow));
      for (int x = 0; x < FImage.width(); ++x) {
        uint32_t n = std::max<uint32_t>(FCounts[x], 1);
        out[x] = 0xFF000000u | (FSums[x * 3] / n) << 16 | (FSums[x * 3 + 1] / n) << 8 |
                 (FSums[x * 3 + 2] / n);
      }
    }
    ++FOutRow;
    FRows = 0;
    std::fill(FSums.begin(), FSums.end(), 0);
    std::fill(FCounts.begin(), FCounts.end(), 0);
  }

  int FWidth;
  int FFactor;
  QImage FImage;
  std::vector<uint32_t> FSums;
  std::vector<uint32_t> FCounts;
  int FRows = 0;
  int FOutRow = 0;
};

bool SwapsSides(int Orientation) {
  return Orientation >= 5 && Orientation <= 8;
}

// The size in the stored frame that shows as at most MaxWidth x MaxHeight upright, never more
// than the frame itself.
TFrameSize FitSize(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight) {
  if (SwapsSides(Orientation)) std::swap(MaxWidth, MaxHeight);
  double scale = std::min({1.0, static_cast<double>(std::max(MaxWidth, 1)) / Frame.Width,
                           static_cast<double>(std::max(MaxHeight, 1)) / Frame.Height});
  return {std::max(1, static_cast<int>(Frame.Width * scale + 0.5)),
          std::max(1, static_cast<int>(Frame.Height * scale + 0.5))};
}

// Turns a stored frame upright by its EXIF orientation.
QImage Upright(const QImage& Image, int Orientation) {
  bool mirror = Orientation == 2 || Orientation == 4 || Orientation == 5 || Orientation == 7;
  int degrees = 0;
  switch (Orientation) {
    case 3:
    case 4:
      degrees = 180;
      break;
    case 5:
    case 8:
      degrees = 270;
      break;
    case 6:
    case 7:
      degrees = 90;
      break;
  }
  QImage result = mirror ? Image.mirrored(true, false) : Image;
  if (degrees) result = result.transformed(QTransform().rotate(degrees));
  return result;
}

// A decoded frame far larger than Want reduced to blocks of whole pixels at least Want large,
// one row at a time, without a converted full-size copy; else the frame itself.
QImage Reduced(const QImage& Frame, TFrameSize Want) {
  int factor = std::max(1, std::min(Frame.width() / std::max(Want.Width, 1),
                                    Frame.height() / std::max(Want.Height, 1)));
  if (factor < 2 || Frame.format() != QImage::Format_RGB888) return Frame;
  TRowReducer reducer(Frame.width(), Frame.height(), factor);
  if (!reducer.Valid()) return Frame;
  std::vector<uint32_t> row(static_cast<std::size_t>(Frame.width()));
  for (int y = 0; y < Frame.height(); ++y) {
    const uint8_t* in = Frame.constScanLine(y);
    for (int x = 0; x < Frame.width(); ++x, in += 3)
      row[x] = 0xFF000000u | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    reducer.Add(row.data());
  }
  return reducer.Finish();
}

// Converts one row of CMYK to 0xFFRRGGBB; Adobe's files store the inks inverted.
void CmykRow(const uint8_t* In, uint32_t* Out, int Width, bool Inverted) {
  for (int x = 0; x < Width; ++x, In += 4) {
    uint32_t c = In[0], m = In[1], y = In[2], k = In[3];
    if (!Inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    Out[x] = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
  }
}

// What a decoding gives: the picture reduced to about the wanted size, or an error message.
struct TJpegResult {
  QImage Image;
  TFrameSize Frame;
  std::string Error;
  std::string Warning;
};

void DecodeJpeg(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
                TJpegResult& Result) {
  jpeg_decompress_struct info;
  TJpegErrors errors;
  UseJpegErrors(info, errors);
  // Everything the decoding changes after setjmp lives outside this frame.
  auto reducer = std::make_unique<std::unique_ptr<TRowReducer>>();
  auto rows = std::make_unique<long>(0);
  // The rows decoded and converted: a jump back from libjpeg passes over no destructor of
  // this frame, so a buffer made after setjmp would never be freed.
  auto row = std::make_unique<std::vector<uint8_t>>();
  auto converted = std::make_unique<std::vector<uint32_t>>();
  if (setjmp(errors.Return)) {
    if (*reducer && *rows > 0) {
      Result.Image = (*reducer)->Finish();
      Result.Warning = std::string("the photo is damaged: ") + errors.Message;
    } else if (errors.Manager.msg_code == JERR_NO_BACKING_STORE ||
               errors.Manager.msg_code == JERR_OUT_OF_MEMORY) {
      Result.Error = "it is too large to show";
    } else {
      Result.Error = errors.Message;
    }
    jpeg_destroy_decompress(&info);
    return;
  }
  StartJpeg(info, Bytes, JpegMemoryLimit);
  Result.Frame = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  TFrameSize want = FitSize(Result.Frame, Orientation, MaxWidth, MaxHeight);
  // The smallest of libjpeg's scales n/8 that still gives at least the wanted size.
  info.scale_denom = 8;
  for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
    if (static_cast<long>(info.image_width) * info.scale_num >= 8L * want.Width &&
        static_cast<long>(info.image_height) * info.scale_num >= 8L * want.Height)
      break;
  }
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  int width = static_cast<int>(info.output_width);
  int height = static_cast<int>(info.output_height);
  int factor = std::max(1, std::min(width / want.Width, height / want.Height));
  *reducer = std::make_unique<TRowReducer>(width, height, factor);
  if (!(*reducer)->Valid()) {
    Result.Error = "the photo is too large";
    jpeg_destroy_decompress(&info);
    return;
  }
  row->resize(static_cast<std::size_t>(width) * 4);
  converted->resize(cmyk ? static_cast<std::size_t>(width) : 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = row->data();
    if (jpeg_read_scanlines(&info, &line, 1) != 1) break;
    if (cmyk) {
      CmykRow(row->data(), converted->data(), width, info.saw_Adobe_marker);
      (*reducer)->Add(converted->data());
    } else {
      (*reducer)->Add(reinterpret_cast<const uint32_t*>(row->data()));
    }
    ++*rows;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  Result.Image = (*reducer)->Finish();
  if (errors.Warnings > 0)
    Result.Warning = std::string("the photo is damaged: ") + errors.FirstWarning;
}

}  // namespace

TPhotoImage::TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
                         double Scale)
    : FImage(std::make_unique<QImage>()), FScale(Scale >= 1 && Scale <= 8 ? Scale : 1) {
  if (Orientation < 1 || Orientation > 8) Orientation = 1;
  MaxWidth = static_cast<int>(MaxWidth * FScale);
  MaxHeight = static_cast<int>(MaxHeight * FScale);
  QImage stored;
  if (IsJpeg(Bytes)) {
    TJpegResult result;
    DecodeJpeg(Bytes, Orientation, MaxWidth, MaxHeight, result);
    if (!result.Error.empty()) throw EInvalidGraphic("the photo cannot be read: " + result.Error);
    stored = std::move(result.Image);
    FFrame = result.Frame;
    FWarning = result.Warning;
  } else if (IsPng(Bytes)) {
    QByteArray data = QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (!size.isValid() || !reader.read(&stored))
      throw EInvalidGraphic("the photo cannot be read: " + reader.errorString().toStdString());
    FFrame = {stored.width(), stored.height()};
    stored = stored.convertToFormat(QImage::Format_RGB32);
  } else if (TPhotoFormat format = PhotoFormatOf(Bytes); format != TPhotoFormat::Unknown) {
    TFrameSize want = FitSize(PhotoFrameSize(Bytes), Orientation, MaxWidth, MaxHeight);
    TDecodedFrame decoded = DecodeFrame(Bytes, format, want, MaxDecodedPixels);
    if (!decoded.Problem.empty())
      throw EInvalidGraphic("the photo cannot be read: " + decoded.Problem);
    FFrame = decoded.Frame;
    stored = Reduced(decoded.Image, want);
  } else {
    throw EInvalidGraphic(NotAPhoto);
  }
  if (FFrame.Width <= 0 || FFrame.Height <= 0 || stored.isNull())
    throw EInvalidGraphic("the photo cannot be read: it has no pixels");
  TFrameSize want = FitSize(FFrame, Orientation, MaxWidth, MaxHeight);
  if (stored.width() != want.Width || stored.height() != want.Height)
    stored =
        stored.scaled(want.Width, want.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  *FImage = Upright(stored.convertToFormat(QImage::Format_RGB32), Orientation);
  FImage->setDevicePixelRatio(FScale);
}

TPhotoImage::~TPhotoImage() = default;

int TPhotoImage::Width() const {
  return static_cast<int>(FImage->width() / FScale + 0.5);
}
int TPhotoImage::Height() const {
  return static_cast<int>(FImage->height() / FScale + 0.5);
}
