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
};

enum class TJPEGKind { Baseline, Progressive };

// A JPEG picture, decoded once and whole by libjpeg with its default decompression settings
// into 24-bit colour.
class TJPEGImage : public TGraphic {
 public:
  // Decodes `data`; throws EInvalidGraphic naming `name` when the data is corrupt or truncated.
  TJPEGImage(const uint8_t* data, size_t size, const std::string& name);
  ~TJPEGImage() override;

  int Width() const override;
  int Height() const override;
  const QImage& Image() const override { return *FImage; }
  TJPEGKind Kind() const { return FKind; }
  int Components() const { return FComponents; }

 private:
  std::unique_ptr<QImage> FImage;
  TJPEGKind FKind = TJPEGKind::Baseline;
  int FComponents = 0;
};

// The holder of one graphic, or none.
class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Shares the other picture's graphic (no pixel copy), then reports the change.
  void Assign(const TPicture& Source);
  // Decodes JPEG data into this picture, then reports the change.
  void LoadFromJPEG(const uint8_t* data, size_t size, const std::string& name);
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
