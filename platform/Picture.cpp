/*
 * Decodes JPEG data into images that pictures can share, and tells a picture's owner when its
 * graphic is replaced. TJPEGImage decodes its main data at construction and its detail on the
 * first request for a dense surface, both through DecodeJpeg. The TPicture methods that replace
 * the graphic do so first and then call Changed, so the OnChange callback already sees the new
 * one.
 */
#include "Picture.h"

#include <jpeglib.h>

#include <QImage>
#include <csetjmp>
#include <cstdio>

namespace {

// libjpeg's own error handler ends the process; this one jumps back to the decoder instead, and
// treats warnings (corrupt or missing data) as errors, so no half-decoded picture is ever shown.
struct TJpegErrorManager {
  // Kept first so that the pointer libjpeg holds can be cast back to the whole struct.
  jpeg_error_mgr Manager;
  std::jmp_buf Return;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->Message);
  std::longjmp(errors->Return, 1);
}

void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0) JpegErrorExit(info);
}

// Decodes into `image`; returns false with the library's message in `message`.
bool DecodeJpeg(const uint8_t* data, size_t size, QImage& image, TJPEGKind& kind, int& components,
                char* message) {
  jpeg_decompress_struct info;
  TJpegErrorManager errors;
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JpegErrorExit;
  errors.Manager.emit_message = JpegEmitMessage;
  errors.Message[0] = 0;
  // Reached again through JpegErrorExit. The image may hold some rows by then, so the callers
  // replace it with an empty one. The message is copied out because errors ends with this
  // function.
  if (setjmp(errors.Return)) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.Message);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  kind = info.progressive_mode ? TJPEGKind::Progressive : TJPEGKind::Baseline;
  components = info.num_components;
  // 24-bit colour, stored as 32-bit pixels so that drawing needs no conversion.
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                 QImage::Format_RGB32);
  while (info.output_scanline < info.output_height) {
    // Rows are decoded straight into the image; libjpeg advances output_scanline after each one,
    // which moves the target down.
    JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

const QImage& TGraphic::ImageFor(double) const {
  return Image();
}

TJPEGImage::TJPEGImage(const uint8_t* data, size_t size, const std::string& name,
                       TStaticJPEG Detail)
    : FImage(std::make_unique<QImage>()), FDetailData(Detail) {
  char message[JMSG_LENGTH_MAX] = {};
  if (!data || size == 0) throw EInvalidGraphic("picture \"" + name + "\": no JPEG data");
  if (!DecodeJpeg(data, size, *FImage, FKind, FComponents, message)) {
    *FImage = QImage();
    throw EInvalidGraphic("picture \"" + name + "\": corrupt JPEG data: " + message);
  }
}

TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const {
  return FImage->width();
}
int TJPEGImage::Height() const {
  return FImage->height();
}

const QImage& TJPEGImage::ImageFor(double DevicePixelRatio) const {
  if (DevicePixelRatio < 1.5 || !FDetailData.Data) return *FImage;
  // FDetail is created before the decoding, so a failed attempt leaves an empty image behind and
  // is not repeated at every draw.
  if (!FDetail) {
    FDetail = std::make_unique<QImage>();
    TJPEGKind kind;
    int components;
    char message[JMSG_LENGTH_MAX] = {};
    // The fixed ratio of 2 below fits only an exact double: a 100 x 80 picture needs a 200 x 160
    // detail, and any other size falls back to the normal image.
    if (!DecodeJpeg(FDetailData.Data, FDetailData.Size, *FDetail, kind, components, message) ||
        FDetail->size() != FImage->size() * 2)
      *FDetail = QImage();
    FDetail->setDevicePixelRatio(2);
  }
  return FDetail->isNull() ? *FImage : *FDetail;
}

void TPicture::Assign(const TPicture& Source) {
  if (&Source == this) return;
  FGraphic = Source.FGraphic;
  Changed();
}

void TPicture::LoadFromJPEG(const uint8_t* data, size_t size, const std::string& name,
                            TStaticJPEG Detail) {
  // If decoding throws, the assignment never happens: the picture keeps its former graphic and no
  // change is reported.
  FGraphic = std::make_shared<const TJPEGImage>(data, size, name, Detail);
  Changed();
}

void TPicture::SetGraphic(std::shared_ptr<const TGraphic> Graphic) {
  // A null pointer is accepted and leaves the picture without a graphic, as Clear does.
  FGraphic = std::move(Graphic);
  Changed();
}

void TPicture::Clear() {
  FGraphic.reset();
  Changed();
}

void TPicture::Changed() {
  if (OnChange) OnChange();
}
