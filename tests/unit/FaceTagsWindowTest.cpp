// The face tags as the photo window reads and saves them: faces no one named yet are no person
// to point at outside the editing and are kept by every save; saves one after another build on
// each other.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "FaceTags.h"
#include "foto.h"

namespace {

class FaceTagsWindow : public ::testing::Test {
 protected:
  // A 400 x 300 photo with a face no one named, as phones tag them, and when Named a face named
  // Ann before it; written by exiftool.
  std::string TaggedPhoto(const std::string& Name, bool Named) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    std::string path = FFolder.filePath(QString::fromStdString(Name)).toStdString();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG", 90));
    std::string regions = "{Area={X=0.75,Y=0.5,W=0.1,H=0.2,Unit=normalized},Type=Face}";
    if (Named)
      regions = "{Area={X=0.25,Y=0.5,W=0.1,H=0.2,Unit=normalized},Name=Ann,Type=Face}," + regions;
    std::string command =
        "exiftool -q -q -overwrite_original '-XMP-mwg-rs:RegionInfo={RegionList=[" + regions +
        "]}' '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }
  std::unique_ptr<TPhotoForm> Open(const std::string& Photo) {
    auto form = std::make_unique<TPhotoForm>(Photo);
    form->AfterConstruction();
    form->QFWaitingGradient1->SetEnabled(false);
    return form;
  }
  // A drag with the left button over the photo, in the editing.
  static void Drag(TPhotoForm& Form, int FromX, int FromY, int ToX, int ToY) {
    int left = Form.TagEditor->Left(), top = Form.TagEditor->Top();
    Form.MouseMove(0, left + FromX, top + FromY);
    Form.MouseDown(mbLeft, 0, left + FromX, top + FromY);
    Form.MouseMove(0, left + (FromX + ToX) / 2, top + (FromY + ToY) / 2);
    Form.MouseMove(0, left + ToX, top + ToY);
    Form.MouseUp(mbLeft, 0, left + ToX, top + ToY);
  }
  static std::vector<std::string> Names(const std::vector<TPerson>& People) {
    std::vector<std::string> names;
    for (const TPerson& person : People) names.push_back(person.Name);
    return names;
  }

  QTemporaryDir FFolder;
};

TEST_F(FaceTagsWindow, AFaceNoOneNamedIsNoPersonToPointAt) {
  auto form = Open(TaggedPhoto("group.jpg", true));
  ASSERT_EQ(Names(form->People()), (std::vector<std::string>{"Ann", ""}));
  ASSERT_EQ(form->PersonControls().size(), 2u);
  EXPECT_NE(form->PersonControls()[0], nullptr);
  EXPECT_EQ(form->PersonControls()[1], nullptr);
  EXPECT_EQ(form->Status(), "");
  // Pointing at the unnamed face shows nothing.
  TRect photo = form->Image1->DestRect().Offset(form->Image1->Left(), form->Image1->Top());
  form->MouseMove(0, photo.Left + 300, photo.Top + 150);
  EXPECT_EQ(form->Udaje->Caption(), "");

  // A photo whose only face has no name is a photo no one is tagged in.
  auto lone = Open(TaggedPhoto("lone.jpg", false));
  EXPECT_NE(lone->Status().find("no one is tagged"), std::string::npos) << lone->Status();
}

TEST_F(FaceTagsWindow, SavesKeepTheUnnamedFaceAndBuildOnEachOther) {
  std::string photo = TaggedPhoto("group.jpg", true);
  auto form = Open(photo);
  form->KeyDown('E', ssCtrl);
  ASSERT_TRUE(form->Editing());
  Drag(*form, 20, 20, 60, 70);
  for (char c : std::string("Bob")) form->KeyPress(static_cast<char32_t>(c));
  form->KeyDown(VK_RETURN, 0);
  form->KeyDown('S', ssCtrl);
  ASSERT_FALSE(form->Edits().Modified()) << form->Udaje->Caption();
  std::vector<std::string> saved = {"Ann", "", "Bob"};
  EXPECT_EQ(Names(ReadFaceTags(photo, {400, 300}).People), saved);
  // Bob moved and saved again: moved, not added twice.
  Drag(*form, 40, 45, 140, 145);
  form->KeyDown('S', ssCtrl);
  ASSERT_FALSE(form->Edits().Modified()) << form->Udaje->Caption();
  TFaceTags tags = ReadFaceTags(photo, {400, 300});
  ASSERT_EQ(Names(tags.People), saved);
  EXPECT_NEAR(tags.People[2].Box.Left, 120.0 / 400, 1e-9);
  EXPECT_NEAR(tags.People[2].Box.Top, 120.0 / 300, 1e-9);
}

}  // namespace
