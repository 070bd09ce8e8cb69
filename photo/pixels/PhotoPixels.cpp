/*
 * Decodes a whole photo into one upright RGB buffer for code that reads each pixel.
 * DecodeUprightRgb picks a decoder by the bytes, and each decoder follows the same path: Prepare
 * checks the frame's size and allocates the buffer, PlacementOf gives the steps for the
 * orientation, and PlaceRow writes each stored row to its upright place. Prepare has to succeed
 * before a row is placed, since PlaceRow checks no bounds. Failures are reported in Problem and
 * damage that still leaves pixels in Warning.
 */
#include "PhotoPixels.h"

#include <jerror.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <memory>

#include "JpegErrors.h"
#include "Orientation.h"
#include "PhotoDecoders.h"
#include "PhotoFile.h"

namespace {

// libjpeg may hold at most this much besides the output (a progressive photo keeps all its
// coefficients); more ends the decoding with an error instead of growing without bound.
constexpr long JpegMemoryLimit = 512L * 1024 * 1024;

// Gets the upright buffer ready for a stored frame Width x Height; false when it is too large.
bool Prepare(TRgbPixels& Out, int Orientation, long Width, long Height, long MaxPixels) {
  if (Width <= 0 || Height <= 0) {
    Out.Problem = "the photo cannot be read: it has no pixels";
    return false;
  }
  // Checked before the buffer is allocated, so a refused photo costs no pixel memory and leaves
  // Out's size untouched.
  if (Width * Height > MaxPixels) {
    Out.Problem = "the photo is too large (" + std::to_string(Width) + " x " +
                  std::to_string(Height) + " pixels; at most " +
                  std::to_string(MaxPixels / 1000000) + " megapixels are decoded whole)";
    return false;
  }
  bool swaps = Orientation >= 5 && Orientation <= 8;
  // A 4000 x 3000 frame with orientation 6 gets a buffer 3000 wide and 4000 high.
  Out.Width = static_cast<int>(swaps ? Height : Width);
  Out.Height = static_cast<int>(swaps ? Width : Height);
  // Filled with zeros, so rows that a damaged JPEG never delivers stay black.
  Out.Rgb.assign(static_cast<std::size_t>(Width * Height) * 3, 0);
  return true;
}

// Positions count pixels of the upright buffer and become bytes only at the end, times 3. Turning
// a 4 x 3 frame clockwise takes Origin 2, StepX 3 and StepY -1: stored row 1 starts at 2 - 1 = 1
// and goes on to 4, 7 and 10, the middle column of the upright picture.
void PlaceRow(TRgbPixels& Out, const TPlacement& Place, long Y, const uint8_t* Row, long Width) {
  long at = Place.Origin + Y * Place.StepY;
  uint8_t* rgb = Out.Rgb.data();
  for (long x = 0; x < Width; ++x, at += Place.StepX, Row += 3) {
    uint8_t* pixel = rgb + at * 3;
    pixel[0] = Row[0];
    pixel[1] = Row[1];
    pixel[2] = Row[2];
  }
}

void DecodeJpeg(const std::string& Bytes, int Orientation, long MaxPixels, TRgbPixels& Out) {
  jpeg_decompress_struct info;
  TJpegErrors errors;
  UseJpegErrors(info, errors);
  // Everything the decoding changes after setjmp lives outside this frame.
  auto rows = std::make_unique<long>(0);
  // A fatal libjpeg error comes back here. Once a row has been placed the pixels are kept with a
  // warning; before that the buffer from Prepare is emptied again, so that a Problem comes without
  // pixels.
  if (setjmp(errors.Return)) {
    if (*rows > 0) {
      Out.Warning = std::string("the photo is damaged: ") + errors.Message;
    } else {
      Out.Rgb.clear();
      Out.Width = Out.Height = 0;
      // libjpeg raises the first code when its arrays outgrow the memory limit and it has no
      // temporary file to move them to, so both codes mean the photo's size and not damage.
      Out.Problem = errors.Manager.msg_code == JERR_NO_BACKING_STORE ||
                            errors.Manager.msg_code == JERR_OUT_OF_MEMORY
                        ? "the photo cannot be read: it is too large"
                        : std::string("the photo cannot be read: ") + errors.Message;
    }
    jpeg_destroy_decompress(&info);
    return;
  }
  StartJpeg(info, Bytes, JpegMemoryLimit);
  long width = info.image_width, height = info.image_height;
  if (!Prepare(Out, Orientation, width, height, MaxPixels)) {
    jpeg_destroy_decompress(&info);
    return;
  }
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so the last step is done by hand
  // below.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  TPlacement place = PlacementOf(Orientation, width, height);
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * (cmyk ? 4 : 3));
  std::vector<uint8_t> converted(cmyk ? static_cast<std::size_t>(width) * 3 : 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = row.data();
    // Leaving the loop early is not taken for success: jpeg_finish_decompress raises an error when
    // rows are missing, which leads to the branch after setjmp.
    if (jpeg_read_scanlines(&info, &line, 1) != 1) break;
    const uint8_t* rgb = row.data();
    if (cmyk) {
      // Adobe's files store the inks inverted.
      for (long x = 0; x < width; ++x) {
        unsigned c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
        // Brings both kinds to the inverted form, where 255 means no ink, so that ink and black
        // simply multiply. Without the marker, c = 55 and k = 51 become 200 and 204, and red is
        // 200 * 204 / 255 = 160.
        if (!info.saw_Adobe_marker) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        converted[x * 3] = static_cast<uint8_t>(c * k / 255);
        converted[x * 3 + 1] = static_cast<uint8_t>(m * k / 255);
        converted[x * 3 + 2] = static_cast<uint8_t>(y * k / 255);
      }
      rgb = converted.data();
    }
    PlaceRow(Out, place, *rows, rgb, width);
    // Counted only after the row is placed, as the error branch takes a count above 0 to mean
    // there is something to show.
    ++*rows;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Data that libjpeg could work around raises no error and is only counted; the check waits until
  // the end to include what jpeg_finish_decompress meets.
  if (errors.Warnings > 0)
    Out.Warning = std::string("the photo is damaged: ") + errors.FirstWarning;
}

void DecodePng(const std::string& Bytes, int Orientation, long MaxPixels, TRgbPixels& Out) {
  // The array refers to Bytes without copying them, so Bytes must outlive the reader, as it does
  // within this call.
  QByteArray data = QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "png");
  // PlaceRow does the turning; a reader that applied an orientation too would turn the photo
  // twice.
  reader.setAutoTransform(false);
  QSize size = reader.size();
  if (!size.isValid()) {
    Out.Problem = "the photo cannot be read: " + reader.errorString().toStdString();
    return;
  }
  if (!Prepare(Out, Orientation, size.width(), size.height(), MaxPixels)) return;
  QImage image;
  // The buffer was laid out for the size in the header, so an image of another size would be
  // written past its rows or its end.
  if (!reader.read(&image) || image.width() != size.width() || image.height() != size.height()) {
    Out = {};
    Out.Problem = "the photo cannot be read: " + reader.errorString().toStdString();
    return;
  }
  image = image.convertToFormat(QImage::Format_RGB888);
  TPlacement place = PlacementOf(Orientation, image.width(), image.height());
  // Rows are fetched one by one because QImage pads them to four bytes: 5 pixels take 15 bytes but
  // lie 16 apart.
  for (int y = 0; y < image.height(); ++y)
    PlaceRow(Out, place, y, image.constScanLine(y), image.width());
}

void DecodeOther(const std::string& Bytes, TPhotoFormat Format, int Orientation, long MaxPixels,
                 TRgbPixels& Out) {
  TDecodedFrame decoded = DecodeFrame(Bytes, Format, {}, MaxPixels);
  if (!decoded.Problem.empty()) {
    Out.Problem = "the photo cannot be read: " + decoded.Problem;
    return;
  }
  QImage image = std::move(decoded.Image);
  if (image.format() != QImage::Format_RGB888) image = image.convertToFormat(QImage::Format_RGB888);
  // Here the size is known only from the decoded image, so the limit goes to DecodeFrame as well.
  // A null image has a width of 0 and ends here with a Problem.
  if (!Prepare(Out, Orientation, image.width(), image.height(), MaxPixels)) return;
  TPlacement place = PlacementOf(Orientation, image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    PlaceRow(Out, place, y, image.constScanLine(y), image.width());
}

}  // namespace

TRgbPixels DecodeUprightRgb(const std::string& Bytes, int Orientation, long MaxPixels) {
  // Settled once for all the decoders, which pass the orientation on to PlacementOf unchecked.
  if (Orientation < 1 || Orientation > 8) Orientation = 1;
  TRgbPixels out;
  if (IsJpeg(Bytes))
    DecodeJpeg(Bytes, Orientation, MaxPixels, out);
  else if (IsPng(Bytes))
    DecodePng(Bytes, Orientation, MaxPixels, out);
  else if (TPhotoFormat format = PhotoFormatOf(Bytes); format != TPhotoFormat::Unknown)
    DecodeOther(Bytes, format, Orientation, MaxPixels, out);
  else
    out.Problem = NotAPhoto;
  return out;
}
