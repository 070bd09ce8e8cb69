// Dense screens: each of the program's pictures also exists at twice the width and height, the
// same drawing in more detail; the window drawn at 1.5 device pixels per pixel and more shows
// those pictures at the size of the others, and the people stay under their hot spots.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "People.h"
#include "PointerScript.h"
#include "Resources.h"
#include "System.h"
#include "TestPictures.h"
#include "foto.h"

namespace {

struct TPair {
  const char* Name;
  const TResource* Normal;
  const TResource* Twice;
};

const TPair kPairs[] = {
    {"photograph", &PhotoJpg, &PhotoJpg2x},
    {"bar", &BarJpg, &BarJpg2x},
    {"bar pressed", &BarDownJpg, &BarDownJpg2x},
    {"close", &CloseJpg, &CloseJpg2x},
    {"close pressed", &CloseDownJpg, &CloseDownJpg2x},
    {"logo", &LogoJpg, &LogoJpg2x},
};

QImage Decode(const TResource& r) {
  return TJPEGImage(r.Data, r.Size, "test").Image();
}

int Difference(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// The mean difference per pixel (three channels summed) between `big` averaged over 2 x 2
// blocks and `small`, with `small` read dx, dy pixels further on.
double DownscaledDifference(const QImage& big, const QImage& small, QRect area, int dx = 0,
                            int dy = 0) {
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      int r = 0, g = 0, b = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          QRgb p = big.pixel(2 * x + i, 2 * y + j);
          r += qRed(p);
          g += qGreen(p);
          b += qBlue(p);
        }
      sum += Difference(qRgb((r + 2) / 4, (g + 2) / 4, (b + 2) / 4), small.pixel(x + dx, y + dy));
    }
  return sum / (area.width() * area.height());
}

// The mean difference between neighbouring pixels, across and down: how much detail a
// picture holds.
double Detail(const QImage& image) {
  double sum = 0;
  for (int y = 0; y + 1 < image.height(); ++y)
    for (int x = 0; x + 1 < image.width(); ++x)
      sum += Difference(image.pixel(x, y), image.pixel(x + 1, y)) +
             Difference(image.pixel(x, y), image.pixel(x, y + 1));
  return sum / ((image.width() - 1) * (image.height() - 1));
}

TEST(DenseScreen, EveryPictureHasOneOfTwiceTheSizeWithTheSameDrawingInMoreDetail) {
  for (const TPair& pair : kPairs) {
    SCOPED_TRACE(pair.Name);
    EXPECT_EQ(DoubleSize(*pair.Normal), pair.Twice);
    TJPEGImage normal(pair.Normal->Data, pair.Normal->Size, pair.Name);
    TJPEGImage twice(pair.Twice->Data, pair.Twice->Size, pair.Name);
    ASSERT_EQ(twice.Width(), 2 * normal.Width());
    ASSERT_EQ(twice.Height(), 2 * normal.Height());
    EXPECT_EQ(twice.Kind(), normal.Kind());
    // Averaged down it is the picture of scale 1, give or take the JPEG coding; a pixel off it
    // is clearly not.
    QRect inner(1, 1, normal.Width() - 2, normal.Height() - 2);
    double same = DownscaledDifference(twice.Image(), normal.Image(), inner);
    EXPECT_LT(same, 20) << "not the same drawing";
    EXPECT_GT(
        DownscaledDifference(twice.Image(), normal.Image(), inner.adjusted(0, 0, -1, -1), 1, 1),
        1.5 * same);
    // More detail than the picture of scale 1 blown up smoothly to the same size.
    QImage blownUp = normal.Image().scaled(twice.Width(), twice.Height(), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
    EXPECT_GT(Detail(twice.Image()), 1.15 * Detail(blownUp));
  }
  EXPECT_EQ(DoubleSize(PhotoJpg2x), nullptr);
}

struct TRatio {
  double Ratio;
  bool Detailed;
};

TEST(DenseScreen, TheDetailIsDrawnFromOneAndAHalfDevicePixelsPerPixel) {
  TJPEGImage logo(LogoJpg.Data, LogoJpg.Size, "logo", {LogoJpg2x.Data, LogoJpg2x.Size});
  for (TRatio r :
       {TRatio{1, false}, {1.25, false}, {1.49, false}, {1.5, true}, {2, true}, {3, true}}) {
    SCOPED_TRACE(r.Ratio);
    const QImage& image = logo.ImageFor(r.Ratio);
    EXPECT_EQ(&image == &logo.Image(), !r.Detailed);
    EXPECT_EQ(image.width(), r.Detailed ? 160 : 80);
    // Drawn at the size of the picture of scale 1.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(80, 28));
  }
  EXPECT_EQ(logo.Width(), 80) << "the picture keeps its size";
}

TEST(DenseScreen, AMissingOrUnfitDetailLeavesThePictureAsItIs) {
  std::string corrupt(reinterpret_cast<const char*>(LogoJpg2x.Data), LogoJpg2x.Size / 2);
  struct {
    const char* Name;
    TStaticJPEG Detail;
  } cases[] = {
      {"none", {}},
      {"the same size", {LogoJpg.Data, LogoJpg.Size}},
      {"another picture's", {CloseJpg2x.Data, CloseJpg2x.Size}},
      {"truncated", {reinterpret_cast<const uint8_t*>(corrupt.data()), corrupt.size()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TJPEGImage logo(LogoJpg.Data, LogoJpg.Size, "logo", c.Detail);
    EXPECT_EQ(&logo.ImageFor(2), &logo.Image());
  }
}

// The photo window with its band at rest.
std::unique_ptr<TForm1> PhotoWindow() {
  auto form = std::make_unique<TForm1>();
  form->AfterConstruction();
  form->QFWaitingGradient1->SetEnabled(false);
  return form;
}

// Where a picture shows in the window drawn at scale 1 or 2: its rectangle (client pixels,
// within the window and where nothing covers it) and the picture's pixel at its top left.
struct TShown {
  const char* Name;
  const TResource* Normal;
  const TResource* Twice;
  QRect Area;
  QPoint PictureAt;
  bool Pressed;  // with the pointer held on the picture's button
};

const TShown kShown[] = {
    {"photograph", &PhotoJpg, &PhotoJpg2x, QRect(0, 21, 784, 410), QPoint(0, 12), false},
    {"bar", &BarJpg, &BarJpg2x, QRect(80, 0, 684, 20), QPoint(80, 0), false},
    {"bar pressed", &BarDownJpg, &BarDownJpg2x, QRect(80, 0, 684, 20), QPoint(80, 0), true},
    {"close", &CloseJpg, &CloseJpg2x, QRect(764, 0, 20, 20), QPoint(0, 0), false},
    {"close pressed", &CloseDownJpg, &CloseDownJpg2x, QRect(764, 0, 20, 20), QPoint(0, 0), true},
};

class ShownAtScale : public ::testing::TestWithParam<int> {
 protected:
  ~ShownAtScale() override { SetAsyncKeyStateSource(nullptr); }
};

TEST_P(ShownAtScale, EachPictureIsDrawnPixelForPixel) {
  const int scale = GetParam();
  SetAsyncKeyStateSource([](int) -> int16_t { return 0; });
  for (const TShown& shown : kShown) {
    SCOPED_TRACE(shown.Name);
    auto form = PhotoWindow();
    if (shown.Pressed) Play(*form, Down(mbLeft, shown.Area.center().x(), 10));
    TBitmap bitmap;
    form->PaintTo(bitmap, scale);
    ASSERT_EQ(bitmap.Width(), 785 * scale);
    QImage picture = Decode(scale == 1 ? *shown.Normal : *shown.Twice);
    int mismatches = 0;
    for (int y = shown.Area.top() * scale; y <= (shown.Area.bottom() + 1) * scale - 1; ++y)
      for (int x = shown.Area.left() * scale; x <= (shown.Area.right() + 1) * scale - 1; ++x) {
        QPoint at = QPoint(x, y) - (shown.Area.topLeft() - shown.PictureAt) * scale;
        if (bitmap.Image().pixel(x, y) != picture.pixel(at)) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

// The logo is stretched from 28 rows to 25: each row drawn is a whole row of the picture, at
// scale 2 of the picture of twice the size.
TEST_P(ShownAtScale, TheLogoIsDrawnFromWholeRowsOfItsPicture) {
  const int scale = GetParam();
  auto form = PhotoWindow();
  TBitmap bitmap;
  form->PaintTo(bitmap, scale);
  QImage logo = Decode(scale == 1 ? LogoJpg : LogoJpg2x);
  ASSERT_EQ(logo.width(), 80 * scale);
  int row = 0;
  for (int y = 0; y < 20 * scale; ++y) {
    auto same = [&](int r) {
      for (int x = 0; x < logo.width(); ++x)
        if (bitmap.Image().pixel(x, y) != logo.pixel(x, r)) return false;
      return true;
    };
    while (row < logo.height() && !same(row)) ++row;
    ASSERT_LT(row, logo.height()) << "row " << y << " is no row of the picture, in order";
  }
}

INSTANTIATE_TEST_SUITE_P(DenseScreen, ShownAtScale, ::testing::Values(1, 2),
                         [](const auto& info) { return "Scale" + std::to_string(info.param); });

// Drawn at 1.5 device pixels per pixel, the photograph is the one of twice the size made smaller,
// not the one of scale 1 made larger.
TEST(DenseScreen, AtOneAndAHalfThePicturesOfTwiceTheSizeAreUsed) {
  auto form = PhotoWindow();
  TBitmap bitmap;
  form->PaintTo(bitmap, 1.5);
  ASSERT_EQ(bitmap.Width(), 1178);
  // Client rows 22 to 430, between the bar and the caption line; the photograph starts at device
  // row 13.5.
  QRect area(0, 33, 1176, 612);
  auto difference = [&](const TResource& picture) {
    QImage made =
        Decode(picture).scaled(1176, 696, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        sum += Difference(bitmap.Image().pixel(x, y), made.pixel(x, y - 14));
    return sum / (area.width() * area.height());
  };
  double fromTwice = difference(PhotoJpg2x), fromOnce = difference(PhotoJpg);
  EXPECT_LT(fromTwice, 0.75 * fromOnce);
}

// The hot spots lie over the people at every scale: under each one the window drawn at scale 2,
// averaged down, shows what it shows at scale 1, and not what lies a pixel off.
TEST(DenseScreen, ThePeopleStayUnderTheirHotSpots) {
  auto form = PhotoWindow();
  TBitmap normal, twice;
  form->PaintTo(normal, 1);
  form->PaintTo(twice, 2);
  for (const TSpot& spot : kSpots) {
    SCOPED_TRACE(spot.Name);
    QRect area(spot.Left, spot.Top, spot.Width, std::min(spot.Height, 52));
    double same = DownscaledDifference(twice.Image(), normal.Image(), area);
    EXPECT_LT(same, 20);
    for (QPoint off : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
      EXPECT_GT(DownscaledDifference(twice.Image(), normal.Image(), area, off.x(), off.y()),
                1.5 * same)
          << "a pixel off at " << off.x() << ", " << off.y();
  }
}

}  // namespace
