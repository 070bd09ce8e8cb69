/*
 * Both export commands go through RunHeadless, which loads the photo and then calls the function
 * it was given to write the output. That function receives the loaded photo and reports failure
 * through the same problem text; RunHeadless turns the outcome into the message and the exit
 * status.
 */
#include "ShareCommands.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include <QGuiApplication>

#include "HtmlExport.h"
#include "PhotoKey.h"

namespace {

// Runs Export with a toolkit that needs no display (fonts and painting work off-screen), and
// says on standard error what went wrong.
int RunHeadless(const char* Program, const std::string& PhotoPath, const std::string& OutPath,
                const std::function<bool(const TSharedPhoto&, std::string&)>& Export) {
  // Compares the files themselves, not the spelling of the paths, so a link to the photo is caught
  // too. If the output does not exist yet, the call returns false and sets error instead of
  // throwing, and the export goes on.
  std::error_code error;
  if (std::filesystem::equivalent(PhotoPath, OutPath, error)) {
    std::fprintf(stderr, "%s: %s: the output would replace the photo itself; name another file\n",
                 Program, PhotoPath.c_str());
    return 1;
  }
  // Qt keeps referring to argc and argv, so they are declared before the application and outlive
  // it. The arrays are writable because argv takes non-const pointers.
  int argc = 3;
  char name[] = "foto", option[] = "-platform", platform[] = "offscreen";
  char* argv[] = {name, option, platform, nullptr};
  QGuiApplication application(argc, argv);
  TSharedPhoto photo;
  std::string problem;
  if (!LoadSharedPhoto(PhotoPath, SharedPhotoSize, photo, problem)) {
    std::fprintf(stderr, "%s: %s: %s\n", Program, PhotoPath.c_str(), problem.c_str());
    return 1;
  }
  if (!Export(photo, problem)) {
    std::fprintf(stderr, "%s: %s: %s\n", Program, OutPath.c_str(), problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int ExportWebPageCommand(const char* Program, const std::string& PhotoPath,
                         const std::string& OutPath) {
  return RunHeadless(Program, PhotoPath, OutPath,
                     [&OutPath](const TSharedPhoto& Photo, std::string& Problem) {
                       return WriteWebPage(Photo, OutPath, Problem);
                     });
}

int ExportKeyCommand(const char* Program, const std::string& PhotoPath, const std::string& OutPath,
                     const std::string& Paper) {
  return RunHeadless(Program, PhotoPath, OutPath,
                     [&](const TSharedPhoto& Photo, std::string& Problem) {
                       TPaper paper = PaperOfLocale();
                       // An unknown name leaves the locale's paper in place.
                       if (!Paper.empty()) PaperNamed(Paper, paper);
                       return WriteKey(Photo, paper, OutPath, Problem);
                     });
}

bool IsPaperName(const std::string& Name) {
  TPaper paper;
  return PaperNamed(Name, paper);
}
