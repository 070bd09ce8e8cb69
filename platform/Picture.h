#pragma once

// Pictures: a graphic is an immutable decoded image; a picture holds one, shared, so that
// assigning a picture copies the reference and not the pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QImage;

// Raised when a picture's data cannot be decoded.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decoded image. Once made it never changes.
class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
  // The decoded pixels in 24-bit colour.
  virtual const QImage& Image() const = 0;
  // The pixels to draw on a surface of `DevicePixelRatio` device pixels per pixel: a graphic that
  // has a more detailed version for such a surface gives that, which says its own ratio and so
  // covers the same Width() x Height() when drawn; every other graphic gives Image().
  virtual const QImage& ImageFor(double DevicePixelRatio) const;
};

enum class TJPEGKind { Baseline, Progressive };

// JPEG bytes that stay where they are for as long as the program runs (carried inside it), so
// that a graphic may decode them when it first needs them.
struct TStaticJPEG {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// A JPEG picture, decoded once and whole by libjpeg with its default decompression settings
// into 24-bit colour. It may come with the same picture drawn at twice the width and height
// (its "detail"), which is drawn in its place on surfaces of 1.5 device pixels per pixel and
// more; the detail is decoded when first drawn there, so it costs nothing elsewhere.
class TJPEGImage : public TGraphic {
 public:
  // Decodes `data`; throws EInvalidGraphic naming `name` when the data is corrupt or truncated.
  TJPEGImage(const uint8_t* data, size_t size, const std::string& name, TStaticJPEG Detail = {});
  ~TJPEGImage() override;

  int Width() const override;
  int Height() const override;
  const QImage& Image() const override { return *FImage; }
  // The detail at a ratio of 1.5 and more, when there is one that decodes to exactly twice the
  // size; Image() otherwise.
  const QImage& ImageFor(double DevicePixelRatio) const override;
  TJPEGKind Kind() const { return FKind; }
  int Components() const { return FComponents; }

 private:
  std::unique_ptr<QImage> FImage;
  TJPEGKind FKind = TJPEGKind::Baseline;
  int FComponents = 0;
  TStaticJPEG FDetailData;
  // Decoded on the first draw that wants it (on the user-interface thread, which does all
  // drawing); stays empty when the detail cannot be used.
  mutable std::unique_ptr<QImage> FDetail;
};

// The holder of one graphic, or none.
class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Shares the other picture's graphic (no pixel copy), then reports the change.
  void Assign(const TPicture& Source);
  // Decodes JPEG data into this picture, with the picture at twice the size for dense screens if
  // given (see TJPEGImage), then reports the change.
  void LoadFromJPEG(const uint8_t* data, size_t size, const std::string& name,
                    TStaticJPEG Detail = {});
  // Holds `Graphic` (shared, not copied), then reports the change.
  void SetGraphic(std::shared_ptr<const TGraphic> Graphic);
  void Clear();

  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  const TGraphic* Graphic() const { return FGraphic.get(); }

  // Called after every change of the graphic; set by the control that shows the picture.
  std::function<void()> OnChange;

 private:
  void Changed();
  std::shared_ptr<const TGraphic> FGraphic;
};
