// Names at the faces and the people list: where the labels go (a crowd, the window's edges, the
// pointer), the list's count and copy texts, and the photo window with both: pointing, the
// keyboard walk, names on all faces remembered, the list in reading order, its filter by folded
// names, its choice of a person, and what a screen reader finds in it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "IniFile.h"
#include "MwgRegions.h"
#include "NameLabels.h"
#include "PeopleList.h"
#include "PhotoForm.h"
#include "ProfileWrite.h"

namespace {

// --- the placement of labels ---

TRect Box(int Left, int Top, int Width, int Height) {
  return {Left, Top, Left + Width, Top + Height};
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

TEST(NameLabelPlacement, ALabelGoesBelowItsFaceCentredElseAboveElseBeside) {
  const TLabelSize size{40, 16};
  const TRect bounds{0, 0, 300, 200};
  const struct {
    const char* Case;
    TRect Face;
    TRect Expected;
  } cases[] = {
      {"room below", Box(100, 50, 20, 20), Box(90, 72, 40, 16)},
      {"at the bottom edge: above", Box(100, 180, 20, 20), Box(90, 162, 40, 16)},
      {"a face as tall as the photo: beside it, at the right", Box(100, 0, 20, 200),
       Box(122, 92, 40, 16)},
      {"at the right edge, as tall as the photo: at the left", Box(270, 0, 30, 200),
       Box(228, 92, 40, 16)},
      {"at the left edge: below, moved into the photo", Box(0, 50, 20, 20), Box(0, 72, 40, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    std::vector<TRect> placed = PlaceLabels({c.Face}, {size}, bounds);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], c.Expected);
  }
}

TEST(NameLabelPlacement, ACrowdsLabelsCoverNeitherEachOtherNorAnyFaceAndStayInside) {
  // Three rows of seven faces 24 pixels wide, 30 apart, with names wider than a face.
  std::vector<TRect> faces;
  std::vector<TLabelSize> sizes;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 7; ++column) {
      faces.push_back(Box(20 + column * 50 + row * 10, 20 + row * 70, 24, 24));
      sizes.push_back({40 + (column % 3) * 6, 16});
    }
  const TRect bounds{0, 0, 400, 230};
  std::vector<TRect> labels = PlaceLabels(faces, sizes, bounds);
  ASSERT_EQ(labels.size(), faces.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(labels[i].Width(), sizes[i].Width);
    EXPECT_EQ(labels[i].Height(), sizes[i].Height);
    EXPECT_TRUE(Inside(labels[i], bounds));
    for (const TRect& face : faces) EXPECT_FALSE(labels[i].Intersects(face));
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(labels[i].Intersects(labels[j])) << j;
  }
}

TEST(NameLabelPlacement, TheLabelKeepsClearOfThePointer) {
  const TRect face = Box(100, 50, 30, 30);
  const TRect pointer = TPhotoForm::PointerArea(115, 78);  // at the face's chin
  std::vector<TRect> placed = PlaceLabels({face}, {{50, 16}}, {0, 0, 300, 200}, {pointer});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_FALSE(placed[0].Intersects(pointer));
  EXPECT_FALSE(placed[0].Intersects(face));
}

TEST(NameLabelPlacement, WithNoFreePlaceTheLabelStillLiesInsideAndAvoidsThePointer) {
  // The whole area is faces: every place covers one; the pointer's corner is kept clear.
  std::vector<TRect> faces;
  for (int x = 0; x < 200; x += 40)
    for (int y = 0; y < 100; y += 20) faces.push_back(Box(x, y, 40, 20));
  const TRect bounds{0, 0, 200, 100};
  const TRect pointer{0, 0, 60, 60};
  std::vector<TRect> placed =
      PlaceLabels({faces[6]}, {{70, 16}}, bounds, std::vector<TRect>{pointer});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_TRUE(Inside(placed[0], bounds));
  EXPECT_FALSE(placed[0].Intersects(pointer));
}

TEST(NameLabelPlacement, ALabelWiderThanThePhotoStartsAtItsLeftEdge) {
  std::vector<TRect> placed = PlaceLabels({Box(40, 10, 20, 20)}, {{150, 16}}, {0, 0, 100, 80});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Left, 0);
  EXPECT_EQ(placed[0].Top, 32);
}

// --- the list's texts ---

TEST(PeopleListTexts, TheCountSaysPeopleAndUnnamedFacesInTheRightNumber) {
  const struct {
    std::size_t People, Unnamed;
    const char* Text;
  } cases[] = {{28, 2, "28 people, 2 unnamed faces"},
               {1, 0, "1 person"},
               {2, 1, "2 people, 1 unnamed face"},
               {0, 0, "no one is tagged"},
               {0, 3, "no one is tagged, 3 unnamed faces"}};
  for (const auto& c : cases) EXPECT_EQ(PeopleCountText(c.People, c.Unnamed), c.Text);
}

TEST(PeopleListTexts, TheCopyNamesEachRowFromTheBack) {
  using TRows = std::vector<std::vector<std::string>>;
  const struct {
    TRows Rows;
    const char* Text;
  } cases[] = {
      {{}, ""},
      {{{"Ann"}}, "Left to right: Ann"},
      {{{"A", "B", "C"}}, "Left to right: A, B, C"},
      {{{"A", "B"}, {"C"}}, "Back row, left to right: A, B\nFront row, left to right: C"},
      {{{"A"}, {"B"}, {"C"}},
       "Back row, left to right: A\nMiddle row, left to right: B\nFront row, left to right: C"},
      {{{"A"}, {"B"}, {"C"}, {"D"}},
       "Back row, left to right: A\nSecond row, left to right: B\nThird row, left to right: "
       "C\nFront row, left to right: D"},
      {{{"A"}, {}, {"B"}}, "Back row, left to right: A\nFront row, left to right: B"},
  };
  for (const auto& c : cases) EXPECT_EQ(PeopleListText(c.Rows), c.Text);
}

// --- the photo window ---

// Nine people in two rows and a face without a name, on a 400 x 300 photo.
struct TTagged {
  const char* Name;
  double X, Y;  // the face's centre, as fractions
};
const TTagged kPeople[] = {
    {"\xC5\x81ukasz Nowak", 0.15, 0.25},
    {"Anna Gro\xC3\x9F", 0.40, 0.22},
    {"S\xC3\xB8ren Lund", 0.65, 0.27},
    {"Ay\xC5\x9F"
     "e I\xC5\x9F\xC4\xB1k",
     0.88, 0.24},
    {"Jose\xCC\x81 Ruiz", 0.10, 0.70},
    {"Eva Nov\xC3\xA1", 0.30, 0.72},
    {"Zo\xC3\xAB Hart", 0.50, 0.68},
    {"Petr Hor\xC3\xA1k", 0.70, 0.71},
    {"Ola Berg", 0.90, 0.69},
};
// The list and the walk: the back row left to right, then the front row.
const char* const kBackRow =
    "\xC5\x81ukasz Nowak, Anna Gro\xC3\x9F, S\xC3\xB8ren Lund, Ay\xC5\x9F"
    "e I\xC5\x9F\xC4\xB1k";
const char* const kFrontRow =
    "Jose\xCC\x81 Ruiz, Eva Nov\xC3\xA1, Zo\xC3\xAB Hart, Petr Hor\xC3\xA1k, Ola Berg";

class PeopleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(TPhotoForm::SettingsFilePath().c_str());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 190, 170));
    FPhoto = FFolder.filePath("crowd.jpg").toStdString();
    ASSERT_TRUE(image.save(QString::fromStdString(FPhoto), "JPG", 90));
    std::string regions = MwgFace("", 0.5, 0.5, 0.05, 0.05);
    for (const TTagged& person : kPeople)
      regions += "," + MwgFace(person.Name, person.X, person.Y, 0.08, 0.1);
    ASSERT_EQ(WriteMwgRegions(FPhoto, regions), 0);
    Form = Open();
  }
  void TearDown() override {
    Form.reset();
    std::remove(TPhotoForm::SettingsFilePath().c_str());
  }
  std::unique_ptr<TPhotoForm> Open() const {
    auto form = std::make_unique<TPhotoForm>(FPhoto);
    form->AfterConstruction();
    form->QFWaitingGradient1->SetEnabled(false);
    return form;
  }
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (std::size_t entry : Form->PeopleList->Shown())
      names.push_back(Form->PeopleList->People()[entry].Name);
    return names;
  }
  void Type(const std::string& Text) const {
    for (char32_t c : QString::fromStdString(Text).toStdU32String()) Form->KeyPress(c);
  }
  // The person whose hot spot has the focus, or -1.
  std::ptrdiff_t FocusedPerson() const {
    const auto& spots = Form->PersonControls();
    for (std::size_t i = 0; i < spots.size(); ++i)
      if (spots[i] && spots[i] == Form->FocusedControl()) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }

  QTemporaryDir FFolder;
  std::string FPhoto;
  std::unique_ptr<TPhotoForm> Form;
};

TEST_F(PeopleWindow, PointingShowsTheBoxAndNameAtTheFaceClearOfThePointer) {
  ASSERT_NE(Form->NameLabel, nullptr);
  EXPECT_FALSE(Form->NameLabel->Visible());
  for (std::size_t i = 1; i < Form->PersonControls().size(); ++i) {
    const TControl* spot = Form->PersonControls()[i];
    SCOPED_TRACE(Form->People()[i].Name);
    // Near the bottom of the face, where a label under it would lie beneath the pointer.
    int x = spot->Left() + spot->Width() / 2, y = spot->Top() + spot->Height() - 2;
    Form->MouseMove(0, x, y);
    ASSERT_TRUE(Form->NameLabel->Visible());
    ASSERT_EQ(Form->NameLabel->Faces().size(), 1u);
    int dx = Form->NameLabel->Left(), dy = Form->NameLabel->Top();
    EXPECT_EQ(Form->NameLabel->Faces()[0].Box.Offset(dx, dy), spot->BoundsRect());
    EXPECT_EQ(Form->NameLabel->Faces()[0].Name.Text, Form->People()[i].Name);
    TRect label = Form->NameLabel->Labels()[0].Offset(dx, dy);
    EXPECT_FALSE(label.Intersects(TPhotoForm::PointerArea(x, y)));
    EXPECT_FALSE(label.Intersects(spot->BoundsRect()));
    EXPECT_TRUE(Inside(label, Form->ClientRect()));
    // The caption line keeps the full text.
    EXPECT_EQ(Form->Udaje->CaptionText().Text, Form->People()[i].Name);
  }
  Form->MouseMove(0, 2, Form->ClientHeight() - 2);
  EXPECT_FALSE(Form->NameLabel->Visible());
}

// The name at the face of the person pointed at gives way to the editor's boxes while the tags
// are edited, and comes back when the editing ends with the pointer still on the face.
TEST_F(PeopleWindow, TheNameAtTheFaceGivesWayToTheEditingAndComesBack) {
  const TControl* spot = Form->PersonControls()[1];
  int x = spot->Left() + spot->Width() / 2, y = spot->Top() + spot->Height() / 2;
  Form->MouseMove(0, x, y);
  ASSERT_TRUE(Form->NameLabel->Visible());
  Form->SetEditing(true);
  ASSERT_TRUE(Form->Editing());
  EXPECT_FALSE(Form->NameLabel->Visible());
  Form->SetEditing(false);
  Form->MouseMove(0, x, y);
  EXPECT_TRUE(Form->NameLabel->Visible());
}

TEST_F(PeopleWindow, TheKeyboardWalkShowsTheNameAtTheFaceAndTypingFindsFoldedNames) {
  // The pointer rests on the photo just under the first face, where its label would go.
  const TControl* first = Form->PersonControls()[1];
  int x = first->Left() + first->Width() / 2, y = first->Top() + first->Height() + 6;
  Form->MouseMove(0, x, y);
  ASSERT_FALSE(Form->NameLabel->Visible());
  Form->KeyDown(VK_TAB, 0);
  ASSERT_EQ(FocusedPerson(), 1);  // Łukasz, at the top left
  EXPECT_TRUE(Form->NameLabel->Visible());
  int dx = Form->NameLabel->Left(), dy = Form->NameLabel->Top();
  EXPECT_EQ(Form->NameLabel->Faces()[0].Box.Offset(dx, dy), first->BoundsRect());
  TRect label = Form->NameLabel->Labels()[0].Offset(dx, dy);
  EXPECT_FALSE(label.Intersects(TPhotoForm::PointerArea(x, y)));
  EXPECT_FALSE(label.Intersects(first->BoundsRect()));
  // With the pointer gone from the window, the label goes back under the face.
  Form->MouseLeaveWindow();
  label = Form->NameLabel->Labels()[0].Offset(dx, dy);
  EXPECT_EQ(label.Top, first->BoundsRect().Bottom + 2);
  // Typed letters compare with the names folded: "z" finds "Zoë", and "l" finds "Łukasz",
  // whose letter no decomposition takes apart.
  Form->KeyDown('Z', 0);
  Form->KeyPress(U'z');
  EXPECT_EQ(FocusedPerson(), 7);
  Form->KeyDown(VK_ESCAPE, 0);
  Form->KeyDown('L', 0);
  Form->KeyPress(U'l');
  EXPECT_EQ(FocusedPerson(), 1);
  Form->KeyDown(VK_ESCAPE, 0);
  EXPECT_FALSE(Form->NameLabel->Visible());
}

TEST_F(PeopleWindow, TypingInTheEditingFindsTheBoxByItsFoldedName) {
  Form->KeyDown('E', ssCtrl);
  ASSERT_TRUE(Form->Editing());
  ASSERT_EQ(Form->TagEditor->Selected(), -1);
  Form->KeyDown('L', 0);
  Form->KeyPress(U'l');
  EXPECT_EQ(Form->TagEditor->Selected(), 1);  // Łukasz
}

TEST_F(PeopleWindow, NamesOnAllFacesIsAToggleRememberedInTheSettings) {
  EXPECT_FALSE(Form->NamesOnFaces());
  EXPECT_FALSE(Form->FaceOverlay->Visible());
  EXPECT_TRUE(Form->KeyDown('T', ssCtrl));
  EXPECT_TRUE(Form->FaceOverlay->Visible());
  // The labels of all faces cover neither each other nor a face, and stay in the photo.
  std::vector<TRect> labels = Form->FaceOverlay->Labels();
  ASSERT_EQ(labels.size(), Form->FaceOverlay->Faces().size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(Inside(labels[i], Form->FaceOverlay->LabelArea())) << i;
    for (const auto& face : Form->FaceOverlay->Faces())
      EXPECT_FALSE(labels[i].Intersects(face.Box));
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(labels[i].Intersects(labels[j]));
  }
  // Pointing shows no second label over them.
  const TControl* spot = Form->PersonControls()[3];
  Form->MouseMove(0, spot->Left() + 2, spot->Top() + 2);
  EXPECT_FALSE(Form->NameLabel->Visible());
  // The next window starts with them shown, and Ctrl+T there turns them off for the one after.
  auto next = Open();
  EXPECT_TRUE(next->NamesOnFaces());
  EXPECT_TRUE(next->FaceOverlay->Visible());
  EXPECT_TRUE(next->KeyDown('T', ssCtrl));
  EXPECT_FALSE(next->FaceOverlay->Visible());
  EXPECT_FALSE(Open()->FaceOverlay->Visible());
}

TEST_F(PeopleWindow, TheListShowsThePeopleInTheWalksOrderWithTheirCount) {
  EXPECT_FALSE(Form->PeopleListOpen());  // the window is narrower than 1000 pixels
  int narrow = Form->ClientWidth();
  EXPECT_TRUE(Form->KeyDown('L', ssCtrl));
  ASSERT_TRUE(Form->PeopleListOpen());
  EXPECT_EQ(Form->ClientWidth(), narrow + TPeopleList::PanelWidth);
  EXPECT_EQ(Form->PeopleList->Left(), Form->Image1->BoundsRect().Right);
  EXPECT_EQ(Form->PeopleList->CountText(), "9 people, 1 unnamed face");
  // The list holds the focus, on its first row.
  ASSERT_TRUE(Form->PeopleList->HasFocus());
  // In the order Tab walks the people.
  std::vector<std::string> walked;
  for (TControl* stop : Form->TabSequence())
    for (std::size_t i = 0; i < Form->PersonControls().size(); ++i)
      if (stop == Form->PersonControls()[i]) walked.push_back(Form->People()[i].Name);
  EXPECT_EQ(ListedNames(), walked);
  EXPECT_EQ(Form->PeopleText(), std::string("Back row, left to right: ") + kBackRow +
                                    "\nFront row, left to right: " + kFrontRow);
  // Ctrl+Shift+C puts that text on the clipboard.
  QGuiApplication::clipboard()->setText("before");
  EXPECT_TRUE(Form->KeyDown('C', ssCtrl | ssShift));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Form->PeopleText());
  EXPECT_TRUE(Form->KeyDown('L', ssCtrl));
  EXPECT_FALSE(Form->PeopleListOpen());
  EXPECT_EQ(Form->ClientWidth(), narrow);
  EXPECT_EQ(Form->FocusedControl(), nullptr);
}

TEST_F(PeopleWindow, TheListOpenedOrClosedIsRememberedInTheSettings) {
  const std::string settings = TPhotoForm::SettingsFilePath();
  auto remembered = [&settings] { return TIniFile(settings).ReadString("view", "PeopleList", ""); };
  // Nothing remembered: the default for a window narrower than 1000 pixels.
  ASSERT_FALSE(Form->PeopleListOpen());
  EXPECT_EQ(remembered(), "");
  // Ctrl+L opens it and the button closes it, each remembered; the next window follows.
  EXPECT_TRUE(Form->KeyDown('L', ssCtrl));
  EXPECT_EQ(remembered(), "1");
  EXPECT_TRUE(Open()->PeopleListOpen());
  const TRect button = Form->PeopleButton->BoundsRect();
  const int x = (button.Left + button.Right) / 2, y = (button.Top + button.Bottom) / 2;
  Form->MouseMove(0, x, y);
  Form->MouseDown(mbLeft, ssLeft, x, y);
  Form->MouseUp(mbLeft, 0, x, y);
  EXPECT_FALSE(Form->PeopleListOpen());
  EXPECT_EQ(remembered(), "0");
  EXPECT_FALSE(Open()->PeopleListOpen());
  // What the settings file says, as the next window opens.
  const struct {
    const char* Value;
    bool Open;
  } cases[] = {{"1", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    std::string reason;
    ASSERT_TRUE(WritePrivateProfileString("view", "PeopleList", c.Value, settings, reason))
        << reason;
    auto next = Open();
    EXPECT_EQ(next->PeopleListOpen(), c.Open);
    // The built-in photograph's window grows by the list beside the photo.
    EXPECT_EQ(next->ClientWidth(),
              next->Image1->BoundsRect().Right + (c.Open ? TPeopleList::PanelWidth : 0));
  }
}

TEST_F(PeopleWindow, TypingInTheListFiltersItByAnyPartOfAFoldedName) {
  Form->SetPeopleListOpen(true);
  const struct {
    const char* Typed;
    std::vector<std::string> Listed;
  } cases[] = {
      {"lukas", {"\xC5\x81ukasz Nowak"}},
      {"SS", {"Anna Gro\xC3\x9F"}},
      {"soren", {"S\xC3\xB8ren Lund"}},
      {"isik",
       {"Ay\xC5\x9F"
        "e I\xC5\x9F\xC4\xB1k"}},
      {"jose r", {"Jose\xCC\x81 Ruiz"}},
      {"HORA", {"Petr Hor\xC3\xA1k"}},
      {"o",
       {"\xC5\x81ukasz Nowak", "Anna Gro\xC3\x9F", "S\xC3\xB8ren Lund", "Jose\xCC\x81 Ruiz",
        "Eva Nov\xC3\xA1", "Zo\xC3\xAB Hart", "Petr Hor\xC3\xA1k", "Ola Berg"}},
      {"xyz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    EXPECT_TRUE(Form->PeopleList->HasFocus());
    Type(c.Typed);
    EXPECT_EQ(ListedNames(), c.Listed);
    EXPECT_EQ(Form->PeopleList->Rows().size(), c.Listed.size());
    // Still the list's keyboard: on the row of the person it is on (one listed: the one it was
    // on where it still lists them, else the first), or on itself when it lists no one.
    EXPECT_TRUE(Form->PeopleList->HasFocus());
    const auto& shown = Form->PeopleList->Shown();
    if (c.Listed.empty()) {
      EXPECT_EQ(Form->FocusedControl(), Form->PeopleList);
      EXPECT_EQ(Form->PeopleList->Current(), -1);
    } else {
      ASSERT_NE(std::find(shown.begin(), shown.end(), Form->PeopleList->Current()), shown.end());
      auto* row = dynamic_cast<TPeopleListRow*>(Form->FocusedControl());
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(static_cast<std::ptrdiff_t>(row->Entry()), Form->PeopleList->Current());
    }
    Form->KeyDown(VK_ESCAPE, 0);  // empties the filter, and leaves the focus in the list
    EXPECT_EQ(Form->PeopleList->Filter(), "");
    EXPECT_EQ(ListedNames().size(), 9u);
  }
  // Backspace takes back one letter, a whole character.
  Type("ss\xC3\xB8");
  EXPECT_EQ(Form->PeopleList->Filter(), "ss\xC3\xB8");
  EXPECT_TRUE(ListedNames().empty());
  Form->KeyDown(VK_BACK, 0);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Anna Gro\xC3\x9F"});
}

TEST_F(PeopleWindow, ChoosingANameShowsThatPersonWithTheFocusAndAsksForTheZoom) {
  Form->SetPeopleListOpen(true);
  std::vector<std::size_t> zoomed;
  Form->OnZoomToFace = [&zoomed](std::size_t Person) { zoomed.push_back(Person); };
  // The arrows move along the list and show who they come to, the list keeping the keyboard.
  Form->KeyDown(VK_DOWN, 0);
  Form->KeyDown(VK_DOWN, 0);
  EXPECT_EQ(Form->Udaje->CaptionText().Text, "S\xC3\xB8ren Lund");
  EXPECT_TRUE(Form->NameLabel->Visible());
  EXPECT_TRUE(Form->PeopleList->HasFocus());
  EXPECT_TRUE(zoomed.empty());
  Type("eva");
  Form->KeyDown(VK_RETURN, 0);
  EXPECT_EQ(FocusedPerson(), 6);
  EXPECT_EQ(Form->Udaje->CaptionText().Text, "Eva Nov\xC3\xA1");
  EXPECT_TRUE(Form->NameLabel->Visible());
  EXPECT_EQ(zoomed, std::vector<std::size_t>{6});
  // Back in the list, the filter emptied, a click on a row chooses it too.
  Form->PeopleList->TakeFocus();
  Form->KeyDown(VK_ESCAPE, 0);
  ASSERT_EQ(ListedNames().size(), 9u);
  const TControl* row = Form->PeopleList->Rows().back();
  Form->MouseMove(0, row->Left() + 5, row->Top() + 5);
  Form->MouseDown(mbLeft, 0, row->Left() + 5, row->Top() + 5);
  Form->MouseUp(mbLeft, 0, row->Left() + 5, row->Top() + 5);
  EXPECT_EQ(FocusedPerson(), 9);
  EXPECT_EQ(zoomed, (std::vector<std::size_t>{6, 9}));
}

TEST_F(PeopleWindow, AListTallerThanItsPanelScrollsToThePersonItIsOn) {
  Form->SetPeopleListOpen(true);
  TPeopleList* list = Form->PeopleList;
  list->SetBounds(list->Left(), list->Top(), list->Width(),
                  TPeopleList::HeadHeight + 3 * TPeopleList::RowHeight);
  auto inSight = [list] {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < list->Rows().size(); ++i)
      if (list->Rows()[i]->Visible()) {
        rows.push_back(i);
        EXPECT_EQ(list->Rows()[i]->Top(),
                  list->Top() + TPeopleList::HeadHeight +
                      static_cast<int>(rows.size() - 1) * TPeopleList::RowHeight);
      }
    return rows;
  };
  EXPECT_EQ(inSight(), (std::vector<std::size_t>{0, 1, 2}));
  Form->KeyDown(VK_END, 0);
  EXPECT_EQ(inSight(), (std::vector<std::size_t>{6, 7, 8}));
  EXPECT_EQ(Form->FocusedControl(), list->Rows()[8]);
  Form->KeyDown(VK_UP, 0);
  Form->KeyDown(VK_UP, 0);
  Form->KeyDown(VK_UP, 0);
  EXPECT_EQ(inSight(), (std::vector<std::size_t>{5, 6, 7}));
  EXPECT_EQ(Form->FocusedControl(), list->Rows()[5]);
  Form->KeyDown(VK_HOME, 0);
  EXPECT_EQ(inSight(), (std::vector<std::size_t>{0, 1, 2}));
  // Tab leaves the list and comes back to the row it is on.
  Form->KeyDown(VK_DOWN, 0);
  for (int i = 0; i < 20 && Form->FocusedControl() == list->Rows()[1]; ++i)
    Form->KeyDown(VK_TAB, 0);
  EXPECT_FALSE(list->HasFocus());
  for (int i = 0; i < 20 && !list->HasFocus(); ++i) Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->FocusedControl(), list->Rows()[1]);
}

TEST_F(PeopleWindow, AScreenReaderFindsAListOfThePeopleNamedByItsCount) {
  Form->SetPeopleListOpen(true);
  EXPECT_EQ(Form->PeopleList->AccessibleRole(), arList);
  EXPECT_EQ(Form->PeopleList->AccessibleName().Text, "People: 9 people, 1 unnamed face");
  std::vector<std::string> items;
  for (const auto& control : Form->Controls())
    if (control->AccessibleParent() == Form->PeopleList) {
      EXPECT_EQ(control->AccessibleRole(), arListItem);
      items.push_back(control->AccessibleName().Text);
    }
  EXPECT_EQ(items, ListedNames());
  // One tab stop for the whole list: the row it is on.
  std::size_t stops = 0;
  for (TControl* stop : Form->TabSequence()) stops += stop->AccessibleParent() == Form->PeopleList;
  EXPECT_EQ(stops, 1u);
  Type("eva");
  EXPECT_EQ(Form->PeopleList->AccessibleName().Text,
            "People: 9 people, 1 unnamed face; 1 name holds \"eva\"");
}

}  // namespace
