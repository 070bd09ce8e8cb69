// Decoding a user's photo: every kind of JPEG and PNG, only as large as it is shown, and every
// kind of bad file ending in a message rather than a crash, a hang or a huge allocation.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include "PhotoImage.h"

namespace {

// A photo of Width x Height with a left half red and a right half blue, some noise so that it
// does not compress to nothing, saved by ImageMagick with Options.
std::string MakePhoto(const QTemporaryDir& Folder, const std::string& Name, int Width, int Height,
                      const std::string& Options) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      int noise = (x * 7 + y * 13) % 16;
      image.setPixel(x, y,
                     x < Width / 2 ? qRgb(230 + noise / 2, noise, noise)
                                   : qRgb(noise, noise, 230 + noise / 2));
    }
  std::string source = Folder.filePath("source.png").toStdString();
  EXPECT_TRUE(image.save(QString::fromStdString(source)));
  std::string target = Folder.filePath(QString::fromStdString(Name)).toStdString();
  std::string command = "convert '" + source + "' " + Options + " '" + target + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string bytes, reason;
  EXPECT_TRUE(ReadRegularFile(target, 1 << 26, bytes, reason)) << reason;
  return bytes;
}

// Sets a field of the JPEG frame header (the first SOFn segment): Offset bytes after its marker.
std::string PatchFrame(std::string Bytes, std::size_t Offset, std::initializer_list<int> Values) {
  for (std::size_t i = 2; i + 4 < Bytes.size();) {
    auto marker = static_cast<uint8_t>(Bytes[i + 1]);
    std::size_t length =
        static_cast<uint8_t>(Bytes[i + 2]) * 256 + static_cast<uint8_t>(Bytes[i + 3]);
    if (marker == 0xC0 || marker == 0xC2) {
      for (int value : Values) Bytes[i + Offset++] = static_cast<char>(value);
      return Bytes;
    }
    i += 2 + length;
  }
  ADD_FAILURE() << "no frame header";
  return Bytes;
}

bool Reddish(QColor c) {
  return c.red() > 150 && c.blue() < 100;
}
bool Bluish(QColor c) {
  return c.blue() > 150 && c.red() < 100;
}

TEST(PhotoImage, EveryKindOfPhotoShowsItsColoursAtTheFittedSize) {
  QTemporaryDir folder;
  const struct {
    const char* Name;
    const char* Options;
    bool Grey;
  } kinds[] = {
      {"baseline.jpg", "-quality 92", false},
      {"progressive.jpg", "-interlace JPEG -quality 92", false},
      {"grey.jpg", "-colorspace Gray", true},
      {"cmyk.jpg", "-colorspace CMYK", false},
      // Arithmetic coding (frame marker C9), which the convert tool does not write: cjpeg does.
      {"arithmetic.jpg", "ppm:- | cjpeg -arithmetic -quality 92 -outfile", false},
      {"photo.png", "", false},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    std::string bytes = MakePhoto(folder, kind.Name, 640, 480, kind.Options);
    if (std::string(kind.Name) == "arithmetic.jpg") {
      EXPECT_NE(bytes.find("\xFF\xC9"), std::string::npos) << "not arithmetic-coded";
    }
    TFrameSize frame = PhotoFrameSize(bytes);
    EXPECT_EQ(frame.Width, 640);
    EXPECT_EQ(frame.Height, 480);
    TPhotoImage photo(bytes, 1, 320, 1000);
    EXPECT_EQ(photo.Width(), 320);
    EXPECT_EQ(photo.Height(), 240);
    EXPECT_TRUE(photo.Warning().empty()) << photo.Warning();
    QColor left = photo.Image().pixelColor(40, 120), right = photo.Image().pixelColor(280, 120);
    if (kind.Grey) {
      EXPECT_NEAR(left.red(), left.blue(), 2);
      EXPECT_LT(std::abs(left.red() - right.red()), 40);
    } else {
      EXPECT_TRUE(Reddish(left)) << left.name().toStdString();
      EXPECT_TRUE(Bluish(right)) << right.name().toStdString();
    }
  }
}

TEST(PhotoImage, ASmallPhotoIsNeverEnlargedAndABigOneIsDecodedSmall) {
  QTemporaryDir folder;
  std::string bytes = MakePhoto(folder, "big.jpg", 3000, 2000, "-quality 80");
  TPhotoImage small(bytes, 1, 5000, 5000);
  EXPECT_EQ(small.Width(), 3000);
  TPhotoImage fitted(bytes, 6, 400, 400);
  EXPECT_EQ(fitted.Width(), 267);
  EXPECT_EQ(fitted.Height(), 400);
  EXPECT_EQ(fitted.Frame().Width, 3000);
}

// On a screen scaled twice the photo keeps its size in pixels with twice the detail each way.
TEST(PhotoImage, OnAHiDpiScreenThePhotoHasTheDevicesPixels) {
  QTemporaryDir folder;
  std::string bytes = MakePhoto(folder, "sharp.jpg", 1600, 1200, "-quality 80");
  TPhotoImage photo(bytes, 6, 300, 1000, 2.0);
  EXPECT_EQ(photo.Width(), 300);
  EXPECT_EQ(photo.Height(), 400);
  EXPECT_EQ(photo.Image().width(), 600);
  EXPECT_EQ(photo.Image().height(), 800);
  // Never more than the photo has: 1200 pixels across upright, shown as 600 on this screen.
  TPhotoImage whole(bytes, 6, 5000, 5000, 2.0);
  EXPECT_EQ(whole.Image().width(), 1200);
  EXPECT_EQ(whole.Width(), 600);
}

TEST(PhotoImage, ATruncatedJpegShowsWhatDecodes) {
  QTemporaryDir folder;
  std::string bytes = MakePhoto(folder, "cut.jpg", 640, 480, "-quality 92");
  TPhotoImage photo(bytes.substr(0, bytes.size() / 2), 1, 640, 480);
  EXPECT_EQ(photo.Width(), 640);
  EXPECT_NE(photo.Warning().find("damaged"), std::string::npos);
  EXPECT_TRUE(Reddish(photo.Image().pixelColor(40, 20)));
}

// Stray bytes before a marker: libjpeg warns, yet the photo is whole and shows as it is.
TEST(PhotoImage, StrayBytesBetweenSegmentsAreHarmless) {
  QTemporaryDir folder;
  std::string bytes = MakePhoto(folder, "stray.jpg", 64, 48, "-quality 92");
  std::size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  bytes.insert(scan, "\x00\x00\x00", 3);
  TPhotoImage photo(bytes, 1, 64, 48);
  EXPECT_EQ(photo.Warning(), "");
  EXPECT_TRUE(Reddish(photo.Image().pixelColor(8, 24)));
}

TEST(PhotoImage, BadFilesGiveAMessage) {
  QTemporaryDir folder;
  std::string jpeg = MakePhoto(folder, "good.jpg", 64, 48, "-quality 92");
  std::string png = MakePhoto(folder, "good.png", 64, 48, "");
  const struct {
    const char* What;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"text", "hello, world\n", "not a photo"},
      {"empty", "", "not a photo"},
      {"a JPEG header only", jpeg.substr(0, 100), "cannot be read"},
      {"12-bit samples", PatchFrame(jpeg, 4, {12}), "precision 12"},
      {"a cut PNG", png.substr(0, 60), "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      TPhotoImage photo(c.Bytes, 1, 100, 100);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
  }
}

// A header that claims 65500 x 65500 pixels: a baseline one decodes at the smallest scale one
// row at a time; a progressive one would need all its coefficients and is refused.
TEST(PhotoImage, ADecompressionBombStaysSmall) {
  QTemporaryDir folder;
  std::string baseline = MakePhoto(folder, "bomb.jpg", 64, 48, "-quality 92");
  std::string progressive = MakePhoto(folder, "bombp.jpg", 64, 48, "-interlace JPEG");
  TPhotoImage photo(PatchFrame(baseline, 5, {0xFF, 0xDC, 0xFF, 0xDC}), 1, 800, 600);
  EXPECT_EQ(photo.Frame().Width, 65500);
  EXPECT_EQ(photo.Width(), 600);
  EXPECT_THROW(TPhotoImage(PatchFrame(progressive, 5, {0xFF, 0xDC, 0xFF, 0xDC}), 1, 800, 600),
               EInvalidGraphic);
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 400L * 1024);
}

TEST(PhotoImage, OnlyRegularFilesAreRead) {
  QTemporaryDir folder;
  std::string bytes, reason;
  EXPECT_FALSE(ReadRegularFile(folder.filePath("none.jpg").toStdString(), 100, bytes, reason));
  EXPECT_EQ(reason, "no such file");
  EXPECT_FALSE(ReadRegularFile(folder.path().toStdString(), 100, bytes, reason));
  EXPECT_EQ(reason, "it is a folder");
  std::string fifo = folder.filePath("fifo").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadRegularFile(fifo, 100, bytes, reason));
  EXPECT_EQ(reason, "it is not a regular file");
}

}  // namespace
