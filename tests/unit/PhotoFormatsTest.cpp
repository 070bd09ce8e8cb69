// The photo formats besides JPEG and PNG (HEIF and AVIF, WebP, TIFF), made with Debian's own
// tools: each shown upright at the fitted size and decoded whole for the face finder, never its
// thumbnail; its face tags read as JPEG's are; the saved tags where the format keeps them, read
// back by exiftool, with every pixel kept; and bad files of each ending in a message.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <cstdio>

#include "Edit.h"
#include "FaceTags.h"
#include "FaceTagsSave.h"
#include "MwgRegions.h"
#include "PhotoForm.h"
#include "PhotoFormatFixtures.h"
#include "PhotoFormats.h"
#include "PhotoImage.h"
#include "PhotoPixels.h"
#include "Text.h"

namespace {

constexpr long MaxPixels = 200L * 1000 * 1000;

// A folder with the halves picture as a PNG, from which each format's photo is made.
struct TFormatFolder {
  QTemporaryDir Folder;
  std::string Source;
  explicit TFormatFolder(int Width = 640, int Height = 480) {
    Source = Path("source.png");
    HalvesPicture(Width, Height).save(QString::fromStdString(Source));
  }
  std::string Path(const std::string& Name) const {
    return Folder.filePath(QString::fromStdString(Name)).toStdString();
  }
  std::string Make(const TFormatMaker& Maker) const {
    return MakeFormat(Folder.path().toStdString(), Source, Maker);
  }
};

TPhotoFormat ExpectedFormat(const std::string& Name) {
  if (Name.ends_with(".heic") || Name.ends_with(".avif")) return TPhotoFormat::Heif;
  if (Name.ends_with(".webp")) return TPhotoFormat::Webp;
  return TPhotoFormat::Tiff;
}

// The colour of the upright RGB pixels at (X, Y).
QColor RgbAt(const TRgbPixels& Pixels, int X, int Y) {
  const uint8_t* p = Pixels.Rgb.data() + (static_cast<std::size_t>(Y) * Pixels.Width + X) * 3;
  return QColor(p[0], p[1], p[2]);
}

TEST(PhotoFormats, EachIsShownAtTheFittedSizeAndDecodedWhole) {
  TFormatFolder folder;
  for (const TFormatMaker& maker : FormatMakers) {
    SCOPED_TRACE(maker.Name);
    std::string path = folder.Make(maker);
    ASSERT_FALSE(path.empty()) << maker.Command;
    std::string bytes = FileBytes(path);
    EXPECT_EQ(PhotoFormatOf(bytes), ExpectedFormat(maker.Name));
    TFrameSize frame = PhotoFrameSize(bytes);
    EXPECT_EQ(frame.Width, 640);
    EXPECT_EQ(frame.Height, 480);

    TPhotoImage shown(bytes, 1, 320, 320);
    EXPECT_EQ(shown.Width(), 320);
    EXPECT_EQ(shown.Height(), 240);
    EXPECT_EQ(shown.Frame().Width, 640);
    EXPECT_TRUE(RedPixel(shown.Image().pixelColor(40, 120)));
    EXPECT_TRUE(BluePixel(shown.Image().pixelColor(280, 120)));

    // The face finder's pixels, turned a quarter by the orientation it is given.
    TRgbPixels pixels = DecodeUprightRgb(bytes, 6, MaxPixels);
    ASSERT_EQ(pixels.Problem, "");
    EXPECT_EQ(pixels.Width, 480);
    EXPECT_EQ(pixels.Height, 640);
    EXPECT_TRUE(RedPixel(RgbAt(pixels, 240, 40)));
    EXPECT_TRUE(BluePixel(RgbAt(pixels, 240, 600)));
  }
}

// HEIF stores its rotation and mirroring as transforms of the image, which heif-enc cannot
// write: libheif's encoder makes them. The photo is shown as they turn it, and an orientation
// its XMP also gives (as phones write) is not applied a second time.
TEST(PhotoFormats, HeifIsTurnedUprightByItsTransforms) {
  TFormatFolder folder;
  const struct {
    heif_orientation Orientation;
    int Width, Height;  // as shown, fitted into 320 x 320
    int RedX, RedY, BlueX, BlueY;
  } cases[] = {
      {heif_orientation_rotate_90_cw, 240, 320, 120, 40, 120, 280},
      {heif_orientation_rotate_270_cw, 240, 320, 120, 280, 120, 40},
      {heif_orientation_rotate_180, 320, 240, 280, 120, 40, 120},
      {heif_orientation_flip_horizontally, 320, 240, 280, 120, 40, 120},
  };
  std::string xmp = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
    xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="6"/></rdf:RDF></x:xmpmeta>)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Orientation);
    std::string path = folder.Path("turned.heic");
    ASSERT_TRUE(WriteHeif(HalvesPicture(640, 480), path, {c.Orientation, xmp}));
    std::string bytes = FileBytes(path);
    TFaceTags tags = ReadFaceTags(path, {});
    EXPECT_EQ(tags.Orientation, 1);
    TPhotoImage shown(bytes, tags.Orientation, 320, 320);
    EXPECT_EQ(shown.Width(), c.Width);
    EXPECT_EQ(shown.Height(), c.Height);
    EXPECT_EQ(PhotoFrameSize(bytes).Width, c.Width * 2);
    EXPECT_TRUE(RedPixel(shown.Image().pixelColor(c.RedX, c.RedY)));
    EXPECT_TRUE(BluePixel(shown.Image().pixelColor(c.BlueX, c.BlueY)));
    TRgbPixels pixels = DecodeUprightRgb(bytes, tags.Orientation, MaxPixels);
    EXPECT_EQ(pixels.Width, c.Width * 2);
    EXPECT_TRUE(RedPixel(RgbAt(pixels, c.RedX * 2, c.RedY * 2)));
    EXPECT_TRUE(BluePixel(RgbAt(pixels, c.BlueX * 2, c.BlueY * 2)));
  }
}

// The first image of a file, never a thumbnail of it: a HEIF with a green thumbnail of its own,
// a TIFF whose second page is green and an animated WebP whose second frame is.
TEST(PhotoFormats, TheFirstImageIsShownNeverAThumbnail) {
  TFormatFolder folder;
  QImage green = HalvesPicture(160, 120, Qt::green);
  std::string heic = folder.Path("thumbnailed.heic");
  THeifWriteOptions options;
  options.Thumbnail = &green;
  ASSERT_TRUE(WriteHeif(HalvesPicture(640, 480), heic, options));
  std::string greenPath = folder.Path("green.png");
  green.save(QString::fromStdString(greenPath));
  std::string tiff = folder.Path("pages.tif");
  ASSERT_EQ(
      std::system(("convert '" + folder.Source + "' '" + greenPath + "' '" + tiff + "'").c_str()),
      0);
  std::string greenFull = folder.Path("green-full.png"), animated = folder.Path("animated.webp");
  HalvesPicture(640, 480, Qt::green).save(QString::fromStdString(greenFull));
  ASSERT_EQ(std::system(("img2webp -q 90 '" + folder.Source + "' '" + greenFull + "' -o '" +
                         animated + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_NE(FileBytes(animated).find("ANMF"), std::string::npos) << "not animated";
  for (const std::string& path : {heic, tiff, animated}) {
    SCOPED_TRACE(path);
    std::string bytes = FileBytes(path);
    TPhotoImage shown(bytes, 1, 320, 320);
    EXPECT_EQ(shown.Frame().Width, 640);
    EXPECT_TRUE(RedPixel(shown.Image().pixelColor(40, 120)));
    EXPECT_TRUE(BluePixel(shown.Image().pixelColor(280, 120)));
  }
}

// Writes a little-endian number into Bytes at At.
void PutLittle(std::string& Bytes, std::size_t At, uint32_t Value, int Size) {
  for (int i = 0; i < Size; ++i) Bytes[At + i] = static_cast<char>(Value >> (8 * i) & 0xFF);
}

// A HEIF file whose images (the coded one and any grid around it) claim Width x Height in their
// spatial-extents properties.
std::string WithHeifExtents(std::string Bytes, uint32_t Width, uint32_t Height) {
  std::size_t at = Bytes.find("ispe");
  if (at == std::string::npos) return "";
  for (; at != std::string::npos; at = Bytes.find("ispe", at + 1))
    for (int i = 0; i < 4; ++i) {
      Bytes[at + 8 + i] = static_cast<char>(Width >> (24 - 8 * i) & 0xFF);
      Bytes[at + 12 + i] = static_cast<char>(Height >> (24 - 8 * i) & 0xFF);
    }
  return Bytes;
}

// A HEIF file whose grid image claims to be made of Tiles tiles (its first "dimg" reference).
std::string WithGridTiles(std::string Bytes, uint16_t Tiles) {
  std::size_t at = Bytes.find("dimg");
  if (at == std::string::npos) return "";
  Bytes[at + 6] = static_cast<char>(Tiles >> 8);
  Bytes[at + 7] = static_cast<char>(Tiles & 0xFF);
  return Bytes;
}

// A lossless WebP whose header claims 16384 x 16384 pixels, with no image data after it.
std::string HugeWebp() {
  std::string chunk = "VP8L";
  std::string data(5, '\0');
  data[0] = 0x2F;
  uint32_t bits = (16383u) | (16383u << 14);
  PutLittle(data, 1, bits, 4);
  data += std::string(63, '\0');  // an even chunk size: no padding byte
  std::string payload = chunk + std::string(4, '\0') + data;
  PutLittle(payload, 4, static_cast<uint32_t>(data.size()), 4);
  std::string file = "RIFF" + std::string(4, '\0') + "WEBP" + payload;
  PutLittle(file, 4, static_cast<uint32_t>(file.size() - 8), 4);
  return file;
}

// An uncompressed little-endian TIFF whose first directory claims Width x Height.
std::string WithTiffSize(std::string Bytes, uint32_t Width, uint32_t Height) {
  auto number = [&](std::size_t At, int Size) {
    uint32_t value = 0;
    for (int i = Size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(Bytes[At + i]);
    return value;
  };
  if (Bytes.compare(0, 2, "II") != 0) return "";
  uint32_t directory = number(4, 4), count = number(directory, 2);
  for (uint32_t i = 0; i < count; ++i) {
    std::size_t entry = directory + 2 + i * 12;
    uint32_t tag = number(entry, 2), type = number(entry + 2, 2);
    if (tag == 256 || tag == 257) {
      if (type == 3) PutLittle(Bytes, entry + 2, 4, 2);  // made a LONG, to hold the size
      PutLittle(Bytes, entry + 8, tag == 256 ? Width : Height, 4);
    }
  }
  return Bytes;
}

TEST(PhotoFormats, BadFilesOfEachFormatGiveAMessage) {
  TFormatFolder folder(64, 48);
  std::string heic = FileBytes(folder.Make(FormatMakers[0]));
  std::string avif = FileBytes(folder.Make(FormatMakers[1]));
  std::string webp = FileBytes(folder.Make(FormatMakers[2]));
  std::string tiff = FileBytes(folder.Make(FormatMakers[4]));
  ASSERT_FALSE(heic.empty() || avif.empty() || webp.empty() || tiff.empty());
  std::string damagedHeic = heic;
  // The boxes after the file-type box, that say where the image is, overwritten.
  for (std::size_t i = 40; i < 120; ++i) damagedHeic[i] = static_cast<char>(0xFF);
  const struct {
    const char* What;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"a HEIF file-type box alone", heic.substr(0, 32), "cannot be read"},
      {"a cut HEIC", heic.substr(0, heic.size() / 2), "cannot be read"},
      {"a HEIC with its boxes overwritten", damagedHeic, "cannot be read"},
      {"a cut AVIF", avif.substr(0, avif.size() / 2), "cannot be read"},
      {"a HEIC of 400 megapixels", WithHeifExtents(heic, 20000, 20000), "too large"},
      {"a HEIC beyond the reader's limits", WithHeifExtents(heic, 100000, 100000), "too large"},
      {"a HEIC grid of 5000 tiles", WithGridTiles(heic, 5000), "too many tiles"},
      {"a cut WebP", webp.substr(0, webp.size() / 2), "cannot be read"},
      {"a WebP header alone", webp.substr(0, 20), "cannot be read"},
      {"a WebP of 268 megapixels", HugeWebp(), "too large"},
      {"a cut TIFF", tiff.substr(0, 16), "cannot be read"},
      {"a TIFF of 400 megapixels", WithTiffSize(tiff, 20000, 20000), "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_FALSE(c.Bytes.empty());
    try {
      TPhotoImage photo(c.Bytes, 1, 100, 100);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
    TRgbPixels pixels = DecodeUprightRgb(c.Bytes, 1, MaxPixels);
    EXPECT_NE(pixels.Problem.find(c.Message), std::string::npos) << pixels.Problem;
    EXPECT_TRUE(pixels.Rgb.empty());
  }
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 400L * 1024);
}

// Each format's XMP, as exiftool writes it, gives its people as a JPEG's does.
TEST(PhotoFormats, TheFaceTagsOfEachFormatAreRead) {
  TFormatFolder folder;
  for (const TFormatMaker& maker : FormatMakers) {
    SCOPED_TRACE(maker.Name);
    std::string path = folder.Make(maker);
    ASSERT_EQ(WriteMwgRegions(path, MwgFace("Anna", 0.25, 0.5, 0.2, 0.3)), 0);
    TFrameSize frame = PhotoFrameSize(FileBytes(path));
    TFaceTags tags = ReadFaceTags(path, {frame.Width, frame.Height});
    ASSERT_EQ(tags.People.size(), 1u);
    EXPECT_EQ(tags.People[0].Name, "Anna");
    EXPECT_NEAR(tags.People[0].Box.Left, 0.15, 1e-6);
    EXPECT_NEAR(tags.People[0].Box.Top, 0.35, 1e-6);
    EXPECT_EQ(tags.Source, maker.Name);
  }
}

// The XMP of a phone's HEIC: the faces its gallery found, as MWG regions without names, and the
// orientation that its transforms already apply.
std::string PhoneXmp() {
  return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
 xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
 xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
 xmlns:mwg-rs="http://www.metadataworkinggroup.com/schemas/regions/"
 xmlns:stDim="http://ns.adobe.com/xap/1.0/sType/Dimensions#"
 xmlns:stArea="http://ns.adobe.com/xmp/sType/Area#" tiff:Orientation="6">
 <mwg-rs:Regions rdf:parseType="Resource">
  <mwg-rs:AppliedToDimensions stDim:w="480" stDim:h="640" stDim:unit="pixel"/>
  <mwg-rs:RegionList><rdf:Bag>
   <rdf:li rdf:parseType="Resource"><mwg-rs:Type>Face</mwg-rs:Type>
    <mwg-rs:Area stArea:x="0.3" stArea:y="0.25" stArea:w="0.2" stArea:h="0.15" stArea:unit="normalized"/></rdf:li>
   <rdf:li rdf:parseType="Resource"><mwg-rs:Type>Face</mwg-rs:Type>
    <mwg-rs:Area stArea:x="0.7" stArea:y="0.75" stArea:w="0.2" stArea:h="0.15" stArea:unit="normalized"/></rdf:li>
  </rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions></rdf:Description></rdf:RDF></x:xmpmeta>)";
}

TEST(PhotoFormats, APhonesUnnamedFacesComeInAsFacesWithoutNames) {
  TFormatFolder folder;
  std::string path = folder.Path("phone.heic");
  ASSERT_TRUE(
      WriteHeif(HalvesPicture(640, 480), path, {heif_orientation_rotate_90_cw, PhoneXmp()}));
  TFrameSize frame = PhotoFrameSize(FileBytes(path));
  EXPECT_EQ(frame.Width, 480);
  TFaceTags tags = ReadFaceTags(path, {frame.Width, frame.Height});
  EXPECT_EQ(tags.Orientation, 1);
  ASSERT_EQ(tags.People.size(), 2u);
  for (const TPerson& person : tags.People) EXPECT_EQ(person.Name, "");
  EXPECT_NEAR(tags.People[0].Box.Left, 0.2, 1e-6);
  EXPECT_NEAR(tags.People[0].Box.Top, 0.175, 1e-6);
  EXPECT_NEAR(tags.People[1].Box.Left, 0.6, 1e-6);
}

// What Command prints.
std::string Output(const std::string& Command) {
  std::string out;
  if (FILE* pipe = popen(Command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// What exiftool reads as the MWG region names of File.
std::string ExiftoolNames(const std::string& File) {
  return Output("exiftool -q -q -s3 -XMP-mwg-rs:RegionName '" + File + "'");
}

// Saving into the photo where the format keeps its tags inside (TIFF, a WebP with an extended
// header), else into the sidecar, whatever was asked; the photo's pixels stay as they were.
TEST(PhotoFormats, TagsAreSavedWhereTheFormatKeepsThem) {
  TFormatFolder folder;
  const struct {
    const char* Name;
    bool WithXmp;  // exiftool puts XMP in first (a WebP then gets an extended header)
    bool Inside;
  } cases[] = {
      {"photo.heic", true, false},
      {"photo.avif", false, false},
      {"photo.webp", false, false},
      {"photo.webp", true, true},
      {"lossless.webp", true, true},
      {"photo.tif", false, true},
      {"lzw.tif", true, true},
      // BigTIFF, which the XMP toolkit does not write (nor exiftool, to give it XMP first).
      {"big.tif", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.WithXmp ? " with XMP" : ""));
    static const TFormatMaker BigTiff = {"big.tif", "convert %in TIFF64:%out"};
    const TFormatMaker* maker = std::string(c.Name) == BigTiff.Name ? &BigTiff : nullptr;
    for (const TFormatMaker& m : FormatMakers)
      if (std::string(m.Name) == c.Name) maker = &m;
    ASSERT_TRUE(maker);
    std::string path = folder.Make(*maker);
    std::remove((path + ".xmp").c_str());
    if (c.WithXmp) {
      ASSERT_EQ(WriteMwgRegions(path, MwgFace("Anna", 0.25, 0.5, 0.2, 0.3)), 0);
    }
    std::string before = FileBytes(path);
    TRgbPixels pixelsBefore = DecodeUprightRgb(before, 1, MaxPixels);
    ASSERT_EQ(pixelsBefore.Problem, "");
    TFrameSize frame = PhotoFrameSize(before);
    TFaceTags tags = ReadFaceTags(path, {frame.Width, frame.Height});
    std::vector<TPerson> people = tags.People;
    people.push_back({"Bob", "", {0.6, 0.2, 0.2, 0.3}});
    TSaveResult result = SaveFaceTags(
        SaveRequest(path, tags, {frame.Width, frame.Height}, people, TSaveTarget::Photo));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    std::string after = FileBytes(path);
    if (c.Inside) {
      EXPECT_EQ(result.Written, std::vector<std::string>{path});
      TRgbPixels pixelsAfter = DecodeUprightRgb(after, 1, MaxPixels);
      EXPECT_EQ(pixelsAfter.Problem, "");
      EXPECT_TRUE(pixelsAfter.Rgb == pixelsBefore.Rgb) << "the pixels changed";
      EXPECT_EQ(ExiftoolNames(path), c.WithXmp ? "Anna, Bob\n" : "Bob\n");
      // exiv2, a second reader, finds the same XMP in the photo.
      std::string xmp = Output("exiv2 -q -pX '" + path + "'");
      EXPECT_NE(xmp.find("Bob"), std::string::npos) << xmp;
    } else {
      EXPECT_EQ(result.Written, std::vector<std::string>{path + ".xmp"});
      EXPECT_EQ(after, before);
      EXPECT_NE(result.Message.find("sidecar"), std::string::npos) << result.Message;
      EXPECT_EQ(ExiftoolNames(path + ".xmp"), c.WithXmp ? "Anna, Bob\n" : "Bob\n");
    }
    TFaceTags again = ReadFaceTags(path, {frame.Width, frame.Height});
    ASSERT_EQ(again.People.size(), people.size());
    EXPECT_EQ(again.People.back().Name, "Bob");
  }
}

// In the photo window: a phone's HEIC opens with its two faces found but not named; one is
// named as the tags are edited, and a save into the photo goes to the sidecar, the caption line
// saying so, the photo untouched.
TEST(PhotoFormats, APhonesFaceNamedInTheWindowIsSavedBesideTheHeic) {
  TFormatFolder folder;
  std::string path = folder.Path("phone.heic");
  ASSERT_TRUE(
      WriteHeif(HalvesPicture(640, 480), path, {heif_orientation_rotate_90_cw, PhoneXmp()}));
  std::string before = FileBytes(path);
  auto form = std::make_unique<TPhotoForm>(path);
  form->AfterConstruction();
  form->QFWaitingGradient1->SetEnabled(false);
  ASSERT_EQ(form->People().size(), 2u);
  form->KeyDown('E', ssCtrl);
  ASSERT_TRUE(form->Editing());
  form->KeyDown(VK_TAB, 0);
  form->KeyDown(VK_F2, 0);
  for (char32_t c : std::u32string(U"Eva")) form->KeyPress(c);
  form->KeyDown(VK_RETURN, 0);
  form->KeyDown('S', ssCtrl | ssShift);
  EXPECT_EQ(form->Udaje->Caption(),
            "saved in phone.heic.xmp; HEIF and AVIF photos keep their tags in the sidecar; 1 face "
            "without a name");
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(ExiftoolNames(path + ".xmp"), "Eva\n");
  TFaceTags back = ReadFaceTags(path, {480, 640});
  ASSERT_EQ(back.People.size(), 2u);
  EXPECT_EQ(back.People[0].Name, "Eva");
  EXPECT_EQ(back.People[1].Name, "");
}

TEST(PhotoFormats, TheListOfPhotoTypesCoversEveryFormat) {
  for (const char* name : {"a.JPG", "b.jpeg", "c.png", "d.HEIC", "e.heif", "f.avif", "g.webp",
                           "h.TIF", "i.tiff", "/x.y/j.hif"})
    EXPECT_TRUE(HasPhotoExtension(name)) << name;
  for (const char* name : {"a.txt", "heic", ".webp", "b.xmp", "c.jpg.xmp"})
    EXPECT_FALSE(HasPhotoExtension(name)) << name;
  const auto& types = PhotoMediaTypes();
  for (const char* type :
       {"image/jpeg", "image/png", "image/heic", "image/avif", "image/webp", "image/tiff"})
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

}  // namespace
