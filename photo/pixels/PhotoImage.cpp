#include "PhotoImage.h"

#include <QImage>
#include <QTransform>
#include <algorithm>

#include "JpegReduced.h"
#include "PngReduced.h"
#include "RowReducer.h"

namespace {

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

}  // namespace

TPhotoImage::TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
                         double Scale)
    : TPhotoImage(Bytes, Orientation, MaxWidth, MaxHeight, Scale, {}) {}

TPhotoImage::TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
                         double Scale, const TPreview& OnPreview)
    : FImage(std::make_unique<QImage>()), FScale(Scale >= 1 && Scale <= 8 ? Scale : 1) {
  if (Orientation < 1 || Orientation > 8) Orientation = 1;
  MaxWidth = static_cast<int>(MaxWidth * FScale);
  MaxHeight = static_cast<int>(MaxHeight * FScale);
  auto want = [&](TFrameSize Frame) { return FitSize(Frame, Orientation, MaxWidth, MaxHeight); };
  // The picture as shown: exactly the fitted size, upright.
  auto shown = [&](QImage Stored, TFrameSize Frame) {
    TFrameSize size = want(Frame);
    if (Stored.width() != size.Width || Stored.height() != size.Height)
      Stored =
          Stored.scaled(size.Width, size.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage image = Upright(Stored, Orientation);
    image.setDevicePixelRatio(FScale);
    return image;
  };
  TReducedPhoto decoded;
  if (IsJpeg(Bytes)) {
    TJpegOptions options;
    if (OnPreview)
      options.OnPreview = [&](const QImage& Preview, TFrameSize Frame) {
        OnPreview(shown(Preview, Frame));
      };
    decoded = DecodeJpegReduced(Bytes, want, options);
  } else if (IsPng(Bytes)) {
    decoded = DecodePngReduced(Bytes, want);
  } else {
    throw EInvalidGraphic("this is not a photo (neither JPEG nor PNG)");
  }
  if (!decoded.Error.empty()) throw EInvalidGraphic("the photo cannot be read: " + decoded.Error);
  FFrame = decoded.Frame;
  FWarning = decoded.Warning;
  if (FFrame.Width <= 0 || FFrame.Height <= 0 || decoded.Image.isNull())
    throw EInvalidGraphic("the photo cannot be read: it has no pixels");
  *FImage = shown(std::move(decoded.Image), FFrame);
}

TPhotoImage::~TPhotoImage() = default;

int TPhotoImage::Width() const {
  return static_cast<int>(FImage->width() / FScale + 0.5);
}
int TPhotoImage::Height() const {
  return static_cast<int>(FImage->height() / FScale + 0.5);
}
