// Photos of every format a phone, a camera, a scanner or the web gives, each in a real window:
// shown upright (a HEIC and an AVIF turned by their own rotation transform, a TIFF by its
// orientation tag), with a caption for each tagged person where the face is; and a phone's HEIC
// whose faces its gallery found without names shows no one to point at.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"
#include "PhotoFormatFixtures.h"

namespace {

namespace fs = std::filesystem;

// A face: its square in the stored frame (600 x 1000, turned upright to 1000 x 600 by a quarter
// turn clockwise), its colour and name; and the centre of the face upright.
struct TFace {
  int Left, Top, Right, Bottom;
  const char* Colour;
  const char* Name;
  int UprightX, UprightY;
};

const TFace kFaces[] = {
    {100, 100, 200, 200, "red", "Ann Red", 850, 150},
    {400, 700, 500, 800, "lime", "Ben Green", 250, 450},
    {250, 450, 330, 530, "blue", "Cid Blue", 490, 290},
};

constexpr int kPhotoTop = 20;
constexpr int kCaptionTop = kPhotoTop + 600 + 4;

// How a photo is made: the format, whether the file holds the stored frame and turns it (else
// it holds the upright photo), and whether its regions name the faces.
enum class TKind { Heic, Avif, Webp, Tiff, PhoneHeic };

class PhotoFormatsWindow : public ::testing::TestWithParam<TKind> {
 protected:
  PhotoFormatsWindow() { fs::create_directories(FFolder); }
  ~PhotoFormatsWindow() override { fs::remove_all(FFolder); }

  // The faces drawn on the stored frame, or on the upright photo.
  std::string Picture(bool Upright) {
    std::string path = FFolder + (Upright ? "/upright.png" : "/stored.png");
    std::vector<std::string> convert = {"convert", "-size", Upright ? "1000x600" : "600x1000",
                                        "xc:#c8b48c"};
    for (const TFace& face : kFaces) {
      int half = (face.Right - face.Left) / 2;
      std::string box =
          Upright
              ? std::to_string(face.UprightX - half) + "," + std::to_string(face.UprightY - half) +
                    " " + std::to_string(face.UprightX + half - 1) + "," +
                    std::to_string(face.UprightY + half - 1)
              : std::to_string(face.Left) + "," + std::to_string(face.Top) + " " +
                    std::to_string(face.Right - 1) + "," + std::to_string(face.Bottom - 1);
      convert.insert(convert.end(), {"-fill", face.Colour, "-draw", "rectangle " + box});
    }
    convert.push_back(path);
    EXPECT_EQ(RunCommand(convert), 0);
    return path;
  }

  // The MWG regions of the faces, in the stored frame or upright; unnamed ones as a phone
  // writes them.
  static std::string Regions(bool Upright, bool Named) {
    std::string regions;
    for (const TFace& face : kFaces) {
      double size = face.Right - face.Left;
      char region[256];
      if (Upright)
        std::snprintf(region, sizeof region, "{Area={X=%g,Y=%g,W=%g,H=%g,Unit=normalized}",
                      face.UprightX / 1000.0, face.UprightY / 600.0, size / 1000.0, size / 600.0);
      else
        std::snprintf(region, sizeof region, "{Area={X=%g,Y=%g,W=%g,H=%g,Unit=normalized}",
                      (face.Left + face.Right) / 1200.0, (face.Top + face.Bottom) / 2000.0,
                      size / 600.0, size / 1000.0);
      regions += (regions.empty() ? "" : ",") + std::string(region) +
                 (Named ? std::string(",Name=") + face.Name : std::string()) + ",Type=Face}";
    }
    return regions;
  }

  std::string Photo(TKind Kind) {
    bool heif = Kind == TKind::Heic || Kind == TKind::Avif || Kind == TKind::PhoneHeic;
    std::string photo = FFolder + (heif ? (Kind == TKind::Avif ? "/photo.avif" : "/photo.heic")
                                   : Kind == TKind::Webp ? "/photo.webp"
                                                         : "/photo.tif");
    std::vector<std::string> exiftool = {"exiftool", "-q", "-q", "-overwrite_original"};
    bool upright = true;
    if (heif) {
      THeifWriteOptions options;
      options.Orientation = heif_orientation_rotate_90_cw;
      if (Kind == TKind::Avif) options.Compression = heif_compression_AV1;
      QImage stored(QString::fromStdString(Picture(false)));
      EXPECT_TRUE(WriteHeif(stored, photo, options));
      // A phone also writes the orientation its transform applies.
      if (Kind == TKind::PhoneHeic) exiftool.push_back("-XMP-tiff:Orientation#=6");
    } else if (Kind == TKind::Webp) {
      EXPECT_EQ(RunCommand({"cwebp", "-quiet", "-q", "92", Picture(true), "-o", photo}), 0);
    } else {
      EXPECT_EQ(RunCommand({"convert", Picture(false), "-compress", "lzw", photo}), 0);
      exiftool.push_back("-Orientation#=6");
      upright = false;
    }
    exiftool.push_back("-XMP-mwg-rs:RegionInfo={RegionList=[" +
                       Regions(upright, Kind != TKind::PhoneHeic) + "]}");
    exiftool.push_back(photo);
    EXPECT_EQ(RunCommand(exiftool), 0);
    return photo;
  }

  std::string FFolder = fs::temp_directory_path() / ("foto-formats-" + std::to_string(getpid()));
};

// The colour a pixel is nearest to of the faces' three.
std::string Strongest(uint32_t Pixel) {
  int r = (Pixel >> 16) & 0xFF, g = (Pixel >> 8) & 0xFF, b = Pixel & 0xFF;
  int top = std::max({r, g, b});
  return top == r ? "red" : top == g ? "lime" : "blue";
}

TEST_P(PhotoFormatsWindow, OpensUprightWithItsPeople) {
  TKind kind = GetParam();
  PointerMove(5, 1000);
  TProgramRun run(std::nullopt, BuiltProgram(), true, {Photo(kind)});
  ASSERT_TRUE(run.WaitForWindow());
  int left, top, width, height;
  ASSERT_TRUE(run.Geometry(left, top, width, height));
  // The photo, and the people list beside it.
  EXPECT_EQ(width, 1000 + 220) << run.ErrorText();
  auto caption = [&] { return run.CaptureClient(0, kCaptionTop, 1000, 37); };
  PointerMove(run.ScreenX(40), run.ScreenY(kPhotoTop + 560));
  TShot empty = Settled(caption);
  std::vector<TShot> shots;
  for (const TFace& face : kFaces) {
    SCOPED_TRACE(face.Name);
    uint32_t pixel = run.CaptureClient(face.UprightX, kPhotoTop + face.UprightY, 1, 1).At(0, 0);
    EXPECT_EQ(Strongest(pixel), face.Colour);
    PointerMove(run.ScreenX(face.UprightX), run.ScreenY(kPhotoTop + face.UprightY));
    if (kind == TKind::PhoneHeic) continue;
    ASSERT_TRUE(WaitFor([&] { return !(caption() == empty); })) << run.ErrorText();
    shots.push_back(Settled(caption));
  }
  if (kind == TKind::PhoneHeic) {
    // Faces without names are no people to point at: the caption stays empty.
    EXPECT_TRUE(Settled(caption) == empty);
    EXPECT_NE(run.ErrorText().find("no one is tagged"), std::string::npos) << run.ErrorText();
    return;
  }
  EXPECT_FALSE(shots[0] == shots[1]);
  EXPECT_FALSE(shots[1] == shots[2]);
  EXPECT_FALSE(shots[0] == shots[2]);
  EXPECT_EQ(run.ErrorText().find("foto:"), std::string::npos) << run.ErrorText();
}

std::string KindName(const ::testing::TestParamInfo<TKind>& Info) {
  static const char* const Names[] = {"Heic", "Avif", "Webp", "Tiff", "PhoneHeic"};
  return Names[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(, PhotoFormatsWindow,
                         ::testing::Values(TKind::Heic, TKind::Avif, TKind::Webp, TKind::Tiff,
                                           TKind::PhoneHeic),
                         KindName);

}  // namespace
