/*
 * Decodes HEIF, WebP and TIFF bytes held in memory, with one function per format behind a single
 * switch on the format. Each function reads the size first, records it as Frame, has TooLarge
 * judge it, and only then decodes pixels. Failures come back as a Problem with a null Image rather
 * than as exceptions, so a caller has to look at Problem before using the picture. Frame may
 * already be filled in when Problem is set.
 */
#include "PhotoDecoders.h"

#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <memory>

#include "HeifFile.h"

namespace {

// The problem of a frame too large to decode, or empty.
std::string TooLarge(long Width, long Height, long MaxPixels) {
  // An empty text means the size is accepted, and the limit itself still passes: with MaxPixels
  // 200000000, 20000 x 10000 is read and 20001 x 10000 is refused.
  if (Width > 0 && Height > 0 && Width * Height <= MaxPixels) return "";
  if (Width <= 0 || Height <= 0) return "it has no pixels";
  return "it is too large (" + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels; at most " + std::to_string(MaxPixels / 1000000) + " megapixels are read)";
}

// Deleters such as this one let a unique_ptr free the C library's objects on every early return.
struct THeifImageRelease {
  void operator()(heif_image* Image) const { heif_image_release(Image); }
};
struct THeifOptionsFree {
  void operator()(heif_decoding_options* Options) const { heif_decoding_options_free(Options); }
};

TDecodedFrame DecodeHeif(const std::string& Bytes, long MaxPixels) {
  TDecodedFrame result;
  THeifFile file(Bytes);
  if (!file.Primary()) {
    result.Problem = file.Problem();
    return result;
  }
  result.Frame = {file.Width(), file.Height()};
  result.Problem = TooLarge(result.Frame.Width, result.Frame.Height, MaxPixels);
  if (!result.Problem.empty()) return result;
  std::unique_ptr<heif_decoding_options, THeifOptionsFree> options(heif_decoding_options_alloc());
  heif_image* decoded = nullptr;
  heif_error error = heif_decode_image(file.Primary(), &decoded, heif_colorspace_RGB,
                                       heif_chroma_interleaved_RGB, options.get());
  // Owned before the error is checked, so whatever libheif handed out is freed on the failing path
  // too.
  std::unique_ptr<heif_image, THeifImageRelease> image(decoded);
  if (error.code != heif_error_Ok || !image) {
    result.Problem = std::string("its image cannot be decoded (") + error.message + ")";
    return result;
  }
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  // Frame was taken from the file's description before decoding; a picture of another size would
  // contradict it, so it is refused.
  if (!plane || width <= 0 || height <= 0 || width != result.Frame.Width ||
      height != result.Frame.Height) {
    result.Problem = "its image cannot be decoded";
    return result;
  }
  // The decoded plane itself, not a copy: the image releases it when the last copy of it goes.
  heif_image* owner = image.release();
  // The rows keep libheif's stride, which may be longer than 3 bytes a pixel. The pointer has left
  // the unique_ptr by now, so only this cleanup function releases the image.
  result.Image = QImage(
      plane, width, height, stride, QImage::Format_RGB888,
      [](void* Owner) { heif_image_release(static_cast<heif_image*>(Owner)); }, owner);
  return result;
}

struct TWebpDemuxDelete {
  void operator()(WebPDemuxer* Demux) const { WebPDemuxDelete(Demux); }
};

TDecodedFrame DecodeWebp(const std::string& Bytes, TFrameSize Want, long MaxPixels) {
  TDecodedFrame result;
  WebPData data{reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()};
  std::unique_ptr<WebPDemuxer, TWebpDemuxDelete> demux(WebPDemux(&data));
  WebPIterator frame;
  // Frames are numbered from 1 here; 0 would ask libwebp for the last one.
  if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    result.Problem = "the WebP file is damaged";
    return result;
  }
  // The first frame of an animation, or the one image of a still.
  WebPData image = frame.fragment;
  // The fragment points into Bytes, not into the iterator, so it stays readable after this.
  WebPDemuxReleaseIterator(&frame);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(image.bytes, image.size, &config.input) != VP8_STATUS_OK) {
    result.Problem = "the WebP file is damaged";
    return result;
  }
  result.Frame = {config.input.width, config.input.height};
  result.Problem = TooLarge(result.Frame.Width, result.Frame.Height, MaxPixels);
  if (!result.Problem.empty()) return result;
  int width = result.Frame.Width, height = result.Frame.Height;
  // Scales only when both sides shrink: 4000 x 3000 wanted at 1000 x 750 is decoded at that size,
  // but wanted at 4000 x 750, or at 0 x 0, it keeps its full size.
  if (Want.Width > 0 && Want.Height > 0 && Want.Width < width && Want.Height < height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width = Want.Width;
    config.options.scaled_height = height = Want.Height;
  }
  result.Image = QImage(width, height, QImage::Format_RGB888);
  if (result.Image.isNull()) {
    result.Problem = "it is too large to show";
    return result;
  }
  config.output.colorspace = MODE_RGB;
  config.output.is_external_memory = 1;
  // libwebp writes straight into the QImage's own memory. The stride must be the QImage's, as its
  // rows are padded to 4 bytes: 1001 pixels take 3003 bytes in a row of 3004.
  config.output.u.RGBA.rgba = result.Image.bits();
  config.output.u.RGBA.stride = static_cast<int>(result.Image.bytesPerLine());
  config.output.u.RGBA.size = static_cast<std::size_t>(result.Image.sizeInBytes());
  VP8StatusCode status = WebPDecode(image.bytes, image.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    // Rows written before the failure are dropped, so a Problem never comes with half a picture.
    result.Image = QImage();
    result.Problem = status == VP8_STATUS_NOT_ENOUGH_DATA ? "the WebP file ends early"
                                                          : "the WebP file is damaged";
  }
  return result;
}

// The toolkit's reader refuses to set aside more than this for one image.
constexpr long QtReaderLimitBytes = 256L * 1024 * 1024;

TDecodedFrame DecodeTiff(const std::string& Bytes, long MaxPixels) {
  TDecodedFrame result;
  // Wraps Bytes without copying them; they outlive the buffer and the reader, which are both
  // local.
  QByteArray data = QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "tiff");
  // Keeps the pixels as stored, so that their size can be compared with the one read from the
  // header.
  reader.setAutoTransform(false);
  QSize size = reader.size();
  if (!size.isValid()) {
    result.Problem = "the TIFF file is damaged (" + reader.errorString().toStdString() + ")";
    return result;
  }
  result.Frame = {size.width(), size.height()};
  // Counted at 4 bytes a pixel, the reader's limit allows 67108864 pixels, such as 8192 x 8192.
  // The lower limit wins, and the message then names 67 megapixels.
  long pixels = std::min(MaxPixels, QtReaderLimitBytes / 4);
  result.Problem = TooLarge(size.width(), size.height(), pixels);
  if (!result.Problem.empty()) return result;
  if (!reader.read(&result.Image) || result.Image.size() != size) {
    result.Image = QImage();
    result.Problem = "the TIFF file is damaged (" + reader.errorString().toStdString() + ")";
  }
  return result;
}

}  // namespace

// Want reaches only the WebP decoder; HEIF and TIFF come back at full size whatever is wanted, so
// a caller must go by the Image's own size.
TDecodedFrame DecodeFrame(const std::string& Bytes, TPhotoFormat Format, TFrameSize Want,
                          long MaxPixels) {
  switch (Format) {
    case TPhotoFormat::Heif:
      return DecodeHeif(Bytes, MaxPixels);
    case TPhotoFormat::Webp:
      return DecodeWebp(Bytes, Want, MaxPixels);
    case TPhotoFormat::Tiff:
      return DecodeTiff(Bytes, MaxPixels);
    default:
      return {{}, {}, "this is not a photo of a format read here"};
  }
}
