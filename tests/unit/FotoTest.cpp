// The photo window built off-screen: its controls, their settings, dragging and closing, and the
// keyboard walk over its people.

#include <gtest/gtest.h>

#include <sstream>

#include <QClipboard>
#include <QGuiApplication>

#include "Application.h"
#include "People.h"
#include "PointerScript.h"
#include "Resources.h"
#include "ShownText.h"
#include "System.h"
#include "foto.h"

namespace {

class PhotoWindowForm : public ::testing::Test {
 protected:
  PhotoWindowForm() {
    form = std::make_unique<TForm1>();
    form->AfterConstruction();
    form->QFWaitingGradient1->SetEnabled(false);
  }
  ~PhotoWindowForm() override { SetAsyncKeyStateSource(nullptr); }

  void PrimaryButton(bool down) {
    SetAsyncKeyStateSource([down](int key) -> int16_t {
      return key == VK_LBUTTON && down ? static_cast<int16_t>(0x8000) : 0;
    });
  }

  std::unique_ptr<TForm1> form;
};

TEST_F(PhotoWindowForm, HoldsItsControlsInCreationOrder) {
  std::vector<std::string> names;
  for (const auto& c : form->Controls()) names.push_back(c->Name());
  std::vector<std::string> expected(kControlCount);
  for (const TSpot& s : kSpots) expected[s.Position] = s.Name;
  for (const TOtherControl& c : kOtherControls) expected[c.Position] = c.Name;
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.size(), 38u);
}

// The program's table of the people, entry by entry, against the tests' own.
TEST(HotSpots, AreThePeopleOfThePhotograph) {
  ASSERT_EQ(HotSpots.size(), static_cast<size_t>(kSpotCount));
  for (int i = 0; i < kSpotCount; ++i) {
    const THotSpot& ours = HotSpots[i];
    const TSpot& expected = kSpots[i];
    SCOPED_TRACE(expected.Name);
    EXPECT_STREQ(ours.Name, expected.Name);
    EXPECT_STREQ(ours.Key, expected.Key);
    EXPECT_EQ((TRect{ours.Left, ours.Top, ours.Left + ours.Width, ours.Top + ours.Height}),
              (TRect{expected.Left, expected.Top, expected.Left + expected.Width,
                     expected.Top + expected.Height}));
  }
  EXPECT_STREQ(HotSpots[5].Name, "sarvo1");
  EXPECT_STREQ(HotSpots[5].Key, "sarvo");
}

TEST_F(PhotoWindowForm, WindowAndControlSettings) {
  EXPECT_EQ(form->Left(), 231);
  EXPECT_EQ(form->Top(), 231);
  EXPECT_EQ(form->ClientWidth(), 785);
  EXPECT_EQ(form->ClientHeight(), 482);
  EXPECT_EQ(form->Color(), clBtnFace);
  EXPECT_EQ(form->Caption(), "Form1");
  EXPECT_EQ(form->Font().Height, -11);

  // The photograph centred at y 9; the bar and close button sized by their pictures; the logo
  // stretched from 80 x 28 into 80 x 25 at y -4.
  EXPECT_EQ(form->Image1->DestRect(), (TRect{0, 9, 784, 473}));
  EXPECT_EQ(form->QFImage1->BoundsRect(), (TRect{0, 0, 784, 20}));
  EXPECT_EQ(form->QFImage2->BoundsRect(), (TRect{764, 0, 784, 20}));
  EXPECT_EQ(form->QFImage3->BoundsRect(), (TRect{0, -4, 80, 21}));
  EXPECT_EQ(form->QFImage3->DestRect(), (TRect{0, 0, 80, 25}));
  EXPECT_EQ(form->QFImage3->TImage::Picture().Height(), 28);
  EXPECT_EQ(form->QFWaitingGradient1->BoundsRect(), (TRect{0, 472, 784, 482}));
  EXPECT_EQ(form->QFWaitingGradient1->GradientWidth(), 100);
  EXPECT_EQ(form->QFWaitingGradient1->EndColor(), clNavy);
  EXPECT_EQ(form->QFWaitingGradient1->Interval(), 25u);

  EXPECT_EQ(form->Udaje->BoundsRect(), (TRect{4, 432, 781, 469}));
  EXPECT_TRUE(form->Udaje->WordWrap());
  EXPECT_TRUE(form->Udaje->Transparent());
  EXPECT_EQ(form->Udaje->Font().Style, static_cast<unsigned>(fsBold));
  EXPECT_EQ(form->Udaje->Font().Color, clWhite);
  EXPECT_EQ(form->Udaje->Caption(), "") << "the design caption is emptied at creation";

  for (int i = 0; i < kSpotCount; ++i) {
    const TSpot& s = kSpots[i];
    SCOPED_TRACE(s.Name);
    TQFImage* spot = form->HotSpotControls[i];
    EXPECT_EQ(form->Controls()[s.Position].get(), spot);
    EXPECT_EQ(spot->Name(), s.Name);
    EXPECT_EQ(spot->BoundsRect(), (TRect{s.Left, s.Top, s.Left + s.Width, s.Top + s.Height}));
    EXPECT_EQ(spot->Cursor(), crHandPoint);
    EXPECT_EQ(spot->TImage::Picture().Graphic(), nullptr);
  }
}

TEST(DefaultCaption, IsTheBuiltInTextByteForByte) {
  std::string text = DefaultCaption;
  EXPECT_EQ(text.size(), 125u);
  EXPECT_EQ(text.substr(0, 32), "ERROR: Chyba souboru \"data.ini\" ");
  EXPECT_EQ(text.substr(32, 4),
            "\xDA"
            "daj");
  EXPECT_EQ(text.back(), '.');
}

TEST(CaptionFile, LiesBesideTheProgram) {
  std::string exe = Application().ExeName();
  EXPECT_EQ(TForm1::CaptionFilePath(), exe.substr(0, exe.rfind('/') + 1) + "data.ini");
}

struct TDrag {
  const char* Name;
  TMouseButton Button;
  bool PrimaryDown;  // the physical state of the primary button during the moves
  int DownX, DownY;  // where the button was pressed on the bar
  int MoveX, MoveY;  // where the pointer then moves on the bar
  int Left, Top;     // where the window ends up
};

const TDrag kDrags[] = {
    {"left drag follows the pointer", mbLeft, true, 100, 10, 130, 25, 261, 246},
    {"left drag backwards", mbLeft, true, 300, 15, 250, 5, 181, 221},
    {"button no longer down: no move", mbLeft, false, 100, 10, 130, 25, 231, 231},
    {"right press records the grab point only", mbRight, false, 100, 10, 130, 25, 231, 231},
    {"right press with the left button down moves", mbRight, true, 100, 10, 130, 19, 261, 240},
};

void PrintTo(const TDrag& d, std::ostream* out) {
  *out << d.Name;
}

class Dragging : public PhotoWindowForm, public ::testing::WithParamInterface<TDrag> {};

TEST_P(Dragging, MovesByThePointersOffsetFromTheGrabPoint) {
  const TDrag& d = GetParam();
  PrimaryButton(d.PrimaryDown);
  Play(*form, Down(d.Button, d.DownX, d.DownY));
  EXPECT_EQ(form->DragX(), d.DownX);
  EXPECT_EQ(form->DragY(), d.DownY);
  Play(*form, Move(d.MoveX, d.MoveY));
  EXPECT_EQ(form->Left(), d.Left);
  EXPECT_EQ(form->Top(), d.Top);
}

INSTANTIATE_TEST_SUITE_P(Bar, Dragging, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The pointer reaching the bar and the button going down arrive together: the move, queued
// before the press, is no part of a drag and must not move the window by an old grab point.
TEST_F(PhotoWindowForm, OnlyADragBegunOnTheBarMovesTheWindow) {
  PrimaryButton(true);
  struct TStep {
    TPointerStep Step;
    int Left, Top;
  } steps[] = {
      {Move(150, 8), 231, 231},  // the move that came with the press
      {Down(mbLeft, 150, 8), 231, 231},
      {Move(160, 12), 241, 235},
      {Up(mbLeft, 160, 12), 241, 235},
      // A press that began on a person, then a move onto the bar with the button still held.
      {Click(mbLeft, "pexa", 2, 2), 241, 235},
      {Move(300, 5), 241, 235},
  };
  for (const auto& step : steps) {
    Play(*form, step.Step);
    EXPECT_EQ(form->Left(), step.Left) << ToString(step.Step);
    EXPECT_EQ(form->Top(), step.Top) << ToString(step.Step);
  }
}

// The bar keeps its pressed look for the whole drag, however far one move carries the pointer
// before the window follows: down, up, left across the logo, right across the close button.
TEST_F(PhotoWindowForm, BarKeepsItsPressedLookWhileTheWindowFollows) {
  PrimaryButton(true);
  const TGraphic* pressed = form->QFImage1->Pictures().PicDown().Graphic();
  int leaves = 0;
  form->QFImage1->OnMouseLeave = [&](TObject*) { ++leaves; };
  Play(*form, Down(mbLeft, 400, 10));
  struct TStep {
    int X, Y;
  } steps[] = {{400, 25}, {405, 10}, {400, -1}, {40, 10}, {790, 10}, {400, 10}, {420, 60}};
  int left = 231, top = 231;
  for (const auto& step : steps) {
    Play(*form, Move(step.X, step.Y));
    left += step.X - 400;
    top += step.Y - 10;
    SCOPED_TRACE(std::to_string(step.X) + "," + std::to_string(step.Y));
    EXPECT_EQ(form->Left(), left);
    EXPECT_EQ(form->Top(), top);
    EXPECT_EQ(form->MouseControl(), form->QFImage1);
    EXPECT_EQ(form->QFImage1->TImage::Picture().Graphic(), pressed);
  }
  EXPECT_EQ(leaves, 0);
  Play(*form, Up(mbLeft, 400, 10));
  EXPECT_NE(form->QFImage1->TImage::Picture().Graphic(), pressed);
}

TEST_F(PhotoWindowForm, BarShowsItsPressedPictureWhileHeld) {
  const TGraphic* normal = form->QFImage1->TImage::Picture().Graphic();
  PrimaryButton(false);
  Play(*form, Down(mbLeft, 400, 10));
  EXPECT_EQ(form->QFImage1->TImage::Picture().Graphic(),
            form->QFImage1->Pictures().PicDown().Graphic());
  Play(*form, Up(mbLeft, 400, 10));
  EXPECT_EQ(form->QFImage1->TImage::Picture().Graphic(), normal);
}

TEST_F(PhotoWindowForm, MovingAcrossPeopleShowsAndEmptiesTheCaption) {
  // Only the order matters here: with or without a caption file, a person's caption is never
  // empty while the pointer is on them.
  Play(*form, Move("sarvo1", 2, 2));
  EXPECT_NE(form->Udaje->Caption(), "");
  Play(*form, Move("trevash", 2, 2));  // inside the overlap
  EXPECT_EQ(form->MouseControl(), form->HotSpotControls[31]);
  EXPECT_NE(form->Udaje->Caption(), "");
  Play(*form, Move(770, 120));
  EXPECT_EQ(form->Udaje->Caption(), "");
}

TEST_F(PhotoWindowForm, DraggingOffAPersonKeepsTheirTextAfterRelease) {
  Play(*form, {Down(mbLeft, "tovrin", 5, 5), Move("tovrin", 6, 5)});
  std::string text = form->Udaje->Caption();
  ASSERT_NE(text, "");
  // Off: the captured move fills the caption, then the leave empties it...
  Play(*form, Move(770, 120));
  EXPECT_EQ(form->Udaje->Caption(), "");
  // ...and the moves that follow still reach the person and show their text again.
  Play(*form, Move(771, 120));
  EXPECT_EQ(form->Udaje->Caption(), text);
  Play(*form, Up(mbLeft, 771, 120));
  EXPECT_EQ(form->Udaje->Caption(), text);
}

// The name of the control holding the keyboard focus, "-" for none.
std::string FocusedName(const TForm& form) {
  return form.FocusedControl() ? form.FocusedControl()->Name() : "-";
}

// The people in reading order: the front row (centres at heights 144 to 200) left to right,
// then the back row (244 to 330), then the close button.
const std::vector<std::string> kTabOrder = {
    "tovrin",   "morvane",  "qarn",    "dunel",    "hollip",  "pexa",     "sarvo1",
    "trevash",  "lomira",   "kesto",   "idravel",  "orvelt",  "elsquine", "wendix",
    "dorisand", "jumbrel",  "yolvane", "selvina",  "tamerit", "rinolet",  "glimdor",
    "nurvel",   "tessomar", "ravelt",  "ulmarc",   "adrevo",  "fenrow",   "keplin",
    "zelmira",  "hembry",   "dasvin",  "mirrowel", "QFImage2"};

TEST_F(PhotoWindowForm, TabWalksThePeopleInReadingOrderThenTheCloseButton) {
  std::vector<std::string> walked;
  for (std::size_t i = 0; i < kTabOrder.size(); ++i) {
    form->KeyDown(VK_TAB, 0);
    walked.push_back(FocusedName(*form));
  }
  EXPECT_EQ(walked, kTabOrder);
  form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(FocusedName(*form), "tovrin") << "and round again";
}

TEST_F(PhotoWindowForm, TheFocusedPersonShowsWhatThePointerShows) {
  for (const THotSpot& spot : HotSpots) {
    // The pointer first, somewhere over the person that no later hot spot covers.
    form->SetFocusedControl(nullptr);
    TControl* control = form->FindControl(spot.Name);
    int x = -1, y = -1;
    for (int dy = 0; dy < spot.Height && x < 0; ++dy)
      for (int dx = 0; dx < spot.Width && x < 0; ++dx)
        if (form->ControlAtPos(spot.Left + dx, spot.Top + dy) == control)
          x = spot.Left + dx, y = spot.Top + dy;
    ASSERT_GE(x, 0) << spot.Name;
    Play(*form, Move(x, y));
    std::string byPointer = form->Udaje->Caption();
    Play(*form, Move(770, 120));
    ASSERT_EQ(form->Udaje->Caption(), "");
    form->SetFocusedControl(control);
    EXPECT_EQ(form->Udaje->Caption(), byPointer) << spot.Name;
    EXPECT_EQ(form->Udaje->CaptionText(), TForm1::ReadCaption(spot.Key)) << spot.Name;
    EXPECT_EQ(control->AccessibleName().Text, byPointer) << spot.Name;
  }
}

TEST_F(PhotoWindowForm, EscapeAndTheCloseButtonEmptyTheCaption) {
  form->KeyDown(VK_TAB, 0);
  ASSERT_NE(form->Udaje->Caption(), "");
  form->KeyDown(VK_ESCAPE, 0);
  EXPECT_EQ(FocusedName(*form), "-");
  EXPECT_EQ(form->Udaje->Caption(), "");
  form->KeyDown(VK_TAB, ssShift);
  EXPECT_EQ(FocusedName(*form), "QFImage2");
  EXPECT_EQ(form->Udaje->Caption(), "");
}

TEST_F(PhotoWindowForm, ArrowsGoToTheNearestPersonOnly) {
  form->SetFocusedControl(form->FindControl("rinolet"));
  form->KeyDown(VK_UP, 0);
  EXPECT_NE(FocusedName(*form), "QFImage2") << "the close button is no person";
  form->SetFocusedControl(form->FindControl("tovrin"));
  form->KeyDown(VK_DOWN, 0);
  EXPECT_EQ(FocusedName(*form), "glimdor");
  form->KeyDown(VK_RIGHT, 0);
  EXPECT_EQ(FocusedName(*form), "nurvel");
  form->KeyDown(VK_LEFT, 0);
  form->KeyDown(VK_LEFT, 0);
  EXPECT_EQ(FocusedName(*form), "glimdor") << "nobody further left";
  EXPECT_EQ(form->Udaje->CaptionText(), TForm1::ReadCaption("glimdor"));
}

TEST_F(PhotoWindowForm, CtrlCCopiesTheCaptionLineAsShown) {
  QGuiApplication::clipboard()->setText("before");
  form->SetFocusedControl(form->FindControl("qarn"));
  ASSERT_NE(form->Udaje->Caption(), "");
  EXPECT_TRUE(form->KeyDown('C', ssCtrl));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), ShownText(form->Udaje->Caption()));
  EXPECT_EQ(FocusedName(*form), "qarn") << "a used-up key is no letter";
}

struct TClosingKey {
  const char* Name;
  std::vector<std::pair<int, TShiftState>> Keys;
  bool Closes;
};

const TClosingKey kClosingKeys[] = {
    {"ctrl q", {{'Q', ssCtrl}}, true},
    {"ctrl w", {{'W', ssCtrl}}, true},
    {"enter on the close button", {{VK_TAB, ssShift}, {VK_RETURN, 0}}, true},
    {"space on the close button", {{VK_TAB, ssShift}, {VK_SPACE, 0}}, true},
    {"enter on a person", {{VK_TAB, 0}, {VK_RETURN, 0}}, false},
    {"q alone", {{'Q', 0}}, false},
    {"ctrl shift q", {{'Q', ssCtrl | ssShift}}, false},
};

void PrintTo(const TClosingKey& c, std::ostream* out) {
  *out << c.Name;
}

class ClosingKeys : public PhotoWindowForm, public ::testing::WithParamInterface<TClosingKey> {};

TEST_P(ClosingKeys, CloseTheWindowAsTheCloseButtonsClickDoes) {
  form->Show();
  ASSERT_TRUE(form->Showing());
  for (const auto& [key, shift] : GetParam().Keys) form->KeyDown(key, shift);
  EXPECT_EQ(form->Showing(), !GetParam().Closes);
}

INSTANTIATE_TEST_SUITE_P(PhotoWindow, ClosingKeys, ::testing::ValuesIn(kClosingKeys),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PhotoWindowForm, ThePointerWins) {
  form->KeyDown(VK_TAB, 0);
  ASSERT_TRUE(form->FocusRectVisible());
  Play(*form, Move("qarn", 20, 20));
  EXPECT_FALSE(form->FocusRectVisible());
  EXPECT_EQ(form->Udaje->CaptionText(), TForm1::ReadCaption("qarn"));
  form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(FocusedName(*form), "morvane") << "the walk goes on from where the keyboard was";
}

}  // namespace

namespace {

TEST(Resources, IconAndVersionRecord) {
  std::istringstream header(FotoIcon[0]);
  int width = 0, height = 0, colours = 0, charsPerPixel = 0;
  header >> width >> height >> colours >> charsPerPixel;
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(colours, 16);
  EXPECT_STREQ(FileVersion, FOTO_FILE_VERSION);
  EXPECT_STREQ(ProductVersion, FOTO_PRODUCT_VERSION);
  EXPECT_EQ(VersionLanguage, static_cast<unsigned>(FOTO_LANGUAGE));
  EXPECT_EQ(VersionCodePage, static_cast<unsigned>(FOTO_CODE_PAGE));
}

}  // namespace
