// Every command of the photo window can be found: F1 lists every row of the command table with
// its keys, a right click, the Menu key and Shift+F10 open a menu of the same commands (the one
// chosen runs), and a photo no one is tagged in says what to do. The built-in photograph has
// none of these: its keys do what they always did.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

#include "MwgRegions.h"
#include "System.h"
#include "foto.h"

namespace {

class Findable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    FPhoto = FFolder.filePath("group.jpg").toStdString();
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(60, 90, 120));
    ASSERT_TRUE(image.save(QString::fromStdString(FPhoto), "JPG", 90));
  }
  std::unique_ptr<TPhotoForm> Open() {
    auto form = std::make_unique<TPhotoForm>(FPhoto);
    form->AfterConstruction();
    form->QFWaitingGradient1->SetEnabled(false);
    // Ctrl+E on a photo no one is tagged in looks for faces: here it finds none.
    form->FindFacesWith = [](const std::string&, const TFindOptions&) { return TFaceSearch{}; };
    Watch(*form);
    return form;
  }
  // Records what the help and the menu would show, and chooses the menu's item Choose.
  void Watch(TPhotoForm& Form) {
    Form.OnShowHelp = [this](const TKeyHelp& Help) { Helps.push_back(Help); };
    Form.OnMenu = [this](const std::vector<TMenuItem>& Items, int X, int Y) {
      Menus.push_back(Items);
      MenuAt.emplace_back(X, Y);
      for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Title == Choose) return static_cast<std::ptrdiff_t>(i);
      return std::ptrdiff_t{-1};
    };
  }
  static std::vector<std::string> Titles(const std::vector<TMenuItem>& Items) {
    std::vector<std::string> titles;
    for (const TMenuItem& item : Items) titles.push_back(item.Title);
    return titles;
  }

  QTemporaryDir FFolder;
  std::string FPhoto;
  std::vector<TKeyHelp> Helps;
  std::vector<std::vector<TMenuItem>> Menus;
  std::vector<std::pair<int, int>> MenuAt;
  std::string Choose;
};

TEST_F(Findable, F1ListsEveryRowOfTheCommandTableWithItsKeys) {
  auto form = Open();
  EXPECT_TRUE(form->KeyDown(VK_F1, 0));
  ASSERT_EQ(Helps.size(), 1u);
  const TKeyHelp& help = Helps[0];
  const std::vector<TCommand>& commands = form->Commands().Commands();
  ASSERT_EQ(help.Rows.size(), commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(help.Rows[i].What, commands[i].Name);
    EXPECT_EQ(help.Rows[i].Keys, TCommandTable::KeysText(commands[i]));
    EXPECT_EQ(help.Rows[i].When, commands[i].When);
  }
  auto row = [&](const std::string& What) {
    auto at = std::find_if(help.Rows.begin(), help.Rows.end(),
                           [&](const TKeyHelpRow& Row) { return Row.What == What; });
    return at == help.Rows.end() ? TKeyHelpRow{} : *at;
  };
  EXPECT_EQ(row("Edit the tags").Keys, "Ctrl+E");
  EXPECT_EQ(row("Redo").Keys, "Ctrl+Y, Ctrl+Shift+Z");
  EXPECT_EQ(row("Next photo in the folder").Keys, "Page Down, Space");
  EXPECT_EQ(row("Previous photo in the folder").Keys, "Page Up, Backspace");
  EXPECT_EQ(row("Show the menu of commands").Keys, "Menu, Shift+F10");
  // The keys a control takes itself say when.
  EXPECT_EQ(row("Move the box").When, "while the tags are edited");
  EXPECT_EQ(row("Take the name").When, "while a name is typed");
  EXPECT_EQ(row("Go to the next or the previous person").Keys, "Tab, Shift+Tab");
  // The help says how the three kinds of boxes look.
  std::string notes;
  for (const std::string& note : help.Notes) notes += note + "\n";
  for (const char* kind : {"tagged face", "without a name", "found and not named"})
    EXPECT_NE(notes.find(kind), std::string::npos) << kind;
}

TEST_F(Findable, TheMenuHoldsTheTablesCommandsWithTheirKeys) {
  auto form = Open();
  form->MouseDown(mbRight, 0, 40, 50);
  EXPECT_TRUE(Menus.empty()) << "the menu opens where the button is let go";
  form->MouseUp(mbRight, 0, 40, 50);
  ASSERT_EQ(Menus.size(), 1u);
  EXPECT_EQ(MenuAt[0], std::make_pair(40, 50));
  std::vector<const TCommand*> shown = form->Commands().MenuCommands();
  ASSERT_EQ(Menus[0].size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(Menus[0][i].Title, shown[i]->Name);
    EXPECT_EQ(Menus[0][i].Shortcut, TCommandTable::KeysText(*shown[i]));
    EXPECT_EQ(Menus[0][i].Enabled, TCommandTable::Acts(*shown[i])) << shown[i]->Name;
  }
  std::vector<std::string> titles = Titles(Menus[0]);
  EXPECT_EQ(titles.back(), "Show all keys");
  for (const char* title : {"Edit the tags", "Find faces", "Save the tags", "Show the tagged faces",
                            "Next photo in the folder", "Show all keys", "Close"})
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  // Keys a control takes itself, the menu's own key and what acts only now and then are not in
  // it; what does not act now is greyed.
  for (const char* title : {"Move the box", "Show the menu of commands", "Stop finding faces",
                            "Go to the nearest person that way"})
    EXPECT_EQ(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  auto item = std::find_if(Menus[0].begin(), Menus[0].end(),
                           [](const TMenuItem& Item) { return Item.Title == "Save the tags"; });
  ASSERT_NE(item, Menus[0].end());
  EXPECT_FALSE(item->Enabled);
  EXPECT_EQ(item->Shortcut, "Ctrl+S");
}

TEST_F(Findable, TheItemChosenRuns) {
  auto form = Open();
  ASSERT_FALSE(form->FaceOverlay->Visible());
  Choose = "Show the tagged faces";
  form->MouseUp(mbRight, 0, 10, 30);
  EXPECT_TRUE(form->FaceOverlay->Visible());
  Choose = "Edit the tags";
  form->KeyDown(VK_APPS, 0);
  EXPECT_TRUE(form->Editing());
  Choose = "Show all keys";
  form->KeyDown(VK_F10, ssShift);
  EXPECT_EQ(Menus.size(), 3u);
  EXPECT_EQ(Helps.size(), 1u);
  // Dismissed: nothing runs.
  Choose = "";
  form->KeyDown(VK_APPS, 0);
  EXPECT_TRUE(form->Editing());
  EXPECT_EQ(Helps.size(), 1u);
}

// A right click while the primary button drags (a box, the window) opens no menu.
TEST_F(Findable, NoMenuInTheMiddleOfADrag) {
  auto form = Open();
  form->KeyDown('E', ssCtrl);
  int x = form->TagEditor->Left() + 20, y = form->TagEditor->Top() + 20;
  form->MouseDown(mbLeft, 0, x, y);
  form->MouseMove(ssLeft, x + 30, y + 30);
  form->MouseDown(mbRight, ssLeft, x + 30, y + 30);
  form->MouseUp(mbRight, ssLeft, x + 30, y + 30);
  EXPECT_TRUE(Menus.empty());
  form->MouseUp(mbLeft, 0, x + 30, y + 30);
  form->MouseUp(mbRight, 0, x + 30, y + 30);
  EXPECT_EQ(Menus.size(), 1u);
}

// A command greyed in the menu does nothing when chosen.
TEST_F(Findable, AGreyedItemDoesNothing) {
  auto form = Open();
  Choose = "Undo";
  form->MouseUp(mbRight, 0, 10, 30);
  ASSERT_EQ(Menus.size(), 1u);
  auto undo = std::find_if(Menus[0].begin(), Menus[0].end(),
                           [](const TMenuItem& Item) { return Item.Title == "Undo"; });
  ASSERT_NE(undo, Menus[0].end());
  EXPECT_FALSE(undo->Enabled);
  EXPECT_FALSE(form->Editing());
}

TEST_F(Findable, TheKeyboardMenuOpensAtTheFocusedControl) {
  auto form = Open();
  form->SetFocusedControl(form->QFImage2);
  form->KeyDown(VK_APPS, 0);
  ASSERT_EQ(MenuAt.size(), 1u);
  EXPECT_EQ(MenuAt[0],
            std::make_pair(form->QFImage2->Left() + 8, form->QFImage2->BoundsRect().Bottom));
}

TEST_F(Findable, APhotoNoOneIsTaggedInSaysWhatToDo) {
  auto form = Open();
  const std::string& line = form->Status();
  for (const char* words :
       {"no one is tagged", "Ctrl+E tags the faces", "Ctrl+D finds them", "F1 shows every key"})
    EXPECT_NE(line.find(words), std::string::npos) << line;
  EXPECT_NE(form->Udaje->Caption().find("F1"), std::string::npos);
  ASSERT_EQ(WriteMwgRegions(FPhoto, MwgFace("Eva", 0.5, 0.5, 0.2, 0.2)), 0);
  auto tagged = Open();
  EXPECT_EQ(tagged->Status(), "");
}

// The built-in photograph keeps its keys: no help, no menu, no folder.
TEST_F(Findable, TheBuiltInPhotographHasNoneOfThem) {
  TForm1 form;
  form.AfterConstruction();
  form.QFWaitingGradient1->SetEnabled(false);
  Watch(form);
  for (int key : {VK_F1, VK_APPS, VK_NEXT, VK_PRIOR, VK_BACK})
    EXPECT_FALSE(form.KeyDown(key, 0)) << key;
  EXPECT_FALSE(form.KeyDown(VK_F10, ssShift));
  form.MouseDown(mbRight, 0, 100, 100);
  form.MouseUp(mbRight, 0, 100, 100);
  EXPECT_TRUE(Helps.empty());
  EXPECT_TRUE(Menus.empty());
  // Space still presses the focused button: the close button closes the window.
  form.Show();
  form.SetFocusedControl(form.QFImage2);
  EXPECT_TRUE(form.KeyDown(VK_SPACE, 0));
  EXPECT_FALSE(form.Showing());
}

TEST(CommandMenu, TheMenuShowsCommandsByTheirPlace) {
  bool active = false;
  TCommandTable table;
  table.Add({.Name = "Save", .Keys = {{'S', ssCtrl}}, .Execute = [] {}});
  table.Add({.Name = "Stop",
             .Keys = {{VK_ESCAPE, 0}},
             .Claims = [&](const TShortcut&) { return active; },
             .Execute = [] {},
             .Menu = TCommand::TMenu::WhileActive});
  table.Add(
      {.Name = "Menu", .Keys = {{VK_APPS, 0}}, .Execute = [] {}, .Menu = TCommand::TMenu::Never});
  table.Add(
      {.Name = "Help", .Keys = {{VK_F1, 0}}, .Execute = [] {}, .Menu = TCommand::TMenu::Last});
  table.Add({.Name = "Move the box", .Keys = {{VK_LEFT, 0}}, .Control = "TagEditor"});
  table.Add({.Name = "Close", .Keys = {{'Q', ssCtrl}}, .Execute = [] {}});
  auto names = [&] {
    std::vector<std::string> shown;
    for (const TCommand* command : table.MenuCommands()) shown.push_back(command->Name);
    return shown;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Save", "Close", "Help"}));
  active = true;
  EXPECT_EQ(names(), (std::vector<std::string>{"Save", "Stop", "Close", "Help"}));
  EXPECT_EQ(TCommandTable::KeysText(*table.Find("Menu")), "Menu");
  EXPECT_EQ((TShortcut{VK_NEXT, 0}.Text()), "Page Down");
  EXPECT_EQ((TShortcut{VK_F10, ssShift}.Text()), "Shift+F10");
}

}  // namespace
