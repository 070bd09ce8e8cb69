/*
 * Works on rectangle centres and returns indices into the caller's list, leaving the rectangles
 * untouched. Reading order sorts by height, cuts that sequence into rows and sorts each by x; the
 * directional search scans every other rectangle once.
 */
#include "FocusOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Centres doubled, so that they stay whole numbers.
int CentreX2(const TRect& r) {
  // Edges 0 and 5 give 5 instead of 2.5; comparisons are unaffected, as both sides are doubled.
  return r.Left + r.Right;
}
int CentreY2(const TRect& r) {
  return r.Top + r.Bottom;
}

}  // namespace

std::vector<std::size_t> ReadingOrder(const std::vector<TRect>& Rects) {
  std::vector<std::size_t> order(Rects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CentreY2(Rects[a]) < CentreY2(Rects[b]);
  });
  auto byX = [&](std::size_t a, std::size_t b) { return CentreX2(Rects[a]) < CentreX2(Rects[b]); };
  std::size_t rowStart = 0;
  int rowBottom = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const TRect& r = Rects[order[i]];
    // With a row of 0 to 20 and 5 to 25, a top of 22 still joins and a top of 25 starts a new row.
    if (i > rowStart && r.Top >= rowBottom) {
      std::stable_sort(order.begin() + rowStart, order.begin() + i, byX);
      rowStart = i;
    }
    rowBottom = i == rowStart ? r.Bottom : std::max(rowBottom, r.Bottom);
  }
  // The last row has no successor to close it, so it is sorted here.
  std::stable_sort(order.begin() + rowStart, order.end(), byX);
  return order;
}

std::optional<std::size_t> NearestInDirection(const std::vector<TRect>& Rects, std::size_t From,
                                              TDirection Direction) {
  std::optional<std::size_t> best;
  if (From >= Rects.size()) return best;
  int64_t bestDistance = 0;
  for (std::size_t i = 0; i < Rects.size(); ++i) {
    if (i == From) continue;
    int64_t dx = CentreX2(Rects[i]) - CentreX2(Rects[From]);
    int64_t dy = CentreY2(Rects[i]) - CentreY2(Rects[From]);
    // Turned so that the direction looks along +x.
    int64_t along = 0, across = 0;
    switch (Direction) {
      case drRight:
        along = dx, across = dy;
        break;
      case drLeft:
        along = -dx, across = dy;
        break;
      case drDown:
        along = dy, across = dx;
        break;
      case drUp:
        along = -dy, across = dx;
        break;
    }
    // Keeps what lies ahead and no further sideways than forwards: an offset of (10, -10) counts
    // for both right and up.
    if (along <= 0 || std::llabs(across) > along) continue;
    // Squared distances rank the same as true ones, without a root.
    int64_t distance = dx * dx + dy * dy;
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}
