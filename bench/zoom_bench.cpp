// Zooming a 24-megapixel photo (6000 x 4000) in a view of 1152 x 768, as the viewer's window
// shows it on a 1280 x 1024 screen: the fitted decode first, then each zoom step from the fitted
// view to four screen pixels a photo pixel (steps of 1.25), about the middle. A step shows at
// once as the fitted picture scaled (the paint), then the part in view decoded at the resolution
// shown (the detail, on the worker) and drawn over it; the time until the detail shows is the
// decode plus a paint. Memory: the fitted picture's pixels, each detail's, and the process's peak
// resident size after every step beside its size after the fitted decode.
//
// Prints lines of "name value" for bench/run. Run it on two cores: taskset -c 0,1.

#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "PhotoImage.h"
#include "PhotoRegion.h"
#include "System.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1152, kViewHeight = 768;
constexpr double kStep = 1.25;

// A photo-like JPEG of 6000 x 4000 (smooth gradients with fine noise, quality 90, 4:2:0), made
// row by row so that no full-size image is ever held.
std::string MakePhoto() {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(kWidth * 3);
  unsigned seed = 1;
  while (info.next_scanline < info.image_height) {
    int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      int noise = static_cast<int>((seed >> 16) % 24) - 12;
      row[x * 3] = static_cast<unsigned char>(std::clamp(x * 200 / kWidth + 30 + noise, 0, 255));
      row[x * 3 + 1] = static_cast<unsigned char>(
          std::clamp(static_cast<int>(120 + 80 * std::sin(x / 300.0 + y / 500.0)) + noise, 0, 255));
      row[x * 3 + 2] =
          static_cast<unsigned char>(std::clamp(y * 200 / kHeight + 30 + noise, 0, 255));
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  jpeg_destroy_compress(&info);
  return bytes;
}

// The process's resident size now and at most so far, in kB.
long StatusKb(const char* Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t length = std::string(Field).size();
  while (std::getline(status, line))
    if (line.compare(0, length, Field) == 0) return std::atol(line.c_str() + length + 1);
  return -1;
}

double Milliseconds(TClock::time_point Since) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Since).count();
}

// Draws the part of Graphic in view: the fitted picture scaled, or the detail, as the view does.
void Paint(TBitmap& Screen, const TGraphic& Graphic, double Left, double Top, double Width,
           double Height) {
  Screen.Canvas().StretchDrawPart({0, 0, kViewWidth, kViewHeight}, Graphic, Left, Top, Width,
                                  Height);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does.
  ReturnLargeBlocksWhenFreed();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  std::string bytes = MakePhoto();
  TBitmap screen(kViewWidth, kViewHeight);
  long rssBefore = StatusKb("VmRSS:");
  TClock::time_point begin = TClock::now();
  TPhotoImage fitted(bytes, 1, kViewWidth, kViewHeight);
  double fittedMs = Milliseconds(begin);
  long fittedKb = static_cast<long>(fitted.Image().sizeInBytes() / 1024);
  long rssFitted = StatusKb("VmRSS:");
  std::printf("zoom_photo_bytes %zu\n", bytes.size());
  std::printf("zoom_fitted_decode_ms %.1f\n", fittedMs);
  std::printf("zoom_fitted_pixels_kb %ld\n", fittedKb);
  std::printf("zoom_rss_after_fitted_kb %ld\n", rssFitted);
  std::printf("zoom_rss_before_fitted_kb %ld\n", rssBefore);
  // The fitted view's scale: one fitted pixel for this many of the photo's.
  double fit = std::min(static_cast<double>(kViewWidth) / kWidth,
                        static_cast<double>(kViewHeight) / kHeight);
  double actual = 1 / fit;
  double worstShow = 0, worstDetail = 0;
  long worstDetailKb = 0;
  int step = 0;
  for (double zoom = kStep; zoom <= 4 * actual + 1e-9; zoom *= kStep, ++step) {
    // The part in view, about the middle, in fractions of the photo.
    double width = std::min(1.0, kViewWidth / (kWidth * fit * zoom));
    double height = std::min(1.0, kViewHeight / (kHeight * fit * zoom));
    TFractionBox part{0.5 - width / 2, 0.5 - height / 2, width, height};
    // At once: the fitted picture scaled.
    begin = TClock::now();
    Paint(screen, fitted, part.Left * fitted.Width(), part.Top * fitted.Height(),
          width * fitted.Width(), height * fitted.Height());
    double showMs = Milliseconds(begin);
    // Then the detail, when the fitted picture has too few pixels for the step.
    double detailMs = 0;
    long detailKb = 0;
    int eighths = 0;
    if (kWidth * fit * zoom > fitted.Width() * 1.02) {
      begin = TClock::now();
      eighths = RegionScale(width * kWidth, width * kWidth * fit * zoom);
      auto region = DecodePhotoRegion(bytes, 1, part, eighths);
      Paint(screen, *region, 0, 0, region->Width(), region->Height());
      detailMs = Milliseconds(begin);
      detailKb = static_cast<long>(region->Image().sizeInBytes() / 1024);
    }
    worstShow = std::max(worstShow, showMs);
    worstDetail = std::max(worstDetail, detailMs);
    worstDetailKb = std::max(worstDetailKb, detailKb);
    std::printf("zoom_step%02d_zoom %.2f\n", step + 1, zoom);
    std::printf("zoom_step%02d_percent %.0f\n", step + 1, 100 * zoom / actual);
    std::printf("zoom_step%02d_scaled_ms %.2f\n", step + 1, showMs);
    std::printf("zoom_step%02d_detail_ms %.2f\n", step + 1, detailMs);
    std::printf("zoom_step%02d_detail_eighths %d\n", step + 1, eighths);
    std::printf("zoom_step%02d_detail_pixels_kb %ld\n", step + 1, detailKb);
  }
  std::printf("zoom_steps %d\n", step);
  std::printf("zoom_worst_scaled_ms %.2f\n", worstShow);
  std::printf("zoom_worst_detail_ms %.2f\n", worstDetail);
  std::printf("zoom_worst_detail_pixels_kb %ld\n", worstDetailKb);
  std::printf("zoom_peak_rss_kb %ld\n", StatusKb("VmHWM:"));
  std::printf("zoom_full_decode_pixels_kb %ld\n", static_cast<long>(kWidth) * kHeight * 4 / 1024);
  return 0;
}
