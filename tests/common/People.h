#pragma once

// The 32 people of the photograph as the tests expect them, written down independently of the
// program's own table: each one's control name, the key of its text in the caption file, its
// rectangle in client coordinates and its place among the window's controls (creation order: a
// later control lies above an earlier one). Helpers to aim the pointer at them.

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

struct TSpot {
  const char* Name;
  const char* Key;
  int Left, Top, Width, Height;
  int Position;  // index among the window's controls, in creation order
};

inline constexpr TSpot kSpots[] = {
    {"tovrin", "tovrin", 48, 136, 33, 49, 2},       {"morvane", "morvane", 80, 148, 29, 49, 3},
    {"qarn", "qarn", 112, 152, 33, 57, 4},          {"dunel", "dunel", 148, 148, 33, 45, 6},
    {"hollip", "hollip", 180, 128, 37, 33, 7},      {"sarvo1", "sarvo", 224, 144, 25, 45, 8},
    {"lomira", "lomira", 300, 132, 25, 41, 9},      {"kesto", "kesto", 324, 152, 25, 41, 10},
    {"wendix", "wendix", 476, 148, 29, 37, 11},     {"jumbrel", "jumbrel", 516, 156, 29, 41, 12},
    {"selvina", "selvina", 608, 176, 29, 41, 13},   {"tamerit", "tamerit", 636, 168, 33, 41, 14},
    {"rinolet", "rinolet", 684, 176, 33, 41, 15},   {"pexa", "pexa", 188, 160, 33, 37, 16},
    {"dorisand", "dorisand", 480, 184, 33, 33, 17}, {"glimdor", "glimdor", 52, 260, 33, 45, 18},
    {"orvelt", "orvelt", 384, 132, 33, 41, 19},     {"nurvel", "nurvel", 128, 260, 33, 41, 20},
    {"tessomar", "tessomar", 188, 260, 33, 45, 21}, {"ravelt", "ravelt", 264, 260, 33, 45, 22},
    {"ulmarc", "ulmarc", 332, 252, 37, 157, 23},    {"fenrow", "fenrow", 444, 224, 29, 41, 24},
    {"adrevo", "adrevo", 384, 232, 33, 45, 25},     {"keplin", "keplin", 464, 272, 37, 45, 26},
    {"zelmira", "zelmira", 520, 256, 29, 41, 27},   {"hembry", "hembry", 552, 260, 33, 41, 28},
    {"dasvin", "dasvin", 636, 264, 33, 41, 29},     {"mirrowel", "mirrowel", 696, 252, 33, 41, 30},
    {"elsquine", "elsquine", 416, 156, 37, 41, 32}, {"idravel", "idravel", 360, 160, 25, 37, 33},
    {"yolvane", "yolvane", 564, 160, 37, 41, 34},   {"trevash", "trevash", 236, 156, 33, 37, 36},
};
constexpr int kSpotCount = static_cast<int>(std::size(kSpots));

// The window's other controls and their places among its controls.
struct TOtherControl {
  const char* Name;
  int Position;
};
inline constexpr TOtherControl kOtherControls[] = {
    {"Image1", 0}, {"QFImage1", 1}, {"QFImage2", 5}, {"QFImage3", 31}, {"QFWaitingGradient1", 35},
    {"Udaje", 37},
};
constexpr int kControlCount = kSpotCount + static_cast<int>(std::size(kOtherControls));

struct TPoint {
  int X = 0, Y = 0;
};

inline bool Inside(const TSpot& s, TPoint p) {
  return p.X >= s.Left && p.X < s.Left + s.Width && p.Y >= s.Top && p.Y < s.Top + s.Height;
}

inline bool OnAnyone(TPoint p) {
  return std::any_of(std::begin(kSpots), std::end(kSpots),
                     [&](const TSpot& s) { return Inside(s, p); });
}

// A client point inside the hot spot that no later hot spot covers, near its middle.
inline TPoint Probe(int index) {
  const TSpot& spot = kSpots[index];
  auto covered = [&](TPoint p) {
    for (int j = index + 1; j < kSpotCount; ++j)
      if (Inside(kSpots[j], p)) return true;
    return false;
  };
  const int cx = spot.Left + spot.Width / 2, cy = spot.Top + spot.Height / 2;
  for (int r = 0; r < 40; ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        TPoint p{cx + dx, cy + dy};
        if (Inside(spot, p) && !covered(p)) return p;
      }
  throw std::runtime_error(std::string("hot spot fully covered: ") + spot.Name);
}

// The index of the hot spot with this control name.
inline int SpotIndex(const std::string& name) {
  for (int i = 0; i < kSpotCount; ++i)
    if (name == kSpots[i].Name) return i;
  throw std::runtime_error("no hot spot " + name);
}
