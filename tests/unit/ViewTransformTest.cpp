// The photo view's transform: boxes of the photo to window pixels and back, fitted, zoomed and
// panned; the view painting through it; the face overlay placed by it.

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "FaceOverlay.h"
#include "Form.h"
#include "Image.h"
#include "PhotoView.h"
#include "TestPictures.h"
#include "ViewTransform.h"

namespace {

// A box as the face tags keep it.
struct TTestBox {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TMapping {
  const char* Name;
  TRect View;
  int FittedWidth, FittedHeight;
  double Zoom, PanX, PanY;
  TRect Shown;
  TTestBox Box;
  TRect BoxShown;
};

// Worked by hand: the shown size is the fitted one times the zoom, centred in the view (integer
// halves of the room left), moved by the pan rounded; each edge of the box is the shown origin
// plus the nearest pixel to its fraction of the shown size, halves away from the origin.
const TMapping kMappings[] = {
    {"fitted",
     {10, 20, 110, 70},
     100,
     50,
     1,
     0,
     0,
     {10, 20, 110, 70},
     {0.25, 0.5, 0.5, 0.25},
     // bottom: 0.75 * 50 = 37.5 rounds to 38
     {35, 45, 85, 58}},
    {"fitted in a larger view, an odd pixel after it",
     {0, 0, 31, 21},
     16,
     16,
     1,
     0,
     0,
     {7, 2, 23, 18},
     {0.5, 0.25, 0.5, 0.5},
     {15, 6, 23, 14}},
    // 0.5 / 197 of 197 pixels is the double just short of one half: the nearest pixel is 0.
    {"an edge just short of half a pixel",
     {0, 0, 197, 100},
     197,
     100,
     1,
     0,
     0,
     {0, 0, 197, 100},
     {0.5 / 197, 0, 0.5, 0.5},
     {0, 0, 99, 50}},
    {"zoomed twice",
     {10, 20, 110, 70},
     100,
     50,
     2,
     0,
     0,
     {-40, -5, 160, 95},
     {0.25, 0.5, 0.5, 0.25},
     {10, 45, 110, 70}},
    {"zoomed out and panned",
     {10, 20, 110, 70},
     100,
     50,
     0.5,
     7,
     -3,
     {42, 29, 92, 54},
     // 12.5 -> 13, 37.5 -> 38, 12.5 -> 13, 18.75 -> 19
     {0.25, 0.5, 0.5, 0.25},
     {55, 42, 80, 48}},
    {"zoomed three times, panned by parts of a pixel",
     {10, 20, 110, 70},
     100,
     50,
     3,
     -20.4,
     10.6,
     {-110, -19, 190, 131},
     {0.1, 0.2, 0.3, 0.4},
     {-80, 11, 10, 71}},
};

void PrintTo(const TMapping& Mapping, std::ostream* Out) {
  *Out << Mapping.Name;
}

class ViewTransformMapping : public ::testing::TestWithParam<TMapping> {};

TEST_P(ViewTransformMapping, BoxesGoToWindowPixelsAndBack) {
  const TMapping& m = GetParam();
  TViewTransform transform(m.View, m.FittedWidth, m.FittedHeight, m.Zoom, m.PanX, m.PanY);
  EXPECT_EQ(transform.Shown(), m.Shown);
  EXPECT_EQ(transform.ToWindow(m.Box), m.BoxShown);
  // The photo's corners are the shown rectangle's.
  EXPECT_EQ(transform.ToWindow(TTestBox{0, 0, 1, 1}), m.Shown);
  EXPECT_DOUBLE_EQ(transform.PhotoX(m.Shown.Left), 0);
  EXPECT_DOUBLE_EQ(transform.PhotoY(m.Shown.Top), 0);
  EXPECT_DOUBLE_EQ(transform.PhotoX(m.Shown.Right), 1);
  EXPECT_DOUBLE_EQ(transform.PhotoY(m.Shown.Bottom), 1);

  // Back, a box lies within half a shown pixel of where it was (a half rounded away, exactly).
  double across = m.FittedWidth * m.Zoom / (1 + 1e-12),
         down = m.FittedHeight * m.Zoom / (1 + 1e-12);
  TTestBox back = transform.ToPhoto<TTestBox>(m.BoxShown);
  EXPECT_NEAR(back.Left, m.Box.Left, 0.5 / across);
  EXPECT_NEAR(back.Top, m.Box.Top, 0.5 / down);
  EXPECT_NEAR(back.Left + back.Width, m.Box.Left + m.Box.Width, 0.5 / across);
  EXPECT_NEAR(back.Top + back.Height, m.Box.Top + m.Box.Height, 0.5 / down);

  // A rectangle of whole window pixels comes back to the same pixels: a box drawn shows where
  // it was drawn.
  for (int dx : {0, 1, 3})
    for (int dy : {0, 2}) {
      TRect drawn{m.BoxShown.Left + dx, m.BoxShown.Top + dy, m.BoxShown.Right - dx,
                  m.BoxShown.Bottom - dy + 1};
      EXPECT_EQ(transform.ToWindow(transform.ToPhoto<TTestBox>(drawn)), drawn) << dx << ", " << dy;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewTransformMapping, ::testing::ValuesIn(kMappings),
                         [](const auto& Info) {
                           std::string name;
                           for (const char* c = Info.param.Name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(ViewTransform, WithoutAPhotoShowsNothingAtTheViewsCorner) {
  TViewTransform transform({5, 6, 50, 60}, 0, 0);
  EXPECT_TRUE(transform.Shown().IsEmpty());
  EXPECT_EQ(transform.Shown(), (TRect{5, 6, 5, 6}));
}

TEST(ViewTransform, ZoomAndPanKeepTheViewsCentreWhereThePhotosCentreIs) {
  for (double zoom : {0.25, 1.0, 1.5, 4.0})
    for (double pan : {0.0, 12.0, -30.0}) {
      TViewTransform transform({0, 0, 200, 100}, 160, 80, zoom, pan, -pan);
      EXPECT_NEAR(transform.WindowX(0.5), 100 + pan, 1) << zoom << ", " << pan;
      EXPECT_NEAR(transform.WindowY(0.5), 50 - pan, 1) << zoom << ", " << pan;
      EXPECT_NEAR(transform.PhotoX(static_cast<int>(100 + pan)), 0.5, 1 / (160 * zoom));
    }
}

// The photo's colour in a bitmap, give or take what the JPEG makes of it.
bool IsPhoto(TColor Colour) {
  return GetRValue(Colour) > 200 && GetGValue(Colour) < 60 && GetBValue(Colour) < 60;
}

constexpr TColor kBackground = RGB(0, 255, 0);

TEST(PhotoView, FittedPaintsAsACentredImage) {
  // The view's pixels are those of a centred picture, for every size of room around it.
  for (TRect bounds : {TRect{0, 0, 16, 16}, TRect{3, 4, 34, 25}, TRect{1, 1, 20, 40}}) {
    TForm image, view;
    for (TForm* form : {&image, &view}) {
      form->SetClientWidth(50);
      form->SetClientHeight(50);
      form->SetColor(kBackground);
    }
    TImage* reference = image.Create<TImage>();
    reference->SetCenter(true);
    TPhotoView* shown = view.Create<TPhotoView>();
    for (TImage* control : {reference, static_cast<TImage*>(shown)}) {
      control->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
      LoadSolid(control->Picture(), 16, 16, 255, 0, 0);
    }
    EXPECT_EQ(shown->Transform().Shown(),
              reference->DestRect().Offset(reference->Left(), reference->Top()));
    TBitmap expected, painted;
    image.PaintTo(expected);
    view.PaintTo(painted);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x)
        ASSERT_EQ(painted.Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
  }
}

TEST(PhotoView, ZoomedAndPannedPaintsWhereTheTransformSays) {
  TForm form;
  form.SetClientWidth(80);
  form.SetClientHeight(80);
  form.SetColor(kBackground);
  TPhotoView* view = form.Create<TPhotoView>();
  view->SetBounds(8, 8, 64, 64);
  LoadSolid(view->Picture(), 16, 16, 255, 0, 0);
  struct TCase {
    double Zoom, PanX, PanY;
    TRect Shown;
  };
  for (TCase c : {TCase{2, 0, 0, {24, 24, 56, 56}}, TCase{2, 5, -3, {29, 21, 61, 53}},
                  TCase{0.5, 0, 0, {36, 36, 44, 44}}, TCase{3, 0, 0, {16, 16, 64, 64}}}) {
    view->SetZoom(c.Zoom);
    view->SetPan(c.PanX, c.PanY);
    ASSERT_EQ(view->Transform().Shown(), c.Shown) << c.Zoom;
    TBitmap b;
    form.PaintTo(b);
    const TRect& s = c.Shown;
    EXPECT_TRUE(IsPhoto(b.Pixel(s.Left, s.Top))) << c.Zoom;
    EXPECT_TRUE(IsPhoto(b.Pixel(s.Right - 1, s.Bottom - 1))) << c.Zoom;
    EXPECT_EQ(b.Pixel(s.Left - 1, s.Top), kBackground) << c.Zoom;
    EXPECT_EQ(b.Pixel(s.Right, s.Bottom - 1), kBackground) << c.Zoom;
    EXPECT_EQ(b.Pixel(s.Left, s.Top - 1), kBackground) << c.Zoom;
    EXPECT_EQ(b.Pixel(s.Left, s.Bottom), kBackground) << c.Zoom;
  }
}

TEST(FaceOverlay, LiesOverThePhotoAndPlacesBoxesByTheTransform) {
  TForm form;
  form.SetClientWidth(200);
  form.SetClientHeight(200);
  TFaceOverlay* overlay = form.Create<TFaceOverlay>();
  for (double zoom : {1.0, 2.0}) {
    TViewTransform transform({20, 30, 120, 80}, 100, 50, zoom, 4, 0);
    overlay->SetTransform(transform);
    // The photo as shown, as far as the view reaches (a zoomed photo reaches past it).
    TRect shown = transform.Shown();
    EXPECT_EQ(overlay->BoundsRect(),
              (TRect{std::max(shown.Left, 20), std::max(shown.Top, 30), std::min(shown.Right, 120),
                     std::min(shown.Bottom, 80)}))
        << zoom;
    TTestBox box{0.25, 0.5, 0.5, 0.25};
    TRect own = overlay->BoxRect(box);
    EXPECT_EQ(own.Offset(overlay->Left(), overlay->Top()), transform.ToWindow(box)) << zoom;
    TTestBox back = overlay->BoxOf<TTestBox>(own);
    EXPECT_EQ(overlay->BoxRect(back), own) << zoom;
    EXPECT_NEAR(back.Left, box.Left, 0.5 / (100 * zoom)) << zoom;
  }
}

}  // namespace
