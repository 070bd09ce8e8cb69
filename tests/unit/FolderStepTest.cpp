// The photo window walks the photos of a folder: Page Down / Space on, Page Up / Backspace
// back, in a file manager's order, photos only; stops at either end; asks about edits not saved
// first; the next photo is read ahead, and what was read ahead is shown only while the file is
// still the same.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>

#include "EventLoop.h"
#include "MwgRegions.h"
#include "Path.h"
#include "System.h"
#include "foto.h"

namespace {

class FolderStep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    Photo("img10.jpg", 300, 200);
    Photo("IMG2.jpg", 320, 200);
    Photo("img3.png", 340, 200);
    std::ofstream(Path("img4.jpg")) << "no photo";
    std::ofstream(Path("img5.txt")) << "notes";
    Photo(".img6.jpg", 360, 200);
    SetMessageBeepSink([this](unsigned) { ++Bells; });
  }
  void TearDown() override { SetMessageBeepSink({}); }
  std::string Path(const std::string& Name) const {
    return FFolder.filePath(QString::fromStdString(Name)).toStdString();
  }
  void Photo(const std::string& Name, int Width, int Height) const {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(QColor(40, 80, 120));
    ASSERT_TRUE(image.save(QString::fromStdString(Path(Name))));
  }
  std::unique_ptr<TPhotoForm> Open(const std::string& Name) {
    auto form = std::make_unique<TPhotoForm>(Path(Name));
    form->AfterConstruction();
    form->QFWaitingGradient1->SetEnabled(false);
    // Ctrl+E on a photo no one is tagged in looks for faces: here it finds none.
    form->FindFacesWith = [](const std::string&, const TFindOptions&) { return TFaceSearch{}; };
    form->OnAsk = [this](const std::string& Question, const std::vector<std::string>&,
                         std::size_t) {
      Questions.push_back(Question);
      return Answer;
    };
    return form;
  }
  static std::string Name(const TPhotoForm& Form) { return FileNameOf(Form.PhotoPath()); }

  QTemporaryDir FFolder;
  int Bells = 0;
  std::vector<std::string> Questions;
  std::size_t Answer = 2;  // Cancel
};

TEST_F(FolderStep, ThePagesWalkThePhotosInAFileManagersOrder) {
  auto form = Open("IMG2.jpg");
  const struct {
    int Key;
    const char* Shown;
    int Bells;
  } steps[] = {
      {VK_NEXT, "img3.png", 0},  {VK_NEXT, "img10.jpg", 0}, {VK_NEXT, "img10.jpg", 1},
      {VK_PRIOR, "img3.png", 1}, {VK_BACK, "IMG2.jpg", 1},  {VK_PRIOR, "IMG2.jpg", 2},
      {VK_SPACE, "img3.png", 2},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(form->KeyDown(step.Key, 0));
    EXPECT_EQ(Name(*form), step.Shown);
    EXPECT_EQ(form->Caption(), step.Shown);
    EXPECT_EQ(Bells, step.Bells) << step.Shown;
  }
  // The photo shown is the one stepped to, at its own size.
  EXPECT_EQ(form->Image1->Picture().Width(), 340);
  form->KeyDown(VK_NEXT, 0);
  form->KeyDown(VK_NEXT, 0);
  EXPECT_NE(form->Udaje->Caption().find("last photo"), std::string::npos);
}

TEST_F(FolderStep, EditsNotSavedAreAskedAboutFirst) {
  auto form = Open("IMG2.jpg");
  form->KeyDown('E', ssCtrl);
  form->KeyDown(VK_INSERT, 0);
  form->KeyDown(VK_RETURN, 0);
  for (char32_t c : std::u32string(U"Eva")) form->KeyPress(c);
  form->KeyDown(VK_RETURN, 0);
  ASSERT_TRUE(form->Edits().Modified());
  Answer = 2;  // Cancel: the photo stays, with its edits
  form->KeyDown(VK_NEXT, 0);
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_NE(Questions[0].find("IMG2.jpg"), std::string::npos);
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  EXPECT_TRUE(form->Edits().Modified());
  Answer = 0;  // Save, then step on
  form->KeyDown(VK_NEXT, 0);
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Name(*form), "img3.png");
  EXPECT_FALSE(form->Edits().Modified());
  std::ifstream sidecar(Path("IMG2.jpg.xmp"));
  std::string text((std::istreambuf_iterator<char>(sidecar)), {});
  EXPECT_NE(text.find("Eva"), std::string::npos);
  // No edits: no question.
  form->KeyDown(VK_PRIOR, 0);
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Name(*form), "IMG2.jpg");
}

TEST_F(FolderStep, SpaceIsALetterOfANameAndPressesAButton) {
  auto form = Open("IMG2.jpg");
  // In the name field, a space is typed.
  form->KeyDown('E', ssCtrl);
  form->KeyDown(VK_INSERT, 0);
  form->KeyDown(VK_RETURN, 0);
  ASSERT_TRUE(form->Naming());
  EXPECT_FALSE(form->KeyDown(VK_SPACE, 0) && Name(*form) != "IMG2.jpg");
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  EXPECT_FALSE(form->KeyDown(VK_BACK, 0) && Name(*form) != "IMG2.jpg");
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  form->KeyDown(VK_ESCAPE, 0);
  form->KeyDown('E', ssCtrl);
  // On the close button, Space presses it.
  form->Show();
  form->SetFocusedControl(form->QFImage2);
  form->KeyDown(VK_SPACE, 0);
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  EXPECT_FALSE(form->Showing());
}

// Typing the start of a name walks the people: a space within it is one more letter. Once the
// typing is over, Space steps on, whoever has the focus.
TEST_F(FolderStep, SpaceWithinANameTypedIsALetter) {
  ASSERT_EQ(WriteMwgRegions(Path("IMG2.jpg"), MwgFace("Ann Lee", 0.3, 0.5, 0.2, 0.3) + "," +
                                                  MwgFace("Ann Bo", 0.7, 0.5, 0.2, 0.3)),
            0);
  uint32_t now = 100000;
  SetTickCountSource([&now] { return now; });
  auto form = Open("IMG2.jpg");
  for (char32_t c : std::u32string(U"Ann")) form->KeyPress(c);
  ASSERT_NE(form->FocusedControl(), nullptr);
  EXPECT_FALSE(form->KeyDown(VK_SPACE, 0));
  form->KeyPress(U' ');
  form->KeyPress(U'B');
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  ASSERT_EQ(form->FocusedControl(), form->PersonControls()[1]);
  now += 2000;
  EXPECT_TRUE(form->KeyDown(VK_SPACE, 0));
  EXPECT_EQ(Name(*form), "img3.png");
  SetTickCountSource(nullptr);
}

TEST_F(FolderStep, OnceTheUserWalksTheNextPhotoIsReadAheadAndShownOnlyAsTheFileIsNow) {
  // A photo opened and looked at reads no other.
  auto form = Open("IMG2.jpg");
  EXPECT_FALSE(RunEventsUntil([&] { return !form->ReadAheadPath().empty(); },
                              std::chrono::milliseconds(300)));
  form->KeyDown(VK_NEXT, 0);
  EXPECT_EQ(Name(*form), "img3.png");
  EXPECT_EQ(form->Image1->Picture().Width(), 340);
  // Read ahead in the direction walked, then replaced by another program: the new photo shows.
  ASSERT_TRUE(RunEventsUntil([&] { return form->ReadAheadPath() == Path("img10.jpg"); }));
  Photo("img10.jpg", 280, 150);
  form->KeyDown(VK_NEXT, 0);
  EXPECT_EQ(Name(*form), "img10.jpg");
  EXPECT_EQ(form->Image1->Picture().Width(), 280);
  EXPECT_EQ(form->Image1->Picture().Height(), 150);
  // Backwards, the photo before is read ahead, and shown as read.
  form->KeyDown(VK_PRIOR, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return !form->ReadAheadPath().empty(); }));
  EXPECT_EQ(form->ReadAheadPath(), Path("IMG2.jpg"));
  form->KeyDown(VK_PRIOR, 0);
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  EXPECT_EQ(form->Image1->Picture().Width(), 320);
}

TEST_F(FolderStep, AFolderOpensAtItsFirstPhoto) {
  auto form = Open("img3.png");
  form->OnDropFile(FFolder.path().toStdString());
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  QTemporaryDir empty;
  form->OnDropFile(empty.path().toStdString());
  EXPECT_EQ(Name(*form), "IMG2.jpg");
  EXPECT_NE(form->Udaje->Caption().find("no photo in this folder"), std::string::npos);
}

}  // namespace
