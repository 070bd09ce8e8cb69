#include "PngReduced.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "PngInflated.h"
#include "RowReducer.h"

namespace {

struct TPngReading {
  // The file with its image data inflated by a worker, read as the reader's input.
  TInflatedPng& File;
  char Message[200] = {};
  char Problem[200] = {};  // why the input ended early, kept here across the reader's longjmp
};

void ReadBytes(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* reading = static_cast<TPngReading*>(png_get_io_ptr(Png));
  if (reading->File.Read(Data, Length)) return;
  {
    std::string problem = reading->File.Problem();
    std::snprintf(reading->Problem, sizeof reading->Problem, "%s",
                  problem.empty() ? "the file ends early" : problem.c_str());
  }
  png_error(Png, reading->Problem);
}

void PngError(png_structp Png, png_const_charp Message) {
  auto* reading = static_cast<TPngReading*>(png_get_error_ptr(Png));
  std::snprintf(reading->Message, sizeof reading->Message, "%s", Message);
  png_longjmp(Png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The sums of every reduced pixel's block, for an interlaced photo, whose passes each cover the
// whole frame: the memory is that of the reduced picture.
struct TBlockSums {
  int Width = 0;
  std::vector<uint32_t> Sums;  // red, green, blue, count
  void Add(int X, int Y, int Factor, uint32_t Pixel) {
    uint32_t* at = &Sums[(static_cast<std::size_t>(Y / Factor) * Width + X / Factor) * 4];
    at[0] += (Pixel >> 16) & 0xFF;
    at[1] += (Pixel >> 8) & 0xFF;
    at[2] += Pixel & 0xFF;
    ++at[3];
  }
  void WriteTo(QImage& Image) const {
    for (int y = 0; y < Image.height(); ++y) {
      auto* out = reinterpret_cast<uint32_t*>(Image.scanLine(y));
      for (int x = 0; x < Image.width(); ++x) {
        const uint32_t* at = &Sums[(static_cast<std::size_t>(y) * Width + x) * 4];
        if (at[3])
          out[x] = 0xFF000000u | (at[0] / at[3]) << 16 | (at[1] / at[3]) << 8 | (at[2] / at[3]);
      }
    }
  }
};

}  // namespace

namespace {

// The decoding of the PNG file in Source (its bytes, or the file open), as DecodePngReduced.
template <typename TSource>
TReducedPhoto DecodePng(const TSource& Source,
                        const std::function<TFrameSize(TFrameSize Frame)>& Want) {
  // Everything the decoding changes after setjmp lives outside this frame.
  struct TState {
    explicit TState(const TSource& Source) : File(Source), Reading{File} {}
    TReducedPhoto Result;
    TInflatedPng File;
    TPngReading Reading;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::unique_ptr<TRowReducer> Reducer;
    std::unique_ptr<TBlockSums> Blocks;
    std::vector<uint32_t> Row;
    long Rows = 0;
    bool Complete = false;
  };
  auto state = std::make_unique<TState>(Source);
  TReducedPhoto& result = state->Result;
  state->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state->Reading, PngError, PngWarning);
  if (state->Png) state->Info = png_create_info_struct(state->Png);
  if (!state->Info) {
    png_destroy_read_struct(&state->Png, nullptr, nullptr);
    result.Error = "it is too large to show";
    return std::move(result);
  }
  png_structp png = state->Png;
  png_infop info = state->Info;
  if (setjmp(png_jmpbuf(png))) {
    if (state->Complete) {
      // Past the last row: whatever the file holds after its pixels changes nothing shown.
    } else if (state->Rows > 0) {
      if (state->Blocks) state->Blocks->WriteTo(result.Image);
      if (state->Reducer) TRowReducer::Merge(result.Image, state->Reducer->Finish());
      result.Warning = std::string("the photo is damaged: ") + state->Reading.Message;
    } else {
      result.Image = QImage();
      result.Error = state->Reading.Message;
    }
    png_destroy_read_struct(&state->Png, &state->Info, nullptr);
    return std::move(result);
  }
  // The worker has checked the critical chunks' checksums and the image data's own: the image
  // data the reader gets are stored blocks of its making, whose checks would only be repeated.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_set_read_fn(png, &state->Reading, ReadBytes);
  png_read_info(png, info);
  int width = static_cast<int>(png_get_image_width(png, info));
  int height = static_cast<int>(png_get_image_height(png, info));
  result.Frame = {width, height};
  if (static_cast<long>(width) * height > MaxPngPixels) {
    result.Error = "it is too large to show (" + std::to_string(width) + " x " +
                   std::to_string(height) + " pixels; at most " +
                   std::to_string(MaxPngPixels / 1000000) + " megapixels are shown)";
    png_destroy_read_struct(&state->Png, &state->Info, nullptr);
    return std::move(result);
  }
  // Every kind of pixel as 0xFFRRGGBB, eight bits a channel, transparency left out.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  png_start_read_image(png);
  TFrameSize want = Want(result.Frame);
  result.Reduction = ReductionFor(false, result.Frame, want);
  int factor = result.Reduction.Factor;
  result.Image = ReducedPicture(width, height, factor);
  if (result.Image.isNull()) {
    result.Error = "it is too large to show";
    png_destroy_read_struct(&state->Png, &state->Info, nullptr);
    return std::move(result);
  }
  state->Row.resize(static_cast<std::size_t>(width));
  if (!interlaced) {
    state->Reducer = std::make_unique<TRowReducer>(result.Image, width, height, factor, 0, height);
    for (int y = 0; y < height; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(state->Reducer->NextRow()), nullptr);
      state->Reducer->Add();
      ++state->Rows;
    }
    TRowReducer::Merge(result.Image, state->Reducer->Finish());
  } else {
    // Without the library's own handling of the passes, each pass comes as a small picture of
    // its own, whose pixels are spread over the frame.
    state->Blocks = std::make_unique<TBlockSums>();
    state->Blocks->Width = result.Image.width();
    state->Blocks->Sums.assign(
        static_cast<std::size_t>(result.Image.width()) * result.Image.height() * 4, 0);
    for (int pass = 0; pass < 7; ++pass) {
      int columns = static_cast<int>(PNG_PASS_COLS(width, pass));
      int rows = static_cast<int>(PNG_PASS_ROWS(height, pass));
      if (columns == 0 || rows == 0) continue;
      for (int y = 0; y < rows; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(state->Row.data()), nullptr);
        int at = static_cast<int>(PNG_ROW_FROM_PASS_ROW(y, pass));
        for (int x = 0; x < columns; ++x)
          state->Blocks->Add(static_cast<int>(PNG_COL_FROM_PASS_COL(x, pass)), at, factor,
                             state->Row[static_cast<std::size_t>(x)]);
        ++state->Rows;
      }
    }
    state->Blocks->WriteTo(result.Image);
  }
  state->Complete = true;
  png_read_end(png, nullptr);
  png_destroy_read_struct(&state->Png, &state->Info, nullptr);
  return std::move(result);
}

}  // namespace

TReducedPhoto DecodePngReduced(const std::string& Bytes,
                               const std::function<TFrameSize(TFrameSize Frame)>& Want) {
  return DecodePng(Bytes, Want);
}

TReducedPhoto DecodePngReduced(const TOpenFile& File,
                               const std::function<TFrameSize(TFrameSize Frame)>& Want) {
  return DecodePng(File, Want);
}
