// The one folding of names for searching: case, accents and the marks on letters aside, so that
// a query typed in plain letters finds the name as tagged.

#include <gtest/gtest.h>

#include <string>

#include "NameFolding.h"

namespace {

// Checks the folding by two tables of UTF-8 names. Each TFoldCase row becomes a named test through
// FoldCases and compares FoldName's whole result. The TQueryCase rows share one loop that asks
// both NameHolds and NameStartsWith, with capitals and accents in the query as well as in the
// name.
struct TFoldCase {
  const char* Label;
  const char* Name;  // UTF-8
  const char* Folded;
};

// A \x escape takes in all the hex digits that follow, so a literal is split where the next letter
// is one of a to f, as before "deg".
const TFoldCase kFolds[] = {
    {"plain letters keep their spelling in lower case", "Eva NOV\xC3\x81", "eva nova"},
    {"a stroke through L", "\xC5\x81ukasz", "lukasz"},
    {"a slashed o",
     "S\xC3\xB8ren \xC3\x98"
     "deg\xC3\xA5rd",
     "soren odegard"},
    {"sharp s as two", "Gro\xC3\x9F", "gross"},
    {"the capital sharp s as two", "GRO\xE1\xBA\x9E", "gross"},
    {"dotless i and dotted capital I", "I\xC5\x9F\xC4\xB1k \xC4\xB0lker", "isik ilker"},
    {"a combining acute after its letter", "Jose\xCC\x81", "jose"},
    {"a combining ring and caron",
     "A\xCC\x8A"
     "sa Z\xCC\x8C"
     "ak",
     "asa zak"},
    {"ligatures spelt out", "\xC3\x86sa \xC5\x92uvre", "aesa oeuvre"},
    {"Czech letters",
     "\xC5\x98"
     "eho\xC5\x99 \xC5\xA0\xC3\xA1ra \xC5\xAF",
     "rehor sara u"},
    {"the bidi isolates around a name shown are dropped",
     "\xE2\x81\xA8"
     "Eva\xE2\x81\xA9",
     "eva"},
    {"another script in Latin letters", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "ivan"},
    {"full-width letters", "\xEF\xBC\xA1\xEF\xBC\xA2", "ab"},
    {"blanks at the ends dropped, runs within as one", "  Eva \t Nov\xC3\xA1  ", "eva nova"},
    {"nothing", "", ""},
};

class FoldCases : public ::testing::TestWithParam<TFoldCase> {};

TEST_P(FoldCases, Folded) {
  EXPECT_EQ(FoldName(GetParam().Name), GetParam().Folded);
}

// gtest takes letters, digits and underscores in these names, so a label's blanks and hyphens are
// dropped; labels must still differ after that, as duplicate names are refused.
INSTANTIATE_TEST_SUITE_P(NameFolding, FoldCases, ::testing::ValuesIn(kFolds), [](const auto& Info) {
  std::string name;
  for (const char* c = Info.param.Label; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

struct TQueryCase {
  const char* Name;
  const char* Query;
  bool Holds;
  bool Starts;
};

// The start is that of the whole name, not of a word: "nowak" is held by the first name but does
// not start it. An empty or blank query is held by "Eva" yet does not count as its start.
const TQueryCase kQueries[] = {
    {"\xC5\x81ukasz Nowak", "lukas", true, true},
    {"\xC5\x81ukasz Nowak", "LUKASZ", true, true},
    {"\xC5\x81ukasz Nowak", "nowak", true, false},
    {"\xC5\x81ukasz Nowak", "asz no", true, false},
    {"\xC5\x81ukasz Nowak", "\xC5\x82uk", true, true},
    {"Anna Gro\xC3\x9F", "ss", true, false},
    {"Anna Gro\xC3\x9F", "gross", true, false},
    {"S\xC3\xB8ren", "soren", true, true},
    {"Ay\xC5\x9F"
     "e I\xC5\x9F\xC4\xB1k",
     "isik", true, false},
    {"Jose\xCC\x81", "jos\xC3\xA9", true, true},
    {"Zo\xC3\xAB", "oe", true, false},
    {"Eva", "Evan", false, false},
    {"Eva", "x", false, false},
    {"Eva", "", true, false},
    {"Eva", "   ", true, false},
    {"", "a", false, false},
};

TEST(NameFolding, QueriesFindAnyPartOfANameAndTypedLettersItsStart) {
  for (const TQueryCase& c : kQueries) {
    SCOPED_TRACE(std::string(c.Name) + " / " + c.Query);
    EXPECT_EQ(NameHolds(c.Name, c.Query), c.Holds);
    EXPECT_EQ(NameStartsWith(c.Name, c.Query), c.Starts);
  }
}

// FF and FE never occur in UTF-8, and the last C3 lacks its second byte. What becomes of them is
// left open; the letters around them must still fold and be found.
TEST(NameFolding, BytesThatAreNoUtf8FoldWithoutHarm) {
  std::string folded = FoldName("Eva\xFF\xFE Nov\xC3");
  EXPECT_TRUE(folded.starts_with("eva")) << folded;
  EXPECT_TRUE(NameHolds("Eva\xFF Nov\xC3\xA1", "nova"));
}

}  // namespace
