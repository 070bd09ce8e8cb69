// The window of a user's photo: the people of its face tags as hot spots over the photo as it
// is shown, their captions, and the line that says what is wrong with a photo.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "EventLoop.h"
#include "MwgRegions.h"
#include "foto.h"

namespace {

class UserPhoto : public ::testing::Test {
 protected:
  std::string Path(const std::string& Name) const {
    return FFolder.filePath(QString::fromStdString(Name)).toStdString();
  }
  // A 400 x 300 photo with face tags written by exiftool.
  std::string TaggedPhoto(const std::string& Name, const std::string& Regions) const {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    EXPECT_TRUE(image.save(QString::fromStdString(Path(Name)), "JPG", 90));
    if (!Regions.empty()) {
      EXPECT_EQ(WriteMwgRegions(Path(Name), Regions), 0);
    }
    return Path(Name);
  }
  std::unique_ptr<TPhotoForm> Open(const std::string& Photo) {
    auto form = std::make_unique<TPhotoForm>(Photo);
    form->AfterConstruction();
    form->QFWaitingGradient1->SetEnabled(false);
    return form;
  }
  // The centre of a person's hot spot.
  static std::pair<int, int> Centre(const TControl* Control) {
    return {Control->Left() + Control->Width() / 2, Control->Top() + Control->Height() / 2};
  }

  // The folder is deleted with the fixture, after the forms local to a test body are gone, so no
  // form outlives the file it shows.
  QTemporaryDir FFolder;
};

// Areas are fractions of the photo, with X and Y at the centre of the box. The order here is the
// index order the tests rely on: 0 is Big, 1 is the small box lying wholly inside it, 2 is Tiny.
const char* const Regions =
    "{Area={X=0.5,Y=0.5,W=0.6,H=0.6,Unit=normalized},Name=Big,Type=Face},"
    "{Area={X=0.5,Y=0.5,W=0.1,H=0.1,Unit=normalized},Name=Small & Co,Type=Face,"
    "Description=in the middle},"
    "{Area={X=0.9,Y=0.1,W=0.01,H=0.01,Unit=normalized},Name=Tiny,Type=Face}";

TEST_F(UserPhoto, ThePeopleLieOverThePhotoAsItIsShown) {
  auto form = Open(TaggedPhoto("group.jpg", Regions));
  EXPECT_EQ(form->Caption(), "group.jpg");
  EXPECT_EQ(form->Image1->Picture().Width(), 400);
  EXPECT_EQ(form->ClientWidth(), 400);
  ASSERT_EQ(form->People().size(), 3u);
  const auto& spots = form->PersonControls();
  // DestRect is relative to Image1 while the hot spots are placed in the form, so it is moved by
  // the control's corner first.
  TRect photo = form->Image1->DestRect().Offset(form->Image1->Left(), form->Image1->Top());
  // Big is 0.6 * 400 = 240 wide and 0.6 * 300 = 180 high around (200, 150), which gives 80 to 320
  // across and 60 to 240 down.
  EXPECT_EQ(spots[0]->BoundsRect(),
            TRect({photo.Left + 80, photo.Top + 60, photo.Left + 320, photo.Top + 240}));
  // A box smaller than 16 x 16 pixels is hit as that big, around its centre.
  EXPECT_EQ(spots[2]->Width(), 16);
  EXPECT_EQ(spots[2]->Height(), 16);
  EXPECT_EQ(Centre(spots[2]), std::make_pair(photo.Left + 360, photo.Top + 30));
  EXPECT_EQ(form->Status(), "");
  EXPECT_EQ(form->Udaje->Caption(), "");
}

TEST_F(UserPhoto, TheSmallestBoxUnderThePointerWinsAndLeavingEmptiesTheCaption) {
  auto form = Open(TaggedPhoto("group.jpg", Regions));
  const auto& spots = form->PersonControls();
  auto [x, y] = Centre(spots[1]);
  // This point is the centre of Big too, so both spots are hit and the smaller one has to win.
  form->MouseMove(0, x, y);
  // A single & in a caption marks a shortcut letter, so the one in the name is doubled. The bytes
  // E2 80 93 are an en dash.
  EXPECT_EQ(form->Udaje->Caption(), "Small && Co \xE2\x80\x93 in the middle");
  EXPECT_EQ(form->CurrentCursor(), crHandPoint);
  form->MouseMove(0, spots[0]->Left() + 2, spots[0]->Top() + 2);
  EXPECT_EQ(form->Udaje->Caption(), "Big");
  form->MouseMove(0, 2, form->Image1->Top() + 2);
  EXPECT_EQ(form->Udaje->Caption(), "");
}

TEST_F(UserPhoto, AdataIniBesideThePhotoGivesLongerTexts) {
  std::string photo = TaggedPhoto("group.jpg", Regions);
  // The temporary stream is closed at the end of this statement, so the texts are on disk before
  // the form opens.
  std::ofstream(Path("data.ini")) << "[seznam]\nBig=The tallest of us, Bob\n";
  auto form = Open(photo);
  form->MouseMove(0, form->PersonControls()[0]->Left() + 2, form->PersonControls()[0]->Top() + 2);
  EXPECT_EQ(form->Udaje->Caption(), "The tallest of us, Bob");
  // The screen reader and typed letters still go by the tag's name.
  EXPECT_EQ(form->PersonControls()[0]->AccessibleName().Text, "Big");
}

TEST_F(UserPhoto, TheKeyboardWalksThePeopleInReadingOrder) {
  auto form = Open(TaggedPhoto("group.jpg", Regions));
  // Measured from the top of the photo, the spots begin at 22 (Tiny, grown to 16 pixels around
  // 30), 60 (Big) and 135.
  std::vector<TControl*> order = form->TabSequence();
  ASSERT_EQ(order.size(), 4u);                     // three people, then the close button
  EXPECT_EQ(order[0], form->PersonControls()[2]);  // Tiny, at the top right, is highest
  EXPECT_EQ(order[1], form->PersonControls()[0]);  // then Big
  EXPECT_EQ(order[2], form->PersonControls()[1]);
  EXPECT_EQ(order[3], form->QFImage2);
  form->SetFocusedControl(form->PersonControls()[2]);
  EXPECT_EQ(form->Udaje->Caption(), "Tiny");
}

TEST_F(UserPhoto, APhotoWithoutTagsSaysNoOneIsTagged) {
  auto form = Open(TaggedPhoto("plain.jpg", ""));
  EXPECT_TRUE(form->People().empty());
  EXPECT_EQ(form->Image1->Picture().Width(), 400);
  EXPECT_NE(form->Udaje->Caption().find("no one is tagged"), std::string::npos);
}

TEST_F(UserPhoto, AMissingFileOrNoPhotoGivesTheWindowWithTheReason) {
  std::ofstream(Path("notes.jpg")) << "not a photo at all";
  const struct {
    std::string File;
    const char* Reason;
  } cases[] = {{Path("missing.jpg"), "no such file"},
               {Path("notes.jpg"), "not a photo"},
               {FFolder.path().toStdString(), "folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    auto form = Open(c.File);
    EXPECT_EQ(form->Image1->Picture().Width(), 0);
    EXPECT_NE(form->Udaje->Caption().find(c.Reason), std::string::npos) << form->Udaje->Caption();
    EXPECT_GE(form->ClientWidth(), 320);
  }
}

TEST_F(UserPhoto, CtrlTShowsAndHidesTheTaggedFacesWithTheirNames) {
  auto form = Open(TaggedPhoto("group.jpg", Regions));
  ASSERT_NE(form->FaceOverlay, nullptr);
  EXPECT_FALSE(form->FaceOverlay->Visible());
  ASSERT_EQ(form->FaceOverlay->Faces().size(), 3u);
  // The overlay's name keeps a single &, unlike the caption of the same person.
  EXPECT_EQ(form->FaceOverlay->Faces()[1].Name.Text, "Small & Co \xE2\x80\x93 in the middle");
  TRect photo = form->Image1->DestRect().Offset(form->Image1->Left(), form->Image1->Top());
  // Face boxes are measured from the corner of the shown photo; moved by that corner they must
  // equal the hot spots.
  EXPECT_EQ(form->FaceOverlay->Faces()[0].Box.Offset(photo.Left, photo.Top),
            form->PersonControls()[0]->BoundsRect());
  EXPECT_TRUE(form->KeyDown('T', ssCtrl));
  EXPECT_TRUE(form->FaceOverlay->Visible());
  // The people stay above the overlay: pointing still shows captions.
  auto [x, y] = Centre(form->PersonControls()[1]);
  form->MouseMove(0, x, y);
  EXPECT_EQ(form->MouseControl(), form->PersonControls()[1]);
  EXPECT_TRUE(form->KeyDown('T', ssCtrl));
  EXPECT_FALSE(form->FaceOverlay->Visible());
  // A plain T types a name.
  form->KeyDown('T', 0);
  // The typed letter is lower case and Tiny is the one name beginning with T, so the focus moves
  // there whatever the case.
  form->KeyPress(U't');
  EXPECT_FALSE(form->FaceOverlay->Visible());
  EXPECT_EQ(form->FocusedControl(), form->PersonControls()[2]);
}

TEST_F(UserPhoto, ADroppedPhotoOpensInTheSameWindowEvenTheBuiltInOne) {
  std::string first = TaggedPhoto("first.jpg", Regions);
  // One tag instead of three: any person left over from the first photo would show in the counts
  // below.
  std::string second = TaggedPhoto(
      "second.jpg", "{Area={X=0.25,Y=0.25,W=0.2,H=0.2,Unit=normalized},Name=Zoe,Type=Face}");
  auto form = Open(first);
  ASSERT_TRUE(form->OnDropFile);
  form->OnDropFile(second);
  EXPECT_EQ(form->Caption(), "second.jpg");
  ASSERT_EQ(form->People().size(), 1u);
  EXPECT_EQ(form->People()[0].Name, "Zoe");
  EXPECT_EQ(form->PersonControls().size(), 1u);

  auto builtIn = std::make_unique<TForm1>();
  builtIn->AfterConstruction();
  builtIn->QFWaitingGradient1->SetEnabled(false);
  builtIn->OnDropFile(first);
  EXPECT_EQ(builtIn->People().size(), 3u);
  EXPECT_EQ(builtIn->FindControl("tovrin"), nullptr);
  EXPECT_EQ(builtIn->ClientWidth(), 400);
  EXPECT_EQ(builtIn->TabSequence().size(), 4u);
  auto [x, y] = Centre(builtIn->PersonControls()[1]);
  builtIn->MouseMove(0, x, y);
  EXPECT_EQ(builtIn->Udaje->Caption(), "Small && Co \xE2\x80\x93 in the middle");
}

// Tags rewritten by exiftool, in the photo or in a new sidecar, show without a restart.
TEST_F(UserPhoto, NewTagsShowAtOnce) {
  using namespace std::chrono_literals;
  std::string photo = TaggedPhoto("live.jpg", Regions);
  auto form = Open(photo);
  ASSERT_EQ(WriteMwgRegions(photo, MwgFace("Yan", 0.5, 0.5, 0.2, 0.2)), 0);
  EXPECT_TRUE(RunEventsUntil([&] { return form->People().size() == 1; }));
  ASSERT_EQ(WriteMwgRegions(Path("live.xmp"), MwgFace("Xia", 0.5, 0.5, 0.2, 0.2)), 0);
  EXPECT_TRUE(
      RunEventsUntil([&] { return !form->People().empty() && form->People()[0].Name == "Xia"; }));
  // A sidecar in other letter case is watched as well as it is read.
  ASSERT_EQ(WriteMwgRegions(Path("Live.JPG.XMP"), MwgFace("Zed", 0.5, 0.5, 0.2, 0.2)), 0);
  EXPECT_TRUE(
      RunEventsUntil([&] { return !form->People().empty() && form->People()[0].Name == "Zed"; }));
  ASSERT_EQ(WriteMwgRegions(Path("Live.JPG.XMP"), MwgFace("Wu", 0.5, 0.5, 0.2, 0.2)), 0);
  EXPECT_TRUE(
      RunEventsUntil([&] { return !form->People().empty() && form->People()[0].Name == "Wu"; }));
}

// A photo smaller than its place in the window (7 x 5 pixels, centred in 320 x 120): the
// photograph is where it shows, its people lie within it, and pointing at each face shows
// that person, although their hot spots, made big enough to point at, overlap.
TEST_F(UserPhoto, APhotoSmallerThanItsPlaceHasItsPeopleWhereItShowsThem) {
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(QColor(90, 120, 60));
  ASSERT_TRUE(image.save(QString::fromStdString(Path("tiny.png")), "PNG"));
  ASSERT_EQ(
      WriteMwgRegions(Path("tiny.png"),
                      "{Area={X=0.25,Y=0.5,W=0.4,H=0.8,Unit=normalized},Name=Left,Type=Face},"
                      "{Area={X=0.75,Y=0.5,W=0.4,H=0.8,Unit=normalized},Name=Right,Type=Face}"),
      0);
  auto form = Open(Path("tiny.png"));
  ASSERT_EQ(form->People().size(), 2u);
  EXPECT_EQ(form->ClientWidth(), 320);
  const TRect photo = form->Image1->BoundsRect();
  EXPECT_EQ(photo, (TRect{156, 77, 163, 82}));
  for (TQFImage* spot : form->PersonControls()) {
    TRect bounds = spot->BoundsRect();
    EXPECT_TRUE(bounds.Left >= photo.Left && bounds.Right <= photo.Right &&
                bounds.Top >= photo.Top && bounds.Bottom <= photo.Bottom);
  }
  struct TCase {
    int X;
    const char* Caption;
  } cases[] = {{156, "Left"}, {157, "Left"}, {161, "Right"}, {162, "Right"}, {157, "Left"}};
  for (const TCase& c : cases) {
    form->MouseMove(0, c.X, 79);
    EXPECT_EQ(form->Udaje->Caption(), c.Caption) << c.X;
  }
}

}  // namespace
