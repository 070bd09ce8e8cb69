#pragma once

// The shrinking of a decoded photo as its rows arrive: blocks of Factor x Factor pixels become one
// pixel, the mean of its block, so that a photo far larger than the screen passes through one row
// at a time. A band of the rows (one worker's share of a photo decoded in parallel) reduces into
// the same picture as the whole would: the block rows it covers whole are written at once, those
// it shares with the next band are handed back as sums and added up with theirs.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PhotoFile.h"

// The size in the stored frame that shows as at most MaxWidth x MaxHeight upright, never more
// than the frame itself.
TFrameSize FitSize(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight);

// How a frame is made about the wanted size as it is decoded: at the scale ScaleNum/8 (JPEG
// only: the smallest of libjpeg's scales that still gives at least the wanted size), then by
// blocks of Factor x Factor.
struct TReduction {
  int ScaleNum = 8;
  int Factor = 1;
  bool operator==(const TReduction&) const = default;
};
TReduction ReductionFor(bool Jpeg, TFrameSize Frame, TFrameSize Want);

// The reduced picture of a frame Width x Height by Factor: a gray picture of the reduced size,
// or a null one when it cannot be held.
QImage ReducedPicture(int Width, int Height, int Factor);

// Where a reduced picture's rows are, taken once from the picture on the thread that owns it:
// bands on other threads write their own rows through it without touching the picture itself.
struct TPixelRows {
  uint8_t* Bits = nullptr;
  std::ptrdiff_t Stride = 0;
  int Width = 0;
  int Height = 0;
  uint32_t* Row(int Y) const { return reinterpret_cast<uint32_t*>(Bits + Y * Stride); }
};
TPixelRows RowsOf(QImage& Picture);

// A block row that a band covers only in part: the sums of its pixels' channels and counts.
struct TPartialBlockRow {
  int Row = 0;
  std::vector<uint32_t> Sums;
  std::vector<uint32_t> Counts;
};

class TRowReducer {
 public:
  // Reduces the rows FirstRow to LastRow - 1 of a frame Width x Height into Target (made by
  // ReducedPicture for the same frame and Factor, and outliving the reducer).
  TRowReducer(QImage& Target, int Width, int Height, int Factor, int FirstRow, int LastRow);
  TRowReducer(TPixelRows Target, int Width, int Height, int Factor, int FirstRow, int LastRow);

  // Where the next row goes, as 0xFFRRGGBB pixels: straight into Target when nothing is reduced.
  uint32_t* NextRow();
  // Takes the row written to NextRow().
  void Add();
  // The rows taken so far.
  int Rows() const { return FRow - FFirstRow; }

  // Ends the band: a block row it covers only in part (at either end) is handed back.
  std::vector<TPartialBlockRow> Finish();

  // Writes out block rows from the sums of the bands that shared them.
  static void Merge(QImage& Target, std::vector<TPartialBlockRow> Partials);
  static void Merge(TPixelRows Target, std::vector<TPartialBlockRow> Partials);

 private:
  void EndBlockRow();
  static void Write(TPixelRows Target, int Row, const std::vector<uint32_t>& Sums,
                    const std::vector<uint32_t>& Counts);

  TPixelRows FTarget;
  int FWidth;
  int FHeight;
  int FFactor;
  int FFirstRow;
  int FLastRow;
  int FRow;
  std::vector<uint32_t> FLine;
  std::vector<uint32_t> FSums;
  std::vector<uint32_t> FCounts;
  bool FGathering = false;
  std::vector<TPartialBlockRow> FPartials;
};
