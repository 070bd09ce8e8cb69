#pragma once

// Small pictures made on the spot for tests.

#include <QBuffer>
#include <QImage>
#include <string>

#include "Bitmap.h"
#include "Form.h"
#include "Picture.h"

// JPEG bytes of the image, at the highest quality.
inline std::string JpegOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 100);
  return bytes.toStdString();
}

// JPEG bytes of a picture of one colour (red, green, blue).
inline std::string SolidJpeg(int width, int height, int r, int g, int b) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(r, g, b));
  return JpegOf(image);
}

inline void LoadSolid(TPicture& picture, int width, int height, int r, int g, int b) {
  std::string bytes = SolidJpeg(width, height, r, g, b);
  picture.LoadFromJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "test");
}

// The form's client area as the window would show it.
inline TColor PixelOf(TForm& form, int x, int y) {
  TBitmap bitmap;
  form.PaintTo(bitmap);
  return bitmap.Pixel(x, y);
}
