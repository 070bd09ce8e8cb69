// A user's photo as the program first shows it, decoded while the window is made: the photo on
// the screen is the one the decoder gives for the window's size, pixel for pixel, whatever the
// kind of photo (a progressive one ends sharp, not at its first scans); a damaged photo says so
// and a bomb is refused as too large, with the window still there.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"
#include "PhotoFile.h"
#include "PhotoImage.h"
#include "Resources.h"

namespace {

namespace fs = std::filesystem;

// The window's parts above and below the photo.
constexpr int kBar = 20, kBelow = 45 + 10;
// The people list's width.
constexpr int kPeopleList = 220;

class PhotoStart : public ::testing::Test {
 protected:
  PhotoStart() { fs::create_directories(FFolder); }
  ~PhotoStart() override { fs::remove_all(FFolder); }

  // The program's own photograph (a real photo), enlarged to 3000 x 1800 and saved by
  // ImageMagick with Options into Name.
  std::string Photo(const std::string& Name, const std::vector<std::string>& Options) {
    std::string source = FFolder + "/source.jpg", target = FFolder + "/" + Name;
    if (!fs::exists(source)) {
      std::string bytes(reinterpret_cast<const char*>(PhotoJpg2x.Data), PhotoJpg2x.Size);
      EXPECT_TRUE(WriteBytes(source, bytes));
    }
    std::vector<std::string> convert = {"convert", source, "-resize", "3000x1800!"};
    convert.insert(convert.end(), Options.begin(), Options.end());
    convert.push_back(target);
    EXPECT_EQ(RunCommand(convert), 0);
    return target;
  }

  static bool WriteBytes(const std::string& Path, const std::string& Bytes) {
    FILE* file = std::fopen(Path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(Bytes.data(), 1, Bytes.size(), file) == Bytes.size();
    return std::fclose(file) == 0 && ok;
  }

  static std::string Bytes(const std::string& Path) {
    std::string bytes, reason;
    EXPECT_TRUE(ReadRegularFile(Path, 1u << 28, bytes, reason)) << reason;
    return bytes;
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-start-" + std::to_string(getpid()));
};

// Where the shot and the picture from its row Top on first differ, or "" when they are the same.
std::string Difference(const TShot& Shot, const QImage& Whole, int Top) {
  QImage Picture = Whole.copy(0, Top, Whole.width(), Whole.height() - Top);
  if (Shot.Width != Picture.width() || Shot.Height != Picture.height())
    return "sizes " + std::to_string(Shot.Width) + "x" + std::to_string(Shot.Height) + " and " +
           std::to_string(Picture.width()) + "x" + std::to_string(Picture.height());
  for (int y = 0; y < Shot.Height; ++y)
    for (int x = 0; x < Shot.Width; ++x)
      if ((Shot.At(x, y) & 0xFFFFFF) != (Picture.pixel(x, y) & 0xFFFFFF))
        return "at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
               QColor(QRgb(Shot.At(x, y))).name().toStdString() + " shown, " +
               QColor(Picture.pixel(x, y)).name().toStdString() + " decoded";
  return "";
}

TEST_F(PhotoStart, ThePhotoShownIsTheDecodedPhotoForTheWindowsSize) {
  const struct {
    const char* Name;
    std::vector<std::string> Options;
    int Orientation;
  } kinds[] = {
      {"baseline.jpg", {"-quality", "90"}, 1},
      {"progressive.jpg", {"-quality", "90", "-interlace", "JPEG"}, 1},
      {"restarts.jpg", {"-quality", "90", "-define", "jpeg:restart-interval=1"}, 1},
      {"sideways.jpg", {"-quality", "90"}, 6},
      {"photo.png", {}, 1},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    std::string photo = Photo(kind.Name, kind.Options);
    if (kind.Orientation != 1) {
      ASSERT_EQ(RunCommand({"exiftool", "-q", "-q", "-overwrite_original",
                            "-Orientation#=" + std::to_string(kind.Orientation), photo}),
                0);
    }
    TProgramRun run(std::nullopt, BuiltProgram(), true, {photo});
    ASSERT_TRUE(run.WaitForWindow());
    int left, top, width, height;
    ASSERT_TRUE(run.Geometry(left, top, width, height));
    // The people list, open by default where the window with it is at least 1000 pixels wide,
    // stands at the photo's right.
    int photoWidth = width - (width >= 1000 ? kPeopleList : 0);
    int photoHeight = height - kBar - kBelow;
    TPhotoImage decoded(Bytes(photo), kind.Orientation, photoWidth, photoHeight);
    ASSERT_EQ(decoded.Width(), photoWidth);
    ASSERT_EQ(decoded.Height(), photoHeight);
    // The logo overlaps the photo's first row.
    std::string difference;
    EXPECT_TRUE(WaitFor([&] {
      difference = Difference(run.CaptureClient(0, kBar + 1, photoWidth, photoHeight - 1),
                              decoded.Image(), 1);
      return difference.empty();
    })) << difference;
    EXPECT_NE(run.ErrorText().find("no one is tagged"), std::string::npos) << run.ErrorText();
    EXPECT_EQ(run.ErrorText().find("damaged"), std::string::npos) << run.ErrorText();
  }
}

TEST_F(PhotoStart, ADamagedPhotoSaysSoAndABombIsTooLarge) {
  std::string whole = Bytes(Photo("whole.jpg", {"-quality", "90"}));
  std::string cut = FFolder + "/cut.jpg";
  ASSERT_TRUE(WriteBytes(cut, whole.substr(0, whole.size() / 2)));
  // A PNG whose header claims 40000 x 20000 pixels, the checksum made right.
  std::string png = Bytes(Photo("small.png", {"-resize", "64x48!"}));
  std::string header = png.substr(12, 17);
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<char>(40000u >> (24 - 8 * i));
    header[8 + i] = static_cast<char>(20000u >> (24 - 8 * i));
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : header) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  png.replace(12, 17, header);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  std::string bomb = FFolder + "/bomb.png";
  ASSERT_TRUE(WriteBytes(bomb, png));
  const struct {
    std::string Photo;
    const char* Message;
  } cases[] = {
      {cut, "the photo is damaged"},
      {bomb, "too large to show (40000 x 20000 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Photo);
    TProgramRun run(std::nullopt, BuiltProgram(), true, {c.Photo});
    EXPECT_TRUE(WaitFor([&] { return run.ErrorText().find(c.Message) != std::string::npos; }))
        << run.ErrorText();
    EXPECT_FALSE(run.WaitForExit(std::chrono::milliseconds(0))) << "the window went away";
  }
}

}  // namespace
