// A part of a photo decoded on its own: its pixels are the whole photo's decoded at the same
// scale, pixel for pixel, whatever the part, the scale, the orientation and the kind of JPEG.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <tuple>

#include "PhotoFile.h"
#include "PhotoPixels.h"
#include "PhotoRegion.h"

namespace {

// A photo of Width x Height with colours that change from pixel to pixel in both directions, so
// that a part placed one pixel off, or turned the wrong way, differs; saved by ImageMagick with
// Options.
std::string MakePhoto(const QTemporaryDir& Folder, int Width, int Height,
                      const std::string& Options) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      image.setPixel(x, y, qRgb((x * 5 + y) % 256, (y * 3 + x * x) % 256, (x * y) % 256));
  std::string source = Folder.filePath("source.png").toStdString();
  EXPECT_TRUE(image.save(QString::fromStdString(source)));
  std::string target = Folder.filePath("photo.jpg").toStdString();
  std::string command = "convert '" + source + "' " + Options + " '" + target + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string bytes, reason;
  EXPECT_TRUE(ReadRegularFile(target, 1 << 26, bytes, reason)) << reason;
  return bytes;
}

// The first pixel of Part that differs from Whole at the part's place, as text, or empty.
std::string FirstDifference(const TPhotoRegion& Whole, const TPhotoRegion& Part) {
  int left = static_cast<int>(std::lround(Part.Box().Left * Whole.Width()));
  int top = static_cast<int>(std::lround(Part.Box().Top * Whole.Height()));
  if (left + Part.Width() > Whole.Width() || top + Part.Height() > Whole.Height())
    return "the part reaches past the photo";
  for (int y = 0; y < Part.Height(); ++y)
    for (int x = 0; x < Part.Width(); ++x)
      if (Part.Image().pixel(x, y) != Whole.Image().pixel(left + x, top + y))
        return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " of the part at " +
               std::to_string(left) + ", " + std::to_string(top);
  return "";
}

struct TKind {
  const char* Name;
  const char* Options;
};

const TKind kKinds[] = {
    {"baseline 4:2:0", "-quality 90 -sampling-factor 2x2"},
    {"baseline 4:4:4", "-quality 90 -sampling-factor 1x1"},
    {"progressive 4:2:2", "-quality 85 -sampling-factor 2x1 -interlace JPEG"},
};

const TFractionBox kParts[] = {
    {0.3, 0.4, 0.2, 0.25},     // inside
    {0, 0, 0.5, 0.5},          // at the top left corner
    {0.61, 0.77, 0.39, 0.23},  // at the bottom right corner
    {0.1, 0.0, 0.05, 1.0},     // a column through the photo
};

class PhotoRegion : public ::testing::TestWithParam<std::tuple<int, int, int>> {
 protected:
  static void SetUpTestSuite() {
    Folder = new QTemporaryDir;
    for (const TKind& kind : kKinds) Photos.push_back(MakePhoto(*Folder, 203, 157, kind.Options));
  }
  static void TearDownTestSuite() {
    delete Folder;
    Photos.clear();
  }
  static QTemporaryDir* Folder;
  static std::vector<std::string> Photos;
};

QTemporaryDir* PhotoRegion::Folder = nullptr;
std::vector<std::string> PhotoRegion::Photos;

TEST_P(PhotoRegion, APartIsTheWholePhotosPixelsAtItsPlace) {
  auto [kind, orientation, eighths] = GetParam();
  const std::string& photo = Photos[kind];
  auto whole = DecodePhotoRegion(photo, orientation, {0, 0, 1, 1}, eighths);
  ASSERT_TRUE(whole);
  bool swaps = orientation >= 5;
  int across = (203 * eighths + 7) / 8, down = (157 * eighths + 7) / 8;
  EXPECT_EQ(whole->Width(), swaps ? down : across);
  EXPECT_EQ(whole->Height(), swaps ? across : down);
  for (const TFractionBox& part : kParts) {
    SCOPED_TRACE(std::to_string(part.Left) + ", " + std::to_string(part.Top));
    auto region = DecodePhotoRegion(photo, orientation, part, eighths);
    ASSERT_TRUE(region);
    // The part decoded covers at least the part asked for.
    const TFractionBox& box = region->Box();
    EXPECT_LE(box.Left, part.Left + 1e-9);
    EXPECT_LE(box.Top, part.Top + 1e-9);
    EXPECT_GE(box.Left + box.Width, part.Left + part.Width - 1e-9);
    EXPECT_GE(box.Top + box.Height, part.Top + part.Height - 1e-9);
    EXPECT_LT(region->Width() * region->Height(), whole->Width() * whole->Height());
    EXPECT_EQ(FirstDifference(*whole, *region), "");
  }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, int, int>>& Info) {
  auto [kind, orientation, eighths] = Info.param;
  std::string name = std::string(kKinds[kind].Name) + "_orientation" + std::to_string(orientation) +
                     "_eighths" + std::to_string(eighths);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(KindsOrientationsScales, PhotoRegion,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Range(1, 9),
                                            ::testing::Values(1, 3, 4, 8)),
                         Name);

// At full size the whole photo turned upright is the photo as the rest of the program decodes it.
TEST(PhotoRegionWhole, AtFullSizeIsTheUprightPhoto) {
  QTemporaryDir folder;
  std::string photo = MakePhoto(folder, 203, 157, kKinds[0].Options);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    TRgbPixels upright = DecodeUprightRgb(photo, orientation, 1 << 24);
    auto whole = DecodePhotoRegion(photo, orientation, {0, 0, 1, 1}, 8);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->Width(), upright.Width);
    ASSERT_EQ(whole->Height(), upright.Height);
    int differing = 0;
    for (int y = 0; y < upright.Height; ++y)
      for (int x = 0; x < upright.Width; ++x) {
        const uint8_t* p = &upright.Rgb[(static_cast<std::size_t>(y) * upright.Width + x) * 3];
        if (whole->Image().pixel(x, y) != qRgb(p[0], p[1], p[2])) ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST(PhotoRegionScale, IsTheSmallestEighthThatGivesThePixelsWanted) {
  const struct {
    double Full, Wanted;
    int Eighths;
  } cases[] = {{6000, 750, 1},  {6000, 751, 2}, {6000, 3000, 4}, {6000, 6000, 8},
               {6000, 9000, 8}, {100, 1, 1},    {0, 10, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(RegionScale(c.Full, c.Wanted), c.Eighths) << c.Full << " " << c.Wanted;
}

TEST(PhotoRegionScale, NoRegionOfAPngOrAnEmptyPart) {
  QTemporaryDir folder;
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  std::string path = folder.filePath("photo.png").toStdString();
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  std::string png, reason;
  ASSERT_TRUE(ReadRegularFile(path, 1 << 20, png, reason));
  EXPECT_EQ(DecodePhotoRegion(png, 1, {0, 0, 1, 1}, 8), nullptr);
  std::string jpeg = MakePhoto(folder, 40, 30, kKinds[0].Options);
  EXPECT_EQ(DecodePhotoRegion(jpeg, 1, {0.5, 0.5, 0, 0.2}, 8), nullptr);
  EXPECT_THROW(DecodePhotoRegion(jpeg.substr(0, 40), 1, {0, 0, 1, 1}, 8), EInvalidGraphic);
  // Cancelled at once: nothing.
  EXPECT_EQ(DecodePhotoRegion(jpeg, 1, {0, 0, 1, 1}, 8, [] { return true; }), nullptr);
}

}  // namespace
