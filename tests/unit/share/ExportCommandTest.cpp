// foto --export-html and --export-key as a script runs them, without a display: their exit
// statuses and messages, and the photo key as a reader sees it, rendered by pdftoppm.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MwgRegions.h"
#include "PhotoKey.h"

namespace {

// What a run of the program left: its exit status and what it wrote on standard error.
struct TRun {
  // Stays -1 for a run that ended by a signal, which matches none of the statuses 0, 1 and 2 the
  // tests expect.
  int Status = -1;
  std::string Errors;
};

// Wraps a text in single quotes for the shell. An apostrophe cannot stand inside them, so it
// closes the quotes, follows as \' and opens them again: O'Brien becomes 'O'\''Brien'.
std::string Quoted(const std::string& Text) {
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Gives the bytes of a file as they are, or an empty string when the file cannot be opened; a
// missing file therefore looks like an empty one.
std::string Read(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program with Arguments, with no display to reach; Environment goes before it.
TRun RunProgram(const std::string& Arguments, const std::string& Errors,
                const std::string& Environment = "") {
  // env takes its -u options first, then assignments, then the program, so Environment has to
  // stand between them. Arguments goes in unquoted because it holds several words: callers quote
  // each path themselves.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              Environment + " " + Quoted(FOTO_PROGRAM) + " " + Arguments + " 2>" +
                              Quoted(Errors) + " >/dev/null";
  int status = std::system(command.c_str());
  // The list in braces is evaluated from left to right, after the shell has returned, so the error
  // file is complete when it is read. The shell's 2> empties that file at each run, and no message
  // is left over from an earlier one.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(Errors)};
}

// A group of faces in two rows, drawn in a colour of their own on grey, each tagged as a face.
struct TFace {
  const char* Name;
  // Pixels of the photo; Left and Top are the corner, while the region tags want the centre.
  int Left, Top, Width, Height;
};
constexpr int PhotoWidth = 900, PhotoHeight = 600;
// Listed in reading order. The upper row begins at 70 to 100 and ends by 210, the lower one begins
// at 330, so small differences of height within a row must not split it.
const TFace kFaces[] = {
    {"Ana", 120, 80, 90, 110},  {"Bořek", 400, 100, 90, 110},  {"Cecílie", 680, 70, 90, 110},
    {"Dan", 250, 330, 90, 110}, {"Eliška", 560, 340, 90, 110},
};
// Has to satisfy IsFace, while the grey around it (128 in each channel) must not.
const QColor FaceColor(200, 30, 40);

// Each test gets a new folder with one tagged photo in it, and the folder goes away with the
// fixture. Tests run the program through Foto and compare the photo with PhotoBytes afterwards to
// see that an export left it alone.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    Photo = Path("class.jpg");
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    {
      // The block ends the painter before the image is saved.
      QPainter painter(&image);
      for (const TFace& f : kFaces) painter.fillRect(f.Left, f.Top, f.Width, f.Height, FaceColor);
    }
    ASSERT_TRUE(image.save(QString::fromStdString(Photo), "JPG", 95));
    std::string regions;
    // Regions are given by centre and size as fractions of the photo. Ana's left 120 and width 90
    // give the centre (120 + 45) / 900 = 0.183 and the width 90 / 900 = 0.1.
    for (const TFace& f : kFaces)
      regions +=
          (regions.empty() ? "" : ",") + MwgFace(f.Name, (f.Left + f.Width / 2.0) / PhotoWidth,
                                                 (f.Top + f.Height / 2.0) / PhotoHeight,
                                                 static_cast<double>(f.Width) / PhotoWidth,
                                                 static_cast<double>(f.Height) / PhotoHeight);
    ASSERT_EQ(WriteMwgRegions(Photo, regions), 0);
    // Read after the tags are written, since writing them changes the file.
    PhotoBytes = Read(Photo);
  }
  std::string Path(const std::string& Name) const {
    return FFolder.filePath(QString::fromStdString(Name)).toStdString();
  }
  // All runs of a test share one error file, so a run's messages are kept in TRun and not looked
  // up later.
  TRun Foto(const std::string& Arguments, const std::string& Environment = "") const {
    return RunProgram(Arguments, Path("errors.txt"), Environment);
  }

  QTemporaryDir FFolder;
  std::string Photo;
  std::string PhotoBytes;
};

// The bounding boxes of the patches of pixels that Match, in an image.
std::vector<QRect> Patches(const QImage& Image, const std::function<bool(QColor)>& Match) {
  // Scans row by row and, at the first unseen matching pixel, fills the patch through its four
  // neighbours while its bounding box grows. The stack is a vector, so a large patch needs no deep
  // recursion.
  std::vector<QRect> patches;
  std::vector<char> seen(static_cast<std::size_t>(Image.width()) * Image.height(), 0);
  auto index = [&Image](int x, int y) { return static_cast<std::size_t>(y) * Image.width() + x; };
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      if (seen[index(x, y)] || !Match(Image.pixelColor(x, y))) continue;
      QRect patch(x, y, 1, 1);
      std::vector<QPoint> stack = {{x, y}};
      seen[index(x, y)] = 1;
      while (!stack.empty()) {
        QPoint p = stack.back();
        stack.pop_back();
        patch |= QRect(p, QSize(1, 1));
        for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
          QPoint q = p + d;
          if (q.x() < 0 || q.y() < 0 || q.x() >= Image.width() || q.y() >= Image.height() ||
              seen[index(q.x(), q.y())] || !Match(Image.pixelColor(q)))
            continue;
          // Marked when pushed, not when popped, so that no pixel gets onto the stack twice.
          seen[index(q.x(), q.y())] = 1;
          stack.push_back(q);
        }
      }
      // Stray pixels of the edges are no patch.
      if (patch.width() > 3 && patch.height() > 3) patches.push_back(patch);
    }
  // A patch inside another (within a digit of a marker) is part of it.
  std::vector<QRect> outer;
  for (const QRect& patch : patches)
    if (std::none_of(patches.begin(), patches.end(), [&patch](const QRect& other) {
          // A rectangle contains itself, so without the first condition every patch would be
          // dropped.
          return other != patch && other.contains(patch);
        }))
      outer.push_back(patch);
  return outer;
}

// The limits are wide because JPEG compression, scaling and rendering shift the colour drawn.
bool IsFace(QColor c) {
  return c.red() > 150 && c.green() < 90 && c.blue() < 100;
}
bool IsMarker(QColor c) {
  return std::abs(c.red() - MarkerColor.red()) < 40 &&
         std::abs(c.green() - MarkerColor.green()) < 40 && c.blue() < 80;
}

// Each face of the key has its marker below it, and no marker lies on a face.
void ExpectMarkersBelowTheFaces(const QImage& Key) {
  // A failed ASSERT leaves only this function; the caller goes on with its own checks.
  ASSERT_FALSE(Key.isNull());
  std::vector<QRect> faces = Patches(Key, IsFace), markers = Patches(Key, IsMarker);
  ASSERT_EQ(faces.size(), std::size(kFaces));
  ASSERT_EQ(markers.size(), std::size(kFaces));
  for (const QRect& face : faces) {
    // A marker counts for a face when its centre is strictly between the face's sides and its top
    // is less than half a face's height below it. Exactly one must do so, which catches both a
    // missing marker and a neighbour's marker that strayed here.
    int below = 0;
    for (const QRect& marker : markers) {
      EXPECT_FALSE(marker.intersects(face));
      const int centre = marker.center().x();
      if (centre > face.left() && centre < face.right() && marker.top() > face.bottom() &&
          marker.top() < face.bottom() + face.height() / 2)
        ++below;
    }
    EXPECT_EQ(below, 1) << "face at " << face.x() << "," << face.y();
  }
}

TEST_F(Export, TheKeyAsAPdfHasEachMarkerBelowItsFace) {
  // The space in the name also tests that the path stays one argument.
  const std::string key = Path("class key.pdf");
  TRun run = Foto("--export-key " + Quoted(Photo) + " " + Quoted(key));
  ASSERT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Errors, "");
  // With -singlefile the page is written as rendered.png, without a page number in the name. At 72
  // pixels an inch one pixel is one point.
  ASSERT_EQ(std::system(
                ("pdftoppm -r 72 -png -singlefile " + Quoted(key) + " " + Quoted(Path("rendered")))
                    .c_str()),
            0);
  QImage rendered(QString::fromStdString(Path("rendered.png")));
  ExpectMarkersBelowTheFaces(rendered);
  // A4 landscape at 72 pixels an inch, by default in a locale that measures in metres.
  EXPECT_EQ(rendered.width(), 842);
  EXPECT_EQ(rendered.height(), 595);
  EXPECT_EQ(Read(Photo), PhotoBytes);
}

TEST_F(Export, TheKeyAsAPngHasTheSameLayout) {
  // The upper-case ending must still choose a PNG.
  const std::string key = Path("key.PNG");
  TRun run = Foto("--export-key --paper letter " + Quoted(Photo) + " " + Quoted(key));
  ASSERT_EQ(run.Status, 0) << run.Errors;
  QImage image(QString::fromStdString(key), "PNG");
  ExpectMarkersBelowTheFaces(image);
  EXPECT_EQ(image.width(), 1650);  // Letter landscape at 150 pixels an inch
  EXPECT_EQ(image.height(), 1275);
}

// At 150 pixels an inch A4 landscape is 297 / 25.4 * 150 = 1754 by 210 / 25.4 * 150 = 1240, and
// Letter is 1650 by 1275. The last two cases ask for the paper the locale would not give, so the
// option has to win.
TEST_F(Export, ThePaperFollowsTheLocaleUnlessAsked) {
  struct TCase {
    const char* Environment;
    const char* Options;
    int Width, Height;
  } cases[] = {
      {"LC_ALL=en_US.UTF-8", "", 1650, 1275},
      {"LC_ALL=cs_CZ.UTF-8", "", 1754, 1240},
      {"LC_ALL=en_GB.UTF-8", "", 1754, 1240},
      {"LC_ALL=en_US.UTF-8", "--paper A4", 1754, 1240},
      {"LC_ALL=de_DE.UTF-8", "--paper Letter", 1650, 1275},
  };
  for (const TCase& c : cases) {
    const std::string key = Path("key.png");
    TRun run =
        Foto(std::string("--export-key ") + c.Options + " " + Quoted(Photo) + " " + Quoted(key),
             c.Environment);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    QImage image(QString::fromStdString(key), "PNG");
    EXPECT_EQ(image.width(), c.Width) << c.Environment << " " << c.Options;
    EXPECT_EQ(image.height(), c.Height) << c.Environment << " " << c.Options;
  }
}

TEST_F(Export, TheWebPageHoldsThePhotoAndThePeople) {
  const std::string page = Path("class.html");
  TRun run = Foto("--export-html " + Quoted(Photo) + " " + Quoted(page));
  ASSERT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Errors, "");
  const std::string html = Read(page);
  // rfind from position 0 can match only at the start, so this asks whether the page begins with
  // the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("src=\"data:image/jpeg;base64,/9j/"), std::string::npos);
  EXPECT_NE(html.find("width=\"900\" height=\"600\""), std::string::npos);
  std::size_t at = 0;
  for (const char* name : {"Ana", "Bořek", "Cecílie", "Dan", "Eliška"}) {
    // Each search starts at the previous match, so a name that comes too early in the page is not
    // found. Once one is missing, the later ones fail too.
    at = html.find(std::string("<span class=\"name\">") + name + "</span>", at);
    EXPECT_NE(at, std::string::npos) << name << " is not listed in reading order";
  }
  EXPECT_EQ(Read(Photo), PhotoBytes);
}

// A photo it cannot read: status 1 and one line on standard error that names the photo; nothing
// is written.
TEST_F(Export, APhotoThatCannotBeReadEndsWithOneLineAndStatus1) {
  std::ofstream(Path("notes.jpg")) << "not a photo";
  std::ofstream(Path("empty.jpg"));
  std::filesystem::create_directory(Path("folder.jpg"));
  // One file is absent, one holds text, one is empty and one is a folder: four ways to fail that
  // must look the same to a script.
  for (std::string name : {"missing.jpg", "notes.jpg", "empty.jpg", "folder.jpg"}) {
    for (std::string command : {"--export-html", "--export-key"}) {
      const std::string photo = Path(name), out = Path("out");
      TRun run = Foto(command + " " + Quoted(photo) + " " + Quoted(out));
      EXPECT_EQ(run.Status, 1) << command << " " << name;
      // The line has to begin with the program and the photo's path, then the reason.
      EXPECT_EQ(run.Errors.rfind(std::string(FOTO_PROGRAM) + ": " + photo + ": ", 0), 0u)
          << run.Errors;
      EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
      EXPECT_FALSE(std::filesystem::exists(out)) << command << " " << name;
    }
  }
}

TEST_F(Export, AFileThatCannotBeWrittenEndsWithOneLineAndStatus1) {
  for (std::string command : {"--export-html", "--export-key"}) {
    TRun run = Foto(command + " " + Quoted(Photo) + " " + Quoted(Path("no/such/folder/out")));
    EXPECT_EQ(run.Status, 1) << command;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
    // The photo itself is never the output.
    run = Foto(command + " " + Quoted(Photo) + " " + Quoted(Photo));
    // Naming the photo as its own output must fail before anything is written; the bytes are
    // compared below.
    EXPECT_EQ(run.Status, 1) << command;
    EXPECT_NE(run.Errors.find("the photo itself"), std::string::npos) << run.Errors;
    EXPECT_EQ(Read(Photo), PhotoBytes);
  }
}

TEST_F(Export, AWrongCommandLineSaysHowToUseIt) {
  const std::string p = Quoted(Photo), o = Quoted(Path("out.html"));
  // Each message is a fragment looked for in the errors. A wrong command line ends with status 2,
  // which a script can tell from the 1 of a file that failed.
  const std::pair<std::string, std::string> cases[] = {
      {"--export-html " + p, "--export-html takes a photo and the file to write"},
      {"--export-key " + p + " " + o + " " + o, "--export-key takes a photo and the file"},
      {"--export-key --paper a3 " + p + " " + o, "--paper takes a4 or letter"},
      {"--export-key --paper", "--paper takes a4 or letter"},
      {"--export-html --paper a4 " + p + " " + o, "--paper goes with --export-key"},
      {"--export-html --export-key " + p + " " + o, "one export at a time"},
      {"--export-html --find-faces " + p + " " + o, "--export-html takes a photo"},
  };
  for (const auto& [arguments, message] : cases) {
    TRun run = Foto(arguments);
    EXPECT_EQ(run.Status, 2) << arguments;
    EXPECT_NE(run.Errors.find(message), std::string::npos) << arguments << ": " << run.Errors;
  }
  // Every complete command above names this file, so one check after the loop covers them all.
  EXPECT_FALSE(std::filesystem::exists(Path("out.html")));
}

}  // namespace
