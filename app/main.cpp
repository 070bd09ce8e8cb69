// The program: the command line, the application, its photo window, and the message loop until
// the window closes.

#include <cstdio>
#include <cstring>
#include <string>

#include "Application.h"
#include "PhotoForm.h"
#include "Resources.h"
#include "foto.h"

namespace {

void PrintHelp(const char* Program) {
  std::printf(
      "Usage: %s [PHOTO]\n"
      "Shows a group photograph; pointing at a person shows who it is.\n"
      "\n"
      "Without PHOTO: the built-in group photograph, with the captions from \"data.ini\"\n"
      "beside the program.\n"
      "With PHOTO (JPEG or PNG): that photo, with the people its face tags name (XMP regions\n"
      "written by photo managers, in the photo or in PHOTO.xmp beside it). A \"data.ini\"\n"
      "beside the photo may give a longer text per name in its section [seznam].\n"
      "\n"
      "  -h, --help     show this help and end\n"
      "  -V, --version  show the version and end\n",
      Program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "foto";
  std::string photo;
  bool options = true;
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
    } else if (options && arg[0] == '-' && arg[1] != 0) {
      std::fprintf(stderr, "%s: unknown option \"%s\"; see %s --help\n", program, arg, program);
      return 2;
    } else if (photo.empty() && arg[0] != 0) {
      photo = arg;
    } else {
      std::fprintf(stderr, "%s: one photo at a time; see %s --help\n", program, program);
      return 2;
    }
  }
  if (!Application().Initialize(argc, argv)) return 1;
  Application().SetVersion(FileVersion);
  if (photo.empty()) {
    Application().CreateForm(Form1);
  } else {
    TPhotoForm* form = nullptr;
    Application().CreateForm(form, photo);
  }
  return Application().Run();
}
