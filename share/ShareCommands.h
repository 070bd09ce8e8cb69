#pragma once

// The command line's exports of a photo with its people, run without a display: no window
// opens, so that a server or a script can make them. Each ends with status 0, or 1 and one line
// on standard error ("PROGRAM: PHOTO: why") for a photo it cannot read or a file it cannot
// write.

#include <string>

// `--export-html PHOTO OUT.html`: the web page of the photo (HtmlExport.h).
int ExportWebPageCommand(const char* Program, const std::string& PhotoPath,
                         const std::string& OutPath);

// `--export-key [--paper a4|letter] PHOTO OUT.pdf|OUT.png`: the photo key (PhotoKey.h), on
// Paper ("a4", "letter", or empty for the locale's).
int ExportKeyCommand(const char* Program, const std::string& PhotoPath, const std::string& OutPath,
                     const std::string& Paper);

// Whether Name is a paper the key can be printed on.
bool IsPaperName(const std::string& Name);
