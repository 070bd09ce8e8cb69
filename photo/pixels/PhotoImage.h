#pragma once

// A user's photo, decoded upright and only as large as it is shown: JPEG through libjpeg's DCT
// scaling to the smallest size at least the shown one (on all cores where it has restart
// markers), PNG row by row, each reduced by whole blocks as it is decoded, then smoothly to the
// exact size; WebP reduced while libwebp decodes it; HEIF, AVIF and TIFF decoded whole
// (PhotoDecoders.h), then reduced. No full-size copy of a large JPEG or PNG is ever held.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "PhotoFile.h"
#include "Picture.h"

struct TReducedPhoto;

class TPhotoImage : public TGraphic {
 public:
  // Decodes the photo in Bytes, turned upright by the EXIF Orientation (1 to 8; anything else
  // counts as 1), reduced to fit MaxWidth x MaxHeight and never enlarged. On a screen of Scale
  // device pixels per pixel it is decoded with that many more pixels, each way, and drawn at
  // the same size: sharp on a HiDPI screen. Throws EInvalidGraphic with a message for a person
  // when nothing can be shown. A JPEG whose data ends early or is damaged shows what decodes,
  // and Warning() says so.
  TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight,
              double Scale = 1);
  // The same, and for a progressive JPEG, OnPreview is called on this thread with the picture its
  // first scans give, upright, of the size and scale the photo will have, before the rest is
  // decoded.
  using TPreview = std::function<void(const QImage& Preview)>;
  TPhotoImage(const std::string& Bytes, int Orientation, int MaxWidth, int MaxHeight, double Scale,
              const TPreview& OnPreview);
  // The photo from its stored frame as a decoding gave it (DecodeStoredFrame, PhotoDecoding.h,
  // at WantedFrame), shown as above.
  TPhotoImage(TReducedPhoto&& Decoded, int Orientation, int MaxWidth, int MaxHeight,
              double Scale = 1);
  ~TPhotoImage() override;

  // What is shown of a stored frame for the arguments above: the size the stored frame is
  // reduced to (device pixels, before it is turned upright), and the size drawn upright.
  static TFrameSize WantedFrame(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight,
                                double Scale);
  static TFrameSize ShownSize(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight,
                              double Scale);

  // The size drawn, in pixels (device pixels divided by the scale).
  int Width() const override;
  int Height() const override;
  const QImage& Image() const override { return *FImage; }
  // The stored frame's size in the file.
  TFrameSize Frame() const { return FFrame; }
  // Why the photo may look damaged, or empty.
  const std::string& Warning() const { return FWarning; }

 private:
  static QImage Shown(QImage Stored, TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight,
                      double Scale);
  void Show(TReducedPhoto&& Decoded, int Orientation, int MaxWidth, int MaxHeight);

  std::unique_ptr<QImage> FImage;
  double FScale = 1;
  TFrameSize FFrame;
  std::string FWarning;
};
