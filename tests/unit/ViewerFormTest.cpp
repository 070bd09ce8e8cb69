// The user's photo in the viewer's window, off-screen: the title and its mark, the zoom keys and
// the wheel, a double click and Enter on a person, a pan by drag outside the editing, and the
// people out of view, whom neither the pointer nor Tab finds.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "MwgRegions.h"
#include "PhotoForm.h"

namespace {

// Drives a TPhotoForm by calling its key, mouse and resize handlers directly, then reads zoom,
// pan, caption and control bounds back. The fixture first points the settings at a temporary
// folder and writes a plain photo with two tagged faces there, then builds the form on it. Tests
// address people by index, 0 for Ann and 1 for Ben, and use the view's transform to turn window
// pixels into photo fractions that can be compared across zooms and layouts.
class ViewerForm : public ::testing::Test {
 protected:
  ViewerForm() {
    // The settings file of the test's own.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string, since the setenv that follows may invalidate the pointer getenv gave.
    if (config) FConfig = config;
    setenv("XDG_CONFIG_HOME", FFolder.filePath("config").toStdString().c_str(), 1);
    FPhoto = FFolder.filePath("group.jpg").toStdString();
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 60));
    EXPECT_TRUE(image.save(QString::fromStdString(FPhoto), "JPG", 90));
    // The regions go in before the form is built on the file. The faces lie far apart, so a view
    // zoomed onto one leaves the other outside.
    EXPECT_EQ(WriteMwgRegions(FPhoto, MwgFace("Ann", 0.2, 0.2, 0.05, 0.08) + "," +
                                          MwgFace("Ben", 0.8, 0.7, 0.05, 0.08)),
              0);
    Form = std::make_unique<TPhotoForm>(FPhoto, TPhotoForm::TWindowStyle::Viewer);
    Form->AfterConstruction();
    Form->QFWaitingGradient1->SetEnabled(false);
  }
  ~ViewerForm() override {
    // The form goes first, while the variable still points at the test's folder; only then is the
    // old environment put back.
    Form.reset();
    if (FConfig)
      setenv("XDG_CONFIG_HOME", FConfig->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  TControl* Spot(std::size_t Index) const { return Form->PersonControls()[Index]; }
  // Reads the bounds afresh, in whole pixels halved downwards, so it has to be called again after
  // a zoom or layout change moves the spot.
  std::pair<int, int> Centre(std::size_t Index) const {
    TRect r = Spot(Index)->BoundsRect();
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  QTemporaryDir FFolder;
  // Empty when the variable was not set at all, which the destructor restores by unsetting it, not
  // by setting an empty value.
  std::optional<std::string> FConfig;
  std::string FPhoto;
  std::unique_ptr<TPhotoForm> Form;
};

TEST_F(ViewerForm, TheTitleIsTheFileNameMarkedWhileEditsAreNotSaved) {
  EXPECT_TRUE(Form->Viewer());
  EXPECT_EQ(Form->Caption(), "group.jpg");
  Form->SetEditing(true);
  // Tab puts the keyboard on a person, so that Delete has one to remove; one of the two is left.
  Form->KeyDown(VK_TAB, 0);
  Form->KeyDown(VK_DELETE, 0);
  ASSERT_EQ(Form->People().size(), 1u);
  EXPECT_EQ(Form->Caption(), "group.jpg *");
  ASSERT_TRUE(Form->SaveTags(TSaveTarget::Sidecar));
  EXPECT_EQ(Form->Caption(), "group.jpg");
}

TEST_F(ViewerForm, EachZoomKeyStepsTheZoomAndCtrl0FitsAgain) {
  const double step = 1.25;
  const struct {
    int Key;
    TShiftState Shift;
    int Steps;
  } keys[] = {{VK_OEM_PLUS, ssCtrl, 1}, {VK_OEM_PLUS, ssCtrl | ssShift, 1}, {VK_ADD, 0, 1},
              {VK_ADD, ssCtrl, 1},      {VK_OEM_MINUS, ssCtrl, -1},         {VK_SUBTRACT, 0, -1},
              {VK_SUBTRACT, ssCtrl, -1}};
  // The zoom carries over from key to key: from 1 the four steps in reach 1.25, 1.5625, 1.953 and
  // 2.441, and the three steps out return to 1.25. The expected value is held at 1 or more, the
  // fitted size.
  for (const auto& key : keys) {
    double before = Form->Image1->Zoom();
    EXPECT_TRUE(Form->KeyDown(key.Key, key.Shift)) << TShortcut{key.Key, key.Shift}.Text();
    EXPECT_NEAR(Form->Image1->Zoom(), std::max(1.0, before * std::pow(step, key.Steps)), 1e-9)
        << TShortcut{key.Key, key.Shift}.Text();
  }
  // Zooms in once more, so that Ctrl+0 has something to undo.
  Form->KeyDown(VK_OEM_PLUS, ssCtrl);
  Form->KeyDown('0', ssCtrl);
  EXPECT_EQ(Form->Image1->Zoom(), 1);
  EXPECT_EQ(Form->Image1->PanX(), 0);
  Form->KeyDown('1', ssCtrl);
  EXPECT_DOUBLE_EQ(Form->Image1->Zoom(), Form->Image1->ActualZoom());
}

TEST_F(ViewerForm, TheWheelZoomsAboutThePointer) {
  auto [x, y] = Centre(0);
  TViewTransform before = Form->Image1->Transform();
  // The fraction of the photo under the pointer, which must still be there after the zoom.
  double px = before.PhotoX(x), py = before.PhotoY(y);
  // A wheel notch is 120, so 240 is two steps: 1.25 * 1.25 = 1.5625.
  Form->MouseWheel(0, 240, x, y);
  EXPECT_NEAR(Form->Image1->Zoom(), 1.5625, 1e-9);
  TViewTransform after = Form->Image1->Transform();
  // The shown rectangle has whole-pixel edges, so the point may land up to a pixel off.
  EXPECT_NEAR(after.WindowX(px), x, 1);
  EXPECT_NEAR(after.WindowY(py), y, 1);
  // The person's spot followed: it still holds the point.
  EXPECT_TRUE(Spot(0)->BoundsRect().Contains(x, y));
  Form->MouseWheel(0, -240, x, y);
  EXPECT_NEAR(Form->Image1->Zoom(), 1, 1e-9);
}

TEST_F(ViewerForm, ADoubleClickOnAPersonZoomsToTheFaceAndHidesThoseOutOfView) {
  auto [x, y] = Centre(1);
  Form->MouseDown(mbLeft, ssLeft, x, y);
  Form->MouseUp(mbLeft, 0, x, y);
  EXPECT_EQ(Form->Image1->Zoom(), 1) << "one click zooms nothing";
  // The second press of a double click is told apart by ssDouble alone; the plain click before it
  // must leave the zoom as it was.
  Form->MouseDown(mbLeft, ssLeft | ssDouble, x, y);
  Form->MouseUp(mbLeft, 0, x, y);
  EXPECT_GT(Form->Image1->Zoom(), 2);
  // Ben is in the middle of the view; Ann is out of it, not shown and not a tab stop.
  TRect view = Form->Image1->BoundsRect();
  // Taken again because the zoom moved the spot; the second double click has to hit it at its new
  // place.
  auto [bx, by] = Centre(1);
  EXPECT_NEAR(bx, (view.Left + view.Right) / 2, 2);
  EXPECT_NEAR(by, (view.Top + view.Bottom) / 2, 2);
  EXPECT_TRUE(Spot(1)->Visible());
  EXPECT_FALSE(Spot(0)->Visible());
  std::vector<TControl*> tabs = Form->TabSequence();
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), Spot(0)), 0);
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), Spot(1)), 1);
  // Again: back to the view before, everyone shown.
  Form->MouseDown(mbLeft, ssLeft | ssDouble, bx, by);
  Form->MouseUp(mbLeft, 0, bx, by);
  EXPECT_EQ(Form->Image1->Zoom(), 1);
  EXPECT_TRUE(Spot(0)->Visible());
  EXPECT_TRUE(Spot(1)->Visible());
}

TEST_F(ViewerForm, EnterOnThePersonTheKeyboardIsOnZoomsToTheFaceAndBack) {
  Form->SetFocusedControl(Spot(0));
  EXPECT_TRUE(Form->KeyDown(VK_RETURN, 0));
  EXPECT_GT(Form->Image1->Zoom(), 2);
  EXPECT_FALSE(Spot(1)->Visible());
  // Hiding the other person must not take the focus away, or the second Enter would not zoom back.
  EXPECT_EQ(Form->FocusedControl(), Spot(0));
  EXPECT_TRUE(Form->KeyDown(VK_RETURN, 0));
  EXPECT_EQ(Form->Image1->Zoom(), 1);
}

TEST_F(ViewerForm, ADragPansTheZoomedPhotoButNotWhileEditing) {
  TRect view = Form->Image1->BoundsRect();
  int x = (view.Left + view.Right) / 2, y = (view.Top + view.Bottom) / 2;
  // Three notches in, to about 1.95, give the photo room to pan.
  Form->MouseWheel(0, 360, x, y);
  double panX = Form->Image1->PanX(), panY = Form->Image1->PanY();
  // Two moves per drag check that the pan follows the distance from the press: for -40 across, the
  // moves are at -20 and -40, and the pan must end at -40, not at their sum of -60.
  auto drag = [&](int DX, int DY) {
    Form->MouseDown(mbLeft, ssLeft, x, y);
    Form->MouseMove(ssLeft, x + DX / 2, y + DY / 2);
    Form->MouseMove(ssLeft, x + DX, y + DY);
    Form->MouseUp(mbLeft, 0, x + DX, y + DY);
  };
  drag(-40, 30);
  EXPECT_DOUBLE_EQ(Form->Image1->PanX(), panX - 40);
  EXPECT_DOUBLE_EQ(Form->Image1->PanY(), panY + 30);
  // A move without the button held pans nothing.
  Form->MouseMove(0, x + 100, y + 100);
  EXPECT_DOUBLE_EQ(Form->Image1->PanX(), panX - 40);
  Form->SetEditing(true);
  // The same gesture while editing must leave the pan from the first drag untouched.
  drag(60, 0);
  EXPECT_DOUBLE_EQ(Form->Image1->PanX(), panX - 40);
}

TEST_F(ViewerForm, ThePeopleListTakesItsWidthFromThePhotoAndTheWindowKeepsItsSize) {
  // Starts from a known closed state, so the three Ctrl+L presses open, close and open the list.
  Form->SetPeopleListOpen(false);
  const int width = Form->ClientWidth(), height = Form->ClientHeight();
  EXPECT_EQ(Form->Image1->BoundsRect().Width(), width);
  auto [x, y] = Centre(0);
  TViewTransform closed = Form->Image1->Transform();
  // Ann's place as a fraction of the photo, which stays the same while the view's width changes.
  double px = closed.PhotoX(x), py = closed.PhotoY(y);
  for (bool open : {true, false, true}) {
    SCOPED_TRACE(open);
    EXPECT_TRUE(Form->KeyDown('L', ssCtrl));
    ASSERT_EQ(Form->PeopleListOpen(), open);
    EXPECT_EQ(Form->ClientWidth(), width);
    EXPECT_EQ(Form->ClientHeight(), height);
    int list = open ? TPeopleList::PanelWidth : 0;
    EXPECT_EQ(Form->Image1->BoundsRect().Width(), width - list);
    if (open) {
      EXPECT_EQ(Form->PeopleList->BoundsRect(), (TRect{width - list, Form->Image1->Top(), width,
                                                       Form->Image1->BoundsRect().Bottom}));
    }
    // The people follow the view as it gives way to the list.
    TViewTransform now = Form->Image1->Transform();
    auto [sx, sy] = Centre(0);
    // Two pixels of room, as both the spot's edges and its centre are rounded to whole pixels.
    EXPECT_NEAR(now.WindowX(px), sx, 2);
    EXPECT_NEAR(now.WindowY(py), sy, 2);
  }
  // A window the window system makes smaller keeps the list at its width, at the right edge.
  Form->WindowResized(width - 100, height);
  EXPECT_EQ(Form->PeopleList->Width(), TPeopleList::PanelWidth);
  EXPECT_EQ(Form->PeopleList->BoundsRect().Right, width - 100);
  // The view alone gives up the 100 pixels, ending where the list begins.
  EXPECT_EQ(Form->Image1->BoundsRect().Right, Form->PeopleList->Left());
  // The state chosen is the next viewer's.
  TPhotoForm next(FPhoto, TPhotoForm::TWindowStyle::Viewer);
  // The loop left the list open, and the first form still exists here, so the choice must carry
  // over without waiting for that window to close.
  EXPECT_TRUE(next.PeopleListOpen());
}

}  // namespace
