// Saving the people of a user's photo as face tags: photos and their other tags made here with
// exiftool (the reference reader and writer of this metadata), the saved tags read back by it
// and by the program's own reader, everything else in the files compared before and after.

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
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
#include "PngChunks.h"
#include "ReplaceFile.h"
#include "Xmp.h"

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
  // A photo of 300 x 200 pixels with a colour profile, in the format its name ends in.
  std::string Photo(const std::string& Name) const {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    for (int y = 20; y < 80; ++y)
      for (int x = 30; x < 90; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    image.setColorSpace(QColorSpace::SRgb);
    EXPECT_TRUE(image.save(QString::fromStdString(Path(Name)), nullptr, 90));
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
    std::string command = "exiftool -q -j -a -G1 -struct";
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
  const QStringList changing = {"XMP-mwg-rs:RegionInfo",   "XMP-MP:RegionInfoMP",
                                "XMP-iptcExt:ImageRegion", "System:FileModifyDate",
                                "System:FileAccessDate",   "System:FileInodeChangeDate",
                                "System:FileSize",         "XMP-x:XMPToolkit"};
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
  std::vector<TPerson> people;
  for (const auto& [person, stored] : Saved) {
    TPerson shown = person;
    shown.Box = UprightBox(stored, Tags.Orientation);
    people.push_back(shown);
  }
  return SaveRequest(Photo, Tags, Frame, std::move(people), Target);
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
    // "Old", the unnamed face and "Iptc"; the save replaces them all by the people saved.
    ASSERT_EQ(tags.People.size(), 3u) << photos[i];
    EXPECT_EQ(tags.People[1].Name, "");
    TSaveResult result = SaveFaceTags(RequestFor(photos[i], tags, target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_EQ(result.File, files[i]);
    // What the save reports is what reading gives now: the files, and the tags the next save
    // starts from (taken from what was written into a photo, not read again).
    TFaceTags now = ReadFaceTags(photos[i], Frame);
    EXPECT_EQ(result.Sidecar, now.Sidecar);
    EXPECT_EQ(result.PhotoStamp, now.PhotoStamp);
    EXPECT_EQ(result.SidecarStamp, now.SidecarStamp);
    EXPECT_EQ(result.Tags.Orientation, now.Orientation);
    EXPECT_EQ(result.Tags.PhotoOrientation, now.PhotoOrientation);
    EXPECT_EQ(result.Tags.FromSidecar, now.FromSidecar);
    ASSERT_EQ(result.Tags.People.size(), now.People.size());
    for (std::size_t p = 0; p < now.People.size(); ++p) {
      EXPECT_EQ(result.Tags.People[p].Name, now.People[p].Name);
      ExpectBox(result.Tags.People[p].Box, now.People[p].Box);
      EXPECT_EQ(result.Tags.People[p].Regions, now.People[p].Regions);
    }
  }

  std::vector<std::string> all = photos;
  for (std::size_t i = 0; i < 8; ++i) all.push_back(files[i]);
  std::map<std::string, QJsonObject> after = Listing(all);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    SCOPED_TRACE(files[i]);
    int orientation = static_cast<int>(i % 8) + 1;
    bool intoPhoto = files[i] == photos[i];
    TStoredRegions stored = StoredRegions(after[files[i]]);
    // A new sidecar takes the photo's regions whole, then the edits: in both files the unnamed
    // Microsoft region and the Focus region stay first.
    ASSERT_EQ(stored.Mwg.size(), Saved.size());
    ASSERT_EQ(stored.Microsoft.size(), Saved.size() + 1);
    for (std::size_t p = 0; p < Saved.size(); ++p) {
      EXPECT_EQ(stored.Mwg[p].first, Saved[p].first.Name);
      ExpectBox(stored.Mwg[p].second, Saved[p].second);
      const auto& microsoft = stored.Microsoft[p + 1];
      EXPECT_EQ(microsoft.first, Saved[p].first.Name);
      ExpectBox(microsoft.second, Saved[p].second);
    }
    QJsonObject info = after[files[i]]["XMP-mwg-rs:RegionInfo"].toObject();
    EXPECT_EQ(info["AppliedToDimensions"].toObject()["W"].toInt(), 300);
    EXPECT_EQ(info["AppliedToDimensions"].toObject()["H"].toInt(), 200);
    EXPECT_EQ(info["AppliedToDimensions"].toObject()["Unit"].toString(), "pixel");
    // After the region kept (a Focus region) come the people.
    QJsonArray list = info["RegionList"].toArray();
    ASSERT_EQ(list.size(), static_cast<qsizetype>(Saved.size() + 1));
    QJsonObject first = list[1].toObject();
    EXPECT_EQ(first["Description"].toString().toStdString(), Saved[0].first.Description);
    EXPECT_EQ(list.last().toObject()["Type"].toString(), "Pet");

    // The reader gives the people back upright, each once though each is in three formats now
    // (the file holds IPTC image regions, so the people saved are there too).
    TFaceTags tags = ReadFaceTags(photos[i], Frame);
    EXPECT_EQ(tags.Orientation, orientation);
    ASSERT_EQ(tags.People.size(), Saved.size());
    QJsonArray iptc = after[files[i]]["XMP-iptcExt:ImageRegion"].toArray();
    ASSERT_EQ(iptc.size(), static_cast<qsizetype>(Saved.size()));
    EXPECT_EQ(iptc[0].toObject()["PersonInImage"].toArray()[0].toString().toStdString(),
              Saved[0].first.Name);
    for (std::size_t p = 0; p < Saved.size(); ++p) {
      EXPECT_EQ(tags.People[p].Name, Saved[p].first.Name);
      EXPECT_EQ(tags.People[p].Description, Saved[p].first.Description);
      EXPECT_EQ(tags.People[p].Type, Saved[p].first.Type);
      ExpectBox(tags.People[p].Box, UprightBox(Saved[p].second, orientation));
    }

    std::string bytes = ReadAll(photos[i]);
    if (intoPhoto) {
      // Other region types are kept; nothing else moved.
      EXPECT_EQ(stored.OtherTypes, (std::vector<std::string>{"Focus unnamed"}));
      EXPECT_EQ(Changes(before[photos[i]], after[photos[i]]), std::vector<std::string>{});
      std::string scan = ScanData(bytes);
      EXPECT_FALSE(scan.empty());
      EXPECT_TRUE(scan == ScanData(bytesBefore[photos[i]]));
      EXPECT_TRUE(after[photos[i]].contains("ICC_Profile:ProfileDescription"));
    } else {
      EXPECT_TRUE(bytes == bytesBefore[photos[i]]);  // the photo untouched
    }
  }
}

// A photo tagged "Old" (embedded, and in a sidecar when one is asked for), as read.
struct TTagged {
  std::string Photo;
  TFaceTags Tags;
};

std::vector<std::string> NamesOf(const TFaceTags& Tags) {
  std::vector<std::string> names;
  for (const TPerson& person : Tags.People) names.push_back(person.Name);
  return names;
}

std::vector<std::string> SavedNames() {
  std::vector<std::string> names;
  for (const auto& [person, box] : Saved) names.push_back(person.Name);
  return names;
}

const std::vector<std::string> OldNames = {"Old"};
const std::string OldRegion =
    "-XMP-mwg-rs:RegionInfo={RegionList=[{Area={X=0.4,Y=0.4,W=0.1,H=0.1,Unit=normalized},"
    "Name=Old,Type=Face}]}";

// The files in a folder (hidden ones too).
std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> names;
  for (const QString& name :
       QDir(QString::fromStdString(Folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

// The step at which a save stops its own process.
const char* StopAt = "";
void StopThere(const char* Step) {
  if (std::string(Step) == StopAt) raise(SIGSTOP);
}

// A save killed at each of its steps leaves the old file or the new one, whole; the new file
// left behind by a kill before the rename is never taken for a sidecar, and the next save works.
TEST_F(FaceTagsSaveTest, AKillAtAnyStepLeavesTheOldFileOrTheNewOneWhole) {
  const struct {
    TSaveTarget Target;
    const char* Step;
    bool New;
  } cases[] = {{TSaveTarget::Sidecar, "written", false}, {TSaveTarget::Sidecar, "flushed", false},
               {TSaveTarget::Sidecar, "renamed", true},  {TSaveTarget::Photo, "written", false},
               {TSaveTarget::Photo, "flushed", false},   {TSaveTarget::Photo, "renamed", true}};
  std::vector<std::vector<std::string>> tagging;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string photo = Photo("kill" + std::to_string(i) + ".jpg");
    tagging.push_back({OldRegion, "-Comment=kept", photo});
    if (cases[i].Target == TSaveTarget::Sidecar)
      tagging.push_back({"-o", photo + ".xmp", OldRegion, photo});
    files.push_back(cases[i].Target == TSaveTarget::Photo ? photo : photo + ".xmp");
  }
  ASSERT_TRUE(Exiftool(tagging));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(files[i]);
    std::string photo = Path("kill" + std::to_string(i) + ".jpg");
    TSaveRequest request = RequestFor(photo, ReadFaceTags(photo, Frame), cases[i].Target);
    std::string before = ReadAll(files[i]);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StopAt = cases[i].Step;
      SetReplaceStepHook(StopThere);
      SaveFaceTags(request);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    EXPECT_TRUE(WIFSTOPPED(status)) << status;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);

    TFaceTags tags = ReadFaceTags(photo, Frame);
    EXPECT_EQ(NamesOf(tags), cases[i].New ? SavedNames() : OldNames);
    if (!cases[i].New) {
      EXPECT_TRUE(ReadAll(files[i]) == before);
    }
    // A kill before the rename leaves the new file behind, hidden, and it is no sidecar.
    std::string hidden = "." + files[i].substr(files[i].rfind('/') + 1) + ".";
    std::size_t left = 0;
    for (const std::string& name : FilesIn(FFolder.path().toStdString()))
      left += name.rfind(hidden, 0) == 0 ? 1 : 0;
    EXPECT_EQ(left, cases[i].New ? 0u : 1u);
    EXPECT_EQ(tags.Sidecar, cases[i].Target == TSaveTarget::Sidecar ? files[i] : "");
    EXPECT_FALSE(QImage(QString::fromStdString(photo)).isNull());
    // Saving again after the kill works, past whatever the killed save left.
    TSaveRequest again = RequestFor(photo, tags, cases[i].Target);
    again.People.pop_back();
    EXPECT_EQ(SaveFaceTags(again).Status, TSaveStatus::Saved);
    EXPECT_EQ(ReadFaceTags(photo, Frame).People.size(), Saved.size() - 1);
  }
  // exiftool reads every file whole.
  std::map<std::string, QJsonObject> listing = Listing(files);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(listing[file].contains("ExifTool:Error"));
    EXPECT_FALSE(listing[file].contains("ExifTool:Warning"));
    EXPECT_EQ(StoredRegions(listing[file]).Mwg.size(), Saved.size() - 1);
  }
}

// A file changed on disk since it was read (or one that appeared) is read again and the edits are
// made on what it holds now: what the other program wrote stays, the result says so. A photo
// replaced by one of another size is left unless asked to.
TEST_F(FaceTagsSaveTest, AFileChangedOnDiskIsMergedWithTheEdits) {
  const struct {
    const char* Name;
    TSaveTarget Target;
    bool SidecarAtFirst;
    const char* Changed;  // the file changed underneath: "photo" or "sidecar"
  } cases[] = {{"a", TSaveTarget::Sidecar, true, "sidecar"},
               {"b", TSaveTarget::Sidecar, false, "sidecar"},
               {"c", TSaveTarget::Photo, false, "photo"},
               {"d", TSaveTarget::Photo, true, "sidecar"}};
  std::vector<std::vector<std::string>> tagging, changing;
  for (const auto& c : cases) {
    std::string photo = Photo(std::string(c.Name) + ".jpg");
    tagging.push_back({OldRegion, photo});
    if (c.SidecarAtFirst) tagging.push_back({"-o", photo + ".xmp", OldRegion, photo});
    std::string changed = std::string(c.Changed) == "photo" ? photo : photo + ".xmp";
    if (c.SidecarAtFirst || changed == photo)
      changing.push_back({"-XMP-dc:Title=changed", changed});
    else
      changing.push_back({"-o", changed, "-XMP-dc:Title=changed", photo});
  }
  ASSERT_TRUE(Exiftool(tagging));
  std::vector<TSaveRequest> requests;
  for (const auto& c : cases) {
    std::string photo = Path(std::string(c.Name) + ".jpg");
    requests.push_back(RequestFor(photo, ReadFaceTags(photo, Frame), c.Target));
  }
  ASSERT_TRUE(Exiftool(changing));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    std::string photo = requests[i].PhotoPath;
    std::string changed = std::string(cases[i].Changed) == "photo" ? photo : photo + ".xmp";
    TSaveResult result = SaveFaceTags(requests[i]);
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_TRUE(result.Merged);
    EXPECT_NE(result.Message.find("merged with what another program changed in " +
                                  changed.substr(changed.rfind('/') + 1)),
              std::string::npos)
        << result.Message;
    EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
    std::string written = cases[i].Target == TSaveTarget::Photo ? photo : photo + ".xmp";
    EXPECT_EQ(Listing({changed})[changed]["XMP-dc:Title"], QJsonValue("changed"));
    EXPECT_EQ(StoredRegions(Listing({written})[written]).Mwg.size(), Saved.size());
  }

  // Another photo in the same place, of another size: nothing saved unless asked.
  std::string photo = Photo("e.jpg");
  ASSERT_TRUE(Exiftool({{OldRegion, photo}}));
  TSaveRequest request = RequestFor(photo, ReadFaceTags(photo, Frame), TSaveTarget::Photo);
  QImage other(200, 300, QImage::Format_RGB32);
  other.fill(Qt::white);
  ASSERT_TRUE(other.save(QString::fromStdString(photo), "JPG"));
  std::string before = ReadAll(photo);
  TSaveResult result = SaveFaceTags(request);
  EXPECT_EQ(result.Status, TSaveStatus::ChangedOnDisk);
  EXPECT_NE(result.Message.find("200 x 300"), std::string::npos) << result.Message;
  EXPECT_TRUE(ReadAll(photo) == before);
  request.Overwrite = true;
  EXPECT_EQ(SaveFaceTags(request).Status, TSaveStatus::Saved);
  EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
}

// What a save in a child process gave: its status and message.
struct TChildSave {
  TSaveStatus Status = TSaveStatus::Failed;
  std::string Message;
};

// Saves in a child process that runs as nobody when this one runs as root (to whom permission
// bits mean nothing).
TChildSave SaveAsNobody(const TSaveRequest& Request) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    TSaveResult result = SaveFaceTags(Request);
    std::string text = std::to_string(static_cast<int>(result.Status)) + result.Message;
    if (write(ends[1], text.data(), text.size()) < 0) _exit(1);
    _exit(0);
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (text.empty()) return {};
  return {static_cast<TSaveStatus>(text[0] - '0'), text.substr(1)};
}

// A read-only file or folder: a message naming it, and nothing changed or left behind.
TEST_F(FaceTagsSaveTest, AReadOnlyFileOrFolderIsSaidAndLeftAlone) {
  bool root = geteuid() == 0;
  ASSERT_EQ(chmod(FFolder.path().toUtf8().constData(), 0755), 0);
  const struct {
    const char* Name;
    TSaveTarget Target;
    bool Sidecar;
    unsigned FolderMode, PhotoMode, SidecarMode;
    const char* Named;  // what the message names
  } cases[] = {{"file/a", TSaveTarget::Sidecar, true, 0755, 0644, 0444, "a.jpg.xmp"},
               {"file/b", TSaveTarget::Photo, false, 0755, 0444, 0, "b.jpg"},
               {"folder/c", TSaveTarget::Sidecar, true, 0555, 0644, 0644, "folder"},
               {"folder/d", TSaveTarget::Sidecar, false, 0555, 0644, 0, "folder"},
               {"folder/e", TSaveTarget::Photo, false, 0555, 0644, 0, "folder"}};
  QDir(FFolder.path()).mkdir("file");
  QDir(FFolder.path()).mkdir("folder");
  // The read-only folder is made writable again however the test ends, so that it can go.
  struct TWritableAgain {
    std::string Folder;
    ~TWritableAgain() { chmod(Folder.c_str(), 0755); }
  } again{Path("folder")};
  std::vector<std::vector<std::string>> tagging;
  for (const auto& c : cases) {
    std::string photo = Photo(std::string(c.Name) + ".jpg");
    tagging.push_back({OldRegion, photo});
    if (c.Sidecar) tagging.push_back({"-o", photo + ".xmp", OldRegion, photo});
  }
  ASSERT_TRUE(Exiftool(tagging));
  std::vector<TSaveRequest> requests;
  for (const auto& c : cases) {
    std::string photo = Path(std::string(c.Name) + ".jpg");
    requests.push_back(RequestFor(photo, ReadFaceTags(photo, Frame), c.Target));
    // As root the folder of a writable file belongs to nobody; a read-only folder stays root's.
    std::string folder = Path(std::string(c.Name).substr(0, std::string(c.Name).find('/')));
    for (const std::string& file : {photo, photo + ".xmp", folder})
      if (root && (file != folder || c.FolderMode & 0200)) chown(file.c_str(), 65534, 65534);
    chmod(photo.c_str(), c.PhotoMode);
    if (c.Sidecar) chmod((photo + ".xmp").c_str(), c.SidecarMode);
    chmod(folder.c_str(), c.FolderMode);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    std::string photo = requests[i].PhotoPath;
    std::string folder = photo.substr(0, photo.rfind('/'));
    std::vector<std::string> filesBefore = FilesIn(folder);
    std::string photoBefore = ReadAll(photo), sidecarBefore = ReadAll(photo + ".xmp");
    TChildSave result = SaveAsNobody(requests[i]);
    EXPECT_EQ(result.Status, TSaveStatus::ReadOnly);
    EXPECT_NE(result.Message.find(cases[i].Named), std::string::npos) << result.Message;
    EXPECT_EQ(result.Message.find('\n'), std::string::npos);
    EXPECT_EQ(FilesIn(folder), filesBefore);
    EXPECT_TRUE(ReadAll(photo) == photoBefore);
    EXPECT_TRUE(ReadAll(photo + ".xmp") == sidecarBefore);
  }
}

// The toolkit writes a namespace name as it is between double quotes, so a name holding one
// (well-formed where the file puts it between single quotes) would come out as XMP no reader can
// parse. Such XMP is never written: the save says so, the file stays byte for byte and no
// temporary file is left. The same XMP with a plain namespace name is saved.
TEST_F(FaceTagsSaveTest, XmpThatWouldNotReadBackIsNeverWritten) {
  // Each case has a namespace and a prefix of its own: the toolkit keeps the prefix it first saw
  // for a namespace, and a prefix for the first namespace that took it.
  auto xmp = [](const std::string& Prefix, bool Quote) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "rdf:about='' xmlns:" +
           Prefix + "='http://example.com/" + Prefix + (Quote ? "\"" : "") + "/' " + Prefix +
           ":Note='kept'/></rdf:RDF></x:xmpmeta>";
  };
  const struct {
    const char* Prefix;
    TSaveTarget Target;
    bool Quote;  // whether the namespace name holds a double quote
  } cases[] = {{"sidecarquote", TSaveTarget::Sidecar, true},
               {"photoquote", TSaveTarget::Photo, true},
               {"sidecarplain", TSaveTarget::Sidecar, false},
               {"photoplain", TSaveTarget::Photo, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Prefix);
    std::string photo = Photo(std::string(c.Prefix) + ".jpg");
    std::string file = photo;
    if (c.Target == TSaveTarget::Sidecar) {
      file += ".xmp";
      std::ofstream(file, std::ios::binary) << xmp(c.Prefix, c.Quote);
    } else {
      std::string content =
          std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp(c.Prefix, c.Quote);
      std::size_t length = content.size() + 2;
      std::string bytes = ReadAll(photo);
      bytes.insert(2, std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                          static_cast<char>(length & 0xFF) + content);
      std::ofstream(photo, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string before = ReadAll(file);
    std::vector<std::string> files = FilesIn(FFolder.path().toStdString());
    TSaveResult result = SaveFaceTags(RequestFor(photo, ReadFaceTags(photo, Frame), c.Target));
    if (!c.Quote) {
      ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
      EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
      EXPECT_EQ(Listing({file})[file]["XMP-" + QString(c.Prefix) + ":Note"], QJsonValue("kept"))
          << ReadAll(file);
    } else {
      EXPECT_EQ(result.Status, TSaveStatus::Failed);
      EXPECT_NE(result.Message.find("cannot write back whole"), std::string::npos)
          << result.Message;
      EXPECT_TRUE(ReadAll(file) == before);
      EXPECT_EQ(FilesIn(FFolder.path().toStdString()), files);
    }
  }
}

// The file saved keeps its owner and permission bits; a new sidecar takes the photo's bits; a
// link is followed to the file it points to, and stays a link.
TEST_F(FaceTagsSaveTest, OwnerPermissionsAndLinksAreKept) {
  bool root = geteuid() == 0;
  QDir(FFolder.path()).mkdir("elsewhere");
  std::string a = Photo("a.jpg"), b = Photo("b.jpg"), c = Photo("elsewhere/c.jpg");
  std::string d = Photo("d.jpg");
  ASSERT_TRUE(Exiftool({{OldRegion, a},
                        {OldRegion, b},
                        {"-o", b + ".xmp", OldRegion, b},
                        {OldRegion, c},
                        {"-o", Path("elsewhere/d.xmp"), OldRegion, d}}));
  ASSERT_EQ(symlink(c.c_str(), Path("link.jpg").c_str()), 0);
  ASSERT_EQ(symlink(Path("elsewhere/d.xmp").c_str(), (d + ".xmp").c_str()), 0);
  chmod(a.c_str(), 0640);
  chmod((b + ".xmp").c_str(), 0604);
  chmod(c.c_str(), 0600);
  if (root) {
    ASSERT_EQ(chown((b + ".xmp").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(c.c_str(), 65534, 65534), 0);
  }
  struct stat bStatus, cStatus;
  stat((b + ".xmp").c_str(), &bStatus);
  stat(c.c_str(), &cStatus);

  const struct {
    std::string Photo;
    TSaveTarget Target;
    std::string Written;
    unsigned Mode;
    uid_t Owner;
  } cases[] = {{a, TSaveTarget::Sidecar, a + ".xmp", 0640, geteuid()},
               {a, TSaveTarget::Photo, a, 0640, geteuid()},
               {b, TSaveTarget::Sidecar, b + ".xmp", 0604, bStatus.st_uid},
               {Path("link.jpg"), TSaveTarget::Photo, c, 0600, cStatus.st_uid},
               {d, TSaveTarget::Sidecar, Path("elsewhere/d.xmp"), 0644, geteuid()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Written);
    TSaveResult result = SaveFaceTags(RequestFor(c.Photo, ReadFaceTags(c.Photo, Frame), c.Target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    struct stat status;
    ASSERT_EQ(stat(c.Written.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.Mode);
    EXPECT_EQ(status.st_uid, c.Owner);
    EXPECT_EQ(NamesOf(ReadFaceTags(c.Photo, Frame)), SavedNames());
  }
  struct stat link;
  EXPECT_EQ(lstat(Path("link.jpg").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(lstat((d + ".xmp").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// Deleting every box and saving into the sidecar sticks: the photo's own people do not come
// back. Saving into the photo also updates a sidecar whose regions would still count: one with
// regions, and one emptied of people, so that reopening shows the people saved.
TEST_F(FaceTagsSaveTest, ASidecarWithRegionsKeepsCountingAndIsUpdatedWithThePhoto) {
  std::string a = Photo("a.jpg"), b = Photo("b.jpg");
  ASSERT_TRUE(Exiftool({{OldRegion, a}, {OldRegion, b}, {"-o", b + ".xmp", OldRegion, b}}));
  TSaveRequest none = RequestFor(a, ReadFaceTags(a, Frame), TSaveTarget::Sidecar);
  none.People.clear();
  ASSERT_EQ(SaveFaceTags(none).Status, TSaveStatus::Saved);
  TFaceTags tags = ReadFaceTags(a, Frame);
  EXPECT_TRUE(tags.People.empty());
  EXPECT_EQ(tags.Sidecar, a + ".xmp");

  for (const std::string& photo : {b, a}) {
    SCOPED_TRACE(photo);
    std::string sidecarBefore = ReadAll(photo + ".xmp");
    TSaveResult result =
        SaveFaceTags(RequestFor(photo, ReadFaceTags(photo, Frame), TSaveTarget::Photo));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_EQ(result.File, photo);
    EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
    std::map<std::string, QJsonObject> listing = Listing({photo, photo + ".xmp"});
    EXPECT_EQ(StoredRegions(listing[photo]).Mwg.size(), Saved.size());
    EXPECT_EQ(StoredRegions(listing[photo + ".xmp"]).Mwg.size(), Saved.size());
    EXPECT_NE(ReadAll(photo + ".xmp"), sidecarBefore);
  }
}

// A photo named in capitals, as cameras name them, or its sidecar in another letter case than
// the photo's name, as tools write them: the sidecar's tags are read, and a save into the sidecar
// or into the photo writes that sidecar, never a second one beside it.
TEST_F(FaceTagsSaveTest, ASidecarInAnyLetterCaseIsReadAndSavedIntoItself) {
  const struct {
    const char* Photo;
    const char* Sidecar;
  } names[] = {{"IMG_1.JPG", "IMG_1.XMP"},     {"IMG_1.JPG", "img_1.jpg.xmp"},
               {"IMG_1.JPG", "IMG_1.JPG.xmp"}, {"IMG_1.JPG", "IMG_1.JPG.XMP"},
               {"IMG_1.JPG", "IMG_1.xmp"},     {"IMG_1.JPG", "img_1.xmp"},
               {"DSC_2.jpg", "DSC_2.XMP"},     {"DSC_2.jpg", "dsc_2.JPG.xmp"}};
  struct TCase {
    std::string Photo, Sidecar;
    TSaveTarget Target;
  };
  std::vector<TCase> cases;
  std::vector<std::vector<std::string>> tagging;
  for (TSaveTarget target : {TSaveTarget::Sidecar, TSaveTarget::Photo})
    for (const auto& n : names) {
      std::string folder = std::to_string(cases.size());
      QDir(FFolder.path()).mkdir(QString::fromStdString(folder));
      std::string photo = Photo(folder + "/" + n.Photo);
      std::string sidecar = Path(folder + "/" + n.Sidecar);
      tagging.push_back({"-o", sidecar, OldRegion, photo});
      cases.push_back({photo, sidecar, target});
    }
  ASSERT_TRUE(Exiftool(tagging));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sidecar + (c.Target == TSaveTarget::Photo ? " saved into the photo" : ""));
    std::string folder = c.Photo.substr(0, c.Photo.rfind('/'));
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    TFaceTags tags = ReadFaceTags(c.Photo, Frame);
    EXPECT_EQ(NamesOf(tags), OldNames);
    EXPECT_EQ(tags.Sidecar, c.Sidecar);

    std::string photoBefore = ReadAll(c.Photo);
    TSaveResult result = SaveFaceTags(RequestFor(c.Photo, tags, c.Target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_EQ(result.File, c.Target == TSaveTarget::Photo ? c.Photo : c.Sidecar);
    EXPECT_EQ(result.Sidecar, c.Sidecar);
    EXPECT_EQ(FilesIn(folder), files);
    EXPECT_EQ(StoredRegions(Listing({c.Sidecar})[c.Sidecar]).Mwg.size(), Saved.size());
    if (c.Target == TSaveTarget::Sidecar) {
      EXPECT_TRUE(ReadAll(c.Photo) == photoBefore);
    }
    TFaceTags now = ReadFaceTags(c.Photo, Frame);
    EXPECT_EQ(NamesOf(now), SavedNames());
    EXPECT_EQ(now.Sidecar, c.Sidecar);
  }
}

// A photo without any XMP gets a packet after its Exif segment, or right at the start; a photo with
// extended XMP (350 people over several segments) is read whole and saved in one packet; a PNG
// photo takes the tags too; the scan data and every other tag stay.
TEST_F(FaceTagsSaveTest, PhotosWithoutXmpWithExtendedXmpOrInPngTakeTheTags) {
  std::string plain = Photo("plain.jpg"), many = Photo("many.jpg"), png = Photo("drawing.png");
  std::string bare = Photo("bare.jpg");
  std::string regions;
  for (int i = 0; i < 350; ++i)
    regions += (i ? "," : "") + std::string("{Area={X=") + std::to_string((i + 0.5) / 350) +
               ",Y=0.5,W=0.001,H=0.1,Unit=normalized},Name=Person " + std::to_string(i) +
               " of a rather long list of names,Type=Face}";
  ASSERT_TRUE(Exiftool({{"-Artist=Someone", "-Orientation#=6", plain},
                        {"-XMP-mwg-rs:RegionInfo={RegionList=[" + regions +
                             ",{Area={X=0.5,Y=0.5,W=0.2,H=0.2,Unit=normalized},Type=Focus}]}",
                         "-XMP-dc:Title=Many", many},
                        {OldRegion, "-XMP-dc:Title=Drawn", "-PNG:Comment=kept", png},
                        {"-all=", bare}}));
  ASSERT_EQ(ReadFaceTags(many, Frame).People.size(), 350u);
  std::map<std::string, QJsonObject> before = Listing({plain, many, png, bare});
  ASSERT_TRUE(before[many].contains("XMP-xmpNote:HasExtendedXMP"));
  // The bare photo has no segment at all before its tables, not even a JFIF one.
  ASSERT_EQ(ReadAll(bare).substr(2, 2), "\xFF\xDB");
  for (const std::string& photo : {plain, many, png, bare}) {
    SCOPED_TRACE(photo);
    std::string bytes = ReadAll(photo);
    TSaveResult result =
        SaveFaceTags(RequestFor(photo, ReadFaceTags(photo, Frame), TSaveTarget::Photo));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    if (photo != png) {
      EXPECT_TRUE(ScanData(ReadAll(photo)) == ScanData(bytes));
    }
    EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
  }
  std::map<std::string, QJsonObject> after = Listing({plain, many, png, bare});
  EXPECT_EQ(Changes(before[plain], after[plain]), std::vector<std::string>{});
  EXPECT_EQ(Changes(before[png], after[png]), std::vector<std::string>{});
  EXPECT_EQ(Changes(before[bare], after[bare]), std::vector<std::string>{});
  EXPECT_EQ(StoredRegions(after[png]).Mwg.size(), Saved.size());
  EXPECT_EQ(after[many]["XMP-dc:Title"], QJsonValue("Many"));
  EXPECT_EQ(StoredRegions(after[many]).OtherTypes, std::vector<std::string>{"Focus unnamed"});
  EXPECT_FALSE(after[many].contains("XMP-xmpNote:HasExtendedXMP"));
}

// The APP1 segments of a JPEG file that hold portions of extended XMP, whole, in file order.
std::vector<std::string> ExtendedSegments(const std::string& Jpeg) {
  static const std::string Signature("http://ns.adobe.com/xmp/extension/\0", 35);
  std::vector<std::string> result;
  std::size_t at = 2;
  while (at + 4 <= Jpeg.size() && static_cast<uint8_t>(Jpeg[at]) == 0xFF) {
    auto marker = static_cast<uint8_t>(Jpeg[at + 1]);
    if (marker == 0xDA) break;
    std::size_t length =
        2 + (static_cast<uint8_t>(Jpeg[at + 2]) << 8 | static_cast<uint8_t>(Jpeg[at + 3]));
    if (marker == 0xE1 && Jpeg.compare(at + 4, Signature.size(), Signature) == 0)
      result.push_back(Jpeg.substr(at, length));
    at += length;
  }
  return result;
}

// The GUID a portion of extended XMP belongs to.
std::string GuidOf(const std::string& Segment) {
  return Segment.substr(4 + 35, 32);
}

// A photo whose extended XMP lies beside stale portions of another GUID (left by a tool that
// rewrote the main packet and not the rest), before or after its own, of another full length or
// of the same: a save into the photo keeps the photo's own extended properties and takes nothing
// of the stale ones, which no reader can then mistake for the photo's own.
TEST_F(FaceTagsSaveTest, StaleExtendedXmpOfAnotherGuidIsLeftOut) {
  const std::string own(70000, 'o');
  const struct {
    const char* Name;
    std::string Stale;  // the stale portions' property: "Source" (another length) or "Description"
    bool Before;        // the stale portions lie before the photo's own
  } cases[] = {{"source-before", "Source", true},
               {"source-after", "Source", false},
               {"description-before", "Description", true},
               {"description-after", "Description", false}};
  std::vector<std::vector<std::string>> tagging;
  for (const auto& c : cases) {
    tagging.push_back({OldRegion, "-XMP-dc:Title=Own", "-XMP-dc:Description=" + own,
                       Photo(std::string(c.Name) + ".jpg")});
    tagging.push_back({"-XMP-dc:" + c.Stale + "=" + std::string(own.size(), 's'),
                       Photo(std::string(c.Name) + "-stale.jpg")});
  }
  ASSERT_TRUE(Exiftool(tagging));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string photo = Path(std::string(c.Name) + ".jpg");
    std::string bytes = ReadAll(photo);
    std::vector<std::string> mine = ExtendedSegments(bytes);
    std::vector<std::string> stale =
        ExtendedSegments(ReadAll(Path(std::string(c.Name) + "-stale.jpg")));
    ASSERT_GE(mine.size(), 2u);
    ASSERT_EQ(stale.size(), mine.size());
    ASSERT_NE(GuidOf(stale[0]), GuidOf(mine[0]));
    std::string staleBytes;
    for (const std::string& segment : stale) staleBytes += segment;
    std::size_t at =
        c.Before ? bytes.find(mine.front()) : bytes.find(mine.back()) + mine.back().size();
    bytes.insert(at, staleBytes);
    std::ofstream(photo, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(Listing({photo})[photo]["XMP-dc:Description"].toString().size(),
              static_cast<qsizetype>(own.size()));

    TSaveResult result =
        SaveFaceTags(RequestFor(photo, ReadFaceTags(photo, Frame), TSaveTarget::Photo));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    QJsonObject after = Listing({photo})[photo];
    std::string description = after["XMP-dc:Description"].toString().toStdString();
    EXPECT_TRUE(description == own) << "the description is " << description.size()
                                    << " characters: " << description.substr(0, 40);
    EXPECT_EQ(after["XMP-dc:Title"], QJsonValue("Own"));
    EXPECT_FALSE(after.contains("XMP-dc:Source"));
    EXPECT_FALSE(after.contains("ExifTool:Warning"))
        << after["ExifTool:Warning"].toString().toStdString();
    EXPECT_FALSE(after.contains("ExifTool:Error"));
    EXPECT_EQ(StoredRegions(after).Mwg.size(), Saved.size());
    std::string saved = ReadAll(photo);
    EXPECT_EQ(saved.find(GuidOf(stale[0])), std::string::npos);
    EXPECT_FALSE(ExtendedSegments(saved).empty());
    EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
  }
}

// So many people that their tags do not fit in one JPEG segment: the largest properties go into
// extended XMP, which exiftool and the reader both join again.
TEST_F(FaceTagsSaveTest, ACrowdGoesIntoExtendedXmp) {
  std::string photo = Photo("crowd.jpg");
  ASSERT_TRUE(Exiftool({{"-Artist=Someone", "-XMP-dc:Title=Crowd", "-Comment=kept", photo}}));
  TSaveRequest request = RequestFor(photo, ReadFaceTags(photo, Frame), TSaveTarget::Photo);
  request.People.clear();
  for (int i = 0; i < 400; ++i)
    request.People.push_back({"Person " + std::to_string(i) + " " + Czech + " " + Chinese, "",
                              TBox{(i % 20) / 20.0, (i / 20) / 20.0, 0.04, 0.04}, "Face"});
  std::map<std::string, QJsonObject> before = Listing({photo});
  std::string bytes = ReadAll(photo);
  TSaveResult result = SaveFaceTags(request);
  ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
  EXPECT_TRUE(ScanData(ReadAll(photo)) == ScanData(bytes));

  std::map<std::string, QJsonObject> after = Listing({photo});
  EXPECT_TRUE(after[photo].contains("XMP-xmpNote:HasExtendedXMP"));
  QJsonObject rest = after[photo];
  rest.remove("XMP-xmpNote:HasExtendedXMP");
  EXPECT_EQ(Changes(before[photo], rest), std::vector<std::string>{});
  TStoredRegions stored = StoredRegions(after[photo]);
  ASSERT_EQ(stored.Mwg.size(), 400u);
  ASSERT_EQ(stored.Microsoft.size(), 400u);
  EXPECT_EQ(stored.Mwg[399].first, request.People[399].Name);
  ExpectBox(stored.Mwg[399].second, request.People[399].Box);
  TFaceTags tags = ReadFaceTags(photo, Frame);
  ASSERT_EQ(tags.People.size(), 400u);
  EXPECT_EQ(tags.People[399].Name, request.People[399].Name);
  ExpectBox(tags.People[399].Box, request.People[399].Box);

  // Saved again, fewer people fit in one packet: the extended XMP goes.
  request = RequestFor(photo, tags, TSaveTarget::Photo);
  ASSERT_EQ(SaveFaceTags(request).Status, TSaveStatus::Saved);
  after = Listing({photo});
  EXPECT_FALSE(after[photo].contains("XMP-xmpNote:HasExtendedXMP"));
  EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), SavedNames());
  EXPECT_EQ(Changes(before[photo], after[photo]), std::vector<std::string>{});
}

// The names each format of a file holds, as exiv2 (a second reader) lists them: MWG, Microsoft
// Photo, IPTC image regions, and the IPTC list of the people in the image.
struct TNamesByFormat {
  std::vector<std::string> Mwg, Microsoft, Iptc, InImage;
};

TNamesByFormat Exiv2Names(const std::string& File) {
  TNamesByFormat names;
  std::string text;
  if (FILE* pipe = popen(("exiv2 -q -px '" + File + "' 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::size_t space = line.find(' ');
    std::string key = line.substr(0, space);
    // "key  type  count  value": the value after the third run of blanks.
    std::size_t value = space;
    for (int field = 0; field < 3 && value != std::string::npos; ++field) {
      value = line.find_first_not_of(' ', value);
      if (field < 2 && value != std::string::npos) value = line.find(' ', value);
    }
    std::string text = value == std::string::npos ? "" : line.substr(value);
    auto ends = [&key](const std::string& Suffix) {
      return key.size() >= Suffix.size() &&
             key.compare(key.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
    };
    if (key.find("mwg-rs:RegionList[") != std::string::npos && ends("/mwg-rs:Name"))
      names.Mwg.push_back(text);
    else if (ends("/MPReg:PersonDisplayName"))
      names.Microsoft.push_back(text);
    else if (key.rfind("Xmp.iptcExt.ImageRegion[", 0) == 0 && ends("/Iptc4xmpExt:PersonInImage"))
      names.Iptc.push_back(text.substr(0, text.find(", ")));
    else if (key == "Xmp.iptcExt.PersonInImage")
      // A list shows as its items one after the other, between commas.
      for (std::size_t from = 0; from <= text.size();) {
        std::size_t comma = text.find(", ", from);
        names.InImage.push_back(text.substr(from, comma - from));
        from = comma == std::string::npos ? text.size() + 1 : comma + 2;
      }
  }
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> Names) {
  std::sort(Names.begin(), Names.end());
  return Names;
}

// The names of the regions exiftool reads in each format.
TNamesByFormat ExiftoolNames(const QJsonObject& Tags) {
  TNamesByFormat names;
  for (const QJsonValue& item : Tags["XMP-mwg-rs:RegionInfo"].toObject()["RegionList"].toArray())
    if (item.toObject().contains("Name"))
      names.Mwg.push_back(item.toObject()["Name"].toString().toStdString());
  for (const QJsonValue& item : Tags["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray())
    names.Microsoft.push_back(item.toObject()["PersonDisplayName"].toString().toStdString());
  for (const QJsonValue& item : Tags["XMP-iptcExt:ImageRegion"].toArray())
    names.Iptc.push_back(
        item.toObject()["PersonInImage"].toArray().first().toString().toStdString());
  QJsonValue inImage = Tags["XMP-iptcExt:PersonInImage"];
  if (inImage.isArray())
    for (const QJsonValue& name : inImage.toArray())
      names.InImage.push_back(name.toString().toStdString());
  else if (inImage.isString())
    names.InImage.push_back(inImage.toString().toStdString());
  return names;
}

// Photos tagged as photo managers tag them, each edited as a user would (one person renamed,
// one deleted, one added) and saved into the photo and into a sidecar: exiftool and exiv2 read
// exactly the edited people, once each, in every format the file holds, and the person not
// touched keeps its region as it was.
TEST_F(FaceTagsSaveTest, PhotosTaggedByOtherToolsEditedReadBackAsEdited) {
  const std::string anna = "Anna Nov\xC3\xA1";
  const struct {
    const char* Name;
    std::vector<std::string> Tags;
    bool Mwg, Microsoft, Iptc;  // the formats the photo holds at first
  } styles[] = {
      {"mwg",
       {"-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=300,H=200,Unit=pixel},RegionList=["
        "{Area={X=0.2,Y=0.3,W=0.1,H=0.2,Unit=normalized},Name=Ann,Type=Face},"
        "{Area={X=0.5,Y=0.3,W=0.1,H=0.2,Unit=normalized},Name=Ben,Type=Face},"
        "{Area={X=0.8,Y=0.3,W=0.1,H=0.2,Unit=normalized},Name=Cid,Type=Face}]}"},
       true,
       false,
       false},
      {"microsoft",
       {"-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann,Rectangle=0.15|, 0.2|, 0.1|, "
        "0.2},{PersonDisplayName=Ben,Rectangle=0.45|, 0.2|, 0.1|, 0.2},"
        "{PersonDisplayName=Cid,Rectangle=0.75|, 0.2|, 0.1|, 0.2}]}"},
       false,
       true,
       false},
      {"iptc",
       {"-XMP-iptcExt:ImageRegion=["
        "{RegionBoundary={RbShape=rectangle,RbUnit=relative,RbX=0.15,RbY=0.2,RbW=0.1,RbH=0.2},"
        "PersonInImage=[Ann]},"
        "{RegionBoundary={RbShape=rectangle,RbUnit=relative,RbX=0.45,RbY=0.2,RbW=0.1,RbH=0.2},"
        "PersonInImage=[Ben]},"
        "{RegionBoundary={RbShape=circle,RbUnit=pixel,RbX=240,RbY=60,RbRx=15},"
        "PersonInImage=[Cid]}]",
        "-XMP-iptcExt:PersonInImage=Ann", "-XMP-iptcExt:PersonInImage=Ben",
        "-XMP-iptcExt:PersonInImage=Cid", "-XMP-iptcExt:PersonInImage=Someone else"},
       false,
       false,
       true},
  };
  std::vector<std::vector<std::string>> tagging;
  for (const auto& style : styles)
    for (const char* target : {"photo", "sidecar"}) {
      std::vector<std::string> command = style.Tags;
      command.push_back(Photo(std::string(style.Name) + "-" + target + ".jpg"));
      tagging.push_back(command);
    }
  ASSERT_TRUE(Exiftool(tagging));

  for (const auto& style : styles)
    for (TSaveTarget target : {TSaveTarget::Photo, TSaveTarget::Sidecar}) {
      bool intoPhoto = target == TSaveTarget::Photo;
      std::string photo =
          Path(std::string(style.Name) + (intoPhoto ? "-photo" : "-sidecar") + ".jpg");
      std::string file = intoPhoto ? photo : photo + ".xmp";
      SCOPED_TRACE(file);
      QJsonObject before = Listing({photo})[photo];
      TFaceTags tags = ReadFaceTags(photo, Frame);
      ASSERT_EQ(NamesOf(tags), (std::vector<std::string>{"Ann", "Ben", "Cid"}));
      std::vector<TPerson> people = tags.People;
      people[0].Name = anna;
      people.erase(people.begin() + 1);
      people.push_back({"Dan", "", {0.4, 0.6, 0.1, 0.15}});
      TSaveResult result = SaveFaceTags(SaveRequest(photo, tags, Frame, people, target));
      ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
      EXPECT_FALSE(result.Merged);
      EXPECT_EQ(result.Written, std::vector<std::string>{file});

      const std::vector<std::string> edited = Sorted({anna, "Cid", "Dan"});
      EXPECT_EQ(Sorted(NamesOf(ReadFaceTags(photo, Frame))), edited);
      QJsonObject after = Listing({file})[file];
      EXPECT_FALSE(after.contains("ExifTool:Warning"));
      TNamesByFormat exiftool = ExiftoolNames(after), exiv2 = Exiv2Names(file);
      // Every person in MWG and Microsoft Photo regions, and in IPTC regions where the photo
      // has them.
      for (const TNamesByFormat& names : {exiftool, exiv2}) {
        EXPECT_EQ(Sorted(names.Mwg), edited);
        EXPECT_EQ(Sorted(names.Microsoft), edited);
        EXPECT_EQ(Sorted(names.Iptc), style.Iptc ? edited : std::vector<std::string>{});
        // The list of names follows: the renamed and deleted go, the added come, and a name no
        // region held stays.
        EXPECT_EQ(Sorted(names.InImage), style.Iptc ? Sorted({anna, "Cid", "Dan", "Someone else"})
                                                    : std::vector<std::string>{});
      }
      // The person not touched keeps the region as it was, in the format it was in.
      if (style.Mwg) {
        EXPECT_EQ(after["XMP-mwg-rs:RegionInfo"].toObject()["RegionList"].toArray()[1],
                  before["XMP-mwg-rs:RegionInfo"].toObject()["RegionList"].toArray()[2]);
        // Its new Microsoft Photo region has the same box, without arithmetic noise.
        EXPECT_EQ(
            after["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray()[1].toObject()["Rectangle"],
            QJsonValue("0.75, 0.2, 0.1, 0.2"));
      }
      if (style.Microsoft) {
        EXPECT_EQ(after["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray()[1],
                  before["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray()[2]);
      }
      if (style.Iptc) {
        EXPECT_EQ(after["XMP-iptcExt:ImageRegion"].toArray()[1],
                  before["XMP-iptcExt:ImageRegion"].toArray()[2]);
      }

      // Saved again without an edit: nothing changes.
      tags = ReadFaceTags(photo, Frame);
      ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, tags.People, target)).Status,
                TSaveStatus::Saved);
      EXPECT_EQ(ExiftoolNames(Listing({file})[file]).Mwg, exiftool.Mwg);
      EXPECT_EQ(Sorted(NamesOf(ReadFaceTags(photo, Frame))), edited);
    }
}

// The values at the paths of the region lists in an XMP text, as the toolkit reads them.
std::map<std::string, std::string> RegionValues(const std::string& Text,
                                                const std::vector<std::string>& Paths) {
  std::map<std::string, std::string> values;
  std::unique_ptr<TXmpMeta> meta = TXmpMeta::FromText(Text);
  if (!meta) return values;
  for (const std::string& path : Paths) {
    const std::string& uri =
        path.rfind(MicrosoftRegionInfoPath(), 0) == 0 ? MicrosoftPhotoUri : MwgRegionsUri;
    values[path] = meta->Value(uri, path).value_or("(none)");
  }
  return values;
}

// People the user did not touch keep every stored value as it was, however long or odd (a
// 100 KB name, line breaks and tabs, bidi controls and line separators, numbers as written),
// when another person is renamed and one added; the person renamed gets exactly the new name.
TEST_F(FaceTagsSaveTest, ValuesNotEditedAreKeptByteForByteHoweverOdd) {
  const std::string longName = std::string(100 * 1024, 'x') + " \xC5\xBD";
  const std::string oddName = "  Eve\tvon\nHill \xE2\x80\xAEgnp.exe\xE2\x80\xA8 ";
  auto region = [](const std::string& Name, const std::string& Area,
                   const std::string& Description) {
    return "<rdf:li rdf:parseType='Resource'><r:Name>" + Name + "</r:Name><r:Type>Face</r:Type>" +
           (Description.empty() ? "" : "<r:Description>" + Description + "</r:Description>") +
           "<r:Area " + Area + "/></rdf:li>";
  };
  std::string text =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:r='http://www.metadataworkinggroup.com/schemas/regions/' "
      "xmlns:s='http://ns.adobe.com/xmp/sType/Area#' xmlns:MP='http://ns.microsoft.com/photo/1.2/' "
      "xmlns:MPRI='http://ns.microsoft.com/photo/1.2/t/RegionInfo#' "
      "xmlns:MPReg='http://ns.microsoft.com/photo/1.2/t/Region#'>"
      "<r:Regions rdf:parseType='Resource'><r:RegionList><rdf:Bag>" +
      region(longName, "s:x='0.40' s:y='+0.3' s:w='1e-1' s:h=' 0.2 ' s:unit='normalized'",
             std::string(5000, 'd')) +
      region(oddName, "s:x='0.7' s:y='0.3' s:w='0.1' s:h='0.2'", "") +
      region("Bob", "s:x='0.5' s:y='0.7' s:w='0.1' s:h='0.2'", "") +
      "</rdf:Bag></r:RegionList></r:Regions><MP:RegionInfo rdf:parseType='Resource'>"
      "<MPRI:Regions><rdf:Bag><rdf:li rdf:parseType='Resource'><MPReg:PersonDisplayName>" +
      longName +
      "</MPReg:PersonDisplayName><MPReg:Rectangle>0.35, 0.20, 0.1, 0.2</MPReg:Rectangle>"
      "</rdf:li></rdf:Bag></MPRI:Regions></MP:RegionInfo></rdf:Description></rdf:RDF>"
      "</x:xmpmeta>";
  // The paths with the prefixes the toolkit uses, whatever prefixes the file has.
  const std::string rs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs") + ":";
  const std::string area = rs + "Area/" + TXmpMeta::Prefix(AreaUri, "stArea") + ":";
  auto mwg = [](int Index) { return MwgRegionListPath() + "[" + std::to_string(Index) + "]/"; };
  const std::string microsoft =
      MicrosoftRegionListPath() + "[1]/" + TXmpMeta::Prefix(MicrosoftRegionUri, "MPReg") + ":";
  const std::vector<std::string> kept = {
      mwg(1) + rs + "Name",   mwg(1) + rs + "Description", mwg(1) + area + "x",
      mwg(1) + area + "y",    mwg(1) + area + "w",         mwg(1) + area + "h",
      mwg(2) + rs + "Name",   mwg(2) + area + "x",         microsoft + "PersonDisplayName",
      microsoft + "Rectangle"};
  for (TSaveTarget target : {TSaveTarget::Sidecar, TSaveTarget::Photo}) {
    bool intoPhoto = target == TSaveTarget::Photo;
    SCOPED_TRACE(intoPhoto);
    std::string photo = Photo(intoPhoto ? "odd-photo.jpg" : "odd-sidecar.jpg");
    std::ofstream(photo + ".xmp", std::ios::binary) << text;
    TFaceTags tags = ReadFaceTags(photo, Frame);
    ASSERT_EQ(tags.People.size(), 3u);
    // Shown cleaned, stored whole.
    EXPECT_EQ(tags.People[0].Name.size(), MaxNameBytes);
    EXPECT_EQ(tags.People[0].Regions[0].Name, longName);
    EXPECT_EQ(tags.People[1].Name, "Eve von Hill \xE2\x80\xAEgnp.exe\xE2\x80\xA8");
    std::map<std::string, std::string> before = RegionValues(text, kept);
    EXPECT_EQ(before[kept[0]], longName);
    EXPECT_EQ(before[kept[2]], "0.40");

    std::vector<TPerson> people = tags.People;
    people[2].Name =
        "Bob \xE2\x80\xAE"
        "2";
    people.push_back({"New", "", {0.05, 0.05, 0.1, 0.1}});
    TSaveRequest request = SaveRequest(photo, tags, Frame, people, target);
    if (intoPhoto) {
      // Into the photo: the sidecar decides and is saved too; the photo mirrors it.
      ASSERT_EQ(SaveFaceTags(request).Status, TSaveStatus::Saved);
    } else {
      ASSERT_EQ(SaveFaceTags(request).Status, TSaveStatus::Saved);
    }
    std::string after = ReadAll(photo + ".xmp");
    EXPECT_EQ(RegionValues(after, kept), before);
    TFaceTags again = ReadFaceTags(photo, Frame);
    ASSERT_EQ(again.People.size(), 4u);
    EXPECT_EQ(again.People[2].Regions[0].Name,
              "Bob \xE2\x80\xAE"
              "2");
    EXPECT_EQ(again.People[0].Regions[0].Name, longName);
    // exiftool reads the long name whole, in both formats.
    QJsonObject listing = Listing({photo + ".xmp"})[photo + ".xmp"];
    EXPECT_EQ(ExiftoolNames(listing).Mwg[0], longName);
    EXPECT_EQ(ExiftoolNames(listing).Microsoft[0], longName);
    if (intoPhoto) {
      // The photo holds the same people, the long name whole.
      TNamesByFormat names = ExiftoolNames(Listing({photo})[photo]);
      EXPECT_EQ(Sorted(names.Mwg), Sorted(ExiftoolNames(listing).Mwg));
      EXPECT_EQ(names.Mwg[0], longName);
    }
  }
}

// Adding one box in an upright or a turned photo leaves every other box as written, in the
// MWG and Microsoft Photo regions alike.
TEST_F(FaceTagsSaveTest, AddingABoxLeavesTheOtherNumbersAsWritten) {
  for (int orientation : {1, 6, 8}) {
    SCOPED_TRACE(orientation);
    std::string photo = Photo("turned" + std::to_string(orientation) + ".jpg");
    ASSERT_TRUE(Exiftool({{"-Orientation#=" + std::to_string(orientation),
                           "-XMP-mwg-rs:RegionInfo={RegionList=[{Area={X=0.4,Y=0.1,W=0.1,H=0.3,"
                           "Unit=normalized},Name=Ann,Type=Face}]}",
                           "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann,Rectangle=0.35|, "
                           "0.05|, 0.1|, 0.3}]}",
                           photo}}));
    QJsonObject before = Listing({photo})[photo];
    TFaceTags tags = ReadFaceTags(photo, Frame);
    std::vector<TPerson> people = tags.People;
    people.push_back({"Ben", "", {0.6, 0.6, 0.1, 0.1}});
    ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, people, TSaveTarget::Photo)).Status,
              TSaveStatus::Saved);
    QJsonObject after = Listing({photo})[photo];
    EXPECT_EQ(after["XMP-mwg-rs:RegionInfo"].toObject()["RegionList"].toArray()[0],
              before["XMP-mwg-rs:RegionInfo"].toObject()["RegionList"].toArray()[0]);
    EXPECT_EQ(after["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray()[0],
              before["XMP-MP:RegionInfoMP"].toObject()["Regions"].toArray()[0]);
    EXPECT_EQ(ExiftoolNames(after).Mwg, (std::vector<std::string>{"Ann", "Ben"}));
  }
}

// A stale name in the Microsoft Photo or IPTC region of a face the MWG regions name otherwise
// is rewritten to the MWG name at the next save; the person is once in every format.
TEST_F(FaceTagsSaveTest, AStaleNameOfTheSameFaceIsRewrittenToTheMwgName) {
  std::string photo = Photo("stale.jpg");
  ASSERT_TRUE(
      Exiftool({{"-XMP-mwg-rs:RegionInfo={RegionList=[{Area={X=0.25,Y=0.3,W=0.1,H=0.2,"
                 "Unit=normalized},Name=Anna,Type=Face}]}",
                 "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann,Rectangle=0.21|, 0.21|, "
                 "0.1|, 0.2}]}",
                 "-XMP-iptcExt:ImageRegion=[{RegionBoundary={RbShape=rectangle,RbUnit=relative,"
                 "RbX=0.2,RbY=0.2,RbW=0.1,RbH=0.2},PersonInImage=[Anne]}]",
                 photo}}));
  TFaceTags tags = ReadFaceTags(photo, Frame);
  ASSERT_EQ(NamesOf(tags), std::vector<std::string>{"Anna"});
  std::vector<TPerson> people = tags.People;
  people.push_back({"Ben", "", {0.6, 0.6, 0.1, 0.1}});
  ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, people, TSaveTarget::Photo)).Status,
            TSaveStatus::Saved);
  for (const TNamesByFormat& names : {ExiftoolNames(Listing({photo})[photo]), Exiv2Names(photo)}) {
    EXPECT_EQ(names.Mwg, (std::vector<std::string>{"Anna", "Ben"}));
    EXPECT_EQ(names.Microsoft, (std::vector<std::string>{"Anna", "Ben"}));
    EXPECT_EQ(names.Iptc, (std::vector<std::string>{"Anna", "Ben"}));
  }
}

// A face no one named is saved as an MWG face region without a name, as phones write them, and
// in no other format; named later, it gets the name in every format.
TEST_F(FaceTagsSaveTest, AnUnnamedFaceIsAnMwgFaceWithoutAName) {
  std::string photo = Photo("unnamed.jpg");
  TFaceTags tags = ReadFaceTags(photo, Frame);
  std::vector<TPerson> people = {{"", "", {0.1, 0.1, 0.2, 0.2}}, {"Ann", "", {0.5, 0.5, 0.2, 0.2}}};
  ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, people, TSaveTarget::Photo)).Status,
            TSaveStatus::Saved);
  QJsonObject listing = Listing({photo})[photo];
  TStoredRegions stored = StoredRegions(listing);
  EXPECT_EQ(stored.OtherTypes, std::vector<std::string>{"Face unnamed"});
  EXPECT_EQ(ExiftoolNames(listing).Microsoft, std::vector<std::string>{"Ann"});
  tags = ReadFaceTags(photo, Frame);
  ASSERT_EQ(NamesOf(tags), (std::vector<std::string>{"", "Ann"}));
  ExpectBox(tags.People[0].Box, {0.1, 0.1, 0.2, 0.2});

  people = tags.People;
  people[0].Name = "Cid";
  ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, people, TSaveTarget::Photo)).Status,
            TSaveStatus::Saved);
  listing = Listing({photo})[photo];
  EXPECT_EQ(ExiftoolNames(listing).Mwg, (std::vector<std::string>{"Cid", "Ann"}));
  EXPECT_EQ(Sorted(ExiftoolNames(listing).Microsoft), (std::vector<std::string>{"Ann", "Cid"}));
}

// A format that the deletes leave empty is removed whole; a sidecar over a photo that holds
// people of its own keeps an empty MWG list, which says no one is there. A sidecar is written
// as other tools write one: in the xpacket wrapper, with the photo's orientation and frame.
TEST_F(FaceTagsSaveTest, EmptiedFormatsGoAndSidecarsAreWrittenAsOtherToolsWriteThem) {
  std::string photo = Photo("all.jpg");
  ASSERT_TRUE(Exiftool({{"-Orientation#=6",
                         "-XMP-mwg-rs:RegionInfo={RegionList=[{Area={X=0.25,Y=0.3,W=0.1,H=0.2,"
                         "Unit=normalized},Name=Ann,Type=Face}]}",
                         "-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann,Rectangle=0.2|, "
                         "0.2|, 0.1|, 0.2}]}",
                         "-XMP-iptcExt:ImageRegion=[{RegionBoundary={RbShape=rectangle,RbUnit="
                         "relative,RbX=0.2,RbY=0.2,RbW=0.1,RbH=0.2},PersonInImage=[Ann]}]",
                         "-XMP-dc:Title=kept", photo}}));
  std::string copy = Path("copy.jpg");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(photo), QString::fromStdString(copy)));

  TFaceTags tags = ReadFaceTags(photo, Frame);
  ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, {}, TSaveTarget::Photo)).Status,
            TSaveStatus::Saved);
  QJsonObject listing = Listing({photo})[photo];
  for (const char* tag :
       {"XMP-mwg-rs:RegionInfo", "XMP-MP:RegionInfoMP", "XMP-iptcExt:ImageRegion"})
    EXPECT_FALSE(listing.contains(tag)) << tag;
  EXPECT_EQ(listing["XMP-dc:Title"], QJsonValue("kept"));
  EXPECT_FALSE(ReadAll(photo).find("rdf:Bag/>") != std::string::npos);

  // Into a sidecar: no one, over the photo's Ann.
  tags = ReadFaceTags(copy, Frame);
  TSaveResult result = SaveFaceTags(SaveRequest(copy, tags, Frame, {}, TSaveTarget::Sidecar));
  ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
  EXPECT_TRUE(ReadFaceTags(copy, Frame).People.empty());
  std::string sidecar = ReadAll(copy + ".xmp");
  EXPECT_EQ(sidecar.rfind("<?xpacket begin=", 0), 0u) << sidecar.substr(0, 80);
  EXPECT_NE(sidecar.find("<?xpacket end="), std::string::npos);
  listing = Listing({copy + ".xmp"})[copy + ".xmp"];
  EXPECT_EQ(listing["XMP-tiff:Orientation"], QJsonValue("Rotate 90 CW"));
  EXPECT_TRUE(listing.contains("XMP-mwg-rs:RegionInfo"));

  // A person added: the frame goes with the regions.
  tags = ReadFaceTags(copy, Frame);
  ASSERT_EQ(SaveFaceTags(SaveRequest(copy, tags, Frame, {{"Ben", "", {0.1, 0.1, 0.2, 0.2}}},
                                     TSaveTarget::Sidecar))
                .Status,
            TSaveStatus::Saved);
  listing = Listing({copy + ".xmp"})[copy + ".xmp"];
  QJsonObject applied =
      listing["XMP-mwg-rs:RegionInfo"].toObject()["AppliedToDimensions"].toObject();
  EXPECT_EQ(applied["W"].toInt(), 300);
  EXPECT_EQ(applied["H"].toInt(), 200);
  EXPECT_EQ(NamesOf(ReadFaceTags(copy, Frame)), std::vector<std::string>{"Ben"});
}

// The calls a replacement makes, counted; the one numbered FaultAt fails with FaultError, or
// stops the process when FaultError is 0.
int FaultCalls = 0, FaultAt = 0, FaultError = 0;
int CountOrFail(const char*) {
  if (++FaultCalls != FaultAt) return 0;
  if (FaultError == 0) raise(SIGSTOP);
  return FaultError;
}

// A photo and a sidecar that decides, both naming "Old", and a save of other people into both.
struct TPair {
  std::string Photo, Sidecar, OldPhoto, OldSidecar;
};

class FaceTagsPairTest : public FaceTagsSaveTest {
 protected:
  TPair MakePair() {
    TPair pair;
    pair.Photo = Photo("pair.jpg");
    pair.Sidecar = pair.Photo + ".xmp";
    EXPECT_TRUE(Exiftool(
        {{OldRegion, "-Comment=kept", pair.Photo}, {"-o", pair.Sidecar, OldRegion, pair.Photo}}));
    pair.OldPhoto = ReadAll(pair.Photo);
    pair.OldSidecar = ReadAll(pair.Sidecar);
    return pair;
  }
  void Restore(const TPair& Pair) {
    std::ofstream(Pair.Photo, std::ios::binary | std::ios::trunc) << Pair.OldPhoto;
    std::ofstream(Pair.Sidecar, std::ios::binary | std::ios::trunc) << Pair.OldSidecar;
    for (const std::string& name : FilesIn(FFolder.path().toStdString()))
      if (name[0] == '.') QFile::remove(QString::fromStdString(Path(name)));
  }
  std::vector<std::string> Hidden() const {
    std::vector<std::string> hidden;
    for (const std::string& name : FilesIn(FFolder.path().toStdString()))
      if (name[0] == '.') hidden.push_back(name);
    return hidden;
  }
};

// A save into the photo and its sidecar killed at every call it makes that writes, flushes,
// renames or removes a file leaves the old tags or the new ones as a reader takes them: never a
// new photo beside an old sidecar, which would count over it. What a killed save leaves behind is
// removed by the next save, which works.
TEST_F(FaceTagsPairTest, AKillAtAnyCallLeavesTheOldPairOrTheNew) {
  TPair pair = MakePair();
  TSaveRequest request =
      RequestFor(pair.Photo, ReadFaceTags(pair.Photo, Frame), TSaveTarget::Photo);
  FaultCalls = 0, FaultAt = -1, FaultError = 0;
  SetReplaceFaultHook(CountOrFail);
  TSaveResult result = SaveFaceTags(request);
  SetReplaceFaultHook(nullptr);
  ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
  EXPECT_EQ(result.Written, (std::vector<std::string>{pair.Sidecar, pair.Photo}));
  std::string newPhoto = ReadAll(pair.Photo), newSidecar = ReadAll(pair.Sidecar);
  const int calls = FaultCalls;
  ASSERT_GE(calls, 10);

  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE(at);
    Restore(pair);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultCalls = 0, FaultAt = at, FaultError = 0;
      SetReplaceFaultHook(CountOrFail);
      SaveFaceTags(request);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    EXPECT_TRUE(WIFSTOPPED(status));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);

    std::string photo = ReadAll(pair.Photo), sidecar = ReadAll(pair.Sidecar);
    EXPECT_TRUE(photo == pair.OldPhoto || photo == newPhoto);
    EXPECT_TRUE(sidecar == pair.OldSidecar || sidecar == newSidecar);
    EXPECT_FALSE(photo == newPhoto && sidecar == pair.OldSidecar);
    std::vector<std::string> names = NamesOf(ReadFaceTags(pair.Photo, Frame));
    EXPECT_EQ(names, sidecar == newSidecar ? SavedNames() : OldNames);
    EXPECT_FALSE(QImage(QString::fromStdString(pair.Photo)).isNull());
    if (at % 4 == 1) {
      // The next save puts the new files in place and leaves nothing behind.
      TSaveRequest again =
          RequestFor(pair.Photo, ReadFaceTags(pair.Photo, Frame), TSaveTarget::Photo);
      ASSERT_EQ(SaveFaceTags(again).Status, TSaveStatus::Saved);
      EXPECT_EQ(Hidden(), std::vector<std::string>{});
      EXPECT_EQ(NamesOf(ReadFaceTags(pair.Photo, Frame)), SavedNames());
    }
  }
}

// A full disk or an input/output error at any call of a save into the photo and its sidecar:
// said in plain words, and what the message says was written is what was written.
TEST_F(FaceTagsPairTest, AFullDiskOrAnIoErrorAtAnyCallIsSaidPlainly) {
  TPair pair = MakePair();
  TSaveRequest request =
      RequestFor(pair.Photo, ReadFaceTags(pair.Photo, Frame), TSaveTarget::Photo);
  FaultCalls = 0, FaultAt = -1;
  SetReplaceFaultHook(CountOrFail);
  ASSERT_EQ(SaveFaceTags(request).Status, TSaveStatus::Saved);
  const int calls = FaultCalls;
  std::string newPhoto = ReadAll(pair.Photo), newSidecar = ReadAll(pair.Sidecar);
  const struct {
    int Error;
    const char* Words;
  } errors[] = {{ENOSPC, "the disk is full"}, {EIO, "input/output error"}};
  std::map<TSaveStatus, int> seen;
  for (const auto& error : errors)
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE(std::to_string(at) + " " + error.Words);
      Restore(pair);
      FaultCalls = 0, FaultAt = at, FaultError = error.Error;
      TSaveResult result = SaveFaceTags(request);
      ++seen[result.Status];
      std::string photo = ReadAll(pair.Photo), sidecar = ReadAll(pair.Sidecar);
      std::vector<std::string> names = NamesOf(ReadFaceTags(pair.Photo, Frame));
      switch (result.Status) {
        case TSaveStatus::Saved:
          // A call that only makes sure (the folder flushed after the rename).
          EXPECT_TRUE(photo == newPhoto && sidecar == newSidecar);
          break;
        case TSaveStatus::PartlySaved:
          EXPECT_TRUE(photo == pair.OldPhoto && sidecar == newSidecar);
          EXPECT_EQ(result.Written, std::vector<std::string>{pair.Sidecar});
          EXPECT_NE(result.Message.find("saved in " + pair.Sidecar + " but not in the photo"),
                    std::string::npos)
              << result.Message;
          EXPECT_NE(result.Message.find(error.Words), std::string::npos) << result.Message;
          EXPECT_EQ(names, SavedNames());
          break;
        default:
          EXPECT_EQ(result.Status, TSaveStatus::Failed);
          EXPECT_TRUE(photo == pair.OldPhoto && sidecar == pair.OldSidecar);
          EXPECT_TRUE(result.Written.empty());
          EXPECT_NE(result.Message.find(error.Words), std::string::npos) << result.Message;
          EXPECT_EQ(names, OldNames);
          EXPECT_EQ(Hidden(), std::vector<std::string>{});
      }
    }
  SetReplaceFaultHook(nullptr);
  EXPECT_GT(seen[TSaveStatus::Failed], 0);
  EXPECT_GT(seen[TSaveStatus::PartlySaved], 0);
}

// A new file a killed save left beside the file is removed by the next save, unless the process
// that made it still runs.
TEST_F(FaceTagsPairTest, ALeftoverOfAKilledSaveIsRemoved) {
  TPair pair = MakePair();
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  std::string dead = "." + std::string("pair.jpg.xmp.") + std::to_string(ended) + "-1f-0.saving";
  std::string running = ".pair.jpg." + std::to_string(getppid()) + "-2f-0.saving";
  std::ofstream(Path(dead)) << "left";
  std::ofstream(Path(running)) << "still being written";
  TSaveRequest request =
      RequestFor(pair.Photo, ReadFaceTags(pair.Photo, Frame), TSaveTarget::Photo);
  ASSERT_EQ(SaveFaceTags(request).Status, TSaveStatus::Saved);
  EXPECT_EQ(Hidden(), std::vector<std::string>{running});
}

// A photo gone when the tags are saved: said, nothing written.
TEST_F(FaceTagsPairTest, APhotoGoneIsSaid) {
  TPair pair = MakePair();
  TSaveRequest request =
      RequestFor(pair.Photo, ReadFaceTags(pair.Photo, Frame), TSaveTarget::Sidecar);
  ASSERT_TRUE(QFile::remove(QString::fromStdString(pair.Photo)));
  TSaveResult result = SaveFaceTags(request);
  EXPECT_EQ(result.Status, TSaveStatus::Gone);
  EXPECT_NE(result.Message.find("no longer there"), std::string::npos);
  EXPECT_TRUE(ReadAll(pair.Sidecar) == pair.OldSidecar);
}

// Edits made while another program changed the same photo: what the other program did to people
// the user left alone stays (a person added, one renamed); where both changed one person, the
// user's change wins and the result says so.
TEST_F(FaceTagsSaveTest, EditsAreMergedIntoWhatAnotherProgramChanged) {
  std::string photo = Photo("both.jpg");
  auto regions = [](const std::vector<std::string>& Faces) {
    std::string list;
    for (const std::string& face : Faces) list += (list.empty() ? "" : ",") + face;
    return "-XMP-mwg-rs:RegionInfo={RegionList=[" + list + "]}";
  };
  auto face = [](const std::string& Name, double X) {
    return "{Area={X=" + std::to_string(X) + ",Y=0.5,W=0.1,H=0.2,Unit=normalized},Name=" + Name +
           ",Type=Face}";
  };
  ASSERT_TRUE(
      Exiftool({{regions({face("Ann", 0.1), face("Ben", 0.3), face("Cid", 0.5), face("Dee", 0.7)}),
                 photo}}));
  TFaceTags tags = ReadFaceTags(photo, Frame);
  ASSERT_EQ(NamesOf(tags), (std::vector<std::string>{"Ann", "Ben", "Cid", "Dee"}));
  // Here: Ann renamed, Cid deleted, Eve added; Ben and Dee left alone.
  std::vector<TPerson> people = tags.People;
  people[0].Name = "Anna";
  people.erase(people.begin() + 2);
  people.push_back({"Eve", "", {0.85, 0.1, 0.1, 0.1}});
  // Meanwhile another program renamed Ann and Ben, and added Fay.
  ASSERT_TRUE(Exiftool({{regions({face("Annie", 0.1), face("Benny", 0.3), face("Cid", 0.5),
                                  face("Dee", 0.7), face("Fay", 0.9)}),
                         photo}}));
  TSaveResult result = SaveFaceTags(SaveRequest(photo, tags, Frame, people, TSaveTarget::Photo));
  ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
  EXPECT_TRUE(result.Merged);
  EXPECT_NE(result.Message.find("Anna was changed here and by another program"), std::string::npos)
      << result.Message;
  EXPECT_EQ(Sorted(NamesOf(ReadFaceTags(photo, Frame))),
            Sorted({"Anna", "Benny", "Dee", "Fay", "Eve"}));
  TNamesByFormat names = ExiftoolNames(Listing({photo})[photo]);
  EXPECT_EQ(Sorted(names.Mwg), Sorted({"Anna", "Benny", "Dee", "Fay", "Eve"}));
  EXPECT_EQ(Sorted(names.Microsoft), Sorted({"Anna", "Benny", "Dee", "Fay", "Eve"}));
}

// A sidecar or a PNG photo whose XMP nests too deeply is not saved into: the save says why and
// leaves the file as it is.
TEST_F(FaceTagsSaveTest, XmpNestedTooDeeplyIsNotSavedInto) {
  std::string open, close;
  for (int i = 0; i < 30000; ++i) open += "<d:a rdf:parseType='Resource'>", close += "</d:a>";
  std::string deep =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:d='http://example.com/deep/'>" +
      open + close + "</rdf:Description></rdf:RDF></x:xmpmeta>";
  std::string photo = Photo("deep.jpg");
  std::ofstream(photo + ".xmp", std::ios::binary) << deep;
  TSaveResult result =
      SaveFaceTags(RequestFor(photo, ReadFaceTags(photo, Frame), TSaveTarget::Sidecar));
  EXPECT_EQ(result.Status, TSaveStatus::Failed);
  EXPECT_NE(result.Message.find("too deeply nested"), std::string::npos) << result.Message;
  EXPECT_TRUE(ReadAll(photo + ".xmp") == deep);

  std::string png = Photo("deep.png");
  std::string bytes = ReadAll(png);
  bytes.insert(kAfterPngHeader, PngXmpChunk(deep));
  std::ofstream(png, std::ios::binary | std::ios::trunc) << bytes;
  result = SaveFaceTags(RequestFor(png, ReadFaceTags(png, Frame), TSaveTarget::Photo));
  EXPECT_EQ(result.Status, TSaveStatus::Failed);
  EXPECT_NE(result.Message.find("too deeply nested"), std::string::npos) << result.Message;
  EXPECT_TRUE(ReadAll(png) == bytes);
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// A damaged PNG the XMP toolkit takes for writing but where no reader finds what it wrote: the
// save says so and the photo stays as it was, rather than a save that reports success and leaves
// no tags.
TEST_F(FaceTagsSaveTest, APhotoThatDoesNotGiveBackItsXmpIsNotSavedInto) {
  std::string png = Photo("damaged.png");
  const std::string bytes("\x89PNG\r\n\x1a\n\xfe\x00\x00\x00\xff\x00\xca", 15);
  std::ofstream(png, std::ios::binary | std::ios::trunc) << bytes;
  TSaveResult result = SaveFaceTags(RequestFor(png, ReadFaceTags(png, Frame), TSaveTarget::Photo));
  EXPECT_EQ(result.Status, TSaveStatus::Failed) << result.Message;
  EXPECT_NE(result.Message.find("does not read back"), std::string::npos) << result.Message;
  EXPECT_TRUE(ReadAll(png) == bytes);
}

// Saves one after another, each starting from the tags the one before left: a person added
// and then moved is moved, not added again; deleted after a save, it goes.
TEST_F(FaceTagsSaveTest, EachSaveStartsFromWhatTheLastOneWrote) {
  for (TSaveTarget target : {TSaveTarget::Sidecar, TSaveTarget::Photo}) {
    bool intoPhoto = target == TSaveTarget::Photo;
    SCOPED_TRACE(intoPhoto);
    std::string photo = Photo(intoPhoto ? "again-photo.jpg" : "again-sidecar.jpg");
    std::string file = intoPhoto ? photo : photo + ".xmp";
    TFaceTags tags = ReadFaceTags(photo, Frame);
    TSaveResult result =
        SaveFaceTags(SaveRequest(photo, tags, Frame, {{"Ann", "", {0.1, 0.1, 0.2, 0.2}}}, target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    ASSERT_EQ(result.Tags.People.size(), 1u);
    EXPECT_FALSE(result.Tags.People[0].Regions.empty());

    std::vector<TPerson> people = result.Tags.People;
    people[0].Box = {0.3, 0.3, 0.2, 0.2};
    people.push_back({"Ben", "", {0.6, 0.6, 0.2, 0.2}});
    result = SaveFaceTags(SaveRequest(photo, result.Tags, Frame, people, target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_FALSE(result.Merged);
    TStoredRegions stored = StoredRegions(Listing({file})[file]);
    ASSERT_EQ(stored.Mwg.size(), 2u);
    EXPECT_EQ(stored.Mwg[0].first, "Ann");
    ExpectBox(stored.Mwg[0].second, {0.3, 0.3, 0.2, 0.2});
    EXPECT_EQ(stored.Microsoft.size(), 2u);

    people = result.Tags.People;
    people.erase(people.begin());
    result = SaveFaceTags(SaveRequest(photo, result.Tags, Frame, people, target));
    ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
    EXPECT_EQ(ExiftoolNames(Listing({file})[file]).Mwg, std::vector<std::string>{"Ben"});
    EXPECT_EQ(ExiftoolNames(Listing({file})[file]).Microsoft, std::vector<std::string>{"Ben"});
  }
}

// An IPTC region that names two people: the one the reader takes deleted, the other stays there.
TEST_F(FaceTagsSaveTest, AnIptcRegionOfTwoNamesKeepsTheOneNotDeleted) {
  std::string photo = Photo("two.jpg");
  ASSERT_TRUE(
      Exiftool({{"-XMP-iptcExt:ImageRegion=[{RegionBoundary={RbShape=rectangle,RbUnit="
                 "relative,RbX=0.2,RbY=0.2,RbW=0.3,RbH=0.3},PersonInImage=[Ann,Ben]}]",
                 photo}}));
  TFaceTags tags = ReadFaceTags(photo, Frame);
  ASSERT_EQ(NamesOf(tags), std::vector<std::string>{"Ann"});
  ASSERT_EQ(SaveFaceTags(SaveRequest(photo, tags, Frame, {}, TSaveTarget::Photo)).Status,
            TSaveStatus::Saved);
  QJsonArray regions = Listing({photo})[photo]["XMP-iptcExt:ImageRegion"].toArray();
  ASSERT_EQ(regions.size(), 1);
  EXPECT_EQ(regions[0].toObject()["PersonInImage"], QJsonValue(QJsonArray{"Ben"}));
  EXPECT_EQ(NamesOf(ReadFaceTags(photo, Frame)), std::vector<std::string>{"Ben"});
}

}  // namespace
