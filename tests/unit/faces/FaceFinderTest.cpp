// The face finder on real photos (the labelled examples Debian's dlib ships) and on photos made
// from them: faces found where they are, none on blank photos, tiles merged without double
// boxes, the photo turned upright, bad input refused with a message; and foto --find-faces.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "DlibExamples.h"
#include "FaceFinder.h"
#include "PhotoPixels.h"

namespace {

namespace fs = std::filesystem;

const std::string& Examples = kDlibExamples;

struct TRect {
  int Left, Top, Width, Height;
};

double Overlap(const TRect& A, const TFoundFace& B) {
  int w = std::min(A.Left + A.Width, B.Left + B.Width) - std::max(A.Left, B.Left);
  int h = std::min(A.Top + A.Height, B.Top + B.Height) - std::max(A.Top, B.Top);
  if (w <= 0 || h <= 0) return 0;
  double both = double(w) * h;
  return both / (double(A.Width) * A.Height + double(B.Width) * B.Height - both);
}

// The boxes dlib's training.xml or testing.xml gives for the example photo Name.
std::vector<TRect> TruthOf(const std::string& Name) {
  std::vector<TRect> boxes;
  for (const TLabelledPhoto& photo : LabelledExamples())
    if (photo.Name == Name)
      for (const TLabelledBox& face : photo.Faces)
        boxes.push_back({face.Left, face.Top, face.Width, face.Height});
  return boxes;
}

// How many of the Found faces lie on Box (overlap of at least 0.4, as the evaluation counts).
int FacesOn(const TRect& Box, const std::vector<TFoundFace>& Found) {
  return static_cast<int>(std::count_if(
      Found.begin(), Found.end(), [&](const TFoundFace& f) { return Overlap(Box, f) >= 0.4; }));
}

class FaceFinderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Finder = new TFaceFinder(); }
  static void TearDownTestSuite() {
    delete Finder;
    Finder = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(Finder->Ready()) << Finder->Problem();
    ASSERT_TRUE(fs::exists(Examples + "training.xml")) << "bash scripts/setup installs libdlib19.1";
    char pattern[] = "/tmp/foto-faces-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(FFolder, error);
  }
  std::string Save(const QImage& Image, const std::string& Name) {
    std::string path = FFolder + "/" + Name;
    EXPECT_TRUE(Image.save(QString::fromStdString(path))) << path;
    return path;
  }

  static TFaceFinder* Finder;
  std::string FFolder;
};

TFaceFinder* FaceFinderTest::Finder = nullptr;

TEST_F(FaceFinderTest, FindsEachLabelledFaceOnceAndNothingElse) {
  for (const char* name : {"2008_002470.jpg", "2007_007763.jpg", "2008_004176.jpg"}) {
    SCOPED_TRACE(name);
    std::vector<TRect> truth = TruthOf(name);
    ASSERT_GE(truth.size(), 6u);
    TFaceSearch search = Finder->Find(Examples + name);
    ASSERT_EQ(search.Problem, "");
    QImage photo(QString::fromStdString(Examples + name));
    EXPECT_EQ(search.Width, photo.width());
    EXPECT_EQ(search.Height, photo.height());
    for (const TRect& box : truth)
      EXPECT_EQ(FacesOn(box, search.Faces), 1) << box.Left << "," << box.Top;
    EXPECT_EQ(search.Faces.size(), truth.size());
    for (const TFoundFace& face : search.Faces) {
      EXPECT_GE(face.Score, 0.5);
      EXPECT_LE(face.Score, 1.0);
    }
  }
}

TEST_F(FaceFinderTest, FacesComeInReadingOrder) {
  TFaceSearch search = Finder->Find(Examples + "2008_002470.jpg");
  ASSERT_EQ(search.Faces, InReadingOrder(search.Faces));
  // Its two rows of three: the back row first, each left to right.
  ASSERT_EQ(search.Faces.size(), 6u);
  for (int i : {0, 1, 3, 4}) EXPECT_LT(search.Faces[i].Left, search.Faces[i + 1].Left);
  for (int i = 0; i < 3; ++i) EXPECT_LT(search.Faces[i].Top, search.Faces[3].Top);
}

TEST(FaceOrder, RowByRowEachLeftToRight) {
  struct TCase {
    const char* What;
    std::vector<TFoundFace> Faces;
    std::vector<int> Lefts;  // of the faces, in reading order
  };
  std::vector<TCase> cases = {
      {"none", {}, {}},
      {"one row out of order",
       {{300, 10, 50, 50}, {100, 20, 50, 50}, {200, 0, 50, 50}},
       {100, 200, 300}},
      {"two rows",
       {{100, 200, 50, 50}, {300, 10, 50, 50}, {0, 210, 50, 50}, {50, 0, 50, 50}},
       {50, 300, 0, 100}},
      {"a row whose faces sit a little higher and lower",
       {{200, 115, 60, 60}, {100, 100, 60, 60}, {0, 125, 60, 60}},
       {0, 100, 200}},
  };
  for (const TCase& c : cases) {
    std::vector<int> lefts;
    for (const TFoundFace& face : InReadingOrder(c.Faces)) lefts.push_back(face.Left);
    EXPECT_EQ(lefts, c.Lefts) << c.What;
  }
}

TEST_F(FaceFinderTest, BlankPhotosHaveNoFaces) {
  struct TCase {
    int Width, Height;
    QColor Colour;
  };
  for (const TCase& c : std::vector<TCase>{
           {640, 480, Qt::black}, {1, 1, Qt::gray}, {3000, 2000, Qt::white}, {2, 900, Qt::black}}) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    QImage image(c.Width, c.Height, QImage::Format_RGB32);
    image.fill(c.Colour);
    TFaceSearch search = Finder->Find(Save(image, "blank.png"));
    EXPECT_EQ(search.Problem, "");
    EXPECT_EQ(search.Width, c.Width);
    EXPECT_EQ(search.Height, c.Height);
    EXPECT_TRUE(search.Faces.empty()) << search.Faces.size();
  }
}

// Checks that a Width x Height photo with one face (that of bald_guys.jpg at 1464, 71, 277 x
// 345, in a crop of 400 x 440 reduced to CropWidth) at each of Places has each of them found
// once, and nothing else.
void ExpectEachPlacedFaceOnce(TFaceFinder& Finder, const std::string& Path, int Width, int Height,
                              int CropWidth, const std::vector<std::pair<int, int>>& Places) {
  QImage face = QImage(QString::fromStdString(Examples + "bald_guys.jpg"))
                    .copy(1400, 20, 400, 440)
                    .scaledToWidth(CropWidth, Qt::SmoothTransformation);
  double scale = CropWidth / 400.0;
  QImage canvas(Width, Height, QImage::Format_RGB32);
  canvas.fill(QColor(90, 110, 100));
  std::vector<TRect> placed;
  QPainter paint(&canvas);
  for (auto [x, y] : Places) {
    paint.drawImage(x, y, face);
    placed.push_back({x + static_cast<int>(64 * scale), y + static_cast<int>(51 * scale),
                      static_cast<int>(277 * scale), static_cast<int>(345 * scale)});
  }
  paint.end();
  ASSERT_TRUE(canvas.save(QString::fromStdString(Path)));
  TFaceSearch search = Finder.Find(Path);
  ASSERT_EQ(search.Problem, "");
  for (const TRect& box : placed)
    EXPECT_EQ(FacesOn(box, search.Faces), 1) << box.Left << "," << box.Top;
  EXPECT_EQ(search.Faces.size(), placed.size());
}

// A face small in a large photo, on the edges and corners where tiles meet and overlap, is
// found by the tiles, and once: the whole photo alone sees it a few pixels wide. In 3200 x 2400,
// the tiles are 800 pixels, starting every 600 across and 533 down; the faces about 70 wide.
TEST_F(FaceFinderTest, SmallFacesAcrossTileEdgesAreFoundOnce) {
  ExpectEachPlacedFaceOnce(
      *Finder, FFolder + "/edges.png", 3200, 2400, 100,
      {{750, 300}, {1350, 1030}, {2450, 1550}, {1810, 1800}, {2950, 500}, {300, 2200}});
}

// A row of faces some 42 pixels wide in a 4800 x 3200 photo: the quarter tiles see them about
// 18 pixels wide, too few to be sure of them; the finer tiles around them find each once.
TEST_F(FaceFinderTest, ARowOfTinyFacesIsFoundByFinerTiles) {
  std::vector<std::pair<int, int>> row;
  for (int i = 0; i < 10; ++i) row.push_back({1900 + i * 60, 1500 + (i % 2) * 30});
  ExpectEachPlacedFaceOnce(*Finder, FFolder + "/row.png", 4800, 3200, 60, row);
}

// The boxes and scores an independent implementation of the same network (OpenCV 4.6's
// deep-learning module, built from the same weights) gave with this finder's passes and
// merging: within a pixel and 1e-3 of them. One photo seen whole, one in tiles.
TEST_F(FaceFinderTest, BoxesAndScoresAreThoseOfAnotherImplementationOfTheNetwork) {
  struct TBox {
    int Left, Top, Width, Height;
    double Score;
  };
  struct TCase {
    const char* Name;
    double MinScore;
    std::vector<TBox> Boxes;
  };
  const std::vector<TCase> cases = {
      {"2008_002470.jpg",
       0.05,
       {{188, 77, 29, 45, 0.956362},
        {239, 63, 38, 52, 0.994482},
        {329, 39, 40, 64, 0.994218},
        {162, 120, 21, 33, 0.050626},
        {56, 146, 41, 57, 0.986306},
        {155, 166, 28, 37, 0.987495},
        {278, 167, 46, 63, 0.997485}}},
      {"bald_guys.jpg", 0.3, {{67, 16, 157, 248, 0.986229},     {339, 25, 103, 144, 0.958901},
                              {323, 203, 112, 167, 0.713365},   {565, 37, 148, 258, 0.984063},
                              {885, 79, 144, 209, 0.992382},    {1464, 71, 277, 345, 0.999659},
                              {63, 332, 152, 231, 0.990714},    {326, 424, 130, 175, 0.998143},
                              {476, 453, 21, 46, 0.322768},     {565, 358, 160, 269, 0.978368},
                              {876, 377, 159, 214, 0.985726},   {1823, 405, 105, 157, 0.964138},
                              {1643, 689, 93, 123, 0.647230},   {73, 674, 141, 199, 0.994662},
                              {1060, 694, 175, 263, 0.989637},  {248, 925, 52, 109, 0.307858},
                              {386, 768, 227, 299, 0.999093},   {780, 759, 159, 251, 0.980631},
                              {56, 969, 132, 170, 0.994596},    {228, 1066, 57, 104, 0.311658},
                              {1124, 1058, 123, 159, 0.994535}, {67, 1230, 164, 255, 0.981447},
                              {353, 1205, 206, 282, 0.996670},  {773, 1174, 158, 269, 0.977478},
                              {1088, 1256, 159, 239, 0.993426}, {1450, 1313, 119, 157, 0.992327},
                              {1797, 1300, 139, 170, 0.995516}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFindOptions options;
    options.MinScore = c.MinScore;
    TFaceSearch search = Finder->Find(Examples + c.Name, options);
    ASSERT_EQ(search.Problem, "");
    ASSERT_EQ(search.Faces.size(), c.Boxes.size());
    for (const TBox& want : c.Boxes) {
      auto near = [&](const TFoundFace& f) {
        return std::abs(f.Left - want.Left) <= 1 && std::abs(f.Top - want.Top) <= 1 &&
               std::abs(f.Width - want.Width) <= 1 && std::abs(f.Height - want.Height) <= 1;
      };
      auto found = std::find_if(search.Faces.begin(), search.Faces.end(), near);
      ASSERT_NE(found, search.Faces.end()) << want.Left << "," << want.Top;
      EXPECT_NEAR(found->Score, want.Score, 1e-3) << want.Left << "," << want.Top;
    }
  }
}

// The passes run on several threads at once: the faces are the same, in the same order, with
// the same scores, however many there are.
TEST_F(FaceFinderTest, AnyNumberOfThreadsFindsTheSameFaces) {
  const std::thread::id searching = std::this_thread::get_id();
  TFindOptions options;
  options.MinScore = 0.1;
  options.Threads = 1;
  TFaceSearch one = Finder->Find(Examples + "bald_guys.jpg", options);
  ASSERT_EQ(one.Problem, "");
  ASSERT_GT(one.Faces.size(), 20u);
  // Several threads, and the progress told on the searching thread all the same.
  options.Threads = 5;
  std::vector<double> shares;
  bool elsewhere = false;
  options.Progress = [&](double Share) {
    shares.push_back(Share);
    elsewhere = elsewhere || std::this_thread::get_id() != searching;
  };
  TFaceSearch many = Finder->Find(Examples + "bald_guys.jpg", options);
  EXPECT_EQ(many.Faces, one.Faces);
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(shares.empty());
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);
}

// Photos of sizes that are no multiple of anything the network works in, some just over a
// tile, one a strip, one whose side is one pixel more than the network's input: the face is
// found, once.
TEST_F(FaceFinderTest, AFaceIsFoundInPhotosOfOddSizes) {
  struct TCase {
    int Width, Height, CropWidth;
    std::pair<int, int> Place;
  };
  for (const TCase& c : std::vector<TCase>{{401, 441, 400, {1, 0}},
                                           {513, 97, 80, {211, 3}},
                                           {97, 513, 80, {9, 301}},
                                           {769, 1031, 150, {617, 869}},
                                           {1283, 769, 90, {1, 677}},
                                           {3001, 1999, 110, {1497, 1001}}}) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    ExpectEachPlacedFaceOnce(*Finder, FFolder + "/odd.png", c.Width, c.Height, c.CropWidth,
                             {c.Place});
  }
}

TEST_F(FaceFinderTest, OneFaceFillingThePhotoIsFound) {
  QImage face = QImage(QString::fromStdString(Examples + "bald_guys.jpg")).copy(1440, 40, 330, 400);
  TFaceSearch search = Finder->Find(Save(face, "face.png"));
  ASSERT_EQ(search.Problem, "");
  ASSERT_EQ(search.Faces.size(), 1u);
  EXPECT_GT(search.Faces[0].Width * search.Faces[0].Height, 330 * 400 / 3);
}

// A photo stored on its side with an EXIF orientation is searched turned upright: the faces
// are where they are in the upright photo.
TEST_F(FaceFinderTest, SidewaysPhotoIsSearchedUpright) {
  std::string name = "2008_002470.jpg";
  TFaceSearch upright = Finder->Find(Examples + name);
  QImage stored =
      QImage(QString::fromStdString(Examples + name)).transformed(QTransform().rotate(-90));
  std::string ppm = Save(stored, "stored.ppm"), jpeg = FFolder + "/stored.jpg";
  std::string command = "cjpeg -quality 95 '" + ppm + "' > '" + jpeg +
                        "' && exiftool -q -overwrite_original -Orientation#=6 '" + jpeg + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TFaceSearch turned = Finder->Find(jpeg);
  ASSERT_EQ(turned.Problem, "");
  EXPECT_EQ(turned.Width, upright.Width);
  EXPECT_EQ(turned.Height, upright.Height);
  ASSERT_EQ(turned.Faces.size(), upright.Faces.size());
  for (const TFoundFace& face : upright.Faces)
    EXPECT_EQ(FacesOn({face.Left, face.Top, face.Width, face.Height}, turned.Faces), 1);

  // The same stored frame without its own orientation, turned as its tags say.
  std::string plain = FFolder + "/plain.jpg";
  command = "cjpeg -quality 95 '" + ppm + "' > '" + plain + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TFindOptions told;
  told.Orientation = 6;
  TFaceSearch byTags = Finder->Find(plain, told);
  EXPECT_EQ(byTags.Width, upright.Width);
  ASSERT_EQ(byTags.Faces.size(), upright.Faces.size());
  for (const TFoundFace& face : upright.Faces)
    EXPECT_EQ(FacesOn({face.Left, face.Top, face.Width, face.Height}, byTags.Faces), 1);
  EXPECT_EQ(Finder->Find(plain).Width, upright.Height);
}

// Each EXIF orientation puts each stored pixel where the toolkit's mirroring and turning of the
// whole picture put it.
TEST(WholePhoto, EachOrientationTurnsThePixelsUpright) {
  QImage stored(3, 2, QImage::Format_RGB888);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) stored.setPixelColor(x, y, QColor(40 * x + 10, 100 * y + 20, 7));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(stored.save(&buffer, "PNG"));
  std::string bytes(png.constData(), static_cast<std::size_t>(png.size()));
  struct TCase {
    int Orientation;
    bool Mirror;
    int Degrees;
  };
  for (const TCase& c : std::vector<TCase>{{1, false, 0},
                                           {2, true, 0},
                                           {3, false, 180},
                                           {4, true, 180},
                                           {5, true, 270},
                                           {6, false, 90},
                                           {7, true, 90},
                                           {8, false, 270}}) {
    SCOPED_TRACE(c.Orientation);
    QImage want = c.Mirror ? stored.mirrored(true, false) : stored;
    want = want.transformed(QTransform().rotate(c.Degrees));
    TRgbPixels got = DecodeUprightRgb(bytes, c.Orientation, 100);
    ASSERT_EQ(got.Problem, "");
    ASSERT_EQ(got.Width, want.width());
    ASSERT_EQ(got.Height, want.height());
    for (int y = 0; y < got.Height; ++y)
      for (int x = 0; x < got.Width; ++x) {
        const uint8_t* p = &got.Rgb[(static_cast<std::size_t>(y) * got.Width + x) * 3];
        EXPECT_EQ(QColor(p[0], p[1], p[2]), want.pixelColor(x, y)) << x << "," << y;
      }
  }
  EXPECT_NE(DecodeUprightRgb(bytes, 1, 5).Problem.find("too large"), std::string::npos);
}

TEST_F(FaceFinderTest, BadPhotosGiveAMessageAndNoFaces) {
  std::ifstream in(Examples + "2008_002470.jpg", std::ios::binary);
  std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(jpeg.size(), 1000u);
  // The same JPEG claiming 20000 x 20000 pixels in its frame header.
  std::string huge = jpeg;
  std::size_t frame = huge.find("\xFF\xC0");
  if (frame == std::string::npos) frame = huge.find("\xFF\xC2");
  ASSERT_NE(frame, std::string::npos);
  for (std::size_t at : {frame + 5, frame + 7}) {
    huge[at] = static_cast<char>(20000 >> 8);
    huge[at + 1] = static_cast<char>(20000 & 0xFF);
  }
  struct TCase {
    const char* What;
    std::string Bytes;
    const char* Problem;
  };
  std::vector<TCase> cases = {
      {"over 200 megapixels", huge, "too large"},
      {"cut inside its header", jpeg.substr(0, 300), "cannot be read"},
      {"no photo", "just some text\n", "not a photo"},
      {"empty", "", "not a photo"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string path = FFolder + "/bad.jpg";
    std::ofstream(path, std::ios::binary) << c.Bytes;
    TFaceSearch search = Finder->Find(path);
    EXPECT_NE(search.Problem.find(c.Problem), std::string::npos) << search.Problem;
    EXPECT_TRUE(search.Faces.empty());
  }
  TFaceSearch missing = Finder->Find(FFolder + "/missing.jpg");
  EXPECT_NE(missing.Problem, "");
  TFaceSearch folder = Finder->Find(FFolder);
  EXPECT_NE(folder.Problem, "");
}

TEST_F(FaceFinderTest, DamagedPhotoGivesTheFacesInWhatDecodes) {
  std::ifstream in(Examples + "2008_002470.jpg", std::ios::binary);
  std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string path = FFolder + "/cut.jpg";
  std::ofstream(path, std::ios::binary) << jpeg.substr(0, jpeg.size() * 2 / 3);
  TFaceSearch search = Finder->Find(path);
  EXPECT_EQ(search.Problem, "");
  EXPECT_GT(search.Width, 0);
  // The back row of three is in the first two thirds of the file.
  EXPECT_GE(search.Faces.size(), 3u);
}

TEST_F(FaceFinderTest, ProgressRunsToTheEndAndCancellingEndsWithNoFaces) {
  std::vector<double> shares;
  TFindOptions options;
  options.Progress = [&](double Share) { shares.push_back(Share); };
  TFaceSearch search = Finder->Find(Examples + "bald_guys.jpg", options);
  ASSERT_FALSE(shares.empty());
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);
  EXPECT_FALSE(search.Faces.empty());

  int polls = 0;
  options.Progress = nullptr;
  options.Cancelled = [&] { return ++polls > 1; };
  TFaceSearch cancelled = Finder->Find(Examples + "bald_guys.jpg", options);
  EXPECT_TRUE(cancelled.Faces.empty());
  EXPECT_EQ(polls, 2);
}

TEST_F(FaceFinderTest, MinScoreCutsTheFaces) {
  TFindOptions all, sure;
  all.MinScore = 0.05;
  sure.MinScore = 0.99;
  TFaceSearch many = Finder->Find(Examples + "2008_002470.jpg", all);
  TFaceSearch few = Finder->Find(Examples + "2008_002470.jpg", sure);
  EXPECT_GT(many.Faces.size(), few.Faces.size());
  for (const TFoundFace& face : few.Faces) EXPECT_GE(face.Score, 0.99);
}

TEST(FaceFinderWeights, MissingOrDamagedWeightsSayWhatToDo) {
  char pattern[] = "/tmp/foto-weights-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  TFaceFinder none(folder);
  EXPECT_FALSE(none.Ready());
  EXPECT_NE(none.Problem().find("scripts/setup"), std::string::npos) << none.Problem();
  EXPECT_EQ(none.Find(Examples + "2008_002470.jpg").Problem, none.Problem());

  // The real manifest with its weight file cut short.
  TFaceFinder real;
  ASSERT_TRUE(real.Ready()) << real.Problem();
  std::string source = FOTO_TEST_WEIGHTS;
  fs::copy_file(source + "/ssd_mobilenetv1_model-weights_manifest.json",
                folder + "/ssd_mobilenetv1_model-weights_manifest.json");
  std::ifstream in(source + "/ssd_mobilenetv1_model.bin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(folder + "/ssd_mobilenetv1_model.bin", std::ios::binary)
      << bytes.substr(0, bytes.size() / 2);
  TFaceFinder cut(folder);
  EXPECT_FALSE(cut.Ready());
  EXPECT_NE(cut.Problem().find("damaged"), std::string::npos) << cut.Problem();
  fs::remove_all(folder);
}

// Runs Command with no display, no session bus and a home of its own; gives its exit status and
// what it wrote to Out and Err.
int RunHeadless(const std::string& Arguments, std::string& Out, std::string& Err) {
  char pattern[] = "/tmp/foto-cli-XXXXXX";
  if (!mkdtemp(pattern)) return -1;
  std::string folder = pattern;
  std::string command = "env -i HOME='" + folder + "' PATH=/usr/bin:/bin XDG_RUNTIME_DIR='" +
                        folder + "' DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder +
                        "/none '" FOTO_PROGRAM "' " + Arguments + " >'" + folder + "/out' 2>'" +
                        folder + "/err'";
  int status = std::system(command.c_str());
  auto read = [&](const char* Name) {
    std::ifstream in(folder + "/" + Name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  Out = read("out");
  Err = read("err");
  fs::remove_all(folder);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FindFacesCommand, PrintsAFaceALineAndGoesOnPastAPhotoItCannotRead) {
  std::string out, err;
  std::string a = Examples + "2008_002470.jpg", b = Examples + "2008_001009.jpg";
  int status = RunHeadless("--find-faces '" + a + "' /nonexistent.jpg '" + b + "'", out, err);
  EXPECT_EQ(status, 1) << err;
  std::istringstream lines(out);
  std::map<std::string, int> perPhoto;
  for (std::string text; std::getline(lines, text);) {
    // PATH, then four whole numbers and a score of three decimals, tab between.
    std::vector<std::string> fields;
    for (std::size_t from = 0, tab;; from = tab + 1) {
      tab = text.find('\t', from);
      fields.push_back(text.substr(from, tab == std::string::npos ? tab : tab - from));
      if (tab == std::string::npos) break;
    }
    ASSERT_EQ(fields.size(), 6u) << text;
    for (int i = 1; i <= 4; ++i)
      EXPECT_EQ(fields[i].find_first_not_of("0123456789"), std::string::npos) << text;
    const std::string& score = fields[5];
    EXPECT_TRUE(score.size() == 5 && (score.starts_with("0.") || score == "1.000") &&
                score.find_first_not_of("0123456789", 2) == std::string::npos)
        << text;
    ++perPhoto[fields[0]];
  }
  EXPECT_EQ(perPhoto[a], static_cast<int>(TruthOf("2008_002470.jpg").size()));
  EXPECT_EQ(perPhoto[b], static_cast<int>(TruthOf("2008_001009.jpg").size()));
  EXPECT_EQ(perPhoto.size(), 2u);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("/nonexistent.jpg"), std::string::npos) << err;

  EXPECT_EQ(RunHeadless("--find-faces --min-score 0.999 '" + a + "'", out, err), 0) << err;
  EXPECT_LT(std::count(out.begin(), out.end(), '\n'), perPhoto[a]);
  for (const char* wrong :
       {"--find-faces", "--find-faces --min-score 2 x.jpg", "--min-score 0.5 x.jpg"})
    EXPECT_EQ(RunHeadless(wrong, out, err), 2) << wrong;
}

// The same photo as HEIC, AVIF, WebP and TIFF: every face of it found in each, where it is.
TEST(FindFacesCommand, FindsTheFacesInEveryFormat) {
  char pattern[] = "/tmp/foto-formats-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::string folder = pattern, source = Examples + "2008_002470.jpg";
  std::vector<TRect> truth = TruthOf("2008_002470.jpg");
  ASSERT_FALSE(truth.empty());
  const struct {
    const char* Name;
    std::string Command;
  } makers[] = {
      {"photo.heic", "heif-enc -q 92 '" + source + "' -o '" + folder + "/photo.heic' >/dev/null"},
      {"photo.avif",
       "heif-enc -A -q 92 '" + source + "' -o '" + folder + "/photo.avif' >/dev/null"},
      {"photo.webp", "cwebp -quiet -q 92 '" + source + "' -o '" + folder + "/photo.webp'"},
      {"photo.tif", "convert '" + source + "' '" + folder + "/photo.tif'"},
  };
  std::string arguments = "--find-faces";
  for (const auto& maker : makers) {
    ASSERT_EQ(std::system(maker.Command.c_str()), 0) << maker.Command;
    arguments += " '" + folder + "/" + maker.Name + "'";
  }
  std::string out, err;
  EXPECT_EQ(RunHeadless(arguments, out, err), 0) << err;
  std::map<std::string, std::vector<TFoundFace>> found;
  std::istringstream lines(out);
  for (std::string path; std::getline(lines, path, '\t');) {
    TFoundFace face;
    lines >> face.Left >> face.Top >> face.Width >> face.Height >> face.Score;
    lines.ignore(1);
    found[path.substr(path.rfind('/') + 1)].push_back(face);
  }
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.Name);
    EXPECT_EQ(found[maker.Name].size(), truth.size());
    for (const TRect& box : truth) EXPECT_EQ(FacesOn(box, found[maker.Name]), 1);
  }
  fs::remove_all(folder);
}

}  // namespace
