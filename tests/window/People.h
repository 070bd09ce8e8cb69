/*
 * Turns a control's name into a client point where the pointer meets that control and no later
 * one. SpotIndex finds the name's place in the table, and Probe takes that index and tests
 * candidate points against the spot itself and the entries after it. The order of the table is
 * therefore data: moving an entry changes which points Probe accepts.
 */
#pragma once

// The people's hot spots as the window tests expect them (creation order: a later one lies
// above an earlier one), and points to aim the pointer at.

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

struct TSpot {
  const char* Name;
  // Differs from Name in one entry: the control sarvo1 reads its text under the key "sarvo".
  const char* Key;
  int Left, Top, Width, Height;
};

inline constexpr TSpot kSpots[] = {
    {"tovrin", "tovrin", 48, 136, 33, 49},      {"morvane", "morvane", 80, 148, 29, 49},
    {"qarn", "qarn", 112, 152, 33, 57},         {"dunel", "dunel", 148, 148, 33, 45},
    {"hollip", "hollip", 180, 128, 37, 33},     {"sarvo1", "sarvo", 224, 144, 25, 45},
    {"lomira", "lomira", 300, 132, 25, 41},     {"kesto", "kesto", 324, 152, 25, 41},
    {"wendix", "wendix", 476, 148, 29, 37},     {"jumbrel", "jumbrel", 516, 156, 29, 41},
    {"selvina", "selvina", 608, 176, 29, 41},   {"tamerit", "tamerit", 636, 168, 33, 41},
    {"rinolet", "rinolet", 684, 176, 33, 41},   {"pexa", "pexa", 188, 160, 33, 37},
    {"dorisand", "dorisand", 480, 184, 33, 33}, {"glimdor", "glimdor", 52, 260, 33, 45},
    {"orvelt", "orvelt", 384, 132, 33, 41},     {"nurvel", "nurvel", 128, 260, 33, 41},
    {"tessomar", "tessomar", 188, 260, 33, 45}, {"ravelt", "ravelt", 264, 260, 33, 45},
    {"ulmarc", "ulmarc", 332, 252, 37, 157},    {"fenrow", "fenrow", 444, 224, 29, 41},
    {"adrevo", "adrevo", 384, 232, 33, 45},     {"keplin", "keplin", 464, 272, 37, 45},
    {"zelmira", "zelmira", 520, 256, 29, 41},   {"hembry", "hembry", 552, 260, 33, 41},
    {"dasvin", "dasvin", 636, 264, 33, 41},     {"mirrowel", "mirrowel", 696, 252, 33, 41},
    {"elsquine", "elsquine", 416, 156, 37, 41}, {"idravel", "idravel", 360, 160, 25, 37},
    {"yolvane", "yolvane", 564, 160, 37, 41},   {"trevash", "trevash", 236, 156, 33, 37},
};
constexpr int kSpotCount = static_cast<int>(std::size(kSpots));

struct TPoint {
  int X = 0, Y = 0;
};

inline bool Inside(const TSpot& s, TPoint p) {
  // Right and bottom edges are exclusive: tovrin, at 48 and 33 wide, covers x 48 to 80, so it
  // shares column 80 with morvane.
  return p.X >= s.Left && p.X < s.Left + s.Width && p.Y >= s.Top && p.Y < s.Top + s.Height;
}

inline bool OnAnyone(TPoint p) {
  return std::any_of(std::begin(kSpots), std::end(kSpots),
                     [&](const TSpot& s) { return Inside(s, p); });
}

// A client point inside the hot spot that no later hot spot covers, near its middle.
inline TPoint Probe(int index) {
  // The index is not checked here; it must lie from 0 to kSpotCount - 1, as SpotIndex returns it.
  const TSpot& spot = kSpots[index];
  auto covered = [&](TPoint p) {
    for (int j = index + 1; j < kSpotCount; ++j)
      if (Inside(kSpots[j], p)) return true;
    return false;
  };
  const int cx = spot.Left + spot.Width / 2, cy = spot.Top + spot.Height / 2;
  // Squares grow around the middle, up to 39 pixels each way, and the first free point wins. For
  // sarvo1 the middle (236, 166) lies under trevash, so r = 1 gives (235, 165).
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
  // Throwing keeps a mistyped name from reaching Probe as an index.
  throw std::runtime_error("no hot spot " + name);
}
