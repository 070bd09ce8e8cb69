/*
 * Sorts rectangles into rows for reading and picks a neighbour for an arrow direction. Both work
 * on positions in the caller's vector and return those positions, so the caller must keep its own
 * objects in the same order. ReadingOrder only flattens the rows of ReadingRows, so the two cannot
 * disagree. No state is kept between calls.
 */
#include "FocusOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Centres doubled, so that they stay whole numbers.
int CentreX2(const TRect& r) {
  return r.Left + r.Right;
}
int CentreY2(const TRect& r) {
  return r.Top + r.Bottom;
}

}  // namespace

std::vector<std::vector<std::size_t>> ReadingRows(const std::vector<TRect>& Rects) {
  std::vector<std::size_t> order(Rects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CentreY2(Rects[a]) < CentreY2(Rects[b]);
  });
  auto byX = [&](std::size_t a, std::size_t b) { return CentreX2(Rects[a]) < CentreX2(Rects[b]); };
  std::vector<std::vector<std::size_t>> rows;
  int rowBottom = 0;
  for (std::size_t i : order) {
    const TRect& r = Rects[i];
    // Spans 0-20, 15-35 and 30-50 make one row: 15 is above 20, which lowers the row's bottom to
    // 35, and 30 is above that.
    if (rows.empty() || r.Top >= rowBottom) {
      rows.emplace_back();
      rowBottom = r.Bottom;
    }
    rows.back().push_back(i);
    rowBottom = std::max(rowBottom, r.Bottom);
  }
  // Stable, so equal X centres keep the height order of the first sort.
  for (std::vector<std::size_t>& row : rows) std::stable_sort(row.begin(), row.end(), byX);
  return rows;
}

std::vector<std::size_t> ReadingOrder(const std::vector<TRect>& Rects) {
  std::vector<std::size_t> order;
  for (const std::vector<std::size_t>& row : ReadingRows(Rects))
    order.insert(order.end(), row.begin(), row.end());
  return order;
}

std::optional<std::size_t> NearestInDirection(const std::vector<TRect>& Rects, std::size_t From,
                                              TDirection Direction) {
  std::optional<std::size_t> best;
  // A From past the end, such as a failed search gives, finds nothing.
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
    // Going right, an offset of 40 across and 30 down passes, while 30 across and 40 down fails
    // and belongs to drDown.
    if (along <= 0 || std::llabs(across) > along) continue;
    // Squares of doubled distances sort like the distances themselves, without a root; 64 bits
    // hold products too large for int.
    int64_t distance = dx * dx + dy * dy;
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}
