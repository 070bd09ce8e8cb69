#pragma once

// A part of a user's photo decoded at the resolution it is shown at, for a view zoomed in past
// the fitted picture: only the part's rows and columns are decoded (libjpeg-turbo's cropped
// decoding, skipping the rows above it without their inverse DCT) and at the smallest of
// libjpeg's DCT scales (eighths) that gives the pixels asked for, turned upright. A photo at
// 100 % costs the part in view, not the whole frame. JPEG only; other formats have no regions.

#include <functional>
#include <memory>
#include <string>

#include "Orientation.h"
#include "Picture.h"

class TPhotoRegion : public TGraphic {
 public:
  TPhotoRegion(std::unique_ptr<QImage> Image, const TFractionBox& Box);
  ~TPhotoRegion() override;

  // The upright part's pixels, one pixel a decoded one.
  int Width() const override;
  int Height() const override;
  const QImage& Image() const override { return *FImage; }
  // The part of the upright photo the pixels cover, in fractions of its width and height: the
  // part asked for, widened to whole pixels.
  const TFractionBox& Box() const { return FBox; }

 private:
  std::unique_ptr<QImage> FImage;
  TFractionBox FBox;
};

// The DCT scale, in eighths (1 to 8), that decodes a part FullPixels of the photo's own pixels
// across into at least PixelsWanted pixels (8 when even the full size gives fewer).
int RegionScale(double FullPixels, double PixelsWanted);

// Decodes the part Box (fractions of the upright photo) of the JPEG photo in Bytes, turned
// upright by the EXIF Orientation, at Eighths / 8 of its size. None when Bytes is no JPEG (or
// a JPEG in CMYK), when the part is empty, or when Cancelled says so between rows (looked at
// now and then). Throws EInvalidGraphic when the photo cannot be decoded.
std::shared_ptr<const TPhotoRegion> DecodePhotoRegion(const std::string& Bytes, int Orientation,
                                                      const TFractionBox& Box, int Eighths,
                                                      const std::function<bool()>& Cancelled = {});
