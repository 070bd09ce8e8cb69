// Saving the people of a user's photo as face tags: photos and their other tags made here with
// exiftool (the reference reader and writer of this metadata), the saved tags read back by it
// and by the program's own reader, everything else in the files compared before and after.

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FaceTags.h"
#include "FaceTagsSave.h"
#include "PhotoImage.h"
#include "ReplaceFile.h"

namespace {

const TFrame Frame{300, 200};

std::string ReadAll(const std::string& Path) {
  std::string bytes, reason;
  ReadRegularFile(Path, 64 << 20, bytes, reason);
  return bytes;
}

// The compressed image data of a JPEG file: from its first start-of-scan marker to the end.
std::string ScanData(const std::string& Jpeg) {
  std::size_t at = 2;
  while (at + 4 <= Jpeg.size() && static_cast<uint8_t>(Jpeg[at]) == 0xFF) {
    auto marker = static_cast<uint8_t>(Jpeg[at + 1]);
    if (marker == 0xDA) return Jpeg.substr(at);
    at += 2 + (static_cast<uint8_t>(Jpeg[at + 2]) << 8 | static_cast<uint8_t>(Jpeg[at + 3]));
  }
  return "";
}

// Names in several scripts, each as a person of the photo.
const std::string Czech = "Ji\xC5\x99\xC3\xAD \xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD";
const std::string Greek = "\xCE\x9D\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBB\xCE\xB1\xCE\xBF\xCF\x82";
const std::string Chinese = "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99";
const std::string Emoji = "Rex \xF0\x9F\x90\xB6";

class FaceTagsSaveTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& Name) const {
    return FFolder.filePath(QString::fromStdString(Name)).toStdString();
  }
  // A photo of 300 x 200 pixels with a colour profile.
  std::string Photo(const std::string& Name) const {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    for (int y = 20; y < 80; ++y)
      for (int x = 30; x < 90; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    image.setColorSpace(QColorSpace::SRgb);
    EXPECT_TRUE(image.save(QString::fromStdString(Path(Name)), "JPG", 90));
    return Path(Name);
  }
  // Runs exiftool once over several commands (each its arguments and a file); false on failure.
  static bool Exiftool(const std::vector<std::vector<std::string>>& Commands) {
    QTemporaryDir folder;
    std::string args = folder.filePath("args").toStdString();
    std::ofstream file(args);
    for (std::size_t i = 0; i < Commands.size(); ++i) {
      if (i) file << "-execute\n";
      file << "-q\n-q\n-m\n-overwrite_original\n";
      for (const std::string& arg : Commands[i]) file << arg << "\n";
    }
    file.close();
    return std::system(("exiftool -@ '" + args + "' >/dev/null").c_str()) == 0;
  }
  // Everything exiftool reads in the files, by file: each tag with its group and its value.
  static std::map<std::string, QJsonObject> Listing(const std::vector<std::string>& Files) {
    std::string command = "exiftool -j -a -G1 -struct";
    for (const std::string& file : Files) command += " '" + file + "'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[65536];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
      pclose(pipe);
    }
    std::map<std::string, QJsonObject> result;
    for (const QJsonValue& item : QJsonDocument::fromJson(QByteArray::fromStdString(text)).array())
      result[item.toObject()["SourceFile"].toString().toStdString()] = item.toObject();
    return result;
  }

  QTemporaryDir FFolder;
};

// The tags that differ between two listings of a file, each as "tag: before -> after", but for
// those a save may change: the regions, the file's dates and size, the name of the XMP toolkit.
std::vector<std::string> Changes(const QJsonObject& Before, const QJsonObject& After) {
  const QStringList changing = {
      "XMP-mwg-rs:RegionInfo", "XMP-MP:RegionInfoMP",        "System:FileModifyDate",
      "System:FileAccessDate", "System:FileInodeChangeDate", "System:FileSize",
      "XMP-x:XMPToolkit"};
  QStringList keys = Before.keys() + After.keys();
  keys.removeDuplicates();
  std::vector<std::string> result;
  for (const QString& key : keys) {
    if (changing.contains(key) || Before[key] == After[key]) continue;
    auto text = [](const QJsonValue& Value) {
      return QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact).toStdString();
    };
    result.push_back(key.toStdString() + ": " + text(Before[key]) + " -> " + text(After[key]));
  }
  return result;
}

// The boxes exiftool reads, in the stored frame, by name: MWG areas turned to corners, and the
// Microsoft Photo rectangles.
struct TStoredRegions {
  std::vector<std::pair<std::string, TBox>> Mwg, Microsoft;
  std::vector<std::string> OtherTypes;  // MWG regions that are not faces or pets
};

// A number as exiftool gives it: a JSON number, or a string when it has many digits.
double Number(const QJsonValue& Value) {
  return Value.isString() ? Value.toString().toDouble() : Value.toDouble();
}

TStoredRegions StoredRegions(const QJsonObject& Tags) {
  TStoredRegions result;
  for (const QJsonValue& item : Tags["XMP-mwg-rs:RegionInfo"].toObject()["RegionList"].toArray()) {
    QJsonObject region = item.toObject(), area = region["Area"].toObject();
    std::string type = region["Type"].toString().toStdString();
    if ((type != "Face" && type != "Pet") || !region.contains("Name")) {
      result.OtherTypes.push_back(type + (region.contains("Name") ? "" : " unnamed"));
      continue;
    }
    double w = Number(area["W"]), h = Number(area["H"]);
    result.Mwg.push_back({region["Name"].toString().toStdString(),
                          {Number(area["X"]) - w / 2, Number(area["Y"]) - h / 2, w, h}});
  }
  for (const QJsonValue& item : Tags["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray()) {
    QJsonObject region = item.toObject();
    QStringList numbers = region["Rectangle"].toString().split(',');
    if (numbers.size() != 4) continue;
    result.Microsoft.push_back({region["PersonDisplayName"].toString().toStdString(),
                                {numbers[0].toDouble(), numbers[1].toDouble(),
                                 numbers[2].toDouble(), numbers[3].toDouble()}});
  }
  return result;
}

void ExpectBox(const TBox& Box, const TBox& Expected) {
  EXPECT_NEAR(Box.Left, Expected.Left, 1e-12);
  EXPECT_NEAR(Box.Top, Expected.Top, 1e-12);
  EXPECT_NEAR(Box.Width, Expected.Width, 1e-12);
  EXPECT_NEAR(Box.Height, Expected.Height, 1e-12);
}

// The people to save, with their boxes in the stored frame.
const std::vector<std::pair<TPerson, TBox>> Saved = {
    {{Czech,
      "v \xC4\x8D"
      "erven\xC3\xA9m",
      {},
      "Face"},
     {0.1, 0.1, 0.2, 0.3}},
    {{Greek, "", {}, "Face"}, {0.5, 0.2, 0.1 / 3, 0.15}},
    {{Chinese, "", {}, "Face"}, {0.7, 0.6, 0.2, 0.25}},
    {{Emoji, "", {}, "Pet"}, {0.05, 0.7, 0.3, 0.2}}};

TSaveRequest RequestFor(const std::string& Photo, const TFaceTags& Tags, TSaveTarget Target) {
  TSaveRequest request;
  request.PhotoPath = Photo;
  request.Orientation = Tags.Orientation;
  request.Sidecar = Tags.Sidecar;
  request.PhotoStamp = Tags.PhotoStamp;
  request.SidecarStamp = Tags.SidecarStamp;
  request.Frame = Frame;
  request.Target = Target;
  for (const auto& [person, stored] : Saved) {
    TPerson shown = person;
    shown.Box = UprightBox(stored, Tags.Orientation);
    request.People.push_back(shown);
  }
  return request;
}

// For every orientation, into the sidecar and into the photo: exiftool reads the saved boxes in
// the stored frame and the reader gives them back upright; every other tag, the other region
// types and formats, and the compressed image data stay as they were.
TEST_F(FaceTagsSaveTest, EveryOrientationRoundTripsAndNothingElseChanges) {
  std::vector<std::vector<std::string>> tagging;
  std::vector<std::string> photos, files;
  for (TSaveTarget target : {TSaveTarget::Sidecar, TSaveTarget::Photo})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      std::string name =
          (target == TSaveTarget::Photo ? "in" : "beside") + std::to_string(orientation) + ".jpg";
      photos.push_back(Photo(name));
      files.push_back(target == TSaveTarget::Photo ? photos.back() : photos.back() + ".xmp");
      tagging.push_back(
          {"-Orientation#=" + std::to_string(orientation), "-EXIF:Artist=Someone",
           "-IPTC:Keywords=class", "-IPTC:Keywords=1987", "-Comment=a JPEG comment",
           "-XMP-dc:Subject=school",
           "-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=300,H=200,Unit=pixel},"
           "RegionList=[{Area={X=0.5,Y=0.5,W=0.1,H=0.1,Unit=normalized},Type=Focus},"
           "{Area={X=0.4,Y=0.4,W=0.1,H=0.1,Unit=normalized},Name=Old,Type=Face},"
           "{Area={X=0.8,Y=0.2,W=0.1,H=0.1,Unit=normalized},Type=Face}]}",
           "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Old,Rectangle=0.35|, 0.35|, "
           "0.1|, 0.1},{Rectangle=0.1|, 0.1|, 0.1|, 0.1}]}",
           "-XMP-iptcExt:ImageRegion=[{RegionBoundary={RbShape=rectangle,RbUnit=relative,"
           "RbX=0.6,RbY=0.6,RbW=0.1,RbH=0.1},PersonInImage=[Iptc]}]",
           photos.back()});
    }
  ASSERT_TRUE(Exiftool(tagging));
  std::map<std::string, QJsonObject> before = Listing(photos);
  std::map<std::string, std::string> bytesBefore;
  for (const std::string& photo : photos) bytesBefore[photo] = ReadAll(photo);

  for (std::size_t i = 0; i < photos.size(); ++i) {
    TSaveTarget target = files[i] == photos[i] ? TSaveTarget::Photo : TSaveTarget::Sidecar;
    TFaceTags tags = ReadFaceTags(photos[i], Frame);
    ASSERT_EQ(tags.People.size(), 2u) << photos[i];  // "Old" and "Iptc"
    TSaveResult result = SaveFaceTags(RequestFor(photos[i], tags, target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_EQ(result.File, files[i]);
  }

  std::vector<std::string> all = photos;
  for (std::size_t i = 0; i < 8; ++i) all.push_back(files[i]);
  std::map<std::string, QJsonObject> after = Listing(all);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    SCOPED_TRACE(files[i]);
    int orientation = static_cast<int>(i % 8) + 1;
    bool intoPhoto = files[i] == photos[i];
    TStoredRegions stored = StoredRegions(after[files[i]]);
    ASSERT_EQ(stored.Mwg.size(), Saved.size());
    ASSERT_EQ(stored.Microsoft.size(), Saved.size() + (intoPhoto ? 1 : 0));
    for (std::size_t p = 0; p < Saved.size(); ++p) {
      EXPECT_EQ(stored.Mwg[p].first, Saved[p].first.Name);
      ExpectBox(stored.Mwg[p].second, Saved[p].second);
      // The unnamed Microsoft region of the photo stays first.
      const auto& microsoft = stored.Microsoft[p + (intoPhoto ? 1 : 0)];
      EXPECT_EQ(microsoft.first, Saved[p].first.Name);
      ExpectBox(microsoft.second, Saved[p].second);
    }
    QJsonObject info = after[files[i]]["XMP-mwg-rs:RegionInfo"].toObject();
    EXPECT_EQ(info["AppliedToDimensions"].toObject()["W"].toInt(), 300);
    EXPECT_EQ(info["AppliedToDimensions"].toObject()["H"].toInt(), 200);
    EXPECT_EQ(info["AppliedToDimensions"].toObject()["Unit"].toString(), "pixel");
    // After the regions kept (in the photo a Focus region and an unnamed face) come the people.
    QJsonArray list = info["RegionList"].toArray();
    ASSERT_EQ(list.size(), static_cast<qsizetype>(Saved.size() + (intoPhoto ? 2 : 0)));
    QJsonObject first = list[intoPhoto ? 2 : 0].toObject();
    EXPECT_EQ(first["Description"].toString().toStdString(), Saved[0].first.Description);
    EXPECT_EQ(list.last().toObject()["Type"].toString(), "Pet");

    // The reader gives the people back upright; the IPTC person of the photo is another
    // format's, kept there.
    TFaceTags tags = ReadFaceTags(photos[i], Frame);
    EXPECT_EQ(tags.Orientation, orientation);
    ASSERT_EQ(tags.People.size(), Saved.size() + (intoPhoto ? 1 : 0));
    if (intoPhoto) {
      EXPECT_EQ(tags.People.back().Name, "Iptc");
    }
    for (std::size_t p = 0; p < Saved.size(); ++p) {
      EXPECT_EQ(tags.People[p].Name, Saved[p].first.Name);
      EXPECT_EQ(tags.People[p].Description, Saved[p].first.Description);
      EXPECT_EQ(tags.People[p].Type, Saved[p].first.Type);
      ExpectBox(tags.People[p].Box, UprightBox(Saved[p].second, orientation));
    }

    std::string bytes = ReadAll(photos[i]);
    if (intoPhoto) {
      // Other region types, the unnamed face and the IPTC regions are kept; nothing else moved.
      EXPECT_EQ(stored.OtherTypes, (std::vector<std::string>{"Focus unnamed", "Face unnamed"}));
      EXPECT_EQ(after[files[i]]["XMP-iptcExt:ImageRegion"],
                before[photos[i]]["XMP-iptcExt:ImageRegion"]);
      EXPECT_EQ(Changes(before[photos[i]], after[photos[i]]), std::vector<std::string>{});
      std::string scan = ScanData(bytes);
      EXPECT_FALSE(scan.empty());
      EXPECT_EQ(scan, ScanData(bytesBefore[photos[i]]));
      EXPECT_TRUE(after[photos[i]].contains("ICC_Profile:ProfileDescription"));
    } else {
      EXPECT_EQ(bytes, bytesBefore[photos[i]]);  // the photo untouched
    }
  }
}

}  // namespace
