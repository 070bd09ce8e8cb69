#pragma once

// The rules by which the keyboard walks a set of rectangles: reading order for Tab, and the
// nearest rectangle in a direction for the arrow keys. Both go by the rectangles' centres.

#include <cstddef>
#include <optional>
#include <vector>

#include "Types.h"

enum class TDirection { drLeft, drUp, drRight, drDown };
using enum TDirection;

// The indices of `Rects` in reading order: rows from top to bottom, left to right within a row
// (by centre; where centres lie one above the other, the higher first; equal centres keep their
// index order). Taken by the height of their centres, the rectangles form rows: one joins the row
// being built unless its top lies at or below the lowest bottom of that row, where a new row
// begins.
std::vector<std::size_t> ReadingOrder(const std::vector<TRect>& Rects);
// The same order as its rows, top row first, each row left to right.
std::vector<std::vector<std::size_t>> ReadingRows(const std::vector<TRect>& Rects);

// The index of the rectangle whose centre is nearest to the centre of Rects[From] within the
// 90-degree cone that opens in `Direction` (the cone's edges included; a centre on the same spot
// is in no direction); on equal distances the lower index. None when the cone holds no centre.
std::optional<std::size_t> NearestInDirection(const std::vector<TRect>& Rects, std::size_t From,
                                              TDirection Direction);
