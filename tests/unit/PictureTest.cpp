// Pictures: decoding the embedded JPEGs, bad data, image geometry, bitmaps and canvas copies.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <vector>

#include "Bitmap.h"
#include "Image.h"
#include "PointerScript.h"
#include "Resources.h"
#include "TestPictures.h"

namespace {

// Decodes with libjpeg directly, as a reference: RGB bytes, width, height, progressive.
struct TReference {
  // These start at zero and false and are filled in by DecodeDirectly. Rgb holds three bytes a
  // pixel, rows from the top with no padding between them.
  int Width = 0, Height = 0;
  bool Progressive = false;
  std::vector<uint8_t> Rgb;
};

// Runs libjpeg's calls in the order it requires: header, settings, start, rows, finish. The
// standard error manager ends the process on a fatal error instead of throwing, so this is only
// for data known to be good, such as the embedded pictures.
TReference DecodeDirectly(const TResource& r) {
  TReference out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, r.Data, r.Size);
  jpeg_read_header(&info, TRUE);
  out.Progressive = info.progressive_mode;
  // jpeg_read_header sets the default output colour space and jpeg_start_decompress fixes it, so
  // the choice of RGB has to be made between the two.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.Width = info.output_width;
  out.Height = info.output_height;
  out.Rgb.resize(static_cast<size_t>(out.Width) * out.Height * 3);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and gives the row's
  // offset, so the pointer is worked out afresh on each pass.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out.Rgb[static_cast<size_t>(info.output_scanline) * out.Width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// An embedded picture with the size and kind of JPEG it is expected to have. Name also labels the
// failures and is passed to the decoder as the picture's name.
struct TEmbedded {
  const char* Name;
  const TResource* Resource;
  int Width, Height;
  TJPEGKind Kind;
};

const TEmbedded kEmbedded[] = {
    {"photograph", &PhotoJpg, 784, 464, TJPEGKind::Progressive},
    {"bar", &BarJpg, 784, 20, TJPEGKind::Baseline},
    {"bar pressed", &BarDownJpg, 784, 20, TJPEGKind::Baseline},
    {"close", &CloseJpg, 20, 20, TJPEGKind::Baseline},
    {"close pressed", &CloseDownJpg, 20, 20, TJPEGKind::Baseline},
    {"logo", &LogoJpg, 80, 28, TJPEGKind::Baseline},
};

// Decodes each embedded picture twice, through TJPEGImage and through DecodeDirectly, and wants
// the same colours in every pixel, with no tolerance.
TEST(Pictures, EmbeddedPicturesDecodeLikeLibjpegItself) {
  for (const TEmbedded& e : kEmbedded) {
    SCOPED_TRACE(e.Name);
    TJPEGImage image(e.Resource->Data, e.Resource->Size, e.Name);
    EXPECT_EQ(image.Width(), e.Width);
    EXPECT_EQ(image.Height(), e.Height);
    EXPECT_EQ(image.Kind(), e.Kind);
    EXPECT_EQ(image.Components(), 3);
    TReference reference = DecodeDirectly(*e.Resource);
    // This stops the test on a mismatch because the loops below use e.Width as the reference's row
    // length.
    ASSERT_EQ(reference.Width, e.Width);
    EXPECT_EQ(reference.Progressive, e.Kind == TJPEGKind::Progressive);
    int mismatches = 0;
    for (int y = 0; y < e.Height; ++y)
      for (int x = 0; x < e.Width; ++x) {
        QRgb p = image.Image().pixel(x, y);
        // Three bytes a pixel: in a picture 20 wide, x 2 of row 1 starts at byte (20 + 2) * 3 =
        // 66.
        const uint8_t* q = &reference.Rgb[(static_cast<size_t>(y) * e.Width + x) * 3];
        if (qRed(p) != q[0] || qGreen(p) != q[1] || qBlue(p) != q[2]) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

// Unlike TPhotoImage, which shows what decodes of a truncated photo, LoadFromJPEG has to throw for
// half a file too.
TEST(Pictures, BadDataIsAnErrorNamingThePicture) {
  std::vector<uint8_t> photo(PhotoJpg.Data, PhotoJpg.Data + PhotoJpg.Size);
  std::vector<uint8_t> corrupt = photo;
  // The length stays the same and only 64 bytes, from a third of the way in, change. In JPEG data
  // 0xFF introduces a marker, so the run breaks up the compressed stream.
  for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) corrupt[i] = 0xFF;
  std::vector<uint8_t> garbage(1000, 0x42);
  struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"truncated header", std::vector<uint8_t>(photo.begin(), photo.begin() + 40)},
      {"truncated data", std::vector<uint8_t>(photo.begin(), photo.begin() + photo.size() / 2)},
      {"corrupt data", corrupt},
      {"not a JPEG", garbage},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new picture for each case, so a graphic found after the failure could only come from the
    // failed load.
    TPicture picture;
    try {
      picture.LoadFromJPEG(c.Bytes.data(), c.Bytes.size(), "holiday photo");
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find("holiday photo"), std::string::npos) << e.what();
    }
    EXPECT_EQ(picture.Graphic(), nullptr) << "no half-decoded picture is kept";
  }
}

TEST(Pictures, AssigningSharesTheDecodedPixels) {
  TPicture a, b;
  LoadSolid(a, 8, 8, 1, 2, 3);
  int changes = 0;
  b.OnChange = [&] { ++changes; };
  b.Assign(a);
  EXPECT_EQ(b.Graphic(), a.Graphic());
  // Comparing addresses, not pixels, shows that there is one image and no copy.
  EXPECT_EQ(&b.Graphic()->Image(), &a.Graphic()->Image());
  EXPECT_EQ(changes, 1);
  TPicture empty;
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
}

// A picture whose left half is red and right half blue, block-aligned so JPEG keeps the edge.
void LoadHalves(TPicture& picture) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 0));
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  std::string bytes = JpegOf(image);
  picture.LoadFromJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "halves");
}

// The limits leave room for JPEG's losses, which keep a decoded red from being exactly 255, 0, 0.
// Green is not looked at.
bool Reddish(TColor c) {
  return GetRValue(c) > 200 && GetBValue(c) < 60;
}
bool Bluish(TColor c) {
  return GetBValue(c) > 200 && GetRValue(c) < 60;
}

TEST(ImageGeometry, CenterStretchAndAutoSize) {
  TForm form;
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  form.SetColor(RGB(0, 255, 0));
  TImage* centred = form.Create<TImage>();
  centred->SetBounds(0, 0, 31, 21);
  centred->SetCenter(true);
  LoadHalves(centred->Picture());
  // The 16 x 16 picture in a 31 x 21 control leaves 15 and 5 over; halved and rounded down, that
  // puts its corner at 7, 2.
  EXPECT_EQ(centred->DestRect(), (TRect{7, 2, 23, 18}));

  TImage* stretched = form.Create<TImage>();
  stretched->SetBounds(100, 0, 64, 32);
  stretched->SetStretch(true);
  LoadHalves(stretched->Picture());
  // The control stands at 100 on the form, yet the rectangle starts at 0: DestRect counts from the
  // control's own corner.
  EXPECT_EQ(stretched->DestRect(), (TRect{0, 0, 64, 32}));

  TImage* sized = form.Create<TImage>();
  sized->SetBounds(40, 50, 3, 3);
  sized->SetAutoSize(true);
  LoadHalves(sized->Picture());
  // Loading the picture resizes the control from 3 x 3 to 16 x 16 and leaves its corner in place:
  // 40 + 16 = 56, 50 + 16 = 66.
  EXPECT_EQ(sized->BoundsRect(), (TRect{40, 50, 56, 66}));

  TBitmap b;
  form.PaintTo(b);
  EXPECT_EQ(b.Pixel(6, 10), RGB(0, 255, 0)) << "left of the centred picture";
  EXPECT_TRUE(Reddish(b.Pixel(7, 10)));
  EXPECT_TRUE(Bluish(b.Pixel(22, 10)));
  // Right edges are exclusive: the picture covers columns 7 to 22, so 23 already shows the form.
  EXPECT_EQ(b.Pixel(23, 10), RGB(0, 255, 0));
  EXPECT_TRUE(Reddish(b.Pixel(100 + 20, 16))) << "stretched: x 0-31 from the red half";
  EXPECT_TRUE(Bluish(b.Pixel(100 + 40, 16)));
  EXPECT_TRUE(Bluish(b.Pixel(100 + 63, 31)));
  EXPECT_EQ(b.Pixel(164, 16), RGB(0, 255, 0));
}

TEST(ImageGeometry, AnEmptyPictureDrawsNothingButTakesThePointer) {
  TForm form;
  form.SetClientWidth(50);
  form.SetClientHeight(50);
  form.SetColor(RGB(9, 8, 7));
  TImage* image = form.Create<TImage>();
  image->SetBounds(0, 0, 50, 50);
  // The form's own colour shows where the image control lies.
  EXPECT_EQ(PixelOf(form, 25, 25), RGB(9, 8, 7));
  int downs = 0;
  image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  Play(form, Down(mbLeft, 25, 25));
  EXPECT_EQ(downs, 1);
}

TEST(BitmapCanvas, FillRectAndCopyRect) {
  TBitmap source(4, 2);
  const TColor colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(9, 9, 9)};
  for (int x = 0; x < 4; ++x) {
    source.Canvas().Brush.Color = colours[x];
    // Right and bottom are exclusive, so this fills a single column, both rows high.
    source.Canvas().FillRect({x, 0, x + 1, 2});
  }
  // Filling past the edges is clipped, and an inverted rectangle fills nothing.
  source.Canvas().Brush.Color = RGB(1, 1, 1);
  source.Canvas().FillRect({3, -5, 0, 10});
  for (int x = 0; x < 4; ++x) EXPECT_EQ(source.Pixel(x, 1), colours[x]);

  TBitmap target(12, 6);
  target.Canvas().Brush.Color = clBlack;
  target.Canvas().FillRect({-10, -10, 100, 100});
  EXPECT_EQ(target.Pixel(11, 5), clBlack);
  target.Canvas().CopyRect({0, 0, 4, 2}, source.Canvas(), {0, 0, 4, 2});
  target.Canvas().CopyRect({0, 2, 8, 6}, source.Canvas(), {0, 0, 4, 2});    // twice the size
  // Only columns 10 and 11 lie on the target, which is 12 wide. They must get source columns 0 and
  // 1 at their own size, not all four squeezed in.
  target.Canvas().CopyRect({10, 0, 14, 2}, source.Canvas(), {0, 0, 4, 2});  // half outside
  for (int x = 0; x < 4; ++x) EXPECT_EQ(target.Pixel(x, 1), colours[x]) << x;
  // Each source pixel becomes a 2 x 2 block: target columns 4 and 5 both show source column 2.
  for (int x = 0; x < 8; ++x)
    for (int y = 2; y < 6; ++y) EXPECT_EQ(target.Pixel(x, y), colours[x / 2]) << x << "," << y;
  EXPECT_EQ(target.Pixel(10, 0), colours[0]);
  EXPECT_EQ(target.Pixel(11, 1), colours[1]);
  EXPECT_EQ(target.Pixel(9, 0), clBlack);
}

}  // namespace
