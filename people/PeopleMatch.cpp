/*
 * Pairs two lists of people greedily, in four passes from the strictest likeness to the loosest.
 * The passes share match and taken, so a pair made by one is closed to those after it, and no
 * person of either list is used twice.
 */
#include "PeopleMatch.h"

#include <cmath>

bool Near(const TBox& A, const TBox& B, double Tolerance) {
  return std::abs(A.Left - B.Left) <= Tolerance && std::abs(A.Top - B.Top) <= Tolerance &&
         std::abs(A.Width - B.Width) <= Tolerance && std::abs(A.Height - B.Height) <= Tolerance;
}

std::vector<std::ptrdiff_t> MatchPeople(const std::vector<TPerson>& Read, int Orientation,
                                        const std::vector<TPerson>& People) {
  std::vector<std::ptrdiff_t> match(Read.size(), -1);
  std::vector<bool> taken(People.size(), false);
  auto pass = [&](auto Same) {
    for (std::size_t r = 0; r < Read.size(); ++r) {
      if (match[r] >= 0) continue;
      TBox stored = StoredBox(Read[r].Box, Orientation);
      for (std::size_t p = 0; p < People.size(); ++p)
        if (!taken[p] && Same(Read[r], stored, People[p])) {
          match[r] = static_cast<std::ptrdiff_t>(p);
          taken[p] = true;
          break;
        }
    }
  };
  pass([](const TPerson& R, const TBox& Stored, const TPerson& P) {
    return !R.Regions.empty() && R.Regions == P.Regions && Near(Stored, P.Box, 1e-9);
  });
  // Has to run before the pass on the face alone: where two faces overlap enough to count as the
  // same, the name decides first, and position in the list only afterwards.
  pass([](const TPerson& R, const TBox& Stored, const TPerson& P) {
    return SameFace(Stored, P.Box) && R.Name == P.Name;
  });
  pass(
      [](const TPerson&, const TBox& Stored, const TPerson& P) { return SameFace(Stored, P.Box); });
  // Unnamed faces are kept out, or two strangers would pair by their empty names.
  pass([](const TPerson& R, const TBox&, const TPerson& P) {
    return !R.Name.empty() && R.Name == P.Name;
  });
  return match;
}
