// The program: the command line, the application, its photo window, and the message loop until
// the window closes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "FaceFinder.h"
#include "PhotoDecoding.h"
#include "PhotoFolder.h"
#include "PhotoForm.h"
#include "Resources.h"
#include "ShareCommands.h"
#include "System.h"
#include "foto.h"

namespace {

void PrintHelp(const char* Program) {
  // The whole text is one format string: each usage line's %s takes one Program below, so another
  // such line needs another argument, and a literal percent sign must be doubled.
  std::printf(
      "Usage: %s [PHOTO | FOLDER]\n"
      "       %s --find-faces [--min-score S] PHOTO...\n"
      "       %s --export-html PHOTO OUT.html\n"
      "       %s --export-key [--paper a4|letter] PHOTO OUT.pdf|OUT.png\n"
      "Shows a group photograph; pointing at a person shows who it is.\n"
      "\n"
      "Without PHOTO: the built-in group photograph, with the captions from \"data.ini\"\n"
      "beside the program.\n"
      "With PHOTO (JPEG, PNG, HEIC/HEIF, AVIF, WebP or TIFF): that photo, with the people its\n"
      "face tags name (XMP regions written by photo managers, in the photo or in PHOTO.xmp\n"
      "beside it). A \"data.ini\" beside the photo may give a longer text per name in its\n"
      "section [seznam].\n"
      "With FOLDER: its first photo, in the order a file manager lists them; Page Down and\n"
      "Page Up go to the next and the previous photo there, F1 shows every key.\n"
      "\n"
      "With --find-faces: no window; finds the faces in each PHOTO and prints one line per\n"
      "face, PATH<TAB>X<TAB>Y<TAB>W<TAB>H<TAB>SCORE (pixels of the photo turned upright,\n"
      "score 0 to 1), in reading order. A photo that cannot be read gives a line on\n"
      "standard error and exit status 1 at the end; the other photos are still done.\n"
      "\n"
      "With --export-html: no window; writes one web page that holds the photo (at most\n"
      "2560 pixels), its people's names at their faces on hover, focus or touch, the list\n"
      "of them with a search, and the descriptions; it needs no network.\n"
      "With --export-key: no window; writes the photo key, the photo with a numbered marker\n"
      "under each face and the names by number row by row, on a landscape page: a PDF\n"
      "file, or a PNG image when OUT ends in .png. The paper is Letter where the locale\n"
      "measures in inches, A4 elsewhere, unless --paper says. Both end with status 0, or\n"
      "1 and one line on standard error for a photo they cannot read.\n"
      "\n"
      "  --find-faces     find the faces in each PHOTO and print them\n"
      "  --export-html    write the web page of PHOTO to OUT\n"
      "  --export-key     write the photo key of PHOTO to OUT\n"
      "  --paper P        with --export-key: a4 or letter\n"
      "  --min-score S    with --find-faces: leave out faces scoring less than S (0 to 1;\n"
      "                   by default 0.5)\n"
      "  -h, --help       show this help and end\n"
      "  -V, --version    show the version and end\n",
      Program, Program, Program, Program);
}

// Prints the faces found in each photo; 0 when every photo was read, 1 otherwise.
int FindFaces(const char* Program, const std::vector<std::string>& Photos, double MinScore) {
  TFaceFinder finder;
  // Without a working finder no photo is tried, and one message covers them all.
  if (!finder.Ready()) {
    std::fprintf(stderr, "%s: %s\n", Program, finder.Problem().c_str());
    return 1;
  }
  TFindOptions options;
  options.MinScore = MinScore;
  int status = 0;
  for (const std::string& photo : Photos) {
    TFaceSearch search = finder.Find(photo, options);
    if (!search.Problem.empty()) {
      std::fprintf(stderr, "%s: %s: %s\n", Program, photo.c_str(), search.Problem.c_str());
      // The failure is remembered while the loop goes on: with the second of three photos
      // unreadable, the first and third are still printed and the status is 1.
      status = 1;
      continue;
    }
    for (const TFoundFace& face : search.Faces)
      std::printf("%s\t%d\t%d\t%d\t%d\t%.3f\n", photo.c_str(), face.Left, face.Top, face.Width,
                  face.Height, face.Score);
    // Flushed after each photo, so a program reading through a pipe gets each photo's faces as
    // soon as they are found.
    std::fflush(stdout);
  }
  return status;
}

// The number in Text when all of it is one from 0 to 1.
bool ScoreOf(const char* Text, double& Score) {
  // "0.5" is taken; "0.5x" is refused because end stops at the x, and "" because end never leaves
  // Text. A NaN fails both comparisons. Score is written even when the text is refused, so callers
  // must look at the result first.
  char* end = nullptr;
  Score = std::strtod(Text, &end);
  return end != Text && *end == 0 && Score >= 0 && Score <= 1;
}

}  // namespace

// Reads the whole command line, then checks which options go together, then does one thing: an
// export, the face search or the window. Status 2 means a command line that makes no sense, 1 that
// the work itself could not be done.
int main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "foto";
  std::vector<std::string> photos;
  bool options = true;
  bool findFaces = false;
  // The export asked for ("--export-html", "--export-key"), and the paper of a key.
  std::string exportAs;
  std::string paper;
  // Outside the 0 to 1 that ScoreOf accepts, so a negative value means the option was not given;
  // the checks after the loop rely on this.
  double minScore = -1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      // Everything after "--" is a file name, so a photo called "-x.jpg" can be named.
      options = false;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      // Ends at once, so arguments after it are not even looked at.
      PrintHelp(program);
      return 0;
    } else if (options && (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0)) {
      std::printf("foto %s\n", FileVersion);
      return 0;
    } else if (options && std::strcmp(arg, "--find-faces") == 0) {
      findFaces = true;
    } else if (options &&
               (std::strcmp(arg, "--export-html") == 0 || std::strcmp(arg, "--export-key") == 0)) {
      // Repeating the same export is accepted; only two different ones conflict.
      if (!exportAs.empty() && exportAs != arg) {
        std::fprintf(stderr, "%s: one export at a time; see %s --help\n", program, program);
        return 2;
      }
      exportAs = arg;
    } else if (options && std::strcmp(arg, "--paper") == 0) {
      if (i + 1 >= argc || !IsPaperName(argv[i + 1])) {
        std::fprintf(stderr, "%s: --paper takes a4 or letter; see %s --help\n", program, program);
        return 2;
      }
      // Steps over the value, which would otherwise be taken for a photo on the next round.
      paper = argv[++i];
    } else if (options && std::strcmp(arg, "--min-score") == 0) {
      if (i + 1 >= argc || !ScoreOf(argv[i + 1], minScore)) {
        std::fprintf(stderr, "%s: --min-score takes a number from 0 to 1; see %s --help\n", program,
                     program);
        return 2;
      }
      ++i;
    } else if (options && arg[0] == '-' && arg[1] != 0) {
      std::fprintf(stderr, "%s: unknown option \"%s\"; see %s --help\n", program, arg, program);
      return 2;
    } else {
      // A lone "-" and an empty argument also land here; the checks below refuse an empty name for
      // an export and for the window.
      photos.push_back(arg);
    }
  }
  // Checked after the loop because --paper may stand before --export-key.
  if (!paper.empty() && exportAs != "--export-key") {
    std::fprintf(stderr, "%s: --paper goes with --export-key; see %s --help\n", program, program);
    return 2;
  }
  if (!exportAs.empty()) {
    // The two names are the photo and the output, in that order, so exactly two are needed.
    // Options of the face search are refused rather than ignored.
    if (findFaces || minScore >= 0 || photos.size() != 2 || photos[0].empty() ||
        photos[1].empty()) {
      std::fprintf(stderr, "%s: %s takes a photo and the file to write; see %s --help\n", program,
                   exportAs.c_str(), program);
      return 2;
    }
    return exportAs == "--export-html" ? ExportWebPageCommand(program, photos[0], photos[1])
                                       : ExportKeyCommand(program, photos[0], photos[1], paper);
  }
  if (findFaces) {
    if (photos.empty()) {
      std::fprintf(stderr, "%s: --find-faces needs at least one photo; see %s --help\n", program,
                   program);
      return 2;
    }
    // Without --min-score this passes on the -1 from above.
    return FindFaces(program, photos, minScore);
  }
  if (minScore >= 0) {
    std::fprintf(stderr, "%s: --min-score goes with --find-faces; see %s --help\n", program,
                 program);
    return 2;
  }
  // An empty name is refused because an empty photo below stands for the built-in photograph: a
  // script's unset variable would otherwise open that one.
  if (photos.size() > 1 || (photos.size() == 1 && photos.front().empty())) {
    std::fprintf(stderr, "%s: one photo at a time; see %s --help\n", program, program);
    return 2;
  }
  std::string photo = photos.empty() ? std::string() : photos.front();
  // With an error code given, is_directory returns false instead of throwing for a path that does
  // not exist, and the path goes on as a photo's.
  std::error_code notFolder;
  if (!photo.empty() && std::filesystem::is_directory(photo, notFolder)) {
    std::string first = FirstPhoto(photo);
    if (first.empty()) {
      std::fprintf(stderr, "%s: %s: no photo in this folder\n", program, photo.c_str());
      return 1;
    }
    // From here a folder is handled just like its first photo named on the command line.
    photo = first;
  }
  ReturnLargeBlocksWhenFreed();
  // The photo decodes while the toolkit starts and the window is made.
  std::unique_ptr<TPhotoDecoding> started =
      photo.empty() ? nullptr : TPhotoForm::StartDecoding(photo);
  // The modes without a window have returned by now, so main starts the toolkit only when a window
  // is wanted.
  if (!Application().Initialize(argc, argv)) return 1;
  Application().SetVersion(FileVersion);
  if (photo.empty()) {
    Application().CreateForm(Form1);
  } else {
    // The form's pointer is local, so Form1 stays null when a photo is given; code using Form1
    // must allow for that.
    TPhotoForm* form = nullptr;
    // The decoding begun above is handed over to the form, and started is empty afterwards.
    Application().CreateForm(form, photo, TPhotoForm::TWindowStyle::Viewer, std::move(started));
  }
  return Application().Run();
}
