/*
 * Chooses how far a decoded frame shrinks and averages its rows into the smaller picture. The
 * caller alternates NextRow and Add over its band, then calls Finish; sums gather in one line of
 * blocks and are divided only as a block row closes. Block rows cut by a band's edge stay
 * undivided, since means over unequal parts cannot simply be averaged, and Merge adds them up
 * before writing.
 */
#include "RowReducer.h"

#include <algorithm>

TFrameSize FitSize(TFrameSize Frame, int Orientation, int MaxWidth, int MaxHeight) {
  // These orientations lie on their side: 4000 x 3000 within 1920 x 1080 is fitted to 1080 x 1920,
  // giving 1080 x 810.
  if (Orientation >= 5 && Orientation <= 8) std::swap(MaxWidth, MaxHeight);
  double scale = std::min({1.0, static_cast<double>(std::max(MaxWidth, 1)) / Frame.Width,
                           static_cast<double>(std::max(MaxHeight, 1)) / Frame.Height});
  return {std::max(1, static_cast<int>(Frame.Width * scale + 0.5)),
          std::max(1, static_cast<int>(Frame.Height * scale + 0.5))};
}

TReduction ReductionFor(bool Jpeg, TFrameSize Frame, TFrameSize Want) {
  TReduction reduction;
  long width = Frame.Width, height = Frame.Height;
  if (Jpeg) {
    // Ends at 8, full size, when no smaller scale suffices; 4000 x 3000 for 1000 x 750 stops at 2.
    for (reduction.ScaleNum = 1; reduction.ScaleNum < 8; ++reduction.ScaleNum)
      if (width * reduction.ScaleNum >= 8L * Want.Width &&
          height * reduction.ScaleNum >= 8L * Want.Height)
        break;
    width = (width * reduction.ScaleNum + 7) / 8;
    height = (height * reduction.ScaleNum + 7) / 8;
  }
  // The smaller ratio keeps both sides at least as wanted where the frame allows: 5000 x 3000 for
  // 1000 x 1000 gives 3, not 5.
  reduction.Factor = static_cast<int>(
      std::max(1L, std::min(width / std::max(1, Want.Width), height / std::max(1, Want.Height))));
  return reduction;
}

QImage ReducedPicture(int Width, int Height, int Factor) {
  // Rounded up so that leftover pixels get a block: 10 columns by 4 make 3, the last from 2
  // columns.
  QImage image((Width + Factor - 1) / Factor, (Height + Factor - 1) / Factor, QImage::Format_RGB32);
  if (!image.isNull()) image.fill(Qt::gray);
  return image;
}

TPixelRows RowsOf(QImage& Picture) {
  return {Picture.bits(), static_cast<std::ptrdiff_t>(Picture.bytesPerLine()), Picture.width(),
          Picture.height()};
}

TRowReducer::TRowReducer(QImage& Target, int Width, int Height, int Factor, int FirstRow,
                         int LastRow)
    : TRowReducer(RowsOf(Target), Width, Height, Factor, FirstRow, LastRow) {}

TRowReducer::TRowReducer(TPixelRows Target, int Width, int Height, int Factor, int FirstRow,
                         int LastRow)
    : FTarget(Target),
      FWidth(Width),
      FHeight(Height),
      FFactor(Factor),
      FFirstRow(FirstRow),
      FLastRow(std::min(LastRow, Height)),
      FRow(FirstRow) {
  if (FFactor > 1) {
    FLine.resize(static_cast<std::size_t>(Width));
    FSums.resize(static_cast<std::size_t>(Target.Width) * 3);
    FCounts.resize(static_cast<std::size_t>(Target.Width));
  }
}

uint32_t* TRowReducer::NextRow() {
  // This address moves on with each Add, so it must be asked for again for every row.
  if (FFactor == 1) return FTarget.Row(FRow);
  return FLine.data();
}

void TRowReducer::Add() {
  if (FRow >= FLastRow) return;
  if (FFactor > 1) {
    const uint32_t* row = FLine.data();
    for (int block = 0, x = 0; x < FWidth; ++block) {
      uint32_t red = 0, green = 0, blue = 0;
      int end = std::min(x + FFactor, FWidth);
      // Counted rather than assumed, as the last block may be narrower than FFactor.
      FCounts[block] += static_cast<uint32_t>(end - x);
      for (; x < end; ++x) {
        red += (row[x] >> 16) & 0xFF;
        green += (row[x] >> 8) & 0xFF;
        blue += row[x] & 0xFF;
      }
      FSums[block * 3] += red;
      FSums[block * 3 + 1] += green;
      FSums[block * 3 + 2] += blue;
    }
    FGathering = true;
  }
  ++FRow;
  if (FFactor > 1 && (FRow % FFactor == 0 || FRow == FHeight)) EndBlockRow();
}

void TRowReducer::EndBlockRow() {
  // FRow is already past the row just added. With Factor 4 and rows 6 to 13 of 20, block row 1
  // (from 4) and 3 (to 15) are kept as partials; 2 is written.
  int block = (FRow - 1) / FFactor;
  int start = block * FFactor, end = std::min(start + FFactor, FHeight);
  if (start >= FFirstRow && end <= FRow)
    Write(FTarget, block, FSums, FCounts);
  else
    FPartials.push_back({block, FSums, FCounts});
  std::fill(FSums.begin(), FSums.end(), 0);
  std::fill(FCounts.begin(), FCounts.end(), 0);
  FGathering = false;
}

std::vector<TPartialBlockRow> TRowReducer::Finish() {
  if (FGathering) EndBlockRow();
  return std::move(FPartials);
}

void TRowReducer::Merge(QImage& Target, std::vector<TPartialBlockRow> Partials) {
  Merge(RowsOf(Target), std::move(Partials));
}

void TRowReducer::Merge(TPixelRows Target, std::vector<TPartialBlockRow> Partials) {
  // Brings the shares of one block row together, whatever order the bands ended in.
  std::sort(Partials.begin(), Partials.end(),
            [](const TPartialBlockRow& A, const TPartialBlockRow& B) { return A.Row < B.Row; });
  for (std::size_t i = 0; i < Partials.size();) {
    TPartialBlockRow& first = Partials[i++];
    for (; i < Partials.size() && Partials[i].Row == first.Row; ++i)
      for (std::size_t k = 0; k < first.Sums.size(); ++k) {
        first.Sums[k] += Partials[i].Sums[k];
        // Counts has one entry for every three in Sums.
        if (k < first.Counts.size()) first.Counts[k] += Partials[i].Counts[k];
      }
    Write(Target, first.Row, first.Sums, first.Counts);
  }
}

void TRowReducer::Write(TPixelRows Target, int Row, const std::vector<uint32_t>& Sums,
                        const std::vector<uint32_t>& Counts) {
  if (Row < 0 || Row >= Target.Height) return;
  uint32_t* out = Target.Row(Row);
  for (int x = 0; x < Target.Width; ++x) {
    uint32_t n = Counts[x];
    // A block no pixel reached keeps the picture's present colour, and nothing is divided by zero.
    if (n == 0) continue;
    out[x] =
        0xFF000000u | (Sums[x * 3] / n) << 16 | (Sums[x * 3 + 1] / n) << 8 | (Sums[x * 3 + 2] / n);
  }
}
