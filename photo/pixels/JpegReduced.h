#pragma once

// A JPEG decoded at about the size it is shown, in its stored frame: libjpeg's DCT scaling to the
// smallest of its scales that still gives at least the wanted size, then a reduction by whole
// blocks only where that scale is still more than twice too large. A photo with restart markers
// is decoded in bands on all the cores (the same pixels as one decode gives, byte for byte), and a
// progressive one can show its first scans before its last.

#include <QImage>
#include <atomic>
#include <functional>
#include <string>

#include "PhotoFile.h"
#include "RowReducer.h"

// What a decoding gives: the frame stored in the file, the picture reduced to about the wanted
// size, or an error message for a person; a warning when it shows what a damaged file held.
struct TReducedPhoto {
  QImage Image;
  TFrameSize Frame;
  std::string Error;
  std::string Warning;
  // How many bands, side by side on as many threads, it was decoded in.
  int Bands = 1;
  // How the frame was made smaller as it was decoded.
  TReduction Reduction;
  // Whether the decoding was stopped before its end (the picture is then of no use).
  bool Stopped = false;
};

struct TJpegOptions {
  // How many threads may decode (1: on the calling thread alone; 0: one per core it may use).
  int Threads = 0;
  // For a progressive JPEG: called once, on the calling thread, with the picture its first scans
  // give (reduced as the final one) and the frame, before the rest is decoded.
  std::function<void(const QImage& Preview, TFrameSize Frame)> OnPreview;
  // Stops the decoding between two rows once it turns true.
  const std::atomic<bool>* Stop = nullptr;
};

// The photo in Bytes as large as needed to show it at Want (a size in the stored frame).
TReducedPhoto DecodeJpegReduced(const std::string& Bytes,
                                const std::function<TFrameSize(TFrameSize Frame)>& Want,
                                const TJpegOptions& Options = {});

// The most memory libjpeg may hold for a progressive photo's coefficients, and for anything
// else it keeps: a progressive JPEG keeps every coefficient of the whole frame until its last
// scan, about 3 bytes a pixel for a colour photo.
constexpr long ProgressiveMemoryLimit = 1536L * 1024 * 1024;
