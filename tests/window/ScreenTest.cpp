// What the screen shows of the window beyond its pixels at scale 1: the pointer's shape, as the
// display server has it, and the photograph on a screen with twice the pixel density.

// The test framework before the X headers, whose macros would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "Harness.h"
#include "People.h"

namespace {

// The pointer's shape as the display server shows it now.
struct TCursorShape {
  std::string Name;  // the theme's name for it, when the cursor came from a theme
  int Width = 0, Height = 0, HotX = 0, HotY = 0;
  std::vector<unsigned long> Pixels;
};

TCursorShape CurrentCursor() {
  Display* d = TestDisplay();
  XSync(d, False);
  TCursorShape shape;
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (!image) return shape;
  shape.Name = image->name ? image->name : "";
  shape.Width = image->width;
  shape.Height = image->height;
  shape.HotX = image->xhot;
  shape.HotY = image->yhot;
  shape.Pixels.assign(image->pixels, image->pixels + image->width * image->height);
  XFree(image);
  return shape;
}

// The shape the pointer takes over a window of the test's own showing a cursor of the core
// cursor font: what the toolkit falls back to when no cursor theme is installed.
TCursorShape CoreCursor(unsigned shape) {
  Display* d = TestDisplay();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  Window window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 40, 40, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  Cursor cursor = XCreateFontCursor(d, shape);
  XDefineCursor(d, window, cursor);
  XMapRaised(d, window);
  XSync(d, False);
  PointerMove(20, 20);
  TCursorShape result;
  WaitFor([&] {
    result = CurrentCursor();
    return result.Width > 0 && result.Name.empty();
  });
  XDestroyWindow(d, window);
  XFreeCursor(d, cursor);
  XSync(d, False);
  return result;
}

// Whether the shape is the pointing hand, or the arrow: by the theme's name where the cursor
// came from a theme, else by the core font's picture.
bool IsShape(const TCursorShape& shape, const std::set<std::string>& names, unsigned core) {
  if (!shape.Name.empty()) return names.count(shape.Name) > 0;
  TCursorShape reference = CoreCursor(core);
  return shape.Width == reference.Width && shape.Height == reference.Height &&
         shape.Pixels == reference.Pixels;
}

bool IsHand(const TCursorShape& shape) {
  return IsShape(shape, {"pointing_hand", "pointer", "hand", "hand1", "hand2"}, XC_hand2);
}

bool IsArrow(const TCursorShape& shape) {
  return IsShape(shape, {"left_ptr", "arrow", "default"}, XC_left_ptr);
}

// The shape at x, y (screen coordinates) once the program has answered the move there with a
// hand (`hand`) or an arrow; the last shape seen when it did not within the limit. The pointer
// comes from `other`, where the shape is the other one: so the shape awaited is the program's
// answer to this move, never one left from the place before.
TCursorShape ShapeAt(int x, int y, bool hand, std::pair<int, int> other) {
  TCursorShape shape;
  PointerMove(other.first, other.second);
  WaitFor([&] {
    shape = CurrentCursor();
    return hand ? IsArrow(shape) : IsHand(shape);
  });
  PointerMove(x, y);
  WaitFor([&] {
    shape = CurrentCursor();
    return hand ? IsHand(shape) : IsArrow(shape);
  });
  return shape;
}

TEST(Screen, ThePointerIsAHandOverAPersonAndAnArrowElsewhere) {
  PointerMove(5, 1000);
  TProgramRun run(std::string("[seznam]\r\n"));
  ASSERT_TRUE(run.WaitForWindow());
  struct TPlace {
    const char* What;
    int X, Y;
    bool Hand;
  } places[] = {
      {"tovrin", Probe(SpotIndex("tovrin")).X, Probe(SpotIndex("tovrin")).Y, true},
      {"the bare photograph", 770, 120, false},
      {"trevash, in the overlap", Probe(SpotIndex("trevash")).X, Probe(SpotIndex("trevash")).Y,
       true},
      {"the drag bar", 400, 10, false},
      {"ulmarc", Probe(SpotIndex("ulmarc")).X, Probe(SpotIndex("ulmarc")).Y, true},
      {"the caption line", 600, 450, false},
  };
  const std::pair<int, int> onAPerson{run.ScreenX(Probe(SpotIndex("tovrin")).X),
                                      run.ScreenY(Probe(SpotIndex("tovrin")).Y)};
  const std::pair<int, int> onNoOne{run.ScreenX(770), run.ScreenY(120)};
  for (const auto& place : places) {
    TCursorShape shape = ShapeAt(run.ScreenX(place.X), run.ScreenY(place.Y), place.Hand,
                                 place.Hand ? onNoOne : onAPerson);
    if (place.Hand)
      EXPECT_TRUE(IsHand(shape)) << place.What << ": " << shape.Name;
    else
      EXPECT_TRUE(IsArrow(shape)) << place.What << ": " << shape.Name;
  }
}

// A channel of a 0x00RRGGBB pixel.
int Channel(uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFF;
}

// The mean difference, per channel, between `shot` and the photograph `photo` (taken at scale
// 1) enlarged twice by `sample`, over the inside of the shot.
template <class F>
double MeanDifference(const TShot& shot, const TShot& photo, F&& sample) {
  double sum = 0;
  long count = 0;
  for (int y = 2; y < shot.Height - 2; ++y)
    for (int x = 2; x < shot.Width - 2; ++x)
      for (int shift : {0, 8, 16}) {
        sum += std::abs(Channel(shot.At(x, y), shift) - sample(photo, x, y, shift));
        ++count;
      }
  return count ? sum / count : 1e9;
}

// Nearest neighbour: every pixel of the photograph as a 2 x 2 block.
double NearestSample(const TShot& photo, int x, int y, int shift) {
  return Channel(photo.At(x / 2, y / 2), shift);
}

// Bilinear: the value between the four nearest pixels, each pixel's value at its centre.
double SmoothSample(const TShot& photo, int x, int y, int shift) {
  double sx = (x + 0.5) / 2 - 0.5, sy = (y + 0.5) / 2 - 0.5;
  int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
  double fx = sx - x0, fy = sy - y0;
  auto at = [&](int px, int py) {
    px = std::clamp(px, 0, photo.Width - 1);
    py = std::clamp(py, 0, photo.Height - 1);
    return double(Channel(photo.At(px, py), shift));
  };
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
         fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// At scale 2 the photograph is not drawn as blocks of 2 x 2 copies (it is the same drawing at
// twice the size, closer to a smooth enlargement), and the people are still under their hot
// spots.
TEST(Screen, AtScale2ThePhotographIsSmoothAndThePeopleStayUnderTheirHotSpots) {
  PointerMove(5, 1000);
  // A part of the photograph away from the bar, the caption and the band (client coordinates).
  constexpr int kLeft = 20, kTop = 40, kWidth = 180, kHeight = 120;
  TShot photo;
  {
    TProgramRun run(std::string("[seznam]\r\n"));
    ASSERT_TRUE(run.WaitForWindow());
    photo = run.CaptureClient(kLeft, kTop, kWidth, kHeight);
  }
  ASSERT_GT(photo.Width, 0);

  setenv("QT_SCALE_FACTOR", "2", 1);
  TProgramRun run(std::string("[seznam]\r\n"));
  unsetenv("QT_SCALE_FACTOR");
  ASSERT_TRUE(run.WaitForWindow());
  TShot shot = Capture(run.ScreenX(2 * kLeft), run.ScreenY(2 * kTop), 2 * kWidth, 2 * kHeight);
  ASSERT_GT(shot.Width, 0);
  double smooth = MeanDifference(shot, photo, SmoothSample);
  double blocky = MeanDifference(shot, photo, NearestSample);
  EXPECT_LT(smooth, 3.0) << "against a smooth enlargement (nearest neighbour: " << blocky << ")";
  EXPECT_LT(smooth, blocky) << "smooth " << smooth << ", nearest neighbour " << blocky;

  // The hot spots lie where the people are drawn: at twice their places.
  const std::pair<int, int> onNoOne{run.ScreenX(2 * 20), run.ScreenY(2 * 100)};
  for (const char* name : {"tovrin", "glimdor", "hollip"}) {
    TPoint p = Probe(SpotIndex(name));
    EXPECT_TRUE(IsHand(ShapeAt(run.ScreenX(2 * p.X), run.ScreenY(2 * p.Y), true, onNoOne))) << name;
  }
  TPoint tovrin = Probe(SpotIndex("tovrin"));
  EXPECT_TRUE(IsArrow(ShapeAt(onNoOne.first, onNoOne.second, false,
                              {run.ScreenX(2 * tovrin.X), run.ScreenY(2 * tovrin.Y)})));
}

}  // namespace
