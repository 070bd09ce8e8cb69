// Tagging the people of a photo by hand: the editing mode of the photo window driven by the
// pointer and the keyboard through the form's entry points (the history of steps itself is
// tested with the people, in people/TagEditsTest.cpp).

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "Bitmap.h"
#include "Edit.h"
#include "EventLoop.h"
#include "MwgRegions.h"
#include "NamesOf.h"
#include "ShownText.h"
#include "TagEdits.h"
#include "Text.h"
#include "foto.h"

namespace {

class TagEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    FPhoto = FFolder.filePath("group.jpg").toStdString();
    ASSERT_TRUE(image.save(QString::fromStdString(FPhoto), "JPG", 90));
    ASSERT_EQ(WriteMwgRegions(FPhoto, MwgFace("Šárka", 0.2, 0.2, 0.1, 0.2) + "," +
                                          MwgFace("Ben", 0.6, 0.6, 0.2, 0.2)),
              0);
    SetMessageBeepSink([this](unsigned) { ++Bells; });
    Reopen();
    ASSERT_TRUE(Form->Editing());
    ASSERT_EQ(Form->People().size(), 2u);
  }
  void TearDown() override { SetMessageBeepSink({}); }

  // Opens the photo afresh in a new window, in the editing mode.
  void Reopen() {
    Form = std::make_unique<TPhotoForm>(FPhoto);
    Form->AfterConstruction();
    Form->QFWaitingGradient1->SetEnabled(false);
    Form->OnAsk = [this](const std::string& Question, const std::vector<std::string>& Answers,
                         std::size_t Default) {
      Questions.push_back(Question);
      Defaults.push_back(Answers.at(Default));
      return Answer;
    };
    Form->KeyDown('E', ssCtrl);
  }
  std::string Sidecar() const { return FPhoto + ".xmp"; }
  static std::string Read(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Client coordinates of a point of the photo.
  int X(int PhotoX) const { return Form->TagEditor->Left() + PhotoX; }
  int Y(int PhotoY) const { return Form->TagEditor->Top() + PhotoY; }
  // A drag with the left button from one point of the photo to another.
  void Drag(int FromX, int FromY, int ToX, int ToY) {
    Form->MouseMove(0, X(FromX), Y(FromY));
    Form->MouseDown(mbLeft, 0, X(FromX), Y(FromY));
    Form->MouseMove(0, X((FromX + ToX) / 2), Y((FromY + ToY) / 2));
    Form->MouseMove(0, X(ToX), Y(ToY));
    Form->MouseUp(mbLeft, 0, X(ToX), Y(ToY));
  }
  void Type(const std::u32string& Text) {
    // As the window gives them: a space comes as a key first, other letters only as text.
    for (char32_t c : Text)
      if (c != U' ' || !Form->KeyDown(VK_SPACE, 0)) Form->KeyPress(c);
  }
  // A person's box in the photo's pixels.
  TRect Pixels(std::size_t Index) const {
    const TBox& box = Form->People()[Index].Box;
    auto at = [](double v) { return static_cast<int>(std::lround(v)); };
    return {at(box.Left * 400), at(box.Top * 300), at((box.Left + box.Width) * 400),
            at((box.Top + box.Height) * 300)};
  }

  QTemporaryDir FFolder;
  std::string FPhoto;
  std::unique_ptr<TPhotoForm> Form;
  std::vector<std::string> Questions;
  std::vector<std::string> Defaults;  // the answer each question gives to Enter
  std::size_t Answer = 2;
  int Bells = 0;
};

TEST_F(TagEditing, ADragDrawsABoxAndTheNameFieldNamesIt) {
  Drag(250, 40, 300, 100);
  ASSERT_TRUE(Form->NameEdit->Visible());
  EXPECT_TRUE(Form->NameEdit->Focused());
  Type(U"Eva Nová");
  EXPECT_EQ(Form->NameEdit->Text(), "Eva Nová");
  Form->KeyDown(VK_RETURN, 0);
  EXPECT_FALSE(Form->NameEdit->Visible());
  ASSERT_EQ(Form->People().size(), 3u);
  EXPECT_EQ(Form->People()[2].Name, "Eva Nová");
  EXPECT_EQ(Pixels(2), (TRect{250, 40, 300, 100}));
  EXPECT_EQ(Form->TagEditor->Selected(), 2);
  EXPECT_TRUE(Form->TagEditor->Focused());
  EXPECT_TRUE(Form->Edits().Modified());
  EXPECT_EQ(Form->Caption(), "group.jpg *");
}

// Escape is the one way to drop a new box; a click is no box, and a box drawn too small grows
// to the smallest face a person can point at.
TEST_F(TagEditing, EscapeDropsTheNewBoxAndTinyDragsAreClicks) {
  Drag(300, 200, 250, 150);  // drawn up and to the left
  EXPECT_EQ(Form->TagEditor->NewBox(), (TRect{250, 150, 300, 200}));
  Type(U"Eva");
  Form->KeyDown(VK_ESCAPE, 0);
  EXPECT_FALSE(Form->NameEdit->Visible());
  EXPECT_TRUE(Form->TagEditor->NewBox().IsEmpty());
  EXPECT_EQ(Form->People().size(), 2u);
  EXPECT_FALSE(Form->Edits().Modified());
  struct TCase {
    const char* Name;
    int FromX, FromY, ToX, ToY;
    TRect Box;  // empty: no box
  } cases[] = {
      {"a click", 350, 250, 350, 250, {0, 0, 0, 0}},
      {"a shake of 3 pixels", 350, 250, 353, 247, {0, 0, 0, 0}},
      {"a drag of 4 pixels across", 350, 250, 354, 250, {350, 250, 366, 266}},
      {"a thin drag up and to the left", 350, 250, 300, 248, {300, 234, 350, 250}},
      {"at the photo's corner", 395, 295, 399, 299, {384, 284, 400, 300}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Drag(c.FromX, c.FromY, c.ToX, c.ToY);
    EXPECT_EQ(Form->TagEditor->NewBox(), c.Box);
    EXPECT_EQ(Form->NameEdit->Visible(), !c.Box.IsEmpty());
    Form->KeyDown(VK_ESCAPE, 0);
  }
  EXPECT_EQ(Form->People().size(), 2u);
  EXPECT_FALSE(Form->Edits().Modified());
}

TEST(Offers, NamesInUseMatchByTheirStartOrAnyWordCaseAndAccentsAside) {
  const std::vector<std::string> names = {
      "Šára", "Ondřa", "Eva Nová", "Sarah Connor", "Ben", "Jean-Luc Picard", "\u2067שרה\u2069"};
  struct TCase {
    std::u32string Typed;
    std::vector<std::string> Offers;
  } cases[] = {
      {U"sara", {"Šára", "Sarah Connor"}},
      {U"SARA", {"Šára", "Sarah Connor"}},
      {U"ondra", {"Ondřa"}},
      {U"nov", {"Eva Nová"}},
      {U"NOVÁ", {"Eva Nová"}},
      {U"eva n", {"Eva Nová"}},
      {U"con", {"Sarah Connor"}},
      {U"luc", {"Jean-Luc Picard"}},
      {U"ára", {}},  // inside a word is no match
      {U"ben", {"Ben"}},
      {U"שר", {"\u2067שרה\u2069"}},  // the isolates of a name shown are no letters
      {U"Ben", {}},                  // spelt as typed: nothing to offer
      {U"x", {}},
      {U"", {}},
      {U" ", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(
        QString::fromUcs4(c.Typed.data(), static_cast<qsizetype>(c.Typed.size())).toStdString());
    EXPECT_EQ(OffersFor(names, c.Typed), c.Offers);
  }
}

TEST(Offers, TheLettersTypedStandForTheStartOfAName) {
  struct TCase {
    std::u32string Text, Typed;
    std::optional<std::size_t> Length;
  } cases[] = {
      {U"Šára", U"sa", 2},
      {U"Šára", U"SÁR", 3},
      {U"S\u030Ca\u0301ra", U"sa", 4},  // decomposed: the marks go with their letters
      {U"ÓNDŘA", U"ondř", 4},
      {U"Šára", U"sx", std::nullopt},
      {U"Šára", U"šárka", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(TypedLength(c.Text, c.Typed), c.Length);
}

TEST(IsolatedNames, ReorderingControlsAndLineBreaksAreHarmlessWhenShown) {
  struct TCase {
    const char* Name;
    const char* Shown;
  } cases[] = {
      {"Eva Nová", "Eva Nová"},
      {"\u202Egnp.exe", "\u2068gnp.exe\u2069"},
      {"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069", "\u2068abcdefgh\u2069"},
      {"Ann\u2028Lee\u2029x", "Ann Lee x"},
      {"tab\there\nnl\x7F\u0085", "tab here nl  "},
      {"שרה", "\u2068שרה\u2069"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsolatedName(c.Name), c.Shown) << c.Name;
}

// The letters typed are what is saved; an offered name only when the user takes it.
TEST_F(TagEditing, TypedLettersAreKeptAndAnOfferOnlyTakenOnPurpose) {
  enum TEnd { Enter, EnterOnOffer, Click };
  struct TCase {
    const char* Name;
    std::u32string Typed;
    std::vector<int> Keys;
    TEnd End;
    const char* Saved;
  } cases[] = {
      {"Enter keeps the letters typed", U"sar", {}, Enter, "sar"},
      {"a whole name typed without its accents", U"Sarka", {}, Enter, "Sarka"},
      {"in other letter case", U"ben", {}, Enter, "ben"},
      {"End takes the rest shown", U"sa", {VK_END}, Enter, "Šárka"},
      {"Right takes the rest shown", U"sa", {VK_RIGHT}, Enter, "Šárka"},
      {"Down to the offer and Enter", U"sa", {VK_DOWN}, EnterOnOffer, "Šárka"},
      {"Down and Up is the text typed again", U"sa", {VK_DOWN, VK_UP}, Enter, "sa"},
      {"a click on the offer", U"BE", {}, Click, "Ben"},
      {"Left, then End: the caret moves, the offer is not taken",
       U"sa",
       {VK_LEFT, VK_END},
       Enter,
       "sa"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Drag(250, 40, 300, 100);
    ASSERT_TRUE(Form->NameEdit->Focused());
    Type(c.Typed);
    const std::string typed =
        QString::fromUcs4(c.Typed.data(), static_cast<qsizetype>(c.Typed.size())).toStdString();
    // The field holds the letters typed, whatever it offers.
    EXPECT_EQ(Form->NameEdit->Text(), typed);
    for (int key : c.Keys) Form->KeyDown(key, 0);
    if (c.End == Click) {
      ASSERT_EQ(Form->NameEdit->Offers().size(), 1u);
      // The offer lies under the field.
      int x = Form->NameEdit->Left() + 20;
      int y = Form->NameEdit->Top() + TEdit::FieldHeight + TEdit::RowHeight / 2;
      EXPECT_EQ(Form->ControlAtPos(x, y), Form->NameEdit);
      Form->MouseDown(mbLeft, 0, x, y);
      Form->MouseUp(mbLeft, 0, x, y);
    } else {
      EXPECT_EQ(Form->NameEdit->Chosen(), c.End == EnterOnOffer ? 0 : -1);
      Form->KeyDown(VK_RETURN, 0);
    }
    EXPECT_FALSE(Form->NameEdit->Visible());  // Enter always closes the field
    ASSERT_EQ(Form->People().size(), 3u);
    EXPECT_EQ(Form->People()[2].Name, c.Saved);
    Form->KeyDown('Z', ssCtrl);
  }
  // What the field shows while "sa" is typed: the rest of "Šárka" after the letters typed.
  Drag(250, 40, 300, 100);
  Type(U"sa");
  EXPECT_EQ(Form->NameEdit->Offers(), std::vector<std::string>{"Šárka"});
  EXPECT_EQ(Form->NameEdit->Suffix(), "rka");
  Type(U"m");  // typing on goes on from the letters typed
  EXPECT_EQ(Form->NameEdit->Text(), "sam");
  EXPECT_EQ(Form->NameEdit->Suffix(), "");
  EXPECT_TRUE(Form->NameEdit->Offers().empty());
  Form->KeyDown(VK_BACK, 0);
  EXPECT_EQ(Form->NameEdit->Suffix(), "rka");
  // A screen reader hears what is offered and how to take it.
  EXPECT_EQ(Form->NameEdit->AccessibleName().Text, "Jméno, offered: Šárka, End takes it");
  Form->KeyDown(VK_DOWN, 0);
  EXPECT_EQ(Form->NameEdit->AccessibleName().Text, "Jméno, offered: Šárka, Enter takes it");
  Form->KeyDown(VK_UP, 0);
  Form->KeyDown(VK_BACK, 0);
  Form->KeyDown(VK_BACK, 0);
  Type(U"e");  // no name nor word starts with "e": nothing offered
  EXPECT_EQ(Form->NameEdit->AccessibleName().Text, "Jméno");
  Form->KeyDown(VK_ESCAPE, 0);
  // Ctrl+A and Ctrl+V replace the name by one pasted, a line break in it as a space.
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_F2, 0);
  QGuiApplication::clipboard()->setText(QStringLiteral("Ή\u03c1\u03b1\nΠapa"));
  Form->KeyDown('A', ssCtrl);
  Form->KeyDown('V', ssCtrl);
  EXPECT_EQ(Form->NameEdit->Text(), "Ήρα Πapa");
}

// Every way an open name field can end, but Escape, keeps the new box with the letters typed
// so far (none: a face without a name).
TEST_F(TagEditing, WhateverEndsTheNameFieldKeepsTheBoxAndItsName) {
  auto click = [&](int ClientX, int ClientY) {
    Form->MouseDown(mbLeft, 0, ClientX, ClientY);
    Form->MouseUp(mbLeft, 0, ClientX, ClientY);
  };
  struct TCase {
    const char* Name;
    std::u32string Typed;
    std::function<void()> End;
    const char* Kept;  // the new box's name; nullptr: dropped
    bool Asked;        // the window asked whether to save
    bool Saved;        // and the tags read back from the files hold it
  } cases[] = {
      {"Enter", U"Eva", [&] { Form->KeyDown(VK_RETURN, 0); }, "Eva", false, false},
      {"Tab", U"Eva", [&] { Form->KeyDown(VK_TAB, 0); }, "Eva", false, false},
      {"Shift+Tab", U"Eva", [&] { Form->KeyDown(VK_TAB, ssShift); }, "Eva", false, false},
      {"a click elsewhere on the photo", U"Eva", [&] { click(X(10), Y(10)); }, "Eva", false, false},
      {"a click on the caption line", U"Eva",
       [&] { click(Form->Udaje->Left() + 5, Form->Udaje->Top() + 5); }, "Eva", false, false},
      {"a new box drawn", U"Eva", [&] { Drag(20, 200, 80, 260); }, "Eva", false, false},
      {"Ctrl+E", U"Eva", [&] { Form->KeyDown('E', ssCtrl); }, "Eva", false, false},
      {"Ctrl+S", U"Eva", [&] { Form->KeyDown('S', ssCtrl); }, "Eva", false, true},
      {"Ctrl+Shift+S", U"Eva", [&] { Form->KeyDown('S', ssCtrl | ssShift); }, "Eva", false, true},
      {"closing the window, Save", U"Eva",
       [&] {
         Answer = 0;
         Form->Close();
       },
       "Eva", true, true},
      {"a click on the close button, Save", U"Eva",
       [&] {
         Answer = 0;
         click(Form->QFImage2->Left() + 10, Form->QFImage2->Top() + 10);
       },
       "Eva", true, true},
      {"the window system closing the window, Save", U"Eva",
       [&] {
         Answer = 0;
         Form->Handle()->close();
       },
       "Eva", true, true},
      {"Ctrl+W, Cancel", U"Eva",
       [&] {
         Answer = 2;
         Form->KeyDown('W', ssCtrl);
       },
       "Eva", true, false},
      {"Ctrl+Q, Save", U"Eva",
       [&] {
         Answer = 0;
         Form->KeyDown('Q', ssCtrl);
       },
       "Eva", true, true},
      {"another photo dropped, Save", U"Eva",
       [&] {
         Answer = 0;
         Form->OnDropFile(FFolder.filePath("other.jpg").toStdString());
       },
       "Eva", true, true},
      {"Enter with nothing typed", U"", [&] { Form->KeyDown(VK_RETURN, 0); }, "", false, false},
      {"Enter with blanks typed", U"   ", [&] { Form->KeyDown(VK_RETURN, 0); }, "", false, false},
      {"a click elsewhere with nothing typed", U"", [&] { click(X(10), Y(10)); }, "", false, false},
      {"Escape", U"Eva", [&] { Form->KeyDown(VK_ESCAPE, 0); }, nullptr, false, false},
  };
  const std::string photo = Read(FPhoto);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(Sidecar());
    std::ofstream(FPhoto, std::ios::binary) << photo;
    Reopen();
    Questions.clear();
    Drag(250, 40, 300, 100);
    ASSERT_TRUE(Form->NameEdit->Visible());
    Type(c.Typed);
    c.End();
    if (!c.Kept) {
      EXPECT_FALSE(Form->NameEdit->Visible());
      EXPECT_EQ(NamesOf(Form->Edits().People()), "Šárka,Ben");
      continue;
    }
    EXPECT_EQ(Questions.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
      EXPECT_EQ(Questions[0], "Save the changes to the tags of group.jpg?");
    }
    EXPECT_EQ(NamesOf(ReadFaceTags(FPhoto, {400, 300}).People),
              c.Saved ? "Šárka,Ben,Eva" : "Šárka,Ben");
    // The window went on to the other photo: what it kept is what was saved.
    TFaceTags saved = ReadFaceTags(FPhoto, {400, 300});
    const std::vector<TPerson>& people =
        Form->PhotoPath() == FPhoto ? Form->Edits().People() : saved.People;
    ASSERT_GE(people.size(), 3u);
    const TPerson& kept = people[2];
    EXPECT_EQ(kept.Name, c.Kept);
    EXPECT_NEAR(kept.Box.Left, 250 / 400.0, 1e-6);
    EXPECT_NEAR(kept.Box.Top, 40 / 300.0, 1e-6);
    EXPECT_NEAR(kept.Box.Width, 50 / 400.0, 1e-6);
    EXPECT_NEAR(kept.Box.Height, 60 / 300.0, 1e-6);
  }
}

// A box placed with the keyboard and not named yet is kept as a face without a name by what
// else ends it; Escape drops it.
TEST_F(TagEditing, ABoxPlacedAndNotNamedIsKeptWhateverEndsIt) {
  struct TCase {
    const char* Name;
    std::function<void()> End;
    bool Kept;
  } cases[] = {
      {"Ctrl+E", [&] { Form->KeyDown('E', ssCtrl); }, true},
      {"a click elsewhere",
       [&] {
         Form->MouseDown(mbLeft, 0, X(10), Y(10));
         Form->MouseUp(mbLeft, 0, X(10), Y(10));
       },
       true},
      {"Ctrl+W, Cancel",
       [&] {
         Answer = 2;
         Form->KeyDown('W', ssCtrl);
       },
       true},
      {"Escape", [&] { Form->KeyDown(VK_ESCAPE, 0); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reopen();
    Form->KeyDown(VK_INSERT, 0);
    const TRect placed = Form->TagEditor->NewBox();
    ASSERT_FALSE(placed.IsEmpty());
    c.End();
    EXPECT_TRUE(Form->TagEditor->NewBox().IsEmpty());
    EXPECT_EQ(NamesOf(Form->Edits().People()), c.Kept ? "Šárka,Ben," : "Šárka,Ben");
    if (c.Kept) {
      EXPECT_EQ(Pixels(2), placed);
    }
  }
}

// A face left without a name stays one: drawn, walked and counted in the editing, and no one
// to point at outside it.
TEST_F(TagEditing, AFaceWithoutANameStaysAFaceAndIsNoOneOutsideTheEditing) {
  Drag(250, 40, 300, 100);
  Form->KeyDown(VK_RETURN, 0);
  ASSERT_EQ(NamesOf(Form->People()), "Šárka,Ben,");
  EXPECT_EQ(Form->TagEditor->Selected(), 2);
  EXPECT_EQ(Form->Udaje->Caption(), "face without a name: F2 or Enter names it");
  EXPECT_NE(Form->TagEditor->AccessibleName().Text.find("face without a name, box 3 of 3"),
            std::string::npos)
      << Form->TagEditor->AccessibleName().Text;
  // Tab walks it in reading order: it lies at the top, after Šárka, before Ben.
  Form->KeyDown(VK_TAB, ssShift);
  EXPECT_EQ(Form->TagEditor->Selected(), 0);
  Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->TagEditor->Selected(), 2);
  // Drawn in white, where a named face is drawn in yellow.
  TBitmap shown;
  Form->PaintTo(shown);
  EXPECT_EQ(shown.Image().pixelColor(X(250) + 1, Y(70)), QColor(Qt::white));
  EXPECT_EQ(shown.Image().pixelColor(X(200) + 1, Y(180)), QColor(Qt::yellow));
  // Named later by F2, as any other.
  Form->KeyDown(VK_F2, 0);
  EXPECT_EQ(Form->NameEdit->Text(), "");
  Form->KeyDown(VK_ESCAPE, 0);
  // With no box selected, the caption line counts the faces without a name.
  Form->MouseDown(mbLeft, 0, X(390), Y(10));
  Form->MouseUp(mbLeft, 0, X(390), Y(10));
  EXPECT_EQ(Form->TagEditor->Selected(), -1);
  EXPECT_NE(Form->Udaje->Caption().find("; 1 face without a name"), std::string::npos)
      << Form->Udaje->Caption();
  // Outside the editing it has no hot spot, no frame on Ctrl+T and no caption.
  Form->KeyDown('E', ssCtrl);
  ASSERT_EQ(Form->PersonControls().size(), 3u);
  EXPECT_EQ(Form->PersonControls()[2], nullptr);
  Form->MouseMove(0, X(275), Y(70));
  EXPECT_EQ(Form->Udaje->Caption(), "");
  EXPECT_EQ(Form->FaceOverlay->Faces().size(), 2u);
  EXPECT_EQ(Form->TabSequence().size(), 3u);  // the two people and the close button
}

// Right after Ctrl+E, the first Tab selects the only box and stays on it.
TEST_F(TagEditing, TheFirstTabSelectsTheOnlyBox) {
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  Form->KeyDown('E', ssCtrl);
  Form->KeyDown('E', ssCtrl);
  ASSERT_EQ(Form->People().size(), 1u);
  EXPECT_EQ(Form->TagEditor->Selected(), -1);
  Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->TagEditor->Selected(), 0);
  EXPECT_EQ(Form->FocusedControl(), Form->TagEditor);
}

// Names are shown with their reordering controls harmless, and stored as they were typed.
TEST_F(TagEditing, NamesAreShownIsolatedAndStoredAsTyped) {
  Drag(250, 40, 300, 100);
  Type(U"\u202Egnp.exe");
  Form->KeyDown(VK_RETURN, 0);
  ASSERT_EQ(Form->People().size(), 3u);
  EXPECT_EQ(Form->People()[2].Name, "\u202Egnp.exe");
  EXPECT_EQ(Form->Udaje->Caption(), "\u2068gnp.exe\u2069");
  EXPECT_EQ(Form->TagEditor->Faces()[2].Name.Text, "\u2068gnp.exe\u2069");
  Form->KeyDown('E', ssCtrl);
  EXPECT_EQ(Form->PersonControls()[2]->AccessibleName().Text, "\u2068gnp.exe\u2069");
}

// Dragging a box by its inside moves it; by a corner or an edge resizes it, never smaller than
// the smallest box nor out of the photo. Ben's box is 200..280 x 150..210.
TEST_F(TagEditing, TheBoxMovesByItsInsideAndResizesByItsCornersAndEdges) {
  struct TCase {
    const char* Name;
    int FromX, FromY, ToX, ToY;
    TRect Expected;
  } cases[] = {
      {"inside", 240, 180, 250, 170, {210, 140, 290, 200}},
      {"inside, stopped at the photo's edge", 240, 180, 400, 290, {320, 240, 400, 300}},
      {"bottom-right corner", 279, 209, 299, 229, {200, 150, 300, 230}},
      {"top-left corner", 200, 150, 190, 160, {190, 160, 280, 210}},
      {"left edge, stopped at the smallest box", 200, 180, 290, 180, {264, 150, 280, 210}},
      {"top edge", 240, 150, 240, 0, {200, 0, 280, 210}},
  };
  const TBox other = Form->People()[0].Box;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Pixels(1), (TRect{200, 150, 280, 210}));
    Drag(c.FromX, c.FromY, c.ToX, c.ToY);
    EXPECT_EQ(Pixels(1), c.Expected);
    EXPECT_EQ(Form->TagEditor->Selected(), 1);
    EXPECT_EQ(Form->People()[0].Box, other);  // the other box exactly as read
    Form->KeyDown('Z', ssCtrl);
  }
  EXPECT_FALSE(Form->Edits().Modified());
}

// The keyboard alone: Tab selects, the arrows move (Shift: by 10), Ctrl and the arrows size.
TEST_F(TagEditing, TheKeyboardSelectsMovesAndSizesBoxes) {
  ASSERT_TRUE(Form->TagEditor->Focused());
  EXPECT_EQ(Form->TagEditor->Selected(), -1);  // none until the first Tab
  Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->TagEditor->Selected(), 0);  // the first in reading order
  Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->TagEditor->Selected(), 1);
  struct TStep {
    int Key;
    TShiftState Shift;
    TRect Expected;
  } steps[] = {
      {VK_RIGHT, 0, {201, 150, 281, 210}},      {VK_DOWN, ssShift, {201, 160, 281, 220}},
      {VK_LEFT, ssShift, {191, 160, 271, 220}}, {VK_UP, 0, {191, 159, 271, 219}},
      {VK_RIGHT, ssCtrl, {191, 159, 272, 219}}, {VK_DOWN, ssCtrl | ssShift, {191, 159, 272, 229}},
      {VK_LEFT, ssCtrl, {191, 159, 271, 229}},
  };
  for (const TStep& step : steps) {
    EXPECT_TRUE(Form->KeyDown(step.Key, step.Shift));
    EXPECT_EQ(Pixels(1), step.Expected);
  }
  // Each key was one step.
  for (std::size_t i = 0; i < std::size(steps); ++i) Form->KeyDown('Z', ssCtrl);
  EXPECT_EQ(Pixels(1), (TRect{200, 150, 280, 210}));
  EXPECT_FALSE(Form->Edits().Modified());
  // Past the last box Tab leaves the boxes for the close button.
  Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->FocusedControl(), Form->QFImage2);
  Form->KeyDown(VK_TAB, ssShift);
  EXPECT_EQ(Form->FocusedControl(), Form->TagEditor);
  EXPECT_EQ(Form->TagEditor->Selected(), 1);
}

// Typed letters select a box by its name, accents and case aside; a name no box has rings.
TEST_F(TagEditing, TypedLettersSelectABoxByName) {
  uint32_t now = 1000;
  SetTickCountSource([&] { return now; });
  Type(U"b");
  EXPECT_EQ(Form->TagEditor->Selected(), 1);
  now += 1500;
  Type(U"SA");
  EXPECT_EQ(Form->TagEditor->Selected(), 0);
  EXPECT_EQ(Bells, 0);
  Type(U"x");
  EXPECT_EQ(Bells, 1);
  EXPECT_EQ(Form->TagEditor->Selected(), 0);
  EXPECT_EQ(Form->FocusedControl(), Form->TagEditor);
  SetTickCountSource({});
}

TEST_F(TagEditing, TheKeyboardPlacesSizesAndNamesANewBox) {
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_INSERT, 0);  // beside the selected box, Šárka's (60..100 x 30..90)
  TRect placed = Form->TagEditor->NewBox();
  EXPECT_EQ(placed.Width(), 37);  // an eighth of the photo's height
  EXPECT_EQ(placed.Left, 100 + 4);
  Form->KeyDown(VK_RIGHT, ssShift);
  Form->KeyDown(VK_DOWN, ssCtrl);
  EXPECT_EQ(Form->TagEditor->NewBox(),
            (TRect{placed.Left + 10, placed.Top, placed.Right + 10, placed.Bottom + 1}));
  EXPECT_FALSE(Form->Edits().Modified());  // placing is no step yet
  Form->KeyDown(VK_RETURN, 0);
  ASSERT_TRUE(Form->NameEdit->Focused());
  Type(U"李小龍 😀");
  Form->KeyDown(VK_RETURN, 0);
  ASSERT_EQ(Form->People().size(), 3u);
  EXPECT_EQ(Form->People()[2].Name, "李小龍 😀");
  EXPECT_EQ(Pixels(2), Form->TagEditor->Faces()[2].Box);
}

TEST_F(TagEditing, RenamingByF2OrADoubleClickAndDeleting) {
  uint32_t now = 1000;
  SetTickCountSource([&] { return now; });
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_F2, 0);
  ASSERT_TRUE(Form->NameEdit->Visible());
  EXPECT_EQ(Form->NameEdit->Text(), "Šárka");
  Form->KeyDown(VK_END, 0);
  Type(U" K.");
  Form->KeyDown(VK_RETURN, 0);
  EXPECT_EQ(Form->People()[0].Name, "Šárka K.");
  // Two clicks on Ben's box, slow and then quick.
  Form->MouseDown(mbLeft, 0, X(240), Y(180));
  Form->MouseUp(mbLeft, 0, X(240), Y(180));
  now += 600;
  Form->MouseDown(mbLeft, 0, X(240), Y(180));
  Form->MouseUp(mbLeft, 0, X(240), Y(180));
  EXPECT_FALSE(Form->NameEdit->Visible());
  now += 200;
  Form->MouseDown(mbLeft, 0, X(240), Y(180));
  Form->MouseUp(mbLeft, 0, X(240), Y(180));
  ASSERT_TRUE(Form->NameEdit->Visible());
  Form->KeyDown(VK_ESCAPE, 0);  // the rename dropped, the box kept
  EXPECT_EQ(Form->People().size(), 2u);
  Form->KeyDown(VK_DELETE, 0);
  EXPECT_EQ(NamesOf(Form->People()), "Šárka K.");
  Form->KeyDown('Z', ssCtrl);
  EXPECT_EQ(NamesOf(Form->People()), "Šárka K.,Ben");
  EXPECT_EQ(Form->TagEditor->Selected(), 1);
  Form->KeyDown('Z', ssCtrl | ssShift);
  EXPECT_EQ(NamesOf(Form->People()), "Šárka K.");
  Form->KeyDown('Y', ssCtrl);  // nothing left to do again
  EXPECT_EQ(Bells, 1);
  SetTickCountSource({});
}

TEST_F(TagEditing, OutsideTheModeTheWindowIsAsBeforeWithTheEditedPeople) {
  // Nothing edited and the mode off: Ctrl+S writes nothing.
  Form->KeyDown('E', ssCtrl);
  Form->KeyDown('S', ssCtrl);
  Form->KeyDown('S', ssCtrl | ssShift);
  EXPECT_FALSE(std::filesystem::exists(Sidecar()));
  Form->KeyDown('E', ssCtrl);
  Drag(250, 40, 300, 100);
  Type(U"Eva");
  Form->KeyDown(VK_RETURN, 0);
  Form->KeyDown('E', ssCtrl);
  EXPECT_FALSE(Form->Editing());
  EXPECT_FALSE(Form->TagEditor->Visible());
  ASSERT_EQ(Form->PersonControls().size(), 3u);
  EXPECT_TRUE(Form->PersonControls()[2]->Visible());
  // Plain letters walk the people again.
  Form->KeyPress(U'e');
  EXPECT_EQ(Form->FocusedControl(), Form->PersonControls()[2]);
  EXPECT_EQ(Form->Udaje->Caption(), "Eva");
  // In the mode, Ctrl+T does not hide the boxes; the built-in photograph has no mode.
  TForm1 builtIn;
  builtIn.AfterConstruction();
  builtIn.QFWaitingGradient1->SetEnabled(false);
  builtIn.KeyDown('E', ssCtrl);
  EXPECT_FALSE(builtIn.Editing());
  EXPECT_EQ(builtIn.TagEditor, nullptr);
}

// Closing the window or opening another photo with edits not saved asks first.
TEST_F(TagEditing, UnsavedEditsAskBeforeTheyAreDropped) {
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  struct TCase {
    std::size_t Answer;
    bool Dropped;
  } cases[] = {{2, false}, {1, true}};
  for (const TCase& c : cases) {
    Answer = c.Answer;
    Questions.clear();
    EXPECT_EQ(Form->CanDropEdits(), c.Dropped);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], "Save the changes to the tags of group.jpg?");
  }
  // Cancel in the question keeps the photo and its edits.
  Answer = 2;
  Questions.clear();
  Form->OnDropFile(FFolder.filePath("other.jpg").toStdString());
  EXPECT_EQ(Form->PhotoPath(), FPhoto);
  EXPECT_EQ(Form->People().size(), 1u);
  Form->Close();
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_FALSE(Form->Showing());
  // Nothing to lose: no question.
  Form->KeyDown('Z', ssCtrl);
  Questions.clear();
  EXPECT_TRUE(Form->CanDropEdits());
  EXPECT_TRUE(Questions.empty());
}

// Ctrl+S saves into a sidecar made beside the photo; the mode stays on with nothing unsaved,
// and the people read back from the files are those edited.
TEST_F(TagEditing, CtrlSSavesTheEditsAndTheyReadBack) {
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  Drag(250, 40, 300, 100);
  Type(U"Zoë 😀");
  Form->KeyDown(VK_RETURN, 0);
  Form->KeyDown('S', ssCtrl);
  EXPECT_FALSE(Form->Edits().Modified());
  EXPECT_TRUE(Form->Editing());
  EXPECT_EQ(Form->Caption(), "group.jpg");
  EXPECT_EQ(Form->Udaje->Caption(), "saved in group.jpg.xmp");
  TFaceTags back = ReadFaceTags(FPhoto, {400, 300});
  ASSERT_EQ(NamesOf(back.People), "Ben,Zoë 😀");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(back.People[i].Box.Left, Form->People()[i].Box.Left, 1e-9);
    EXPECT_NEAR(back.People[i].Box.Top, Form->People()[i].Box.Top, 1e-9);
    EXPECT_NEAR(back.People[i].Box.Width, Form->People()[i].Box.Width, 1e-9);
    EXPECT_NEAR(back.People[i].Box.Height, Form->People()[i].Box.Height, 1e-9);
  }
  // The window's own save is no change from outside: nothing is read again or lost.
  Form->KeyDown(VK_TAB, 0);
  std::ptrdiff_t selected = Form->TagEditor->Selected();
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(NamesOf(Form->People()), "Ben,Zoë 😀");
  EXPECT_EQ(Form->TagEditor->Selected(), selected);
  EXPECT_TRUE(Questions.empty());
}

// Another program saves a sidecar after the window read the photo: Ctrl+S asks nothing and
// makes the edits on what the files hold now; what the other program wrote stays, and the
// caption line says the save merged.
TEST_F(TagEditing, ASidecarChangedOnDiskIsMergedWithTheEdits) {
  const std::string theirs =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
      "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='their/own'/></rdf:RDF>"
      "</x:xmpmeta>";
  std::filesystem::remove(Sidecar());
  Reopen();
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  std::ofstream(Sidecar(), std::ios::binary) << theirs;
  Questions.clear();
  Form->KeyDown('S', ssCtrl);
  EXPECT_TRUE(Questions.empty());
  EXPECT_EQ(NamesOf(Form->People()), "Ben");
  EXPECT_FALSE(Form->Edits().Modified());
  EXPECT_TRUE(Form->Editing());
  EXPECT_NE(Form->Udaje->Caption().find("merged with what another program changed in "
                                        "group.jpg.xmp"),
            std::string::npos)
      << Form->Udaje->Caption();
  EXPECT_EQ(NamesOf(ReadFaceTags(FPhoto, {400, 300}).People), "Ben");
  EXPECT_NE(Read(Sidecar()).find("their/own"), std::string::npos);
}

// A save that fails says why and keeps every edit for another try.
TEST_F(TagEditing, ASaveThatFailsKeepsTheEdits) {
  // The sidecar's name links into a folder that is not there.
  std::filesystem::create_symlink(FFolder.filePath("gone/group.jpg.xmp").toStdString(), Sidecar());
  Reopen();
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  Form->KeyDown('S', ssCtrl);
  EXPECT_TRUE(Form->Edits().Modified());
  EXPECT_EQ(NamesOf(Form->People()), "Ben");
  EXPECT_EQ(Form->Udaje->Caption().rfind("not saved: ", 0), 0u) << Form->Udaje->Caption();
  EXPECT_EQ(Form->Caption(), "group.jpg *");
  std::filesystem::remove(Sidecar());
  Form->KeyDown('S', ssCtrl);
  EXPECT_FALSE(Form->Edits().Modified());
}

// Tags changed by another program show at once, in the mode too, unless that would drop edits
// not saved: those stay, and the window says what happened.
TEST_F(TagEditing, TagsChangedOutsideShowUnlessEditsWouldBeLost) {
  auto retag = [this](const char* Name) {
    ASSERT_EQ(WriteMwgRegions(FPhoto, MwgFace(Name, 0.5, 0.5, 0.2, 0.2)), 0);
  };
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_TAB, 0);  // Ben, the second box, selected: a box the new tags do not have
  ASSERT_EQ(Form->TagEditor->Selected(), 1);
  retag("Yan");
  EXPECT_TRUE(RunEventsUntil([&] { return NamesOf(Form->People()) == "Yan"; }));
  EXPECT_EQ(Form->TagEditor->Selected(), -1);
  TBitmap shown;
  Form->PaintTo(shown);  // draws the editor with one box
  EXPECT_TRUE(Form->Editing());
  EXPECT_TRUE(Form->TagEditor->Visible());
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  retag("Xia");
  EXPECT_TRUE(RunEventsUntil(
      [&] { return Form->Udaje->Caption().find("changed on disk") != std::string::npos; }));
  EXPECT_EQ(NamesOf(Form->People()), "");
  EXPECT_TRUE(Form->Edits().Modified());
}

}  // namespace
