#pragma once

// An off-screen picture of 32-bit pixels with a canvas to draw on it.

#include <memory>

#include "Canvas.h"

class QImage;

class TBitmap {
 public:
  TBitmap();
  TBitmap(int Width, int Height);
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const;
  int Height() const;
  // Changing a size keeps the pixels that still fit; new pixels are white.
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetSize(int Width, int Height);

  TCanvas& Canvas() { return FCanvas; }
  const TCanvas& Canvas() const { return FCanvas; }

  // The colour of one pixel as 0x00BBGGRR (tests and measurements).
  TColor Pixel(int X, int Y) const;

  // The pixels themselves (for the library's own drawing).
  const QImage& Image() const { return *FImage; }
  QImage& Image() { return *FImage; }

 private:
  int FWidth = 0;  // the size asked for; the pixels are empty while either is 0
  int FHeight = 0;
  std::unique_ptr<QImage> FImage;
  TCanvas FCanvas;
};
