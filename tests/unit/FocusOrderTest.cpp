// The rules of the keyboard walk, as tables: reading order and the nearest rectangle in a
// direction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FocusOrder.h"

namespace {

// Tables give a position and a size while TRect holds edges, so the right and bottom are added up
// here: Box(50, 10, 10, 10) ends at bottom 20. A box whose top is 20 therefore touches it without
// overlapping.
TRect Box(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

struct TOrderCase {
  const char* Name;
  std::vector<TRect> Rects;
  // Indices into Rects in the order they are visited, not the rank of each rectangle: {1, 2, 0}
  // means Rects[1] comes first and Rects[0] last.
  std::vector<std::size_t> Expected;
};

// Rows are settled before left and right. With a row bottom at 20, a top of 19 joins the row and
// is then read first because it lies further left, while a top of 20 starts a new row. In the
// stacked case both centres are at x 15, so the centre at y 15 goes before the one at y 35.
const TOrderCase kOrders[] = {
    {"nothing", {}, {}},
    {"one", {Box(5, 5, 10, 10)}, {0}},
    {"a grid given backwards reads by rows",
     {Box(40, 40, 10, 10), Box(20, 40, 10, 10), Box(40, 20, 10, 10), Box(20, 20, 10, 10)},
     {3, 2, 1, 0}},
    {"a ragged row stays one row while the rectangles overlap in height",
     {Box(60, 14, 10, 10), Box(0, 10, 10, 10), Box(30, 17, 10, 10)},
     {1, 2, 0}},
    {"a top at the row's lowest bottom begins a new row",
     {Box(50, 10, 10, 10), Box(0, 20, 10, 10)},
     {0, 1}},
    {"a top one pixel above it joins the row", {Box(50, 10, 10, 10), Box(0, 19, 10, 10)}, {1, 0}},
    {"a tall rectangle joins the row it reaches into",
     {Box(0, 0, 10, 10), Box(10, 30, 10, 10), Box(40, 32, 10, 100), Box(30, 30, 10, 10)},
     {0, 1, 3, 2}},
    {"one above the other in a row: the higher first",
     {Box(10, 20, 10, 30), Box(10, 0, 10, 30)},
     {1, 0}},
    {"equal centres keep their order", {Box(10, 10, 10, 10), Box(10, 10, 10, 10)}, {0, 1}},
};

// Ties the two functions together: joining the rows end to end must give exactly the reading
// order, so a change to the row rule in only one of them fails here.
TEST(FocusOrder, ReadingRowsAreTheReadingOrderCutIntoItsRows) {
  const struct {
    std::vector<TRect> Rects;
    std::vector<std::vector<std::size_t>> Rows;
  } cases[] = {
      {{}, {}},
      {{Box(40, 40, 10, 10), Box(20, 40, 10, 10), Box(40, 20, 10, 10), Box(20, 20, 10, 10)},
       {{3, 2}, {1, 0}}},
      {{Box(60, 14, 10, 10), Box(0, 10, 10, 10), Box(30, 17, 10, 10)}, {{1, 2, 0}}},
      {{Box(50, 10, 10, 10), Box(0, 20, 10, 10), Box(5, 45, 10, 10)}, {{0}, {1}, {2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadingRows(c.Rects), c.Rows);
    std::vector<std::size_t> order;
    // The expected order is built from the expected rows, not from what ReadingRows returned, so
    // ReadingOrder is checked independently.
    for (const auto& row : c.Rows) order.insert(order.end(), row.begin(), row.end());
    EXPECT_EQ(ReadingOrder(c.Rects), order);
  }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. Failures then show the case by its name.
void PrintTo(const TOrderCase& c, std::ostream* out) {
  *out << c.Name;
}

class ReadingOrderCases : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(ReadingOrderCases, Order) {
  EXPECT_EQ(ReadingOrder(GetParam().Rects), GetParam().Expected);
}

// GoogleTest allows no spaces in test names, so the index stands in for the sentence in Name.
// Inserting a case in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(FocusOrder, ReadingOrderCases, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The rows of the same walk: where one row ends and the next begins.
struct TRowsCase {
  const char* Name;
  std::vector<TRect> Rects;
  // Outer vectors are rows from top to bottom, inner ones are indices into Rects from left to
  // right.
  std::vector<std::vector<std::size_t>> Expected;
};

const TRowsCase kRows[] = {
    {"nothing", {}, {}},
    {"a grid given backwards: two rows",
     {Box(40, 40, 10, 10), Box(20, 40, 10, 10), Box(40, 20, 10, 10), Box(20, 20, 10, 10)},
     {{3, 2}, {1, 0}}},
    {"a ragged row is one row",
     {Box(60, 14, 10, 10), Box(0, 10, 10, 10), Box(30, 17, 10, 10)},
     {{1, 2, 0}}},
    {"a top at the row's lowest bottom begins a new row",
     {Box(50, 10, 10, 10), Box(0, 20, 10, 10)},
     {{0}, {1}}},
    {"a tall rectangle joins the row it reaches into",
     {Box(0, 0, 10, 10), Box(10, 30, 10, 10), Box(40, 32, 10, 100), Box(30, 30, 10, 10)},
     {{0}, {1, 3, 2}}},
};

class ReadingRowsCases : public ::testing::TestWithParam<TRowsCase> {};

TEST_P(ReadingRowsCases, Rows) {
  // TRowsCase has no PrintTo, so the case name is streamed into the failure message instead.
  EXPECT_EQ(ReadingRows(GetParam().Rects), GetParam().Expected) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(FocusOrder, ReadingRowsCases, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return "rows" + std::to_string(info.index); });

// A plus of centres around C (index 0) at 20: N 1, E 2, S 3, W 4; then NE 5 on C's diagonal
// and a far one 6 to the lower right.
const std::vector<TRect> kPlus = {
    Box(95, 95, 10, 10),    // 0 C, centre 100,100
    Box(95, 75, 10, 10),    // 1 N, 100,80
    Box(115, 95, 10, 10),   // 2 E, 120,100
    Box(95, 115, 10, 10),   // 3 S, 100,120
    Box(75, 95, 10, 10),    // 4 W, 80,100
    Box(125, 65, 10, 10),   // 5 NE on the diagonal, 130,70
    Box(155, 135, 10, 10),  // 6 far east-south-east, 160,140
};

struct TNearCase {
  const char* Name;
  std::vector<TRect> Rects;
  // May lie outside Rects; the expected answer is then nullopt.
  std::size_t From;
  TDirection Direction;
  std::optional<std::size_t> Expected;
};

// Directions are judged between centres, and a target counts while its sideways offset is no
// greater than its forward one. From N at 100,80 going right, E is 20 across and 20 down, just on
// the edge; its squared distance of 800 beats the 1000 of NE. An offset of 21 sideways against 20
// forward is out. This table copies kPlus during initialisation, so kPlus must stay defined above
// it.
const TNearCase kNear[] = {
    {"up", kPlus, 0, drUp, 1},
    {"right", kPlus, 0, drRight, 2},
    {"down", kPlus, 0, drDown, 3},
    {"left", kPlus, 0, drLeft, 4},
    {"from the top of the plus nothing lies up", kPlus, 1, drUp, std::nullopt},
    {"from the top of the plus, right: E on the cone's edge is nearer than NE", kPlus, 1, drRight,
     2},
    {"from the far one, up: E on the cone's edge, nearer than N", kPlus, 6, drUp, 2},
    {"from C, up and to the right: NE is no nearer than N", kPlus, 0, drUp, 1},
    {"nothing there at all", {Box(0, 0, 10, 10), Box(20, 0, 10, 10)}, 0, drUp, std::nullopt},
    {"a nearer rectangle outside the cone is passed over",
     {Box(0, 0, 10, 10), Box(15, -5, 10, 10), Box(0, -40, 10, 10)},
     0,
     drUp,
     2},
    {"the cone's edge counts", {Box(0, 0, 10, 10), Box(20, 20, 10, 10)}, 0, drDown, 1},
    {"just outside the cone's edge does not",
     {Box(0, 0, 10, 10), Box(21, 20, 10, 10)},
     0,
     drDown,
     std::nullopt},
    {"nearest, not first",
     {Box(0, 0, 10, 10), Box(90, 0, 10, 10), Box(30, 5, 10, 10)},
     0,
     drRight,
     2},
    {"equal distances: the lower index",
     {Box(0, 0, 10, 10), Box(20, 10, 10, 10), Box(20, -10, 10, 10)},
     0,
     drRight,
     1},
    {"the same centre is in no direction",
     {Box(0, 0, 10, 10), Box(0, 0, 10, 10)},
     0,
     drRight,
     std::nullopt},
    {"a start that is no index", {Box(0, 0, 10, 10)}, 3, drLeft, std::nullopt},
};

void PrintTo(const TNearCase& c, std::ostream* out) {
  *out << c.Name;
}

class NearestCases : public ::testing::TestWithParam<TNearCase> {};

TEST_P(NearestCases, Nearest) {
  const TNearCase& c = GetParam();
  EXPECT_EQ(NearestInDirection(c.Rects, c.From, c.Direction), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(FocusOrder, NearestCases, ::testing::ValuesIn(kNear),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
