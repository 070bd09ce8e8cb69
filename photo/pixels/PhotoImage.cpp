/*
 * Decodes a photo's bytes to a reduced frame, then scales, turns and tags it for drawing. A
 * constructor either runs DecodeStoredFrame itself or takes a finished result; both ways end in
 * Show, which turns errors into exceptions and has Shown make the final image. Wanted sizes travel
 * between the steps in device pixels and with the sides of the stored frame, before it is turned.
 * WantedFrame alone works them out, so the decoding, the preview and the final picture agree on
 * one size.
 */
#include "PhotoImage.h"

#include <QImage>
#include <QTransform>
#include <algorithm>

#include "JpegReduced.h"
#include "PhotoDecoders.h"
#include "PhotoFormats.h"
#include "PngReduced.h"
#include "RowReducer.h"
#include "StoredFrame.h"

namespace {

// Orientations 5 to 8 include a quarter turn, so the stored width becomes the upright height.
bool SwapsSides(int Orientation) {
  return Orientation >= 5 && Orientation <= 8;
}

// Turns a stored frame upright by its EXIF orientation.
QImage Upright(const QImage& Image, int Orientation) {
  // The mirroring comes first and the clockwise turn second, and the degrees below hold only for
  // that order. Orientation 5 flips left to right and then turns by 270, which takes the pixel at
  // x, y to y, x; turned first and flipped after, the result would be that of orientation 7.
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

// A scale outside 1 to 8, or not a number, counts as 1 and is not clamped: 10 gives 1, not 8.
// Applying it twice changes nothing, so callers may pass a raw or a checked scale.
double ScaleOf(double Scale) {
  return Scale >= 1 && Scale <= 8 ? Scale : 1;
}

int OrientationOf(int Orientation) {
  return Orientation < 1 || Orientation > 8 ? 1 : Orientation;
}

// A frame decoded whole (HEIF, AVIF, TIFF) and far larger than Want, reduced to blocks of whole
// pixels at least Want large, one row at a time, without a converted full-size copy; else the
// frame itself.
QImage Reduced(const QImage& Frame, TFrameSize Want) {
  // The smaller of the two whole ratios keeps both sides at least as large as wanted: 4000 x 3000
  // for 900 x 675 gives 4 and so 1000 x 750, which Shown then scales smoothly to the exact size.
  // The inner max keeps a wanted side of 0 from dividing by zero.
  int factor = std::max(1, std::min(Frame.width() / std::max(Want.Width, 1),
                                    Frame.height() / std::max(Want.Height, 1)));
  // The loop below reads three bytes a pixel, so a frame in another format is converted whole
  // instead, as is one less than twice the wanted size.
  if (factor < 2 || Frame.format() != QImage::Format_RGB888)
    return Frame.convertToFormat(QImage::Format_RGB32);
  QImage reduced = ReducedPicture(Frame.width(), Frame.height(), factor);
  if (reduced.isNull()) return Frame.convertToFormat(QImage::Format_RGB32);
  TRowReducer reducer(reduced, Frame.width(), Frame.height(), factor, 0, Frame.height());
  for (int y = 0; y < Frame.height(); ++y) {
    const uint8_t* in = Frame.constScanLine(y);
    uint32_t* row = reducer.NextRow();
    for (int x = 0; x < Frame.width(); ++x, in += 3)
      row[x] = 0xFF000000u | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    reducer.Add();
  }
  TRowReducer::Merge(reduced, reducer.Finish());
  return reduced;
}

}  // namespace

TReducedPhoto DecodeStoredFrame(const std::string& Bytes,
                                const std::function<TFrameSize(TFrameSize Frame)>& Want,
                                const TJpegOptions& Options) {
  if (IsJpeg(Bytes)) return DecodeJpegReduced(Bytes, Want, Options);
  if (IsPng(Bytes)) return DecodePngReduced(Bytes, Want);
  TReducedPhoto photo;
  TPhotoFormat format = PhotoFormatOf(Bytes);
  if (format == TPhotoFormat::Unknown) {
    photo.Error = NotAPhoto;
    return photo;
  }
  // The wanted size is asked for before decoding, from the size the bytes state, so that
  // DecodeFrame can make use of it.
  TFrameSize want = Want(PhotoFrameSize(Bytes));
  TDecodedFrame decoded = DecodeFrame(Bytes, format, want, MaxDecodedPixels);
  if (!decoded.Problem.empty()) {
    photo.Error = decoded.Problem;
    return photo;
  }
  photo.Frame = decoded.Frame;
  photo.Image = Reduced(decoded.Image, want);
  return photo;
}

TFrameSize TPhotoImage::WantedFrame(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight,
                                    double Scale) {
  // The limits grow with the scale and are cut to whole device pixels, so they are not exceeded:
  // 333 at a scale of 1.5 gives 499.
  Scale = ScaleOf(Scale);
  return FitSize(Frame, OrientationOf(Orientation), static_cast<int>(MaxWidth * Scale),
                 static_cast<int>(MaxHeight * Scale));
}

TFrameSize TPhotoImage::ShownSize(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight,
                                  double Scale) {
  TFrameSize want = WantedFrame(Frame, Orientation, MaxWidth, MaxHeight, Scale);
  // WantedFrame answers with the stored sides; the size drawn needs the upright ones.
  if (SwapsSides(OrientationOf(Orientation))) std::swap(want.Width, want.Height);
  Scale = ScaleOf(Scale);
  return {static_cast<int>(want.Width / Scale + 0.5), static_cast<int>(want.Height / Scale + 0.5)};
}

TPhotoImage::TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
                         double Scale)
    : TPhotoImage(Bytes, Orientation, MaxWidth, MaxHeight, Scale, {}) {}

TPhotoImage::TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
                         double Scale, const TPreview& OnPreview)
    : FImage(std::make_unique<QImage>()), FScale(ScaleOf(Scale)) {
  // Both callbacks hold references to this constructor's arguments, so they may run only until
  // DecodeStoredFrame returns.
  auto want = [&](TFrameSize Frame) {
    return WantedFrame(Frame, Orientation, MaxWidth, MaxHeight, Scale);
  };
  TJpegOptions options;
  if (OnPreview)
    options.OnPreview = [&](const QImage& Preview, TFrameSize Frame) {
      // The preview is sized from the frame in the file and not from its own pixels, so it has the
      // size of the final picture even when it was decoded smaller.
      OnPreview(Shown(Preview, Frame, Orientation, MaxWidth, MaxHeight, FScale));
    };
  Show(DecodeStoredFrame(Bytes, want, options), Orientation, MaxWidth, MaxHeight);
}

TPhotoImage::TPhotoImage(TReducedPhoto&& Decoded, int Orientation, int MaxWidth, int MaxHeight,
                         double Scale)
    : FImage(std::make_unique<QImage>()), FScale(ScaleOf(Scale)) {
  Show(std::move(Decoded), Orientation, MaxWidth, MaxHeight);
}

QImage TPhotoImage::Shown(QImage Stored, TFrameSize Frame, int Orientation, int MaxWidth,
                          int MaxHeight, double Scale) {
  TFrameSize size = WantedFrame(Frame, Orientation, MaxWidth, MaxHeight, Scale);
  // The scaling is done before the turn because size has the stored sides; after a quarter turn
  // the two would no longer match.
  if (Stored.width() != size.Width || Stored.height() != size.Height)
    Stored =
        Stored.scaled(size.Width, size.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage image = Upright(Stored, OrientationOf(Orientation));
  // The ratio changes no pixels, only the size Qt draws them at.
  image.setDevicePixelRatio(ScaleOf(Scale));
  return image;
}

void TPhotoImage::Show(TReducedPhoto&& Decoded, int Orientation, int MaxWidth, int MaxHeight) {
  // This message already stands by itself; the other errors hold only a reason and get a prefix.
  if (Decoded.Error == NotAPhoto) throw EInvalidGraphic(NotAPhoto);
  if (!Decoded.Error.empty()) throw EInvalidGraphic("the photo cannot be read: " + Decoded.Error);
  FFrame = Decoded.Frame;
  FWarning = Decoded.Warning;
  // Checked before Shown, which needs a real frame size and pixels to scale.
  if (FFrame.Width <= 0 || FFrame.Height <= 0 || Decoded.Image.isNull())
    throw EInvalidGraphic("the photo cannot be read: it has no pixels");
  *FImage = Shown(std::move(Decoded.Image), FFrame, Orientation, MaxWidth, MaxHeight, FScale);
}

TPhotoImage::~TPhotoImage() = default;

int TPhotoImage::Width() const {
  // Rounded to the nearest as in ShownSize, so a layout made from that before decoding fits the
  // picture.
  return static_cast<int>(FImage->width() / FScale + 0.5);
}
int TPhotoImage::Height() const {
  return static_cast<int>(FImage->height() / FScale + 0.5);
}
