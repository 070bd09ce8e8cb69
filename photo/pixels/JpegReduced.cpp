#include "JpegReduced.h"

#include <jerror.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "JpegErrors.h"
#include "RowReducer.h"

namespace {

// libjpeg may hold at most this much for a sequential photo (which it decodes a row of blocks at
// a time); more ends the decoding with an error instead of growing without bound.
constexpr long SequentialMemoryLimit = 256L * 1024 * 1024;
// What libjpeg holds besides a progressive photo's coefficients.
constexpr long WorkingMemory = 64L * 1024 * 1024;
// A progressive photo shows its first scans once they took this part of the file.
constexpr double PreviewShare = 0.25;

long MegabytesOf(long Bytes) {
  return (Bytes + 1024 * 1024 - 1) / (1024 * 1024);
}

// The coefficients a progressive photo keeps for its whole frame: every block of every
// component, 64 coefficients of two bytes each.
long CoefficientBytes(const jpeg_decompress_struct& Info) {
  int maxH = 1, maxV = 1;
  for (int c = 0; c < Info.num_components; ++c) {
    maxH = std::max(maxH, Info.comp_info[c].h_samp_factor);
    maxV = std::max(maxV, Info.comp_info[c].v_samp_factor);
  }
  long mcuColumns = (static_cast<long>(Info.image_width) + 8L * maxH - 1) / (8L * maxH);
  long mcuRows = (static_cast<long>(Info.image_height) + 8L * maxV - 1) / (8L * maxV);
  long bytes = 0;
  for (int c = 0; c < Info.num_components; ++c)
    bytes += mcuColumns * Info.comp_info[c].h_samp_factor * mcuRows *
             Info.comp_info[c].v_samp_factor * 128;
  return bytes;
}

// The most a progressive photo's coefficients may take: the bound, or half the machine's memory
// when that is less.
long ProgressiveLimit() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  long half = pages > 0 && size > 0 ? pages / 2 * size : ProgressiveMemoryLimit;
  return std::min(ProgressiveMemoryLimit, half);
}

int CoresToUse() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Converts one row of CMYK to 0xFFRRGGBB; Adobe's files store the inks inverted.
void CmykRow(const uint8_t* In, uint32_t* Out, int Width, bool Inverted) {
  for (int x = 0; x < Width; ++x, In += 4) {
    uint32_t c = In[0], m = In[1], y = In[2], k = In[3];
    if (!Inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    Out[x] = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
  }
}

bool IsCmyk(const jpeg_decompress_struct& Info) {
  return Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
}

// Sets the scale chosen and the colours the rows come out in.
void SetUpOutput(jpeg_decompress_struct& Info, int ScaleNum) {
  Info.scale_num = static_cast<unsigned>(ScaleNum);
  Info.scale_denom = 8;
  Info.out_color_space = IsCmyk(Info) ? JCS_CMYK : JCS_EXT_BGRA;
}

// Reads the output rows of the current pass up to KeepTo (counted in the whole photo, whose row
// First is this decoding's first): those from KeepFrom go to Reducer, the others are decoded and
// dropped, until Stop turns true. Scratch holds a row of four bytes a pixel.
bool Stopped(const std::atomic<bool>* Stop) {
  return Stop && Stop->load(std::memory_order_relaxed);
}

void ReadRows(jpeg_decompress_struct& Info, TRowReducer& Reducer, int First, int KeepFrom,
              int KeepTo, std::vector<uint8_t>& Scratch, const std::atomic<bool>* Stop) {
  bool cmyk = IsCmyk(Info);
  int width = static_cast<int>(Info.output_width);
  Scratch.resize(static_cast<std::size_t>(width) * 4);
  while (Info.output_scanline < Info.output_height && !Stopped(Stop)) {
    int row = First + static_cast<int>(Info.output_scanline);
    if (row >= KeepTo) break;
    bool keep = row >= KeepFrom;
    JSAMPROW line = keep && !cmyk ? reinterpret_cast<JSAMPROW>(Reducer.NextRow()) : Scratch.data();
    if (jpeg_read_scanlines(&Info, &line, 1) != 1) break;
    if (!keep) continue;
    if (cmyk) CmykRow(Scratch.data(), Reducer.NextRow(), width, Info.saw_Adobe_marker);
    Reducer.Add();
  }
}

// A JPEG stream put together from pieces of the file: the headers, some of the intervals between
// restart markers (renumbered from 0), and the end.
struct TSpanSource {
  jpeg_source_mgr Manager;
  std::vector<std::pair<const unsigned char*, std::size_t>> Spans;
  std::size_t Next = 0;
};

const unsigned char EndOfImage[] = {0xFF, 0xD9};
const unsigned char RestartMarkers[8][2] = {{0xFF, 0xD0}, {0xFF, 0xD1}, {0xFF, 0xD2}, {0xFF, 0xD3},
                                            {0xFF, 0xD4}, {0xFF, 0xD5}, {0xFF, 0xD6}, {0xFF, 0xD7}};

void NoSourceAction(j_decompress_ptr) {}

boolean FillSpan(j_decompress_ptr Info) {
  auto* source = reinterpret_cast<TSpanSource*>(Info->src);
  if (source->Next < source->Spans.size()) {
    auto [data, size] = source->Spans[source->Next++];
    Info->src->next_input_byte = data;
    Info->src->bytes_in_buffer = size;
  } else {
    WARNMS(Info, JWRN_JPEG_EOF);
    Info->src->next_input_byte = EndOfImage;
    Info->src->bytes_in_buffer = 2;
  }
  return TRUE;
}

void SkipSpans(j_decompress_ptr Info, long Count) {
  while (Count > static_cast<long>(Info->src->bytes_in_buffer)) {
    Count -= static_cast<long>(Info->src->bytes_in_buffer);
    FillSpan(Info);
  }
  Info->src->next_input_byte += Count;
  Info->src->bytes_in_buffer -= static_cast<std::size_t>(Count);
}

void UseSpans(jpeg_decompress_struct& Info, TSpanSource& Source) {
  Source.Manager.init_source = NoSourceAction;
  Source.Manager.fill_input_buffer = FillSpan;
  Source.Manager.skip_input_data = SkipSpans;
  Source.Manager.resync_to_restart = jpeg_resync_to_restart;
  Source.Manager.term_source = NoSourceAction;
  Source.Manager.bytes_in_buffer = 0;
  Source.Manager.next_input_byte = nullptr;
  Info.src = &Source.Manager;
}

// Where a sequential photo's intervals between restart markers lie, when each holds whole rows
// of blocks and the one scan holds every component.
struct TRestartLayout {
  std::size_t FrameHeightAt = 0;  // the height's two bytes in the frame header
  std::size_t ScanStart = 0;      // the first byte of entropy-coded data
  std::vector<std::pair<std::size_t, std::size_t>> Intervals;  // each one's data, from, to
  int IntervalRows = 0;  // pixel rows of the stored frame in each interval
};

uint8_t At(const std::string& Bytes, std::size_t I) {
  return static_cast<uint8_t>(Bytes[I]);
}

bool FindRestarts(const std::string& Bytes, const jpeg_decompress_struct& Info,
                  TRestartLayout& Layout) {
  if (Info.restart_interval == 0 || Info.progressive_mode || Info.arith_code) return false;
  std::size_t i = 2, size = Bytes.size();
  while (true) {
    while (i < size && At(Bytes, i) == 0xFF && i + 1 < size && At(Bytes, i + 1) == 0xFF) ++i;
    if (i + 4 > size || At(Bytes, i) != 0xFF) return false;
    uint8_t marker = At(Bytes, i + 1);
    std::size_t length = At(Bytes, i + 2) * 256u + At(Bytes, i + 3);
    if (marker == 0xC0 || marker == 0xC1) {
      Layout.FrameHeightAt = i + 5;
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) ||
               marker == 0xD9) {
      return false;
    } else if (marker == 0xDA) {
      if (i + 4 >= size || At(Bytes, i + 4) != Info.num_components) return false;
      Layout.ScanStart = i + 2 + length;
      break;
    }
    i += 2 + length;
  }
  if (Layout.FrameHeightAt == 0 || Layout.ScanStart >= size) return false;
  int maxH = 1, maxV = 1;
  if (Info.num_components > 1)
    for (int c = 0; c < Info.num_components; ++c) {
      maxH = std::max(maxH, Info.comp_info[c].h_samp_factor);
      maxV = std::max(maxV, Info.comp_info[c].v_samp_factor);
    }
  long mcuColumns = (static_cast<long>(Info.image_width) + 8L * maxH - 1) / (8L * maxH);
  long mcuRows = (static_cast<long>(Info.image_height) + 8L * maxV - 1) / (8L * maxV);
  if (Info.restart_interval % mcuColumns != 0) return false;
  long rowsPerInterval = Info.restart_interval / mcuColumns;
  Layout.IntervalRows = static_cast<int>(rowsPerInterval * 8 * maxV);
  long intervals = (mcuRows + rowsPerInterval - 1) / rowsPerInterval;
  const char* data = Bytes.data();
  std::size_t from = Layout.ScanStart;
  for (std::size_t at = from; at + 1 < size;) {
    const void* next = std::memchr(data + at, 0xFF, size - at - 1);
    if (!next) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(next) - data);
    uint8_t code = At(Bytes, at + 1);
    if (code == 0x00 || code == 0xFF) {
      at += code == 0x00 ? 2 : 1;
    } else if (code >= 0xD0 && code <= 0xD7) {
      // Markers out of their order are damage, which one decode reports as it meets it.
      if (code != 0xD0 + Layout.Intervals.size() % 8) return false;
      Layout.Intervals.push_back({from, at});
      from = at = at + 2;
    } else if (code == 0xD9) {
      Layout.Intervals.push_back({from, at});
      break;
    } else {
      return false;
    }
  }
  return static_cast<long>(Layout.Intervals.size()) == intervals;
}

// One worker's share of a decoding in bands: the intervals From to To - 1 kept, decoded with one
// more on either side where there is one, so that the rows at its edges see the same neighbours
// (chroma upsampling reaches into the next row of blocks) as in one decode of the whole.
struct TBand {
  int From = 0, To = 0;
  std::vector<TPartialBlockRow> Partials;
  bool Ok = false;
};

// The output of the whole photo that the bands share.
struct TBandOutput {
  int ScaleNum = 8;
  int Width = 0, Height = 0, Factor = 1;
  TPixelRows Target;
  const std::atomic<bool>* Stop = nullptr;
};

void DecodeBand(const std::string& Bytes, const TRestartLayout& Layout, const TBandOutput& Output,
                TBand& Band) {
  // Everything that changes after setjmp lives outside this frame.
  struct TState {
    jpeg_decompress_struct Info;
    TJpegErrors Errors;
    TSpanSource Source;
    std::string Header;
    std::vector<uint8_t> Scratch;
    std::unique_ptr<TRowReducer> Reducer;
  };
  auto state = std::make_unique<TState>();
  jpeg_decompress_struct& info = state->Info;
  UseJpegErrors(info, state->Errors);
  if (setjmp(state->Errors.Return)) {
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = SequentialMemoryLimit;
  int count = static_cast<int>(Layout.Intervals.size());
  int first = std::max(0, Band.From - 1), last = std::min(count, Band.To + 1);
  long imageHeight = At(Bytes, Layout.FrameHeightAt) * 256 + At(Bytes, Layout.FrameHeightAt + 1);
  long top = static_cast<long>(first) * Layout.IntervalRows;
  long height = std::min(imageHeight, static_cast<long>(last) * Layout.IntervalRows) - top;
  state->Header.assign(Bytes, 0, Layout.ScanStart);
  state->Header[Layout.FrameHeightAt] = static_cast<char>(height >> 8);
  state->Header[Layout.FrameHeightAt + 1] = static_cast<char>(height & 0xFF);
  auto& spans = state->Source.Spans;
  spans.push_back(
      {reinterpret_cast<const unsigned char*>(state->Header.data()), state->Header.size()});
  for (int i = first; i < last; ++i) {
    auto [from, to] = Layout.Intervals[static_cast<std::size_t>(i)];
    spans.push_back({reinterpret_cast<const unsigned char*>(Bytes.data()) + from, to - from});
    spans.push_back({i + 1 < last ? RestartMarkers[(i - first) % 8] : EndOfImage, 2});
  }
  UseSpans(info, state->Source);
  jpeg_read_header(&info, TRUE);
  SetUpOutput(info, Output.ScaleNum);
  jpeg_start_decompress(&info);
  // Output rows of one interval at the scale chosen (a whole number: an interval holds whole
  // rows of blocks, each giving scale_num rows).
  int rows = Layout.IntervalRows * Output.ScaleNum / 8;
  if (static_cast<int>(info.output_width) != Output.Width) {
    jpeg_destroy_decompress(&info);
    return;
  }
  state->Reducer = std::make_unique<TRowReducer>(Output.Target, Output.Width, Output.Height,
                                                 Output.Factor, Band.From * rows, Band.To * rows);
  int end = std::min(Band.To * rows, Output.Height);
  ReadRows(info, *state->Reducer, first * rows, Band.From * rows, end, state->Scratch, Output.Stop);
  // The interval after the band's own was there only for the band's last rows to see it.
  jpeg_abort_decompress(&info);
  Band.Partials = state->Reducer->Finish();
  Band.Ok = state->Errors.Warnings == 0 && state->Reducer->Rows() == end - Band.From * rows;
  jpeg_destroy_decompress(&info);
}

// Decodes in bands on Threads threads into Output; how many, or 0 (and nothing shown) when any
// band met anything unusual, for one decode of the whole to deal with.
int DecodeInBands(const std::string& Bytes, const TRestartLayout& Layout, const TBandOutput& Output,
                  int Threads) {
  int count = static_cast<int>(Layout.Intervals.size());
  // Each band decodes up to two intervals besides its own: no more bands than pay for that.
  int bands = std::min(Threads, count / 4);
  if (bands < 2) return 0;
  std::vector<TBand> shares(static_cast<std::size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    shares[b].From = count * b / bands;
    shares[b].To = count * (b + 1) / bands;
  }
  {
    std::vector<std::jthread> workers;
    for (int b = 1; b < bands; ++b)
      workers.emplace_back([&, b] { DecodeBand(Bytes, Layout, Output, shares[b]); });
    DecodeBand(Bytes, Layout, Output, shares[0]);
  }
  std::vector<TPartialBlockRow> partials;
  for (TBand& band : shares) {
    if (!band.Ok) return 0;
    for (TPartialBlockRow& row : band.Partials) partials.push_back(std::move(row));
  }
  TRowReducer::Merge(Output.Target, std::move(partials));
  return bands;
}

void Fail(TReducedPhoto& Result, const TJpegErrors& Errors) {
  if (Errors.Manager.msg_code == JERR_NO_BACKING_STORE ||
      Errors.Manager.msg_code == JERR_OUT_OF_MEMORY)
    Result.Error = "it is too large to show";
  else
    Result.Error = Errors.Message;
}

}  // namespace

TReducedPhoto DecodeJpegReduced(const std::string& Bytes,
                                const std::function<TFrameSize(TFrameSize Frame)>& Want,
                                const TJpegOptions& Options) {
  // Everything the decoding changes after setjmp lives outside this frame: a jump back from
  // libjpeg passes over every destructor of it.
  struct TState {
    TReducedPhoto Result;
    jpeg_decompress_struct Info;
    TJpegErrors Errors;
    QImage Preview;
    std::unique_ptr<TRowReducer> Reducer;
    std::vector<uint8_t> Scratch;
    TRestartLayout Layout;
  };
  auto state = std::make_unique<TState>();
  TReducedPhoto& result = state->Result;
  jpeg_decompress_struct& info = state->Info;
  UseJpegErrors(info, state->Errors);
  if (setjmp(state->Errors.Return)) {
    if (state->Reducer && state->Reducer->Rows() > 0) {
      TRowReducer::Merge(result.Image, state->Reducer->Finish());
      result.Warning = std::string("the photo is damaged: ") + state->Errors.Message;
    } else {
      result.Image = QImage();
      Fail(result, state->Errors);
    }
    jpeg_destroy_decompress(&info);
    return std::move(result);
  }
  StartJpeg(info, Bytes, SequentialMemoryLimit);
  result.Frame = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  TFrameSize want = Want(result.Frame);
  bool progressive = jpeg_has_multiple_scans(&info);
  if (progressive) {
    long need = CoefficientBytes(info), limit = ProgressiveLimit();
    if (need > limit) {
      long megapixels =
          (static_cast<long>(info.image_width) * info.image_height + 500000) / 1000000;
      result.Error = "it is too large to show: a progressive JPEG of " +
                     std::to_string(megapixels) + " megapixels keeps " +
                     std::to_string(MegabytesOf(need)) +
                     " MB of coefficients while it decodes, and at most " +
                     std::to_string(MegabytesOf(limit)) + " MB may be used";
      jpeg_destroy_decompress(&info);
      return std::move(result);
    }
    info.mem->max_memory_to_use = need + WorkingMemory;
  }
  TReduction reduction = ReductionFor(true, result.Frame, want);
  result.Reduction = reduction;
  SetUpOutput(info, reduction.ScaleNum);
  jpeg_calc_output_dimensions(&info);
  int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  int factor = reduction.Factor;
  result.Image = ReducedPicture(width, height, factor);
  if (result.Image.isNull()) {
    result.Error = "it is too large to show";
    jpeg_destroy_decompress(&info);
    return std::move(result);
  }
  int threads = Options.Threads > 0 ? Options.Threads : CoresToUse();
  if (threads > 1 && FindRestarts(Bytes, info, state->Layout)) {
    TBandOutput output{reduction.ScaleNum,   width,       height, factor,
                       RowsOf(result.Image), Options.Stop};
    result.Bands = DecodeInBands(Bytes, state->Layout, output, threads);
    if (result.Bands > 1 || Stopped(Options.Stop)) {
      result.Stopped = result.Bands <= 1;
      jpeg_destroy_decompress(&info);
      return std::move(result);
    }
    result.Image = ReducedPicture(width, height, factor);
    result.Bands = 1;
  }
  bool preview = progressive && Options.OnPreview;
  info.buffered_image = preview ? TRUE : FALSE;
  jpeg_start_decompress(&info);
  if (preview) {
    // The first scans, until they took their share of the file, shown as they stand.
    std::size_t share = static_cast<std::size_t>(static_cast<double>(Bytes.size()) * PreviewShare);
    int status = JPEG_SUSPENDED;
    do {
      status = jpeg_consume_input(&info);
    } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED && !Stopped(Options.Stop) &&
             !(status == JPEG_SCAN_COMPLETED && Bytes.size() - info.src->bytes_in_buffer >= share));
    if (status == JPEG_SCAN_COMPLETED && !Stopped(Options.Stop)) {
      state->Preview = ReducedPicture(width, height, factor);
      // A picture shown for a moment is made the fast way: no smoothing of the blocks the first
      // scans leave, the fast transform. The finished photo is made as any other.
      J_DCT_METHOD method = info.dct_method;
      boolean smoothing = info.do_block_smoothing;
      info.dct_method = JDCT_IFAST;
      info.do_block_smoothing = FALSE;
      jpeg_start_output(&info, info.input_scan_number);
      info.dct_method = method;
      info.do_block_smoothing = smoothing;
      {
        TRowReducer reducer(state->Preview, width, height, factor, 0, height);
        ReadRows(info, reducer, 0, 0, height, state->Scratch, Options.Stop);
        TRowReducer::Merge(state->Preview, reducer.Finish());
      }
      jpeg_finish_output(&info);
      if (!Stopped(Options.Stop)) Options.OnPreview(state->Preview, result.Frame);
      state->Preview = QImage();
    }
    while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED && !Stopped(Options.Stop))
      status = jpeg_consume_input(&info);
    jpeg_start_output(&info, info.input_scan_number);
  }
  state->Reducer = std::make_unique<TRowReducer>(result.Image, width, height, factor, 0, height);
  if (!Stopped(Options.Stop))
    ReadRows(info, *state->Reducer, 0, 0, height, state->Scratch, Options.Stop);
  if (Stopped(Options.Stop)) {
    jpeg_destroy_decompress(&info);
    result.Image = QImage();
    result.Stopped = true;
    return std::move(result);
  }
  if (preview) jpeg_finish_output(&info);
  jpeg_finish_decompress(&info);
  TRowReducer::Merge(result.Image, state->Reducer->Finish());
  jpeg_destroy_decompress(&info);
  if (state->Errors.Warnings > 0)
    result.Warning = std::string("the photo is damaged: ") + state->Errors.FirstWarning;
  return std::move(result);
}
