// The photo view fitted to its control, as the viewer's window uses it: zooming keeps the photo's
// point under the pointer, panning keeps the photo over the view, a face zoomed to is centred,
// the zoom stays between fitted and four screen pixels a photo pixel, and a new size of a zoomed
// view keeps the photo's scale.

#include <gtest/gtest.h>

#include <cmath>

#include "Form.h"
#include "PhotoView.h"
#include "TestPictures.h"

namespace {

// A view of 600 x 400 at 10, 20 of a 3000 x 1500 photo (its fitted picture 600 x 300).
class PhotoViewZoom : public ::testing::Test {
 protected:
  PhotoViewZoom() {
    FForm.SetClientWidth(700);
    FForm.SetClientHeight(500);
    FView = FForm.Create<TPhotoView>();
    FView->SetBounds(10, 20, 600, 400);
    LoadSolid(FView->Picture(), 600, 300, 200, 100, 50);
    FView->FitToView(3000, 1500, 1);
  }
  TForm FForm;
  TPhotoView* FView = nullptr;
};

TEST_F(PhotoViewZoom, FitsTheViewAndKnowsItsActualSize) {
  EXPECT_EQ(FView->Transform().Shown(), (TRect{10, 70, 610, 370}));
  EXPECT_DOUBLE_EQ(FView->ActualZoom(), 5);
  EXPECT_DOUBLE_EQ(FView->MaxZoom(), 20);
}

TEST_F(PhotoViewZoom, ZoomingKeepsThePointUnderThePointer) {
  const struct {
    double Zoom;
    int X, Y;
  } steps[] = {{2, 100, 150}, {3, 100, 150}, {2.5, 500, 300}, {7.5, 300, 90}, {1.5, 200, 360}};
  int kept = 0;
  for (const auto& step : steps) {
    TViewTransform before = FView->Transform();
    double x = before.PhotoX(step.X), y = before.PhotoY(step.Y);
    FView->ZoomAt(step.Zoom, step.X, step.Y);
    TViewTransform after = FView->Transform();
    EXPECT_DOUBLE_EQ(FView->Zoom(), step.Zoom);
    // Unless the edge of the photo would come into the view, the point stays within a pixel.
    TRect shown = after.Shown();
    if (shown.Left < 10 && shown.Right > 610 && shown.Top < 20 && shown.Bottom > 420) {
      EXPECT_NEAR(after.WindowX(x), step.X, 1) << step.Zoom;
      EXPECT_NEAR(after.WindowY(y), step.Y, 1) << step.Zoom;
      ++kept;
    }
  }
  EXPECT_GE(kept, 4);
}

TEST_F(PhotoViewZoom, TheZoomStaysBetweenFittedAndItsLargest) {
  FView->ZoomAt(1000, 300, 200);
  EXPECT_DOUBLE_EQ(FView->Zoom(), FView->MaxZoom());
  FView->ZoomAt(0.01, 300, 200);
  EXPECT_DOUBLE_EQ(FView->Zoom(), 1);
  EXPECT_EQ(FView->Transform().Shown(), (TRect{10, 70, 610, 370}));
}

TEST_F(PhotoViewZoom, PanningKeepsThePhotoOverTheView) {
  FView->ZoomAt(4, 310, 220);
  for (double dx : {-5000.0, 5000.0})
    for (double dy : {-5000.0, 5000.0}) {
      FView->PanBy(dx, dy);
      TRect shown = FView->Transform().Shown();
      EXPECT_LE(shown.Left, 10);
      EXPECT_GE(shown.Right, 610);
      EXPECT_LE(shown.Top, 20);
      EXPECT_GE(shown.Bottom, 420);
      // Pushed to the edge: that edge of the photo is the view's.
      EXPECT_TRUE(dx < 0 ? shown.Right == 610 : shown.Left == 10) << dx;
      EXPECT_TRUE(dy < 0 ? shown.Bottom == 420 : shown.Top == 20) << dy;
    }
  // Fitted, the photo is no larger than the view along its height: it stays centred there.
  FView->SetZoom(1);
  FView->PanBy(0, 50);
  EXPECT_EQ(FView->Transform().Shown().Top, 70);
}

TEST_F(PhotoViewZoom, AFaceZoomedToIsCentredWithRoomAroundIt) {
  struct TBoxF {
    double Left, Top, Width, Height;
  };
  for (TBoxF face : {TBoxF{0.45, 0.4, 0.02, 0.04}, TBoxF{0.3, 0.5, 0.05, 0.1}}) {
    FView->ZoomToBox(face.Left, face.Top, face.Width, face.Height, 1);
    TRect box = FView->Transform().ToWindow(face);
    EXPECT_NEAR((box.Left + box.Right) / 2.0, 310, 1);
    EXPECT_NEAR((box.Top + box.Bottom) / 2.0, 220, 1);
    // Three times the face's size fills the view one way and fits the other.
    EXPECT_TRUE(std::abs(box.Width() * 3 - 600) <= 3 || std::abs(box.Height() * 3 - 400) <= 3)
        << box.Width() << " x " << box.Height();
    EXPECT_LE(box.Width() * 3, 603);
    EXPECT_LE(box.Height() * 3, 403);
  }
}

TEST_F(PhotoViewZoom, ANewSizeKeepsTheZoomedPhotosScaleAndTheFittedOneFits) {
  FView->ZoomAt(4, 310, 220);
  int across = FView->Transform().Shown().Width();
  FView->SetBounds(10, 20, 300, 400);
  EXPECT_NEAR(FView->Transform().Shown().Width(), across, 1);
  FView->SetZoom(1);
  FView->SetBounds(10, 20, 900, 400);
  // Fitted: as large as the view allows, never past the photo's own pixels.
  EXPECT_EQ(FView->Transform().Shown().Width(), 800);
  LoadSolid(FView->Picture(), 60, 30, 200, 100, 50);
  FView->FitToView(60, 30, 1);
  EXPECT_EQ(FView->Transform().Shown().Width(), 60);
  EXPECT_DOUBLE_EQ(FView->ActualZoom(), 1);
}

}  // namespace
