// What a shared photo is made of, as tables: the escaping of the page's texts, the language
// tags taken, the people's rows and names in reading order, and where the photo key's markers go.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "HtmlExport.h"
#include "MwgRegions.h"
#include "PhotoKey.h"
#include "SharedPhoto.h"

namespace {

// Left and Top are the box's corner, as fractions of the photo, unlike MwgFace, which takes the
// centre.
TPerson Person(const std::string& Name, double Left, double Top, double Width = 0.1,
               double Height = 0.15) {
  TPerson person;
  person.Name = Name;
  person.Box = {Left, Top, Width, Height};
  return person;
}

// Keeps the order and the empty names, so a comparison shows both.
std::vector<std::string> NamesOf(const std::vector<TPerson>& People) {
  std::vector<std::string> names;
  for (const TPerson& person : People) names.push_back(person.Name);
  return names;
}

struct TEscapeCase {
  // A std::string rather than a C string, because one case has a zero byte in the middle.
  std::string Text;
  std::string Escaped;
};

TEST(Escaping, EveryCharacterThatEndsTextOrAnAttributeBecomesAReference) {
  // Text that already looks like a reference is escaped again, so that it shows as typed: &amp;
  // becomes &amp;amp;. A zero byte becomes U+FFFD, the bytes EF BF BD. That literal is split
  // before the b, which is a hexadecimal digit and would otherwise be read as part of the last
  // escape.
  const TEscapeCase cases[] = {
      {"", ""},
      {"Eva Nová", "Eva Nová"},
      {"<script>window.pwned=1</script>", "&lt;script&gt;window.pwned=1&lt;/script&gt;"},
      {"</script><script>x()</script>", "&lt;/script&gt;&lt;script&gt;x()&lt;/script&gt;"},
      {"<img src=x onerror=window.pwned=1>", "&lt;img src=x onerror=window.pwned=1&gt;"},
      {"\" onfocus=\"x()\" a=\"", "&quot; onfocus=&quot;x()&quot; a=&quot;"},
      {"O'Brien & Sons", "O&#39;Brien &amp; Sons"},
      {"&amp; &lt;", "&amp;amp; &amp;lt;"},
      {"`x` = ${y}", "`x` = ${y}"},
      {std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const TEscapeCase& c : cases) EXPECT_EQ(EscapeHtml(c.Text), c.Escaped) << c.Text;
}

// Puts markup into the title, the names and a description, then counts what the page holds. The
// page's own markup accounts for one script and one image; anything more would be a text that got
// through unescaped.
TEST(Escaping, APageOfHostileNamesHoldsOnlyItsOwnMarkupAndScript) {
  TSharedPhoto photo;
  photo.Title = "<b>class</b>.jpg";
  photo.Language = "cs";
  photo.Rows = ReadingRowsOf({Person("</script><script>window.pwned=1</script>", 0.1, 0.1),
                              Person("<img src=x onerror=window.pwned=1>", 0.5, 0.1),
                              Person("\" onmouseover=\"window.pwned=1", 0.2, 0.6)});
  // Rows[0][0] is the person named with the script tags: both upper faces start at 0.1, and this
  // one is further left.
  photo.Rows[0][0].Description = "<iframe src=javascript:alert(1)>";
  const std::string page = WebPageOf(photo, "jpeg bytes");
  // Moves on by one character after a match, so overlapping matches would count too.
  auto count = [&page](const std::string& Text) {
    std::size_t n = 0;
    for (std::size_t at = page.find(Text); at != std::string::npos; at = page.find(Text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<script"), 1u);
  EXPECT_EQ(count("</script"), 1u);
  EXPECT_EQ(count("<img"), 1u);
  EXPECT_EQ(count("<iframe"), 0u);
  EXPECT_EQ(count("<b>"), 0u);
  // The name's quotes become &quot;, so the attribute's opening quote can no longer follow the
  // equals sign.
  EXPECT_EQ(count("onmouseover=\""), 0u);
  EXPECT_EQ(count("onerror"), 3u);  // as text: the face's name, its tag and the list
  EXPECT_EQ(count("&lt;/script&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;"), 3u);
  EXPECT_NE(page.find("<html lang=\"cs\">"), std::string::npos);
  EXPECT_NE(page.find(";base64,"), std::string::npos);
  // Nothing is asked for from elsewhere.
  EXPECT_EQ(count("http:"), 0u);
  EXPECT_EQ(count("https:"), 0u);
  EXPECT_EQ(count("src=\"//"), 0u);
}

// A tag that is not well formed gives an empty string and is not repaired: "cs-" does not become
// "cs". Digits may make up a later part, as in de-1996, but may not begin the tag, as in 1cs.
TEST(Language, OnlyAWellFormedTagIsTaken) {
  const std::pair<std::string, std::string> cases[] = {
      {"cs", "cs"},       {"en-GB", "en-GB"},
      {"pt-BR", "pt-BR"}, {"zh-Hant-TW", "zh-Hant-TW"},
      {"", ""},           {"x-default", ""},
      {"cs CZ", ""},      {"\"><script>", ""},
      {"-cs", ""},        {"cs-", ""},
      {"1cs", ""},        {"toolonglang", ""},
      {"en--GB", ""},     {"de-1996", "de-1996"},
  };
  for (const auto& [tag, taken] : cases) EXPECT_EQ(LanguageTagOf(tag), taken) << tag;
}

// People are in the order given to the function, Rows holds the names expected from it.
struct TRowsCase {
  const char* Name;
  std::vector<TPerson> People;
  std::vector<std::vector<std::string>> Rows;
};

TEST(ReadingRows, TheNamedPeopleRowByRowFromTheTopEachLeftToRight) {
  // In the last case A reaches from 0.1 to 0.25, so B, starting at 0.2, is in its row. C starts at
  // 0.36, below A's end and B's end at 0.35, and opens a new row.
  const TRowsCase cases[] = {
      {"no one", {}, {}},
      {"one row given backwards",
       {Person("C", 0.7, 0.1), Person("B", 0.4, 0.12), Person("A", 0.1, 0.08)},
       {{"A", "B", "C"}}},
      {"two rows, the front row given first",
       {Person("D", 0.2, 0.6), Person("A", 0.1, 0.1), Person("E", 0.5, 0.62),
        Person("B", 0.4, 0.12)},
       {{"A", "B"}, {"D", "E"}}},
      {"a face without a name is left out",
       {Person("", 0.1, 0.1), Person("B", 0.4, 0.1), Person("", 0.3, 0.6)},
       {{"B"}}},
      {"a face reaching into a row's height belongs to it, one below it begins the next",
       {Person("A", 0.1, 0.1, 0.1, 0.15), Person("B", 0.4, 0.2, 0.1, 0.15),
        Person("C", 0.7, 0.36, 0.1, 0.15)},
       {{"A", "B"}, {"C"}}},
  };
  for (const TRowsCase& c : cases) {
    std::vector<std::vector<std::string>> rows;
    for (const std::vector<TPerson>& row : ReadingRowsOf(c.People)) rows.push_back(NamesOf(row));
    EXPECT_EQ(rows, c.Rows) << c.Name;
  }
}

// Each name ends with a newline, the last one too. A face without a name leaves no empty line, and
// no people give an empty text.
TEST(ReadingRows, TheNamesCopiedAreInReadingOrderOneALine) {
  EXPECT_EQ(NamesText({Person("Dana", 0.2, 0.6), Person("Ana", 0.1, 0.1), Person("", 0.3, 0.1),
                       Person("Šárka Nová", 0.5, 0.1)}),
            "Ana\nŠárka Nová\nDana\n");
  EXPECT_EQ(NamesText({}), "");
}

// Numbers run on from row to row: the top row takes 1 to 3, so the next begins at 4. A single row
// gets no label, as there is nothing to tell it from. The no-break space U+00A0 keeps a number on
// the same line as its name.
TEST(PhotoKey, TheLinesNameEachRowWithNumbersFollowingOn) {
  TSharedPhoto photo;
  photo.Rows =
      ReadingRowsOf({Person("Dana", 0.2, 0.6), Person("Ana", 0.1, 0.1), Person("Eva", 0.6, 0.6),
                     Person("Bo", 0.5, 0.1), Person("Cyril", 0.8, 0.1)});
  EXPECT_EQ(KeyLines(photo),
            (std::vector<std::string>{"Top row: 1\u00A0Ana, 2\u00A0Bo, 3\u00A0Cyril",
                                      "Row 2: 4\u00A0Dana, 5\u00A0Eva"}));
  photo.Rows = ReadingRowsOf({Person("Bo", 0.5, 0.1), Person("Ana", 0.1, 0.1)});
  EXPECT_EQ(KeyLines(photo), (std::vector<std::string>{"1\u00A0Ana, 2\u00A0Bo"}));
  photo.Rows.clear();
  EXPECT_TRUE(KeyLines(photo).empty());
}

struct TMarkersCase {
  const char* Name;
  std::vector<TBox> Faces;
};

// Columns x Rows small faces filling the photo, row after row with no room between them.
std::vector<TBox> Crowd(int Columns, int Rows) {
  // A face takes the middle half of its column and the full height of its row. Crowd(40, 50) gives
  // 2000 faces; on 1000 by 600 each is 12.5 by 12, with gaps of 12.5 between columns, too narrow
  // for a marker of the smallest size, 600 * 0.025 = 15.
  std::vector<TBox> faces;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Columns; ++c)
      faces.push_back(
          {(c + 0.25) / Columns, static_cast<double>(r) / Rows, 0.5 / Columns, 1.0 / Rows});
  return faces;
}

// A marker lies wholly below its own face, covers no face and no other marker, lies within the
// photo's width and overlaps its face's width.
TEST(PhotoKey, EachMarkerLiesBelowItsFaceAndCoversNoFaceNorMarker) {
  constexpr double W = 1000, H = 600;
  // The photo's height is no limit for a marker: a face ending at 0.85 + 0.15 = 1 can only have
  // its marker below the photo. In the case of a face right under another the gap is 186 - 180 =
  // 6, too little for any marker.
  const TMarkersCase cases[] = {
      {"one face", {{0.4, 0.2, 0.1, 0.2}}},
      {"a row", {{0.1, 0.2, 0.1, 0.2}, {0.3, 0.2, 0.1, 0.2}, {0.5, 0.25, 0.1, 0.2}}},
      {"a face at either edge", {{0, 0.2, 0.05, 0.1}, {0.96, 0.3, 0.04, 0.1}}},
      {"a face at the bottom edge", {{0.4, 0.85, 0.1, 0.15}}},
      {"a face right under another", {{0.4, 0.1, 0.1, 0.2}, {0.4, 0.31, 0.1, 0.2}}},
      {"faces packed side by side, rows touching",
       {{0.1, 0.1, 0.08, 0.15},
        {0.18, 0.1, 0.08, 0.15},
        {0.26, 0.1, 0.08, 0.15},
        {0.14, 0.26, 0.08, 0.15},
        {0.22, 0.26, 0.08, 0.15}}},
      {"a small face below a big one", {{0.3, 0.1, 0.3, 0.4}, {0.42, 0.52, 0.03, 0.05}}},
      {"as many faces as are read, rows touching: every marker goes below the photo",
       Crowd(40, 50)},
  };
  for (const TMarkersCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const double size = MarkerSize(c.Faces, W, H);
    const std::vector<QRectF> markers = PlaceMarkers(c.Faces, W, H, size);
    // Markers come back one for each face in the same order, which the indexing below relies on.
    ASSERT_EQ(markers.size(), c.Faces.size());
    std::vector<QRectF> faces;
    // Scaled from fractions to the units of the markers, so the two can be compared.
    for (const TBox& f : c.Faces)
      faces.emplace_back(f.Left * W, f.Top * H, f.Width * W, f.Height * H);
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const QRectF& m = markers[i];
      EXPECT_DOUBLE_EQ(m.width(), size);
      EXPECT_DOUBLE_EQ(m.height(), size);
      EXPECT_GT(m.top(), faces[i].bottom()) << "marker " << i;
      EXPECT_GE(m.left(), 0);
      EXPECT_LE(m.right(), W);
      // With the next check, the marker and its face share some width, so the eye finds the face
      // by going straight up.
      EXPECT_LT(m.left(), faces[i].right()) << "marker " << i;
      EXPECT_GT(m.right(), faces[i].left()) << "marker " << i;
      // All faces are tested, not just the marker's own, since moving down past one face may land
      // on another. QRectF does not count touching edges as an intersection.
      for (const QRectF& f : faces) EXPECT_FALSE(m.intersects(f)) << "marker " << i;
      // Only earlier markers are compared, so each pair is tested once.
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_FALSE(m.intersects(markers[j])) << "markers " << j << " and " << i;
    }
  }
}

// On 1000 by 500 the face spans 400 to 500 across, so its centre is 450, and it ends at 0.4 * 500
// = 200. The gap above the marker must be more than nothing and less than half the marker's 40.
TEST(PhotoKey, AMarkerSitsCentredJustUnderItsFaceWhenNothingIsInTheWay) {
  const std::vector<TBox> faces = {{0.4, 0.2, 0.1, 0.2}};
  const std::vector<QRectF> markers = PlaceMarkers(faces, 1000, 500, 40);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_DOUBLE_EQ(markers[0].center().x(), 450);
  EXPECT_GT(markers[0].top(), 200);
  EXPECT_LT(markers[0].top(), 200 + 40 * 0.5);
}

TEST(PhotoKey, AMarkerInTheWayOfTheNextRowGoesBelowIt) {
  // The face below begins before there is room for a marker: the marker goes under that face.
  const std::vector<TBox> faces = {{0.4, 0.1, 0.1, 0.2}, {0.42, 0.31, 0.1, 0.2}};
  const std::vector<QRectF> markers = PlaceMarkers(faces, 1000, 1000, 40);
  // The first face ends at 300 and the second begins at 310, which leaves 10 for a marker of 40.
  // The next free place is under the second face's end at 510.
  EXPECT_GT(markers[0].top(), 510);
  // The second face's own marker then has to give way and go further down, because the first one
  // already lies there.
  EXPECT_GT(markers[1].top(), markers[0].bottom());
}

// A face of 50 by 50 gives 25. Half of a very large or very small one is held between 0.06 and
// 0.025 of the photo's 500, that is 30 and 12.5. Without faces the size is 0.04 of it, 20.
TEST(PhotoKey, MarkersAreAboutHalfAFaceWithinTheirBounds) {
  EXPECT_DOUBLE_EQ(MarkerSize({{0, 0, 0.05, 0.1}}, 1000, 500), 25);
  EXPECT_DOUBLE_EQ(MarkerSize({{0, 0, 0.5, 0.5}}, 1000, 500), 500 * 0.06);
  EXPECT_DOUBLE_EQ(MarkerSize({{0, 0, 0.001, 0.001}}, 1000, 500), 500 * 0.025);
  EXPECT_DOUBLE_EQ(MarkerSize({}, 1000, 500), 500 * 0.04);
}

// Names match in either letter case. The variable starts as Letter so that taking A4 shows as a
// change, and a name that is refused leaves the last value in place.
TEST(PhotoKey, PaperByName) {
  TPaper paper = TPaper::Letter;
  EXPECT_TRUE(PaperNamed("A4", paper));
  EXPECT_EQ(paper, TPaper::A4);
  EXPECT_TRUE(PaperNamed("letter", paper));
  EXPECT_EQ(paper, TPaper::Letter);
  EXPECT_FALSE(PaperNamed("a3", paper));
  EXPECT_FALSE(PaperNamed("", paper));
  EXPECT_EQ(paper, TPaper::Letter);
}

}  // namespace

namespace {

// A photo read for sharing: reduced to the size asked for, its people in reading order, the
// language of the file whose tags are used.
class SharedPhotoFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    FPhoto = FFolder.filePath("wide.jpg").toStdString();
    // Wider than any size the tests ask for, so each load has to reduce it.
    QImage image(3000, 1000, QImage::Format_RGB32);
    image.fill(QColor(120, 100, 80));
    ASSERT_TRUE(image.save(QString::fromStdString(FPhoto), "JPG", 90));
  }
  QTemporaryDir FFolder;
  std::string FPhoto;
};

TEST_F(SharedPhotoFile, IsReducedWithItsPeopleInReadingOrderAndTheTagsLanguage) {
  ASSERT_EQ(WriteMwgRegions(FPhoto, MwgFace("Right", 0.8, 0.3, 0.05, 0.2) + "," +
                                        MwgFace("Front", 0.5, 0.8, 0.05, 0.2) + "," +
                                        MwgFace("Left", 0.2, 0.3, 0.05, 0.2)),
            0);
  // Run after the regions are written, on the same file; -overwrite_original keeps exiftool from
  // leaving a backup copy in the folder.
  ASSERT_EQ(
      std::system(
          ("exiftool -q -q -overwrite_original -XMP-dc:Language=cs '" + FPhoto + "'").c_str()),
      0);
  TSharedPhoto photo;
  std::string problem;
  ASSERT_TRUE(LoadSharedPhoto(FPhoto, 2560, photo, problem)) << problem;
  EXPECT_EQ(photo.Image.width(), 2560);
  // 1000 * 2560 / 3000 = 853.3, rounded to whole pixels.
  EXPECT_EQ(photo.Image.height(), 853);
  EXPECT_EQ(photo.Title, "wide.jpg");
  EXPECT_EQ(photo.Language, "cs");
  // Left and Right are centred at 0.3 and Front at 0.8, so they make two rows although they were
  // written in another order.
  ASSERT_EQ(photo.Rows.size(), 2u);
  EXPECT_EQ(NamesOf(photo.People()), (std::vector<std::string>{"Left", "Right", "Front"}));

  // A sidecar with regions decides who is there, and its language counts.
  const std::string sidecar = FPhoto + ".xmp";
  // The photo keeps its own three people and its Czech tag, so the results below can come only
  // from the sidecar.
  ASSERT_EQ(WriteMwgRegions(sidecar, MwgFace("Only", 0.5, 0.5, 0.1, 0.2)), 0);
  ASSERT_EQ(
      std::system(
          ("exiftool -q -q -overwrite_original -XMP-dc:Language=de '" + sidecar + "'").c_str()),
      0);
  // Loads into the object used before: people, language and image must be replaced, not added to.
  ASSERT_TRUE(LoadSharedPhoto(FPhoto, 1000, photo, problem)) << problem;
  EXPECT_EQ(photo.Image.width(), 1000);
  EXPECT_EQ(photo.Language, "de");
  EXPECT_EQ(NamesOf(photo.People()), std::vector<std::string>{"Only"});
}

TEST_F(SharedPhotoFile, WithoutALanguageInTheTagsItIsUndetermined) {
  ASSERT_EQ(WriteMwgRegions(FPhoto, MwgFace("Ann", 0.5, 0.5, 0.1, 0.2)), 0);
  TSharedPhoto photo;
  std::string problem;
  ASSERT_TRUE(LoadSharedPhoto(FPhoto, 500, photo, problem)) << problem;
  // "und" is the standard language code for undetermined, so the field is never left empty here.
  EXPECT_EQ(photo.Language, "und");
  EXPECT_EQ(photo.Image.width(), 500);
}

TEST_F(SharedPhotoFile, AMissingFileOrOneThatIsNoPhotoSaysWhy) {
  TSharedPhoto photo;
  std::string problem;
  EXPECT_FALSE(LoadSharedPhoto(FFolder.filePath("missing.jpg").toStdString(), 500, photo, problem));
  EXPECT_FALSE(problem.empty());
  const std::string text = FFolder.filePath("text.jpg").toStdString();
  // The name ends in .jpg but the content is text, so the failure has to come from the content.
  ASSERT_EQ(std::system(("echo hello > '" + text + "'").c_str()), 0);
  // Cleared so that the second failure must give a reason of its own.
  problem.clear();
  EXPECT_FALSE(LoadSharedPhoto(text, 500, photo, problem));
  EXPECT_FALSE(problem.empty());
}

}  // namespace
