// The people of a user's photo as its face tags name them: photos made here, tags written by
// exiftool (the reference writer of this metadata), read back through the rules of every format.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>

#include "FaceTags.h"
#include "PhotoImage.h"
#include "PngChunks.h"
#include "Xmp.h"

namespace {

// A folder of photos for one test.
class FaceTagsTest : public ::testing::Test {
 protected:
  // Only builds a path inside the test's own folder. The file need not exist yet, so the same call
  // serves for names about to be written and for names that must be missing.
  std::string Path(const std::string& Name) const {
    return FFolder.filePath(QString::fromStdString(Name)).toStdString();
  }
  // A plain photo of 300 x 200 pixels, a red square at 30..89 x 20..79 of the stored frame.
  std::string Photo(const std::string& Name, const char* Format = "JPG") const {
    // As fractions of the frame the square is 30/300 = 0.1 from the left, 20/200 = 0.1 from the
    // top, 0.2 wide and 0.3 high. Its centre is therefore 0.2, 0.25, which the orientation test
    // gives as its MWG area; change both together.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    for (int y = 20; y < 80; ++y)
      for (int x = 30; x < 90; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    EXPECT_TRUE(image.save(QString::fromStdString(Path(Name)), Format, 95));
    return Path(Name);
  }
  // Writes tags with exiftool; every argument is one word of its command line.
  void Exiftool(const std::string& File, const std::vector<std::string>& Args) const {
    // The -overwrite_original option keeps exiftool from leaving a backup copy beside the file, so
    // the folder holds only what a test put there.
    std::string command = "exiftool -q -q -m -overwrite_original";
    // Single quotes keep braces, pipes, spaces and # from the shell, so an argument must not
    // contain a single quote itself.
    for (const std::string& arg : Args) command += " '" + arg + "'";
    command += " '" + File + "'";
    // A fatal assertion returns only from this helper, which is why it is void. The calling test
    // is marked as failed but runs on.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Replaces any earlier content. The temporary stream is closed at the end of the statement, so
  // the text is on disk before a test reads the file. Binary mode keeps malformed bytes as given.
  void WriteText(const std::string& Name, const std::string& Text) const {
    std::ofstream(Path(Name), std::ios::binary) << Text;
  }

  // A new fixture object is made for each test, so tests share no files; the folder and its
  // content are deleted with it.
  QTemporaryDir FFolder;
};

// An MWG region list in exiftool's structure syntax.
std::string Mwg(const std::string& Regions) {
  return "-XMP-mwg-rs:RegionInfo={RegionList=[" + Regions + "]}";
}
// X and Y are the centre of the area, not its corner. Extra lands inside the same structure right
// after the type, so it must bring its own leading comma, as in ",Description=in red". Text beyond
// 511 characters is cut, so names must stay short; %g keeps six significant digits.
std::string MwgFace(const char* Name, double X, double Y, double W, double H,
                    const char* Extra = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                "{Area={X=%g,Y=%g,W=%g,H=%g,Unit=normalized},Name=%s,Type=Face%s}", X, Y, W, H,
                Name, Extra);
  return text;
}

// The tolerance absorbs rounding from decimal text and from dividing pixels by the frame size, yet
// is far below one pixel of a 300-pixel width (about 0.0033).
void ExpectBox(const TBox& Box, double Left, double Top, double Width, double Height) {
  EXPECT_NEAR(Box.Left, Left, 1e-6);
  EXPECT_NEAR(Box.Top, Top, 1e-6);
  EXPECT_NEAR(Box.Width, Width, 1e-6);
  EXPECT_NEAR(Box.Height, Height, 1e-6);
}

// Keeps the order of People, so comparing the whole list checks the order and the absence of extra
// people as well as the names.
std::vector<std::string> Names(const TFaceTags& Tags) {
  std::vector<std::string> names;
  for (const TPerson& person : Tags.People) names.push_back(person.Name);
  return names;
}

// Ann's centre 0.2, 0.25 with size 0.2 x 0.3 gives the corner 0.2 - 0.1 = 0.1 and 0.25 - 0.15 =
// 0.1. Ben's four numbers are already left, top, width and height. The pipe is exiftool's escape
// in structure syntax: without it each comma would end the Rectangle field.
TEST_F(FaceTagsTest, MwgAreasAreCentresAndMicrosoftRectanglesAreCorners) {
  std::string photo = Photo("group.jpg");
  Exiftool(photo, {Mwg(MwgFace("Ann", 0.2, 0.25, 0.2, 0.3, ",Description=in red")),
                   "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ben,"
                   "Rectangle=0.5|, 0.1|, 0.25|, 0.5}]}"});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  ASSERT_EQ(Names(tags), (std::vector<std::string>{"Ann", "Ben"}));
  ExpectBox(tags.People[0].Box, 0.1, 0.1, 0.2, 0.3);
  EXPECT_EQ(tags.People[0].Description, "in red");
  // The three escaped bytes are an en dash in UTF-8. It joins name and description; a person
  // without a description, like Ben below, gets the bare name.
  EXPECT_EQ(CaptionOf(tags.People[0]), "Ann \xE2\x80\x93 in red");
  ExpectBox(tags.People[1].Box, 0.5, 0.1, 0.25, 0.5);
  EXPECT_EQ(CaptionOf(tags.People[1]), "Ben");
  EXPECT_EQ(tags.Source, "group.jpg");
}

// Ann stands in MWG and Microsoft tags, Cid in Microsoft and IPTC tags, Dee in IPTC alone. Each
// comes out once, and the differing boxes reveal which format supplied the person.
TEST_F(FaceTagsTest, ANameIsTakenFromMwgFirstThenMicrosoftThenIptc) {
  std::string photo = Photo("both.jpg");
  Exiftool(photo, {Mwg(MwgFace("Ann", 0.5, 0.5, 0.2, 0.2)),
                   "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann,Rectangle=0|, 0|, "
                   "0.1|, 0.1},{PersonDisplayName=Cid,Rectangle=0.6|, 0.6|, 0.1|, 0.1}]}",
                   "-XMP-iptcExt:ImageRegion=[{RegionBoundary={RbShape=rectangle,RbUnit=relative,"
                   "RbX=0.1,RbY=0.1,RbW=0.1,RbH=0.1},PersonInImage=[Cid]},"
                   "{RegionBoundary={RbShape=rectangle,RbUnit=relative,RbX=0.8,RbY=0.1,RbW=0.1,"
                   "RbH=0.1},PersonInImage=[Dee]}]"});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  ASSERT_EQ(Names(tags), (std::vector<std::string>{"Ann", "Cid", "Dee"}));
  ExpectBox(tags.People[0].Box, 0.4, 0.4, 0.2, 0.2);  // MWG's box, not Microsoft's
  ExpectBox(tags.People[1].Box, 0.6, 0.6, 0.1, 0.1);  // Microsoft's box, not IPTC's
  ExpectBox(tags.People[2].Box, 0.8, 0.1, 0.1, 0.1);
}

TEST_F(FaceTagsTest, IptcShapesGiveTheirBounds) {
  std::string photo = Photo("iptc.jpg");
  // Pixel units are divided by the frame size passed to the reader: 30/300 = 0.1, 20/200 = 0.1,
  // 60/300 = 0.2 and 60/200 = 0.3. The last region has a boundary but no PersonInImage, so it must
  // add no one.
  Exiftool(photo, {"-XMP-iptcExt:ImageRegion=["
                   "{RegionBoundary={RbShape=rectangle,RbUnit=pixel,RbX=30,RbY=20,RbW=60,RbH=60},"
                   "PersonInImage=[Rect]},"
                   "{RegionBoundary={RbShape=circle,RbUnit=pixel,RbX=150,RbY=100,RbRx=20},"
                   "PersonInImage=[Round]},"
                   "{RegionBoundary={RbShape=circle,RbUnit=relative,RbX=0.5,RbY=0.5,RbRx=0.1},"
                   "PersonInImage=[Relative]},"
                   "{RegionBoundary={RbShape=polygon,RbUnit=relative,RbVertices=[{RbX=0.5,RbY=0.5},"
                   "{RbX=0.7,RbY=0.6},{RbX=0.6,RbY=0.9}]},PersonInImage=[Poly]},"
                   "{RegionBoundary={RbShape=rectangle,RbUnit=relative,RbX=0.1,RbY=0.1,RbW=0.1,"
                   "RbH=0.1}}]"});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  ASSERT_EQ(Names(tags), (std::vector<std::string>{"Rect", "Round", "Relative", "Poly"}));
  ExpectBox(tags.People[0].Box, 0.1, 0.1, 0.2, 0.3);
  // Centre 150, 100 with radius 20 spans 130..170 across and 80..120 down, so the top is 80/200 =
  // 0.4 and the height 40/200 = 0.2.
  ExpectBox(tags.People[1].Box, 130.0 / 300, 0.4, 40.0 / 300, 0.2);
  // A relative radius is a fraction of the width: 30 pixels both ways.
  ExpectBox(tags.People[2].Box, 0.4, 0.35, 0.2, 0.3);
  // The polygon's bounds run from its smallest to its largest vertex: 0.5..0.7 across and 0.5..0.9
  // down.
  ExpectBox(tags.People[3].Box, 0.5, 0.5, 0.2, 0.4);
}

TEST_F(FaceTagsTest, FacesNamedOrNotAndNamedPetsOfRealSizeCountAndBoxesAreClamped) {
  std::string photo = Photo("kinds.jpg");
  Exiftool(photo, {Mwg(MwgFace("Face", 0.5, 0.5, 0.1, 0.1) + "," +
                       "{Area={X=0.2,Y=0.2,W=0.1,H=0.1,Unit=normalized},Name=Rex,Type=Pet}," +
                       "{Area={X=0.2,Y=0.2,W=0.1,H=0.1,Unit=normalized},Name=Lens,Type=Focus}," +
                       "{Area={X=0.2,Y=0.2,W=0.1,H=0.1,Unit=normalized},Name=Code,Type=BarCode}," +
                       "{Area={X=0.3,Y=0.3,W=0.1,H=0.1,Unit=normalized},Type=Face}," +
                       MwgFace("Everyone", 0.5, 0.5, 1, 1) + "," +
                       MwgFace("Wide", 0.5, 0.5, 1, 0.5) + "," + MwgFace("Flat", 0.5, 0.5, 0.2, 0) +
                       "," + MwgFace("Edge", 0.95, 0.0, 0.2, 0.2) + "," +
                       MwgFace("Outside", 1.5, 1.5, 0.2, 0.2))});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  // The face without a name is one no one has named yet: a person with an empty name.
  ASSERT_EQ(Names(tags), (std::vector<std::string>{"Face", "Rex", "", "Wide", "Edge"}));
  EXPECT_EQ(tags.People[0].Type, "Face");
  EXPECT_EQ(tags.People[1].Type, "Pet");
  ExpectBox(tags.People[2].Box, 0.25, 0.25, 0.1, 0.1);
  ExpectBox(tags.People[3].Box, 0, 0.25, 1, 0.5);
  ExpectBox(tags.People[4].Box, 0.85, 0, 0.15, 0.1);
}

// Every EXIF orientation turns the pixels and the boxes alike: the red square of the stored
// frame lies under its person's box in the upright photo.
TEST_F(FaceTagsTest, EveryOrientationTurnsPixelsAndBoxesAlike) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    std::string photo = Photo("turned" + std::to_string(orientation) + ".jpg");
    // The # after the tag name, in the argument below, makes exiftool take the raw number instead
    // of a printed description.
    Exiftool(photo, {Mwg(MwgFace("Red", 0.2, 0.25, 0.2, 0.3)),
                     "-Orientation#=" + std::to_string(orientation)});
    // The size given is that of the stored frame for all orientations, although the boxes that
    // come back belong to the upright photo.
    TFaceTags tags = ReadFaceTags(photo, {300, 200});
    EXPECT_EQ(tags.Orientation, orientation);
    ASSERT_EQ(tags.People.size(), 1u);
    std::string bytes, reason;
    ASSERT_TRUE(ReadRegularFile(photo, 1 << 20, bytes, reason)) << reason;
    // The limits of 1000 exceed both sides of the photo, and the checks below expect its size
    // unscaled.
    TPhotoImage image(bytes, tags.Orientation, 1000, 1000);
    // Orientations 5 to 8 include a quarter turn, so width and height change places.
    bool sideways = orientation >= 5;
    EXPECT_EQ(image.Width(), sideways ? 200 : 300);
    EXPECT_EQ(image.Height(), sideways ? 300 : 200);
    // For orientation 6 the stored box 0.1, 0.1, 0.2, 0.3 becomes left 1 - 0.1 - 0.3 = 0.6, top
    // 0.1, width 0.3, height 0.2. Its centre in the 200 x 300 photo is pixel 150, 60.
    const TBox& box = tags.People[0].Box;
    QColor centre =
        image.Image().pixelColor(static_cast<int>((box.Left + box.Width / 2) * image.Width()),
                                 static_cast<int>((box.Top + box.Height / 2) * image.Height()));
    // JPEG is lossy, so the colour is tested against thresholds rather than for exact red.
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    // Just outside the box the photo is grey again.
    QColor outside = image.Image().pixelColor(
        std::min(image.Width() - 1, static_cast<int>((box.Left + box.Width) * image.Width()) + 3),
        static_cast<int>((box.Top + box.Height / 2) * image.Height()));
    // The sample lies three pixels right of the box, which clears the blur of JPEG at the square's
    // edge, and is held to the last column should the box end near the photo's side.
    EXPECT_GT(outside.green(), 150);
  }
}

TEST_F(FaceTagsTest, TheUprightBoxOfEveryOrientation) {
  // Four different numbers off the centre make each of the eight results distinct, so a confused
  // flip or turn cannot pass by symmetry.
  const TBox stored{0.1, 0.2, 0.3, 0.4};
  // Entry o - 1 belongs to orientation o. Orientation 2 mirrors the left edge: 1 - 0.1 - 0.3 =
  // 0.6. Orientation 6 takes its left from the stored top, 1 - 0.2 - 0.4 = 0.4, and swaps the
  // sides to 0.4 x 0.3.
  const TBox upright[8] = {{0.1, 0.2, 0.3, 0.4}, {0.6, 0.2, 0.3, 0.4}, {0.6, 0.4, 0.3, 0.4},
                           {0.1, 0.4, 0.3, 0.4}, {0.2, 0.1, 0.4, 0.3}, {0.4, 0.1, 0.4, 0.3},
                           {0.4, 0.6, 0.4, 0.3}, {0.2, 0.6, 0.4, 0.3}};
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    TBox box = UprightBox(stored, o);
    ExpectBox(box, upright[o - 1].Left, upright[o - 1].Top, upright[o - 1].Width,
              upright[o - 1].Height);
    // StoredBox must undo UprightBox for the same orientation, including the swap of sides in 5 to
    // 8.
    ExpectBox(StoredBox(box, o), stored.Left, stored.Top, stored.Width, stored.Height);
  }
}

// The steps build on one another: each adds to the files already in the folder, so their order
// cannot be changed.
TEST_F(FaceTagsTest, ASidecarWithRegionsWinsOverTheEmbeddedOnes) {
  std::string photo = Photo("side.jpg");
  Exiftool(photo, {Mwg(MwgFace("Inside", 0.5, 0.5, 0.1, 0.1)), "-Orientation#=1"});
  // Without a sidecar: the embedded people.
  EXPECT_EQ(Names(ReadFaceTags(photo, {300, 200})), (std::vector<std::string>{"Inside"}));
  // A sidecar without regions (only an orientation) leaves them, but turns the photo, since
  // the photo's own orientation is 1.
  Exiftool(Path("side.jpg.xmp"), {"-XMP-tiff:Orientation#=6"});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  EXPECT_EQ(Names(tags), (std::vector<std::string>{"Inside"}));
  EXPECT_EQ(tags.Orientation, 6);
  // "side.XMP" in another letter case, with regions: it wins.
  Exiftool(Path("side.XMP"), {Mwg(MwgFace("Beside", 0.2, 0.2, 0.1, 0.1))});
  // Both sidecars exist now. The one named after the full photo name holds only an orientation, so
  // the search goes on to the one that has regions.
  tags = ReadFaceTags(photo, {300, 200});
  EXPECT_EQ(Names(tags), (std::vector<std::string>{"Beside"}));
  EXPECT_EQ(tags.Source, "side.XMP");
  // "side.jpg.xmp" comes first once it has regions too.
  Exiftool(Path("side.jpg.xmp"), {Mwg(MwgFace("First", 0.2, 0.2, 0.1, 0.1))});
  EXPECT_EQ(Names(ReadFaceTags(photo, {300, 200})), (std::vector<std::string>{"First"}));
}

// A sidecar whose MWG regions name no one (every box deleted there) still wins; one without any
// regions structure does not. The sidecar in use and both files' stamps are told.
TEST_F(FaceTagsTest, ASidecarWithAnEmptyRegionListWins) {
  std::string photo = Photo("empty.jpg");
  Exiftool(photo, {Mwg(MwgFace("Inside", 0.5, 0.5, 0.1, 0.1))});
  WriteText("empty.jpg.xmp", R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
  tiff:Make="Nobody"/></rdf:RDF></x:xmpmeta>)");
  // This sidecar carries a tag but no regions, so the embedded person remains. It is still
  // reported as the sidecar, with its stamp.
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  EXPECT_EQ(Names(tags), (std::vector<std::string>{"Inside"}));
  EXPECT_EQ(tags.Sidecar, Path("empty.jpg.xmp"));
  EXPECT_EQ(tags.PhotoStamp, StampOf(photo));
  EXPECT_EQ(tags.SidecarStamp, StampOf(Path("empty.jpg.xmp")));
  EXPECT_TRUE(tags.SidecarStamp.Exists);
  EXPECT_NE(tags.PhotoStamp, tags.SidecarStamp);

  // Two ways to name no one: an empty list, and a list whose only region has a type that is not
  // counted. Both must suppress the embedded person.
  const std::string regions[] = {
      "<r:RegionList><rdf:Bag/></r:RegionList>",
      "<r:RegionList><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><r:Type>Focus</r:Type>"
      "<r:Name>Lens</r:Name><r:Area a:x=\"0.5\" a:y=\"0.5\" a:w=\"0.1\" a:h=\"0.1\"/>"
      "</rdf:li></rdf:Bag></r:RegionList>"};
  for (const std::string& list : regions) {
    SCOPED_TRACE(list);
    // The first sidecar, empty.jpg.xmp, is still there without regions, so this also checks that
    // it is passed over for empty.xmp. Each pass overwrites the file.
    WriteText("empty.xmp",
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
              "rdf:about=\"\" xmlns:r=\"http://www.metadataworkinggroup.com/schemas/regions/\" "
              "xmlns:a=\"http://ns.adobe.com/xmp/sType/Area#\"><r:Regions "
              "rdf:parseType=\"Resource\">" +
                  list + "</r:Regions></rdf:Description></rdf:RDF></x:xmpmeta>");
    tags = ReadFaceTags(photo, {300, 200});
    EXPECT_TRUE(tags.People.empty());
    EXPECT_EQ(tags.Source, "");
    EXPECT_EQ(tags.Sidecar, Path("empty.xmp"));
    EXPECT_EQ(tags.SidecarStamp, StampOf(Path("empty.xmp")));
  }
  // Asking for the stamp of a missing file is allowed and yields one whose Exists is false.
  EXPECT_FALSE(StampOf(Path("none.xmp")).Exists);
}

// The counterpart of the test where a photo of orientation 1 is turned by its sidecar: here the
// photo says 3, so the sidecar's 6 is ignored even though that sidecar has regions.
TEST_F(FaceTagsTest, TheSidecarsOrientationYieldsToThePhotosOwn) {
  std::string photo = Photo("own.jpg");
  Exiftool(photo, {"-Orientation#=3"});
  Exiftool(Path("own.xmp"), {"-XMP-tiff:Orientation#=6", Mwg(MwgFace("A", 0.5, 0.5, 0.1, 0.1))});
  EXPECT_EQ(ReadFaceTags(photo, {300, 200}).Orientation, 3);
}

TEST_F(FaceTagsTest, ExtendedXmpOverManySegmentsIsRead) {
  std::string photo = Photo("many.jpg");
  // A JPEG segment's length field has two bytes, so one segment holds less than 64 KiB. The long
  // names push the region list well past that and force exiftool to split it. Each name is unique,
  // so no two regions can merge into one person.
  std::string regions;
  for (int i = 0; i < 700; ++i) {
    if (i) regions += ",";
    regions += MwgFace(("Person " + std::to_string(i) + " of a rather long list of names").c_str(),
                       (i + 0.5) / 700, 0.5, 0.001, 0.1);
  }
  Exiftool(photo, {Mwg(regions)});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  ASSERT_EQ(tags.People.size(), 700u);
  // The last person shows that the end of the split packet was joined on and that the order was
  // kept.
  EXPECT_EQ(tags.People[699].Name, "Person 699 of a rather long list of names");
}

// A portion of extended XMP that announces a full length larger than the photo makes the photo
// read as one without XMP (the toolkit would set aside that much first), wherever it lies: in a
// segment of its own, past bytes that are no segment, or across the reader's 64 KiB steps. One
// that announces a length the photo can hold is left to the toolkit, which reads the photo's
// people as ever.
TEST_F(FaceTagsTest, ExtendedXmpAnnouncingMoreThanThePhotoIsNotRead) {
  // Builds one JPEG segment: 0xFF, the marker, then a big-endian length that counts its own two
  // bytes and the content but not the marker. Content may be at most 65533 bytes.
  auto segment = [](uint8_t Marker, const std::string& Content) {
    std::size_t length = Content.size() + 2;
    return std::string{'\xFF', static_cast<char>(Marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           Content;
  };
  // Comment segments that take exactly Bytes bytes.
  auto filler = [&segment](std::size_t Bytes) {
    std::string bytes;
    while (Bytes > 0) {
      // A segment takes 4 to 65537 bytes. Should a full one leave a rest of 1 to 3 bytes, which no
      // segment can fill, a shorter one is taken: 65539 is split into 65000 and 539. Bytes itself
      // must be 0 or at least 4.
      std::size_t take =
          Bytes > 65537 && Bytes - 65537 < 4 ? 65000 : std::min<std::size_t>(Bytes, 65537);
      bytes += segment(0xFE, std::string(take - 4, 'c'));
      Bytes -= take;
    }
    return bytes;
  };
  auto portion = [&segment](uint32_t Announced) {
    // The count of 35 keeps the zero byte that ends the signature, which a plain string conversion
    // would drop. A 32-character identifier follows, then the announced full length, highest byte
    // first, then the portion's offset, here zero.
    std::string content =
        std::string("http://ns.adobe.com/xmp/extension/\0", 35) + std::string(32, 'A');
    for (int shift = 24; shift >= 0; shift -= 8)
      content += static_cast<char>((Announced >> shift) & 0xFF);
    return segment(0xE1, content + std::string(4, '\0') + "<x:xmpmeta/>");
  };
  const struct {
    const char* Name;
    bool Announces4GiB;
    std::size_t Before;  // bytes of comment segments before the portion
    const char* Damage;  // bytes that are no segment, right before the portion
    bool Refused;
  } cases[] = {{"segment", true, 0, "", true},
               {"past damage", true, 0, "\xE8\x16\x00\x00", true},
               {"across 64 KiB", true, (1u << 16) - 20 - 4, "", true},
               {"possible length", false, 0, "", false}};
  // The photo is made afresh on each pass, so inserted bytes do not pile up. Ann's valid tags are
  // in each one: losing her shows a refusal, keeping her shows that the portion did no harm.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string photo = Photo("portion.jpg");
    Exiftool(photo, {Mwg(MwgFace("Ann", 0.5, 0.5, 0.2, 0.2))});
    std::ifstream in(photo, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Offset 2 is right behind the marker that starts a JPEG. 0xFFFFFFFF is one byte short of 4
    // GiB, far beyond the file's size, while 100 bytes fit in it easily.
    bytes.insert(2, filler(c.Before) + c.Damage + portion(c.Announces4GiB ? 0xFFFFFFFFu : 100u));
    std::ofstream(photo, std::ios::binary | std::ios::trunc) << bytes;
    if (c.Before) {
      // Two start bytes, 65512 bytes of filler and the portion's own 4-byte header put the
      // signature at 65518. It has 35 bytes, so 18 lie before the 64 KiB mark and 17 after it;
      // this guards the case against changes to the filler.
      ASSERT_EQ(bytes.find("http://ns.adobe.com/xmp/extension/"), std::size_t{2} + (1u << 16) - 20);
    }
    EXPECT_EQ(AnnouncesImpossibleExtendedXmp(photo), c.Refused);
    EXPECT_EQ(ReadFaceTags(photo, {300, 200}).People.size(), c.Refused ? 0u : 1u);
  }
}

// A sidecar written with other prefixes than the usual ones, as some tools do.
TEST_F(FaceTagsTest, AnyNamespacePrefixReads) {
  // The photo itself gets no tags, so the person found can only come from the sidecar.
  std::string photo = Photo("odd.jpg");
  WriteText("odd.xmp", R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:ns9="http://www.metadataworkinggroup.com/schemas/regions/"
  xmlns:prefix1="http://ns.adobe.com/xmp/sType/Area#">
<ns9:Regions rdf:parseType="Resource"><ns9:RegionList><rdf:Bag>
<rdf:li rdf:parseType="Resource"><ns9:Name>Odd</ns9:Name><ns9:Type>Face</ns9:Type>
<ns9:Area prefix1:x="0.5" prefix1:y="0.5" prefix1:w="0.2" prefix1:h="0.2"/></rdf:li>
</rdf:Bag></ns9:RegionList></ns9:Regions></rdf:Description></rdf:RDF></x:xmpmeta>)");
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  ASSERT_EQ(Names(tags), (std::vector<std::string>{"Odd"}));
  ExpectBox(tags.People[0].Box, 0.4, 0.4, 0.2, 0.2);
}

// A sidecar with hostile content: each is read without a crash, a hang or a huge allocation,
// and gives the people it validly names, if any.
TEST_F(FaceTagsTest, HostileSidecarsGiveNoOneOrWhatIsValid) {
  // X is text so that values such as NaN can be passed. The region has no type, and the cases
  // below expect it to count as a person all the same.
  auto region = [](const std::string& Name, const std::string& X) {
    return "<rdf:li rdf:parseType=\"Resource\"><r:Name>" + Name + "</r:Name><r:Area a:x=\"" + X +
           "\" a:y=\"0.5\" a:w=\"0.1\" a:h=\"0.1\"/></rdf:li>";
  };
  auto packet = [](const std::string& Items) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" xmlns:r=\"http://www.metadataworkinggroup.com/schemas/regions/\" "
           "xmlns:a=\"http://ns.adobe.com/xmp/sType/Area#\"><r:Regions "
           "rdf:parseType=\"Resource\"><r:RegionList><rdf:Bag>" +
           Items + "</rdf:Bag></r:RegionList></r:Regions></rdf:Description></rdf:RDF></x:xmpmeta>";
  };
  std::string many;
  // All boxes are equal but the names differ, so the count is held down by MaxRegions and not by
  // merging.
  for (int i = 0; i < 100000; ++i) many += region("P" + std::to_string(i), "0.5");
  const struct {
    const char* What;
    std::string Text;
    std::size_t People;
  } cases[] = {
      {"unclosed tags", packet(region("A", "0.5")).substr(0, 400), 0},
      {"an entity bomb",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
       "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
           packet(region("&c;", "0.5")),
       0},
      {"100000 regions", packet(many), static_cast<std::size_t>(MaxRegions)},
      {"not a number and negative boxes",
       packet(region("N", "NaN") + region("M", "-0.5") + region("I", "inf") + region("V", "0.5")),
       1},
      {"a 1 MB name", packet(region(std::string(1 << 20, 'x'), "0.5")), 1},
      {"bytes that are not UTF-8", packet(region("Ji\xF8\xED", "0.5")), 1},
  };
  std::string photo = Photo("hostile.jpg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteText("hostile.xmp", c.Text);
    TFaceTags tags = ReadFaceTags(photo, {300, 200});
    EXPECT_EQ(tags.People.size(), c.People);
    for (const TPerson& person : tags.People) {
      // The megabyte name must come back cut to the limit. Cleaning a name a second time must
      // change nothing, which shows that the reader already cleaned it.
      EXPECT_LE(person.Name.size(), MaxNameBytes);
      EXPECT_EQ(CleanText(person.Name, MaxNameBytes), person.Name);  // well-formed UTF-8
    }
  }
}

TEST_F(FaceTagsTest, SidecarsThatAreNoFilesAreLeftAlone) {
  std::string photo = Photo("odd.jpg");
  Exiftool(photo, {Mwg(MwgFace("Inside", 0.5, 0.5, 0.1, 0.1))});
  // Three sidecar names are taken by a folder, a pipe and a link to itself. Opening a pipe for
  // reading can block until a writer comes, so a reader that tried would hang here. The names
  // odd.xmp and ODD.xmp need a file system that tells letter case apart.
  QDir(FFolder.path()).mkdir("odd.jpg.xmp");
  ASSERT_EQ(mkfifo(Path("odd.xmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("ODD.xmp", Path("ODD.xmp").c_str()), 0);
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  EXPECT_EQ(Names(tags), (std::vector<std::string>{"Inside"}));
  // One note for each of the three, so they are passed over but not silently.
  EXPECT_EQ(tags.Notes.size(), 3u);
}

TEST(FaceTagText, TextIsCleanedAndCut) {
  // Space at the ends goes, and the line break inside becomes a single space.
  EXPECT_EQ(CleanText("  Ann\nLee\t ", 100), "Ann Lee");
  EXPECT_EQ(CleanText("Ji\xC5\x99\xC3\xAD", 100), "Ji\xC5\x99\xC3\xAD");
  // The literal is split so that the b is not read as a further digit of the hex escape. The stray
  // byte becomes U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(CleanText("a\xFF"
                      "b",
                      100),
            "a\xEF\xBF\xBD"
            "b");
  // These bytes encode a surrogate, which UTF-8 forbids, so each of the three is replaced on its
  // own.
  EXPECT_EQ(CleanText("\xED\xA0\x80", 100), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // The last letter takes two bytes, four in all. A limit of 3 would split it, so it is dropped
  // whole.
  EXPECT_EQ(CleanText("ab\xC5\x99", 3), "ab");
  EXPECT_EQ(CleanText(" \n ", 10), "");
}

// The markup of XML in the encodings XML allows.
std::string Encoded(const std::string& Ascii, int Width, bool Big) {
  std::string result;
  for (char c : Ascii)
    for (int i = 0; i < Width; ++i) result += (Big ? i == Width - 1 : i == 0) ? c : '\0';
  return result;
}

TEST(XmpNesting, OnlyMarkupNestedTooDeeplyCounts) {
  auto nest = [](int Levels, const std::string& Open = "<a>", const std::string& Close = "</a>") {
    std::string text;
    for (int i = 0; i < Levels; ++i) text += Open;
    for (int i = 0; i < Levels; ++i) text += Close;
    return text;
  };
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "<a b='>' c=\"/>\"/><!-- <a> --><![CDATA[<a>]]><?a <a>?>";
  std::string binary;
  for (int i = 0; i < 10000; ++i) binary += "<a>" + std::string(1, static_cast<char>(i % 7 + 1));
  const struct {
    const char* What;
    std::string Text;
    bool TooDeep;
  } cases[] = {
      {"as deep as allowed", nest(MaxXmpNesting), false},
      {"one level more", nest(MaxXmpNesting + 1), true},
      {"30000 levels", nest(30000), true},
      {"empty elements, comments, sections, instructions, quoted markup", many, false},
      {"elements closed at once", nest(1) + std::string(), false},
      {"open tags with attributes", nest(300, "<a x='1' y=\"2\">"), true},
      {"UTF-16, little end first", Encoded(nest(300), 2, false), true},
      {"UTF-16, big end first", Encoded(nest(300), 2, true), true},
      {"UTF-32, little end first", Encoded(nest(300), 4, false), true},
      {"UTF-32, big end first", Encoded(nest(300), 4, true), true},
      {"UTF-16 within its limit", Encoded(nest(MaxXmpNesting), 2, false), false},
      {"names of other scripts", nest(300, "<\xC3\xA1\xE6\x9D\x8E>", "</\xC3\xA1\xE6\x9D\x8E>"),
       true},
      {"bytes that are no text between the tags", binary, false},
      {"a declaration with brackets", "<!DOCTYPE x [<!ENTITY a '<b>'>]>" + nest(10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(NestsTooDeeply(c.Text), c.TooDeep);
  }
}

// XMP nested some ten thousand levels deep (which would overflow the stack of the toolkit's
// parser) in a sidecar, in a photo's packet, in extended XMP split over many small portions or
// in a PNG file is refused with a note; the photo is read as one without those tags. XMP nested
// deep but within the limit is read.
TEST_F(FaceTagsTest, DeeplyNestedXmpIsRefusedAndThePhotoStillReads) {
  auto deep = [](int Levels) {
    std::string open, close;
    for (int i = 0; i < Levels; ++i) open += "<d:a rdf:parseType='Resource'>", close += "</d:a>";
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "rdf:about='' xmlns:d='http://example.com/deep/'>" +
           open + close + "</rdf:Description></rdf:RDF></x:xmpmeta>";
  };
  auto segment = [](uint8_t Marker, const std::string& Content) {
    std::size_t length = Content.size() + 2;
    return std::string{'\xFF', static_cast<char>(Marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           Content;
  };
  auto read = [](const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto insert = [&](const std::string& Photo, std::size_t At, const std::string& Bytes) {
    std::string bytes = read(Photo);
    bytes.insert(At, Bytes);
    std::ofstream(Photo, std::ios::binary | std::ios::trunc) << bytes;
  };

  // A sidecar 1 MB deep, in UTF-8 and in UTF-16: the photo's own people are read.
  std::string photo = Photo("deep.jpg");
  Exiftool(photo, {Mwg(MwgFace("Ann", 0.5, 0.5, 0.2, 0.2))});
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    std::string text = deep(30000);
    WriteText("deep.xmp", wide ? "\xFF\xFE" + Encoded(text, 2, false) : text);
    TFaceTags tags = ReadFaceTags(photo, {300, 200});
    EXPECT_EQ(Names(tags), std::vector<std::string>{"Ann"});
    ASSERT_EQ(tags.Notes.size(), 1u);
    EXPECT_NE(tags.Notes[0].find("too deeply nested"), std::string::npos) << tags.Notes[0];
  }
  std::filesystem::remove(Path("deep.xmp"));

  // Within the limit: read, people and all.
  std::string fine = deep(MaxXmpNesting - 10);
  fine.insert(fine.find("</rdf:Description>"),
              "</rdf:Description><rdf:Description rdf:about='' "
              "xmlns:r='http://www.metadataworkinggroup.com/schemas/regions/' "
              "xmlns:s='http://ns.adobe.com/xmp/sType/Area#'><r:Regions rdf:parseType='Resource'>"
              "<r:RegionList><rdf:Bag><rdf:li rdf:parseType='Resource'><r:Name>Deep</r:Name>"
              "<r:Type>Face</r:Type><r:Area s:x='0.5' s:y='0.5' s:w='0.1' s:h='0.1'/></rdf:li>"
              "</rdf:Bag></r:RegionList></r:Regions>");
  WriteText("fine.xmp", fine);
  std::string finePhoto = Photo("fine.jpg");
  EXPECT_EQ(Names(ReadFaceTags(finePhoto, {300, 200})), std::vector<std::string>{"Deep"});

  // In the photo's own packet (as deep as a segment holds), in extended XMP of 200-byte portions,
  // and in a PNG file's XMP chunk.
  std::string packet = Photo("packet.jpg");
  std::string text = deep(1500);
  ASSERT_LT(text.size(), 65000u);
  insert(packet, 2, segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + text));

  std::string extended = Photo("extended.jpg");
  const std::string guid(32, 'A');
  std::string main =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='" +
      guid + "'/></rdf:RDF></x:xmpmeta>";
  std::string portions = segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + main);
  std::string body = deep(30000);
  for (std::size_t offset = 0; offset < body.size(); offset += 200) {
    std::string head = std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid;
    for (std::size_t number : {body.size(), offset})
      for (int shift = 24; shift >= 0; shift -= 8)
        head += static_cast<char>((number >> shift) & 0xFF);
    portions += segment(0xE1, head + body.substr(offset, 200));
  }
  insert(extended, 2, portions);

  std::string png = Photo("drawn.png", "PNG");
  insert(png, kAfterPngHeader, PngXmpChunk(deep(30000)));

  for (const std::string& file : {packet, extended, png}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(FileNestsTooDeeply(file));
    std::string reason;
    EXPECT_EQ(TXmpMeta::FromFile(file, &reason), nullptr);
    EXPECT_EQ(reason, TooDeeplyNested);
    TFaceTags tags = ReadFaceTags(file, {300, 200});
    EXPECT_TRUE(tags.People.empty());
    ASSERT_EQ(tags.Notes.size(), 1u);
    EXPECT_NE(tags.Notes[0].find("too deeply nested"), std::string::npos);
    // The photo itself still shows.
    EXPECT_FALSE(QImage(QString::fromStdString(file)).isNull());
  }
  EXPECT_FALSE(FileNestsTooDeeply(photo));
}

// A Microsoft Photo or IPTC region that covers the face of an MWG region is that person, whatever
// name it gives; the MWG name stands. A region elsewhere is a person of its own; one with an
// MWG person's name is that person. A face only one format names is read as that format has it.
TEST_F(FaceTagsTest, OneFaceInSeveralFormatsIsOnePerson) {
  std::string photo = Photo("same.jpg");
  Exiftool(photo,
           {Mwg(MwgFace("Anna", 0.25, 0.3, 0.1, 0.2) + "," +
                "{Area={X=0.75,Y=0.3,W=0.1,H=0.2,Unit=normalized},Type=Face}"),
            "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann,Rectangle=0.21|, 0.21|, 0.1|, "
            "0.2},{PersonDisplayName=Eve,Rectangle=0.45|, 0.7|, 0.1|, 0.2},"
            "{PersonDisplayName=Ola,Rectangle=0.7|, 0.2|, 0.1|, 0.2},"
            "{PersonDisplayName=Anna,Rectangle=0.5|, 0.1|, 0.05|, 0.05}]}",
            "-XMP-iptcExt:ImageRegion=[{RegionBoundary={RbShape=rectangle,RbUnit=relative,"
            "RbX=0.2,RbY=0.2,RbW=0.1,RbH=0.2},PersonInImage=[Anne]}]"});
  TFaceTags tags = ReadFaceTags(photo, {300, 200});
  // Anna in three formats (and a second Microsoft region by her name); the face the MWG
  // regions leave unnamed is Ola's, in Microsoft's box; Eve only in Microsoft's.
  ASSERT_EQ(Names(tags), (std::vector<std::string>{"Anna", "Ola", "Eve"}));
  ExpectBox(tags.People[0].Box, 0.2, 0.2, 0.1, 0.2);
  ASSERT_EQ(tags.People[0].Regions.size(), 4u);
  EXPECT_EQ(tags.People[0].Regions[1].Name, "Ann");
  EXPECT_EQ(tags.People[0].Regions[1].Format, TTagFormat::MicrosoftPhoto);
  EXPECT_EQ(tags.People[0].Regions[3].Format, TTagFormat::Iptc);
  ExpectBox(tags.People[1].Box, 0.7, 0.2, 0.1, 0.2);
  EXPECT_EQ(tags.People[1].Regions.size(), 2u);
  EXPECT_EQ(tags.People[1].Regions[0].Format, TTagFormat::MicrosoftPhoto);
  EXPECT_EQ(tags.People[2].Regions.size(), 1u);
}

}  // namespace
