// The decoding of a user's photo against a reference: the pixels shown are libjpeg's own at the
// scale chosen (one decode, or bands on several threads, or a progressive photo after its first
// scans were shown), the toolkit's for a PNG, and a PNG far larger than the screen is shown
// reduced in bounded memory while a bomb is refused as too large.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "JpegReduced.h"
#include "PhotoDecoding.h"
#include "PhotoImage.h"
#include "PngReduced.h"
#include "Resources.h"
#include "RowReducer.h"

namespace {

std::string ReadAll(const std::string& Path) {
  std::string bytes, reason;
  EXPECT_TRUE(ReadRegularFile(Path, 1u << 30, bytes, reason)) << Path << ": " << reason;
  return bytes;
}

void WriteAll(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary).write(Bytes.data(), static_cast<long>(Bytes.size()));
}

void Shell(const std::string& Command) {
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
}

// The program's own photograph (a real photo, 1568 x 928), as a PPM file in Folder.
std::string SourcePpm(const QTemporaryDir& Folder) {
  std::string jpeg = Folder.filePath("source.jpg").toStdString();
  std::string ppm = Folder.filePath("source.ppm").toStdString();
  WriteAll(jpeg, std::string(reinterpret_cast<const char*>(PhotoJpg2x.Data), PhotoJpg2x.Size));
  Shell("djpeg -ppm -outfile '" + ppm + "' '" + jpeg + "'");
  return ppm;
}

// The photograph saved by cjpeg with Options.
std::string Encoded(const QTemporaryDir& Folder, const std::string& Options) {
  static int count = 0;
  std::string target = Folder.filePath(QString("photo%1.jpg").arg(++count)).toStdString();
  Shell("cjpeg " + Options + " -outfile '" + target + "' '" + SourcePpm(Folder) + "'");
  return ReadAll(target);
}

// libjpeg's own decode of Bytes at the scale Num/8, by djpeg.
QImage Reference(const QTemporaryDir& Folder, const std::string& Bytes, int Num) {
  std::string jpeg = Folder.filePath("reference.jpg").toStdString();
  std::string ppm = Folder.filePath("reference.ppm").toStdString();
  WriteAll(jpeg, Bytes);
  std::string command =
      "djpeg -scale " + std::to_string(Num) + "/8 -ppm -outfile '" + ppm + "' '" + jpeg + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return QImage(QString::fromStdString(ppm)).convertToFormat(QImage::Format_RGB32);
}

// Empty when both pictures have the same size and colours, else where they first differ.
std::string Difference(const QImage& A, const QImage& B) {
  if (A.size() != B.size())
    return "sizes " + std::to_string(A.width()) + "x" + std::to_string(A.height()) + " and " +
           std::to_string(B.width()) + "x" + std::to_string(B.height());
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x)
      if (qRgb(qRed(A.pixel(x, y)), qGreen(A.pixel(x, y)), qBlue(A.pixel(x, y))) !=
          qRgb(qRed(B.pixel(x, y)), qGreen(B.pixel(x, y)), qBlue(B.pixel(x, y))))
        return "at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
               QColor(A.pixel(x, y)).name().toStdString() + " and " +
               QColor(B.pixel(x, y)).name().toStdString();
  return "";
}

auto Exactly(TFrameSize Size) {
  return [Size](TFrameSize) { return Size; };
}

// The size libjpeg gives at Num/8.
TFrameSize Scaled(TFrameSize Frame, int Num) {
  return {(Frame.Width * Num + 7) / 8, (Frame.Height * Num + 7) / 8};
}

TEST(PhotoDecode, ThePhotoShownIsLibjpegsOwnDecodeAtTheScaleChosen) {
  QTemporaryDir folder;
  const struct {
    const char* What;
    const char* Options;
  } kinds[] = {
      {"baseline 4:2:0", "-quality 90"},
      {"baseline 4:4:4", "-quality 90 -sample 1x1"},
      {"progressive", "-quality 90 -progressive"},
      {"restart markers every row", "-quality 90 -restart 1"},
      {"grey, restart markers", "-grayscale -restart 2"},
  };
  for (const auto& kind : kinds) {
    std::string bytes = Encoded(folder, kind.Options);
    for (int num : {8, 4, 2, 1}) {
      SCOPED_TRACE(std::string(kind.What) + " at " + std::to_string(num) + "/8");
      TFrameSize size = Scaled({1568, 928}, num);
      TPhotoImage shown(bytes, 1, size.Width, size.Height);
      EXPECT_EQ(Difference(shown.Image(), Reference(folder, bytes, num)), "");
      EXPECT_EQ(shown.Warning(), "");
    }
  }
}

// Restart markers let bands of the photo decode side by side; the picture is the one a single
// decode gives, byte for byte, at every scale and with a reduction whose blocks straddle bands.
TEST(PhotoDecode, BandsOnSeveralThreadsGiveTheSamePictureAsOneDecode) {
  QTemporaryDir folder;
  const struct {
    const char* What;
    const char* Options;
    bool InBands;
  } kinds[] = {
      {"4:2:0, a row an interval", "-quality 90 -restart 1", true},
      {"4:4:4, three rows an interval", "-quality 90 -sample 1x1 -restart 3", true},
      {"4:2:2", "-quality 90 -sample 2x1 -restart 1", true},
      {"grey", "-grayscale -restart 1", true},
      {"intervals that end inside a row", "-quality 90 -restart 7B", false},
      {"no restart markers", "-quality 90", false},
      {"progressive", "-quality 90 -progressive -restart 1", false},
  };
  const TFrameSize wants[] = {{1568, 928}, {784, 464}, {300, 178}, {61, 36}, {13, 8}};
  for (const auto& kind : kinds) {
    std::string bytes = Encoded(folder, kind.Options);
    for (TFrameSize want : wants) {
      SCOPED_TRACE(std::string(kind.What) + " for " + std::to_string(want.Width));
      TJpegOptions one, several;
      one.Threads = 1;
      several.Threads = 4;
      TReducedPhoto single = DecodeJpegReduced(bytes, Exactly(want), one);
      TReducedPhoto bands = DecodeJpegReduced(bytes, Exactly(want), several);
      ASSERT_EQ(single.Error, "");
      ASSERT_EQ(bands.Error, "");
      EXPECT_EQ(single.Bands, 1);
      EXPECT_EQ(bands.Bands > 1, kind.InBands) << bands.Bands;
      EXPECT_EQ(Difference(single.Image, bands.Image), "");
      EXPECT_EQ(bands.Warning, "");
    }
  }
}

// A damaged band is decoded again as one, so that what shows and the warning are the same.
TEST(PhotoDecode, ADamagedPhotoWithRestartMarkersShowsWhatOneDecodeShows) {
  QTemporaryDir folder;
  std::string bytes = Encoded(folder, "-quality 90 -restart 1");
  std::string cut = bytes.substr(0, bytes.size() * 2 / 3);
  std::string marred = bytes;
  std::size_t restart = marred.find("\xFF\xD5");
  ASSERT_NE(restart, std::string::npos);
  marred[restart + 1] = '\xD2';
  for (const std::string& damaged : {cut, marred}) {
    TJpegOptions one, several;
    one.Threads = 1;
    several.Threads = 4;
    TReducedPhoto single = DecodeJpegReduced(damaged, Exactly({784, 464}), one);
    TReducedPhoto bands = DecodeJpegReduced(damaged, Exactly({784, 464}), several);
    EXPECT_NE(single.Warning.find("damaged"), std::string::npos) << single.Warning;
    EXPECT_EQ(bands.Warning, single.Warning);
    EXPECT_EQ(Difference(single.Image, bands.Image), "");
  }
}

// The reduction by blocks gives each block's mean, the last ones in each direction partial, the
// same whether the rows come in one band or in several that share block rows.
TEST(PhotoDecode, TheReductionGivesTheMeanOfEachBlock) {
  const int width = 37, height = 23;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  uint32_t seed = 12345;
  for (uint32_t& pixel : pixels) {
    seed = seed * 1103515245u + 12345u;
    pixel = 0xFF000000u | (seed >> 8 & 0xFFFFFF);
  }
  for (int factor : {1, 2, 3, 5, 8, 40}) {
    for (const std::vector<int>& cuts :
         {std::vector<int>{0, height}, std::vector<int>{0, 7, 16, height}}) {
      SCOPED_TRACE("factor " + std::to_string(factor) + ", bands " +
                   std::to_string(cuts.size() - 1));
      QImage reduced = ReducedPicture(width, height, factor);
      std::vector<TPartialBlockRow> partials;
      for (std::size_t b = 0; b + 1 < cuts.size(); ++b) {
        TRowReducer reducer(reduced, width, height, factor, cuts[b], cuts[b + 1]);
        for (int y = cuts[b]; y < cuts[b + 1]; ++y) {
          std::copy_n(&pixels[static_cast<std::size_t>(y) * width], width, reducer.NextRow());
          reducer.Add();
        }
        for (TPartialBlockRow& row : reducer.Finish()) partials.push_back(std::move(row));
      }
      TRowReducer::Merge(reduced, std::move(partials));
      ASSERT_EQ(reduced.width(), (width + factor - 1) / factor);
      ASSERT_EQ(reduced.height(), (height + factor - 1) / factor);
      for (int by = 0; by < reduced.height(); ++by)
        for (int bx = 0; bx < reduced.width(); ++bx) {
          uint32_t sum[3] = {}, count = 0;
          for (int y = by * factor; y < std::min(height, (by + 1) * factor); ++y)
            for (int x = bx * factor; x < std::min(width, (bx + 1) * factor); ++x, ++count)
              for (int c = 0; c < 3; ++c)
                sum[c] += pixels[static_cast<std::size_t>(y) * width + x] >> (16 - 8 * c) & 0xFF;
          QRgb got = reduced.pixel(bx, by);
          ASSERT_EQ(qRed(got), static_cast<int>(sum[0] / count)) << bx << ", " << by;
          ASSERT_EQ(qGreen(got), static_cast<int>(sum[1] / count)) << bx << ", " << by;
          ASSERT_EQ(qBlue(got), static_cast<int>(sum[2] / count)) << bx << ", " << by;
        }
    }
  }
}

// A progressive photo shows its first scans at once, then ends sharp: the final picture is the
// one decoded without a preview, and libjpeg's own.
TEST(PhotoDecode, AProgressivePhotoShowsItsFirstScansThenTheWholePhoto) {
  QTemporaryDir folder;
  std::string bytes = Encoded(folder, "-quality 90 -progressive");
  for (int orientation : {1, 6}) {
    SCOPED_TRACE(orientation);
    std::vector<QImage> previews;
    TPhotoImage shown(bytes, orientation, 784, 784, 1,
                      [&](const QImage& Preview) { previews.push_back(Preview); });
    TPhotoImage plain(bytes, orientation, 784, 784);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].size(), shown.Image().size());
    EXPECT_NE(Difference(previews[0], shown.Image()), "") << "the preview was the whole photo";
    EXPECT_EQ(Difference(shown.Image(), plain.Image()), "");
    if (orientation == 1) {
      EXPECT_EQ(Difference(shown.Image(), Reference(folder, bytes, 4)), "");
    }
  }
  std::vector<QImage> previews;
  TPhotoImage baseline(Encoded(folder, "-quality 90"), 1, 800, 800, 1,
                       [&](const QImage& Preview) { previews.push_back(Preview); });
  EXPECT_TRUE(previews.empty()) << "a baseline photo has no first scans to show";
}

// A decoding started before the window knows where the photo shows gives the photo TPhotoImage
// gives for that place, whether it guessed the place right or not; the graphic drawn meanwhile
// has the photo's size from the start and ends as the photo.
TEST(PhotoDecode, ADecodingStartedEarlyGivesThePhotoForThePlaceItShowsIn) {
  QTemporaryDir folder;
  std::string baseline = Encoded(folder, "-quality 90");
  std::string progressive = Encoded(folder, "-quality 90 -progressive");
  const struct {
    const char* What;
    const std::string& Bytes;
    TPhotoPlace Guess, Place;
  } cases[] = {
      {"guessed right", baseline, {800, 600, 1, 1}, {800, 600, 1, 1}},
      {"stored sideways", baseline, {800, 600, 1, 1}, {800, 600, 1, 6}},
      {"another screen", baseline, {1500, 900, 1, 1}, {400, 300, 1, 1}},
      {"a denser screen", baseline, {800, 600, 1, 1}, {800, 600, 2, 1}},
      {"progressive", progressive, {800, 600, 1, 1}, {800, 600, 1, 1}},
      {"progressive, sideways", progressive, {800, 600, 1, 1}, {800, 600, 1, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TPhotoImage expected(c.Bytes, c.Place.Orientation, c.Place.MaxWidth, c.Place.MaxHeight,
                         c.Place.Scale);
    TPhotoDecoding decoding("photo.jpg", c.Bytes, c.Guess);
    EXPECT_EQ(decoding.Bytes(), c.Bytes);
    std::shared_ptr<const TGraphic> pending = decoding.ShowAt(c.Place, PhotoFrameSize(c.Bytes));
    EXPECT_EQ(pending->Width(), expected.Width());
    EXPECT_EQ(pending->Height(), expected.Height());
    std::shared_ptr<const TPhotoImage> photo = decoding.Photo([] { return true; });
    ASSERT_TRUE(photo);
    EXPECT_EQ(Difference(photo->Image(), expected.Image()), "");
    EXPECT_EQ(Difference(pending->Image(), expected.Image()), "");
    EXPECT_EQ(photo->Image().devicePixelRatio(), c.Place.Scale);
  }
}

// A decoding no one shows (its thread waiting for the place) ends with its owner, and one that
// cannot be shown says why.
TEST(PhotoDecode, ADecodingEndsWithItsOwnerAndSaysWhyItCannotBeShown) {
  QTemporaryDir folder;
  std::string bytes = Encoded(folder, "-quality 90");
  { TPhotoDecoding unwanted("photo.jpg", bytes, {800, 600, 1, 1}); }
  std::string cut = bytes.substr(0, 300);
  TPhotoDecoding damaged("cut.jpg", cut, {800, 600, 1, 1});
  std::shared_ptr<const TGraphic> pending = damaged.ShowAt({800, 600, 1, 1}, {1568, 928});
  EXPECT_THROW(damaged.Photo([] { return true; }), EInvalidGraphic);
  EXPECT_TRUE(pending->Image().isNull());
}

// A progressive photo of a hundred megapixels keeps its coefficients (about 300 MB) and opens;
// one far beyond any memory is refused with the reason.
TEST(PhotoDecode, AProgressivePhotoOfAHundredMegapixelsOpens) {
  QTemporaryDir folder;
  std::string bytes = Encoded(folder, "-quality 90 -progressive");
  auto withFrame = [&](int Width, int Height) {
    std::string patched = bytes;
    std::size_t frame = patched.find("\xFF\xC2");
    patched[frame + 5] = static_cast<char>(Height >> 8);
    patched[frame + 6] = static_cast<char>(Height & 0xFF);
    patched[frame + 7] = static_cast<char>(Width >> 8);
    patched[frame + 8] = static_cast<char>(Width & 0xFF);
    return patched;
  };
  // The scans hold a smaller photo: what is missing is filled in, and the photo is called
  // damaged, not too large.
  TPhotoImage big(withFrame(12000, 8500), 1, 1200, 1200);
  EXPECT_EQ(big.Frame().Width, 12000);
  EXPECT_EQ(big.Width(), 1200);
  EXPECT_NE(big.Warning().find("damaged"), std::string::npos) << big.Warning();
  try {
    TPhotoImage huge(withFrame(65000, 65000), 1, 1200, 1200);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& error) {
    std::string message = error.what();
    EXPECT_NE(message.find("too large to show: a progressive JPEG of 4225 megapixels"),
              std::string::npos)
        << message;
  }
}

// A PNG of Width x Height written a row at a time: a left half of red, a right half of blue, both
// with a little texture.
std::string WritePng(const std::string& Path, int Width, int Height, bool Interlaced) {
  FILE* file = std::fopen(Path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng failed";
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return "";
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               PNG_COLOR_TYPE_RGB, Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(Width) * 3);
  int passes = Interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        auto texture = static_cast<png_byte>((x / 16 + y / 16) % 2 * 20);
        bool left = x < Width / 2;
        row[x * 3] = left ? 220 + texture / 2 : texture;
        row[x * 3 + 1] = texture;
        row[x * 3 + 2] = left ? texture : 220 + texture / 2;
      }
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ReadAll(Path);
}

bool Reddish(QColor c) {
  return c.red() > 150 && c.blue() < 100;
}
bool Bluish(QColor c) {
  return c.blue() > 150 && c.red() < 100;
}

// Far more pixels than the toolkit's reader takes (it refuses anything over 128 MB decoded); the
// decoded photo would take 256 MB.
TEST(PhotoDecode, APngLargerThanMemoryWouldAllowIsShownReduced) {
  QTemporaryDir folder;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    std::string bytes = WritePng(folder.filePath("big.png").toStdString(), 8000, 8000, interlaced);
    TPhotoImage photo(bytes, 1, 1000, 800);
    EXPECT_EQ(photo.Frame().Width, 8000);
    EXPECT_EQ(photo.Width(), 800);
    EXPECT_EQ(photo.Height(), 800);
    EXPECT_EQ(photo.Warning(), "");
    EXPECT_TRUE(Reddish(photo.Image().pixelColor(100, 400)));
    EXPECT_TRUE(Bluish(photo.Image().pixelColor(700, 400)));
  }
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 160L * 1024) << "kilobytes at most";
}

// A PNG damaged in its image data shows the rows before the damage and says what is wrong: its
// data are inflated on a worker, which checks each chunk and the stream as the reader would.
TEST(PhotoDecode, APngDamagedInItsImageDataShowsWhatCameBefore) {
  QTemporaryDir folder;
  std::string bytes = WritePng(folder.filePath("damaged.png").toStdString(), 600, 8000, false);
  std::size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string flipped = bytes;
  flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x55);
  const struct {
    const char* What;
    std::string Bytes;
    const char* Warning;
  } cases[] = {
      {"cut short", bytes.substr(0, bytes.size() / 2), "the file ends early"},
      {"a chunk's checksum broken", flipped, "IDAT: CRC error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TPhotoImage photo(c.Bytes, 1, 600, 8000);
    EXPECT_NE(photo.Warning().find("damaged"), std::string::npos) << photo.Warning();
    EXPECT_NE(photo.Warning().find(c.Warning), std::string::npos) << photo.Warning();
    EXPECT_TRUE(Reddish(photo.Image().pixelColor(100, 10)));
    EXPECT_TRUE(Bluish(photo.Image().pixelColor(500, 10)));
  }
  // Whole, it shows whole, to the last row.
  TPhotoImage photo(bytes, 1, 600, 8000);
  EXPECT_EQ(photo.Warning(), "");
  EXPECT_TRUE(Bluish(photo.Image().pixelColor(500, 7999)));
}

// A PNG decoded early is read from its file as it decodes, the decoding holding only its first
// bytes: the photo is the one TPhotoImage gives from the whole file, whether the guess was right
// or not, interlaced or not; a file cut short in its image data shows what it holds.
TEST(PhotoDecode, APngDecodedEarlyIsReadFromItsFileAsItDecodes) {
  QTemporaryDir folder;
  const struct {
    const char* What;
    bool Interlaced;
    std::size_t Keep;  // of the file's bytes, 0 for all
    TPhotoPlace Guess, Place;
  } cases[] = {
      {"guessed right", false, 0, {800, 600, 1, 1}, {800, 600, 1, 1}},
      {"interlaced, another screen", true, 0, {1500, 900, 1, 1}, {400, 300, 1, 6}},
      {"cut short", false, 2, {800, 600, 1, 1}, {800, 600, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string path = folder.filePath("early.png").toStdString();
    std::string bytes = WritePng(path, 1600, 1200, c.Interlaced);
    if (c.Keep) {
      bytes.resize(bytes.size() / c.Keep);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    TPhotoImage expected(bytes, c.Place.Orientation, c.Place.MaxWidth, c.Place.MaxHeight,
                         c.Place.Scale);
    TOpenFile file;
    std::string head, reason;
    ASSERT_TRUE(file.Open(path, MaxPhotoFileBytes, 4096, head, reason)) << reason;
    EXPECT_EQ(head, bytes.substr(0, 4096));
    TPhotoDecoding decoding(path, head, c.Guess, std::move(file));
    std::shared_ptr<const TGraphic> pending = decoding.ShowAt(c.Place, PhotoFrameSize(head));
    std::shared_ptr<const TPhotoImage> photo = decoding.Photo([] { return true; });
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->Warning(), expected.Warning());
    EXPECT_EQ(Difference(photo->Image(), expected.Image()), "");
    EXPECT_EQ(Difference(pending->Image(), expected.Image()), "");
  }
}

// Every kind of PNG shows the toolkit's own colours.
TEST(PhotoDecode, APngShowsTheToolkitsColours) {
  QTemporaryDir folder;
  std::string source = SourcePpm(folder);
  const struct {
    const char* What;
    const char* Options;
  } kinds[] = {
      {"truecolour", "PNG24:"},
      {"with transparency", "-alpha set -channel A -fx 'i/w' +channel PNG32:"},
      {"palette", "-colors 200 PNG8:"},
      {"grey", "-colorspace Gray -depth 8 PNG8:"},
      {"sixteen bits", "-depth 16 PNG48:"},
      {"interlaced", "-interlace PNG PNG24:"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.What);
    std::string options = kind.Options;
    std::size_t split = options.rfind(' ') == std::string::npos ? 0 : options.rfind(' ') + 1;
    std::string path = folder.filePath("kind.png").toStdString();
    Shell("convert '" + source + "' -resize 50% " + options.substr(0, split) + " " +
          options.substr(split) + "'" + path + "'");
    std::string bytes = ReadAll(path);
    QImage reference = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull());
    TPhotoImage photo(bytes, 1, 2000, 2000);
    EXPECT_EQ(Difference(photo.Image(), reference), "");
  }
}

// A PNG claiming more than 500 megapixels is refused as too large before anything is decoded,
// whatever its data hold; one that is merely cut short is damaged.
TEST(PhotoDecode, APngBombIsTooLargeNotDamaged) {
  QTemporaryDir folder;
  std::string small = WritePng(folder.filePath("small.png").toStdString(), 64, 48, false);
  auto withSize = [&](uint32_t Width, uint32_t Height) {
    std::string bytes = small;
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<char>(Width >> (24 - 8 * i));
      bytes[20 + i] = static_cast<char>(Height >> (24 - 8 * i));
    }
    // The header's checksum, so that it reads as a header and not as damage.
    uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data() + 12), 17));
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return bytes;
  };
  const struct {
    const char* What;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"40000 x 20000", withSize(40000, 20000), "too large to show (40000 x 20000 pixels"},
      {"1000000 x 1000000", withSize(1000000, 1000000), "too large"},
      {"cut short", small.substr(0, 70), "cannot be read: the file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      TPhotoImage photo(c.Bytes, 1, 800, 600);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
