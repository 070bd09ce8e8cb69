// Sharing from the photo window: its commands write the web page and the photo key where the
// user says, of the people as edited, and copy the names in reading order.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "MwgRegions.h"
#include "PhotoForm.h"

namespace {

// Returns the exact bytes, since binary mode converts no line ends. A file that cannot be opened
// gives an empty string, so an export that was never written fails the checks on its content.
std::string Read(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShareWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    Photo = Path("team.jpg");
    ASSERT_TRUE(image.save(QString::fromStdString(Photo), "JPG", 90));
    // Listed front row first; the reading order is the back row, then the front row.
    ASSERT_EQ(WriteMwgRegions(Photo, MwgFace("Dora", 0.3, 0.7, 0.1, 0.2) + "," +
                                         MwgFace("Šárka & Co", 0.7, 0.2, 0.1, 0.2) + "," +
                                         MwgFace("Ben", 0.2, 0.25, 0.1, 0.2)),
              0);
    // Taken after the regions are written, so a later comparison sees only what the window itself
    // did to the photo.
    PhotoBytes = Read(Photo);
    Form = std::make_unique<TPhotoForm>(Photo);
    Form->AfterConstruction();
    Form->QFWaitingGradient1->SetEnabled(false);
    // Stands in for the save dialog: it records the title and the suggested path, then returns
    // Answer as it is at that moment, so a test can set a new one before each command.
    Form->OnSaveAs = [this](const std::string& Title, const std::string& Suggested,
                            const std::string&) {
      Asked.push_back(Title + ": " + Suggested);
      return Answer;
    };
  }
  std::string Path(const std::string& Name) const {
    return Folder.filePath(QString::fromStdString(Name)).toStdString();
  }

  // Declared before Form, so the folder is removed only after the window on its photo is
  // destroyed.
  QTemporaryDir Folder;
  std::string Photo, PhotoBytes;
  std::unique_ptr<TPhotoForm> Form;
  std::vector<std::string> Asked;
  std::string Answer;
};

TEST_F(ShareWindow, TheCommandsAreInTheTable) {
  for (const char* name : {"Export web page\u2026", "Export photo key\u2026", "Copy names"}) {
    const TCommand* command = Form->Commands().Find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_FALSE(command->Keys.empty()) << name;
    EXPECT_TRUE(Form->Commands().Enabled(name)) << name;
  }
}

TEST_F(ShareWindow, CopyNamesPutsTheNamesInReadingOrderOnTheClipboard) {
  // Known text first, so names left by an earlier test cannot pass for a copy.
  QGuiApplication::clipboard()->setText("before");
  Form->KeyDown('N', ssCtrl | ssShift);
  // Šárka's centre is higher than Ben's (0.2 against 0.25), yet Ben comes first: their boxes
  // overlap in height and count as one row, read from the left.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Ben\nŠárka & Co\nDora\n");
}

TEST_F(ShareWindow, TheWebPageIsWrittenWhereTheUserSays) {
  Answer = Path("page.html");
  Form->KeyDown('E', ssCtrl | ssShift);
  ASSERT_EQ(Asked, std::vector<std::string>{"Export web page: " + Path("team.html")});
  const std::string page = Read(Answer);
  // The ampersand must arrive escaped in the HTML.
  const std::size_t ben = page.find("<span class=\"name\">Ben</span>"),
                    sarka = page.find("<span class=\"name\">Šárka &amp; Co</span>"),
                    dora = page.find("<span class=\"name\">Dora</span>");
  ASSERT_NE(ben, std::string::npos) << page.substr(0, 200);
  EXPECT_LT(ben, sarka);
  EXPECT_LT(sarka, dora);
  // A missing Dora would give npos, the largest value, and pass the comparison above, so she needs
  // a check of her own.
  EXPECT_NE(dora, std::string::npos);
  EXPECT_EQ(Form->Udaje->Caption(), "Web page written to page.html");
}

TEST_F(ShareWindow, ThePhotoKeyIsWrittenAsPdfOrPng) {
  Answer = Path("key.pdf");
  Form->KeyDown('P', ssCtrl);
  // Searching backwards from position 0 can match only at the start, which makes this a test of
  // the file's first bytes.
  EXPECT_EQ(Read(Answer).rfind("%PDF-", 0), 0u);
  Answer = Path("key.png");
  Form->KeyDown('P', ssCtrl);
  EXPECT_EQ(Read(Answer).rfind("\x89PNG", 0), 0u);
  EXPECT_EQ(Asked.front(), "Export photo key: " + Path("team key.pdf"));
}

TEST_F(ShareWindow, ACancelledDialogOrThePhotoItselfWritesNothing) {
  Answer = "";
  Form->KeyDown('E', ssCtrl | ssShift);
  EXPECT_EQ(Asked.size(), 1u);
  // Answering with the open photo's own path must be refused by both exports.
  Answer = Photo;
  Form->KeyDown('P', ssCtrl);
  Form->KeyDown('E', ssCtrl | ssShift);
  EXPECT_EQ(Read(Photo), PhotoBytes);
  EXPECT_NE(Form->Udaje->Caption().find("not written: that is the photo itself"),
            std::string::npos);
}

TEST_F(ShareWindow, TheExportsTakeThePeopleAsEditedAndNotSaved) {
  Form->KeyDown('E', ssCtrl);
  ASSERT_TRUE(Form->Editing());
  Form->KeyDown(VK_TAB, 0);  // the first face in reading order: Ben
  Form->KeyDown(VK_F2, 0);
  ASSERT_TRUE(Form->NameEdit->Visible());
  // Puts the caret after "Ben", so the letters typed next make "Benjamin".
  Form->KeyDown(VK_END, 0);
  for (char32_t c : std::u32string(U"jamin")) Form->KeyPress(c);
  Form->KeyDown(VK_RETURN, 0);
  ASSERT_TRUE(Form->Edits().Modified());
  Answer = Path("edited.html");
  Form->KeyDown('E', ssCtrl | ssShift);
  const std::string page = Read(Answer);
  EXPECT_NE(page.find("<span class=\"name\">Benjamin</span>"), std::string::npos);
  // The closing tag in the pattern keeps "Ben" from matching the start of "Benjamin".
  EXPECT_EQ(page.find("<span class=\"name\">Ben</span>"), std::string::npos);
  Form->KeyDown('N', ssCtrl | ssShift);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Benjamin\nŠárka & Co\nDora\n");
  EXPECT_EQ(Read(Photo), PhotoBytes);
}

}  // namespace
