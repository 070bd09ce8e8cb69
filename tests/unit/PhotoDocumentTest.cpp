// TPhotoDocument: the people as read and as edited, what its views hear of each change (once
// for a batch), what a change on disk does to the edits, and the save, after which the
// document's own files are no change from outside.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "MwgRegions.h"
#include "PhotoDocument.h"

namespace {

class PhotoDocument : public ::testing::Test {
 protected:
  PhotoDocument() {
    FDocument.Observe([this](TDocumentChange Change) { FHeard.push_back(Change); });
    FDocument.OnReadStamps = [this] { return FDisk; };
  }
  // A 400 x 300 photo with face tags written by exiftool.
  static std::string TaggedPhoto(const QTemporaryDir& Folder, const std::string& Regions) {
    std::string path = Folder.filePath("group.jpg").toStdString();
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG", 90));
    EXPECT_EQ(WriteMwgRegions(path, Regions), 0);
    return path;
  }
  // The people's names, in their order.
  static std::string Names(const std::vector<TPerson>& People) {
    std::string names;
    for (const TPerson& person : People) names += (names.empty() ? "" : ",") + person.Name;
    return names;
  }

  TPhotoDocument FDocument{"/photos/Group.JPG"};
  std::vector<TDocumentChange> FHeard;
  std::vector<TFileStamp> FDisk = {{true, 1, 10, 100, 1000}};
};

TEST_F(PhotoDocument, ItsViewsHearEachEditAndABatchOnce) {
  TFaceTags tags;
  tags.People = {{"Ann", "", {0.1, 0.1, 0.2, 0.2}}, {"Ben", "", {0.5, 0.5, 0.2, 0.2}}};
  FDocument.Load(tags, {400, 300});
  EXPECT_EQ(FHeard, std::vector{TDocumentChange::Loaded});
  EXPECT_EQ(Names(FDocument.People()), "Ann,Ben");
  EXPECT_FALSE(FDocument.Modified());
  EXPECT_EQ(FDocument.Frame().Width, 400);

  FHeard.clear();
  FDocument.Rename(1, "Bea");
  FDocument.Add({"Cy", "", {0.7, 0.1, 0.1, 0.1}});
  EXPECT_EQ(FHeard, std::vector(2, TDocumentChange::Edited));
  EXPECT_EQ(Names(FDocument.People()), "Ann,Bea,Cy");
  EXPECT_TRUE(FDocument.Modified());
  EXPECT_EQ(Names(FDocument.Tags().People), "Ann,Ben");

  FHeard.clear();
  FDocument.BeginUpdate();
  FDocument.BeginUpdate();
  FDocument.Remove(0);
  FDocument.SetBox(0, {0.4, 0.4, 0.3, 0.3});
  FDocument.EndUpdate();
  EXPECT_TRUE(FHeard.empty());
  FDocument.EndUpdate();
  EXPECT_EQ(FHeard, std::vector{TDocumentChange::Edited});
  EXPECT_EQ(Names(FDocument.People()), "Bea,Cy");

  // Nothing changed in a batch: nothing to hear.
  FHeard.clear();
  FDocument.BeginUpdate();
  FDocument.EndUpdate();
  EXPECT_TRUE(FHeard.empty());

  EXPECT_EQ(FDocument.Undo(), 0);
  EXPECT_EQ(Names(FDocument.People()), "Bea,Cy");
  EXPECT_EQ(FDocument.People()[0].Box.Left, 0.5);
  EXPECT_EQ(FDocument.Redo(), 0);
  EXPECT_EQ(FDocument.People()[0].Box.Left, 0.4);
  EXPECT_EQ(FHeard, std::vector(2, TDocumentChange::Edited));
}

TEST_F(PhotoDocument, ItWatchesThePhotoAndItsSidecarsInAnyCase) {
  std::vector<TPhotoDocument::TWatchedFile> files = FDocument.WatchedFiles();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].Path, "/photos/Group.JPG");
  EXPECT_FALSE(files[0].AnyCase);
  EXPECT_EQ(files[1].Path, "/photos/Group.JPG.xmp");
  EXPECT_TRUE(files[1].AnyCase);
  EXPECT_EQ(files[2].Path, "/photos/Group.xmp");
  EXPECT_TRUE(files[2].AnyCase);
}

struct TDiskCase {
  const char* Name;
  bool Changed;   // the files' stamps differ from those taken
  bool Modified;  // edits not saved
  bool Busy;      // an edit under way in a view
  std::vector<TDocumentChange> Heard;
};

void PrintTo(const TDiskCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class PhotoDocumentOnDisk : public PhotoDocument,
                            public ::testing::WithParamInterface<TDiskCase> {};

TEST_P(PhotoDocumentOnDisk, AChangeOnDiskReloadsUnlessEditsWouldBeLost) {
  const TDiskCase& c = GetParam();
  FDocument.Load({}, {400, 300});
  FDocument.TakeStamps();
  if (c.Modified) FDocument.Add({"Ann", "", {0.1, 0.1, 0.2, 0.2}});
  if (c.Changed) FDisk[0].ModifiedNs += 1;
  FHeard.clear();
  FDocument.FilesChanged(c.Busy);
  EXPECT_EQ(FHeard, c.Heard);
  // A reload takes the stamps: the same files are no change again. Kept edits hear of it again.
  FHeard.clear();
  FDocument.FilesChanged(c.Busy);
  bool reloaded = c.Heard == std::vector{TDocumentChange::Reload};
  EXPECT_EQ(FHeard, reloaded ? std::vector<TDocumentChange>{} : c.Heard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoDocumentOnDisk,
    ::testing::Values(
        TDiskCase{"its own files", false, true, true, {}},
        TDiskCase{"changed, nothing to lose", true, false, false, {TDocumentChange::Reload}},
        TDiskCase{"changed under edits", true, true, false, {TDocumentChange::ChangedUnderEdits}},
        TDiskCase{"changed while a name is typed",
                  true,
                  false,
                  true,
                  {TDocumentChange::ChangedUnderEdits}}),
    [](const ::testing::TestParamInfo<TDiskCase>& Info) {
      return "case" + std::to_string(Info.index);
    });

TEST_F(PhotoDocument, ASaveWritesTheEditsAndTheDocumentTakesWhatItWrote) {
  QTemporaryDir folder;
  std::string photo = TaggedPhoto(folder, MwgFace("Ann", 0.3, 0.3, 0.2, 0.2));
  TPhotoDocument document(photo);
  std::vector<TDocumentChange> heard;
  document.Observe([&heard](TDocumentChange Change) { heard.push_back(Change); });
  std::string sidecar = photo + ".xmp";
  document.OnReadStamps = [&] { return std::vector{StampOf(photo), StampOf(sidecar)}; };
  document.Load(document.ReadTags({400, 300}), {400, 300});
  document.TakeStamps();
  ASSERT_EQ(Names(document.People()), "Ann");
  EXPECT_TRUE(document.ReadTags({}).People.empty());

  document.Add({"Ben", "", {0.6, 0.6, 0.2, 0.2}});
  heard.clear();
  TSaveResult result = document.Save(document.SaveRequest(TSaveTarget::Sidecar));
  ASSERT_EQ(result.Status, TSaveStatus::Saved) << result.Message;
  EXPECT_EQ(heard, std::vector{TDocumentChange::Saved});
  EXPECT_FALSE(document.Modified());
  EXPECT_EQ(Names(document.Tags().People), "Ann,Ben");
  EXPECT_EQ(Names(ReadFaceTags(photo, {400, 300}).People), "Ann,Ben");
  // The sidecar it made is its own: no change from outside.
  heard.clear();
  document.FilesChanged(false);
  EXPECT_TRUE(heard.empty());

  // A save that writes nothing keeps the edits, and the views hear nothing.
  document.Remove(0);
  std::filesystem::remove(photo);
  heard.clear();
  result = document.Save(document.SaveRequest(TSaveTarget::Sidecar));
  EXPECT_EQ(result.Status, TSaveStatus::Gone);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(document.Modified());
  EXPECT_EQ(Names(document.People()), "Ben");
}

}  // namespace
