// The picture button's states, driven through the form's pointer entry points.

#include <gtest/gtest.h>

#include <QImage>

#include "Application.h"
#include "PointerScript.h"
#include "QFImage.h"
#include "TestPictures.h"

namespace {

// Opens the button's hooks to the tests.
class TQFImageProbe : public TQFImage {
 public:
  using TQFImage::MouseEnter;
  using TQFImage::MouseLeave;
  using TQFImage::TQFImage;
};

// Which of the button's pictures Build fills. OnlyClicked1 still gets the default picture as well;
// it lacks the hover, pressed and second click pictures.
enum TPicSet { All, NoPictures, OnlyClicked1 };

// The two colours differ, so reading the application's hint colour tells whether the button has
// put its own in place.
constexpr TColor kOwnHint = RGB(10, 20, 30);
constexpr TColor kAppHint = RGB(200, 100, 50);

class QFImageStates : public ::testing::Test {
 protected:
  // Sets up the button in the top left quarter or so of a larger form: (50, 25) falls on it, while
  // (150, 100) is on the form but off the button.
  void Build(TPicSet set) {
    form.SetClientWidth(200);
    form.SetClientHeight(150);
    button = form.Create<TQFImageProbe>();
    button->SetBounds(0, 0, 100, 50);
    button->SetHintColor(kOwnHint);
    button->OnStateChanged = [this](TObject* sender) {
      EXPECT_EQ(sender, button);
      ++changes;
    };
    if (set != NoPictures) LoadSolid(button->Picture(), 100, 50, 200, 0, 0);
    if (set == All) {
      LoadSolid(button->Pictures().PicEnter(), 100, 50, 0, 200, 0);
      LoadSolid(button->Pictures().PicDown(), 100, 50, 0, 0, 200);
      LoadSolid(button->Pictures().PicClicked2(), 100, 50, 200, 0, 200);
    }
    if (set != NoPictures) LoadSolid(button->Pictures().PicClicked1(), 100, 50, 200, 200, 0);
    // Comes after the pictures are loaded, because this call puts the default picture on show;
    // until then the underlying TImage has no graphic.
    form.AfterConstruction();
    // Written on every Build, since a test may leave another colour behind, as the hint colour
    // test below does with clWhite.
    Application().SetHintColor(kAppHint);
    // Zeroed last, so that reports raised during the setup do not count towards a test's numbers.
    changes = 0;
  }

  // Which picture the button shows now.
  std::string Shown() {
    // The qualified call reads the picture on display. The button's own Picture() is the default
    // picture, which may not be the one showing.
    const TGraphic* shown = button->TImage::Picture().Graphic();
    if (!shown) return "none";
    std::pair<const char*, TPicture*> pictures[] = {
        {"default", &button->Picture()},
        {"enter", &button->Pictures().PicEnter()},
        {"down", &button->Pictures().PicDown()},
        {"clicked1", &button->Pictures().PicClicked1()},
        {"clicked2", &button->Pictures().PicClicked2()},
    };
    // Compares graphic pointers, not pixels. A picture without a graphic cannot match, as null has
    // already returned "none"; if two pictures shared a graphic, the earlier name would win.
    for (auto& [name, picture] : pictures)
      if (picture->Graphic() == shown) return name;
    return "other";
  }

  void Do(const TPointerStep& step) { Play(form, step); }

  TForm form;
  // Owned by the form. It stays null in a test that does not call Build.
  TQFImageProbe* button = nullptr;
  int changes = 0;
};

// One event and what must hold right after it. Steps build on those before them, so inserting or
// removing one shifts the expectations of the rest.
struct TStep {
  TPointerStep Event;
  TPicState State;
  const char* Shown;
  // A running total, not a count per step: in AllFivePictures the second click takes it from 3 to
  // 5, one report for the press and one for the release.
  int Changes;   // OnStateChanged calls so far
  // Separate from State: after a right release at column 0 the default picture shows, yet the hint
  // colour is still the button's, as the pointer has not left.
  bool OwnHint;  // the application's hint colour is the button's own
};

struct TScenario {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* Name;
  TPicSet Pictures;
  std::vector<TStep> Steps;
};

const TScenario kScenarios[] = {
    {"AllFivePictures",
     All,
     {
         {Move(50, 25), stEntered, "enter", 1, true},
         {Down(mbLeft, 50, 25), stDown, "down", 2, true},
         {Up(mbLeft, 50, 25), stClicked1, "clicked1", 3, true},
         {Click(mbLeft, 50, 25), stClicked2, "clicked2", 5, true},
         // The third click returns to the default, and the release shows the hover picture.
         {Click(mbLeft, 50, 25), stEntered, "enter", 8, true},
         {Move(150, 100), stDefault, "default", 9, false},
         {Move(50, 25), stEntered, "enter", 10, true},
         {Click(mbLeft, 50, 25), stClicked1, "clicked1", 12, true},
         // Leaving shows the picture of the click position; entering again the hover one.
         {Move(150, 100), stClicked1, "clicked1", 13, false},
         {Move(50, 25), stEntered, "enter", 14, true},
         // Pressed, dragged off and released outside: no click, the click position shows.
         {Down(mbLeft, 50, 25), stDown, "down", 15, true},
         {Move(150, 100), stClicked1, "clicked1", 16, false},
         {Up(mbLeft, 150, 100), stClicked1, "clicked1", 16, false},
     }},
    {"NoPicturesNeverChangesButStillReports",
     NoPictures,
     {
         {Move(50, 25), stDefault, "none", 1, true},
         {Down(mbLeft, 50, 25), stDefault, "none", 2, true},
         {Up(mbLeft, 50, 25), stDefault, "none", 6, true},
         {Move(150, 100), stDefault, "none", 7, false},
     }},
    {"OnlyClicked1Alternates",
     OnlyClicked1,
     {
         {Move(50, 25), stDefault, "default", 1, true},
         {Click(mbLeft, 50, 25), stClicked1, "clicked1", 3, true},
         {Click(mbLeft, 50, 25), stDefault, "default", 8, true},
         {Click(mbLeft, 50, 25), stClicked1, "clicked1", 10, true},
     }},
    {"SecondaryButtonPressesWithoutClicking",
     All,
     {
         {Move(50, 25), stEntered, "enter", 1, true},
         {Down(mbRight, 50, 25), stDown, "down", 2, true},
         {Up(mbRight, 50, 25), stEntered, "enter", 3, true},
         // Column 0 counts as outside for the release: the click position's picture shows.
         {Down(mbRight, 0, 10), stDown, "down", 4, true},
         {Up(mbRight, 0, 10), stDefault, "default", 5, true},
     }},
    {"LeftEdgeCountsInsideForTheClick",
     All,
     {
         {Move(0, 0), stEntered, "enter", 1, true},
         {Click(mbLeft, 0, 0), stClicked1, "clicked1", 3, true},
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TScenario; without it a scenario would be printed as raw bytes.
void PrintTo(const TScenario& s, std::ostream* out) {
  *out << s.Name;
}

// Adds GetParam to the fixture, so the scenarios and the plain TEST_F tests share one Build.
class QFImageScenario : public QFImageStates, public ::testing::WithParamInterface<TScenario> {};

TEST_P(QFImageScenario, Steps) {
  Build(GetParam().Pictures);
  for (const TStep& step : GetParam().Steps) {
    Do(step.Event);
    // Puts the step's text, such as "down L 50 25", into the failure messages of the checks below.
    SCOPED_TRACE(ToString(step.Event));
    EXPECT_EQ(button->State(), step.State);
    EXPECT_EQ(Shown(), step.Shown);
    EXPECT_EQ(changes, step.Changes);
    EXPECT_EQ(Application().HintColor(), step.OwnHint ? kOwnHint : kAppHint);
  }
}

INSTANTIATE_TEST_SUITE_P(QFImage, QFImageScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.Name); });

// Calls the hooks directly, since this needs two enters without a leave between them. If the
// second enter saved again, it would save the button's own colour, and leaving would restore that
// instead of the application's.
TEST_F(QFImageStates, EnteringTwiceSavesTheHintColourOnce) {
  Build(All);
  int entered = 0, left = 0;
  button->OnMouseEnter = [&](TObject*) { ++entered; };
  button->OnMouseLeave = [&](TObject*) { ++left; };
  button->MouseEnter();
  button->MouseEnter();
  EXPECT_EQ(button->SavedHintColor(), kAppHint);
  EXPECT_EQ(Application().HintColor(), kOwnHint);
  button->MouseLeave();
  EXPECT_EQ(Application().HintColor(), kAppHint);
  // A third colour, so that a second restore would show up as a change back to kAppHint.
  Application().SetHintColor(clWhite);
  button->MouseLeave();
  EXPECT_EQ(Application().HintColor(), clWhite) << "a second leave restores nothing";
  // The events fire on every call, even when the hint colour is left alone.
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(left, 2);
}

TEST_F(QFImageStates, WritingPicturesWhileShown) {
  Build(All);
  Do(Move(50, 25));
  ASSERT_EQ(Shown(), "enter");
  TPicture replacement;
  LoadSolid(replacement, 100, 50, 9, 9, 9);
  // The hover state has a picture of its own, yet writing the default one replaces what shows
  // while State stays stEntered.
  button->SetPicture(replacement);
  EXPECT_EQ(button->TImage::Picture().Graphic(), replacement.Graphic())
      << "the new default picture shows at once";
  EXPECT_EQ(button->Picture().Graphic(), replacement.Graphic());
  EXPECT_EQ(button->State(), stEntered);

  Do(Down(mbLeft, 50, 25));
  TPicture pressed;
  LoadSolid(pressed, 100, 50, 7, 7, 7);
  button->Pictures().SetPicDown(pressed);
  // Equal pointers mean that the written picture shares its graphic with the button's picture and
  // with the display.
  EXPECT_EQ(button->TImage::Picture().Graphic(), pressed.Graphic());
  EXPECT_EQ(button->Pictures().PicDown().Graphic(), pressed.Graphic()) << "copied, not taken";
}

TEST_F(QFImageStates, LoadingIntoTheDefaultPictureInPlaceShowsLater) {
  Build(All);
  const TGraphic* before = button->TImage::Picture().Graphic();
  // Loads straight into the picture object without going through SetPicture, so the display keeps
  // the earlier graphic until a state is set again.
  LoadSolid(button->Picture(), 100, 50, 1, 1, 1);
  EXPECT_EQ(button->TImage::Picture().Graphic(), before);
  button->SetState(stDefault);
  EXPECT_EQ(button->TImage::Picture().Graphic(), button->Picture().Graphic());
}

TEST_F(QFImageStates, StatesOutsideTheFiveChangeNothingButReport) {
  Build(All);
  // Starts from a state other than the default, so that falling back to stDefault on a bad value
  // would be noticed.
  button->SetState(stDown);
  int before = changes;
  button->SetState(static_cast<TPicState>(9));
  EXPECT_EQ(button->State(), stDown);
  EXPECT_EQ(changes, before + 1);
}

// Does without Build, because it must look at the image before AfterConstruction has run.
TEST_F(QFImageStates, LoadedShowsTheDefaultPictureAndAutoSizes) {
  form.SetClientWidth(200);
  form.SetClientHeight(150);
  auto* image = form.Create<TQFImage>();
  image->SetBounds(10, 10, 5, 5);
  image->SetAutoSize(true);
  LoadSolid(image->Picture(), 64, 20, 0, 0, 250);
  EXPECT_EQ(image->TImage::Picture().Graphic(), nullptr);
  form.AfterConstruction();
  EXPECT_EQ(image->TImage::Picture().Graphic(), image->Picture().Graphic());
  EXPECT_EQ(image->Width(), 64);
  EXPECT_EQ(image->Height(), 20);
  // The image now covers x 10 to 73 and y 10 to 29. This point lies inside that but outside the
  // first 5 by 5 bounds, so it is blue only if the image has grown.
  TColor pixel = PixelOf(form, 40, 20);
  EXPECT_LT(GetRValue(pixel), 10);
  EXPECT_GT(GetBValue(pixel), 240);
}

// A graphic of any size, without pixels: only its width and height matter here.
class TSizedGraphic : public TGraphic {
 public:
  TSizedGraphic(int width, int height) : FWidth(width), FHeight(height) {}
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  const QImage& Image() const override { return FImage; }

 private:
  int FWidth, FHeight;
  // Stays a null image; it is a member because Image() returns a reference that must outlive the
  // call.
  QImage FImage;
};

TEST(QFImage, HasPictureNeedsWidthAndHeight) {
  TPicture empty;
  EXPECT_FALSE(TQFImage::HasPicture(nullptr));
  EXPECT_FALSE(TQFImage::HasPicture(&empty));
  TPicture one;
  LoadSolid(one, 1, 1, 0, 0, 0);
  EXPECT_TRUE(TQFImage::HasPicture(&one));
  // The negative sizes require a test for greater than zero: a test for non-zero would accept -1
  // by 5.
  struct TCase {
    int Width, Height;
    bool Present;
  } cases[] = {{5, 0, false}, {0, 5, false}, {-1, 5, false}, {5, -1, false}, {1, 1, true}};
  for (const auto& c : cases) {
    TPicture picture;
    picture.SetGraphic(std::make_shared<TSizedGraphic>(c.Width, c.Height));
    EXPECT_EQ(TQFImage::HasPicture(&picture), c.Present) << c.Width << " x " << c.Height;
  }
}

// A pressed picture with a width but no height counts as none: pressing keeps what shows.
TEST_F(QFImageStates, APictureWithWidthButNoHeightIsNeverShown) {
  Build(NoPictures);
  LoadSolid(button->Picture(), 100, 50, 200, 0, 0);
  // The default picture was loaded after AfterConstruction had run, so setting the state is what
  // brings it on show.
  button->SetState(stDefault);
  TPicture flat;
  flat.SetGraphic(std::make_shared<TSizedGraphic>(100, 0));
  button->Pictures().SetPicDown(flat);
  Play(form, Down(mbLeft, 50, 25));
  EXPECT_EQ(button->State(), stDefault);
  EXPECT_EQ(Shown(), "default");
}

}  // namespace
