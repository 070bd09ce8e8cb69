// The program: the command line, the application, its photo window, and the message loop until
// the window closes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Application.h"
#include "FaceFinder.h"
#include "PhotoDecoding.h"
#include "PhotoForm.h"
#include "Resources.h"
#include "foto.h"

namespace {

void PrintHelp(const char* Program) {
  std::printf(
      "Usage: %s [PHOTO]\n"
      "       %s --find-faces [--min-score S] PHOTO...\n"
      "Shows a group photograph; pointing at a person shows who it is.\n"
      "\n"
      "Without PHOTO: the built-in group photograph, with the captions from \"data.ini\"\n"
      "beside the program.\n"
      "With PHOTO (JPEG or PNG): that photo, with the people its face tags name (XMP regions\n"
      "written by photo managers, in the photo or in PHOTO.xmp beside it). A \"data.ini\"\n"
      "beside the photo may give a longer text per name in its section [seznam].\n"
      "\n"
      "With --find-faces: no window; finds the faces in each PHOTO and prints one line per\n"
      "face, PATH<TAB>X<TAB>Y<TAB>W<TAB>H<TAB>SCORE (pixels of the photo turned upright,\n"
      "score 0 to 1), in reading order. A photo that cannot be read gives a line on\n"
      "standard error and exit status 1 at the end; the other photos are still done.\n"
      "\n"
      "  --find-faces     find the faces in each PHOTO and print them\n"
      "  --min-score S    with --find-faces: leave out faces scoring less than S (0 to 1;\n"
      "                   by default 0.5)\n"
      "  -h, --help       show this help and end\n"
      "  -V, --version    show the version and end\n",
      Program, Program);
}

// Prints the faces found in each photo; 0 when every photo was read, 1 otherwise.
int FindFaces(const char* Program, const std::vector<std::string>& Photos, double MinScore) {
  TFaceFinder finder;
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
      status = 1;
      continue;
    }
    for (const TFoundFace& face : search.Faces)
      std::printf("%s\t%d\t%d\t%d\t%d\t%.3f\n", photo.c_str(), face.Left, face.Top, face.Width,
                  face.Height, face.Score);
    std::fflush(stdout);
  }
  return status;
}

// The number in Text when all of it is one from 0 to 1.
bool ScoreOf(const char* Text, double& Score) {
  char* end = nullptr;
  Score = std::strtod(Text, &end);
  return end != Text && *end == 0 && Score >= 0 && Score <= 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "foto";
  std::vector<std::string> photos;
  bool options = true;
  bool findFaces = false;
  double minScore = -1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      PrintHelp(program);
      return 0;
    } else if (options && (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0)) {
      std::printf("foto %s\n", FileVersion);
      return 0;
    } else if (options && std::strcmp(arg, "--find-faces") == 0) {
      findFaces = true;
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
      photos.push_back(arg);
    }
  }
  if (findFaces) {
    if (photos.empty()) {
      std::fprintf(stderr, "%s: --find-faces needs at least one photo; see %s --help\n", program,
                   program);
      return 2;
    }
    return FindFaces(program, photos, minScore);
  }
  if (minScore >= 0) {
    std::fprintf(stderr, "%s: --min-score goes with --find-faces; see %s --help\n", program,
                 program);
    return 2;
  }
  if (photos.size() > 1 || (photos.size() == 1 && photos.front().empty())) {
    std::fprintf(stderr, "%s: one photo at a time; see %s --help\n", program, program);
    return 2;
  }
  std::string photo = photos.empty() ? std::string() : photos.front();
  // The photo decodes while the toolkit starts and the window is made.
  std::unique_ptr<TPhotoDecoding> started =
      photo.empty() ? nullptr : TPhotoForm::StartDecoding(photo);
  if (!Application().Initialize(argc, argv)) return 1;
  Application().SetVersion(FileVersion);
  if (photo.empty()) {
    Application().CreateForm(Form1);
  } else {
    TPhotoForm* form = nullptr;
    Application().CreateForm(form, photo, std::move(started));
  }
  return Application().Run();
}
