#pragma once

// The desktop's standard dialogs.

#include <string>
#include <vector>

class TForm;

// Asks for a photo to open, starting in Folder and showing the files whose names end in one of
// Extensions (lower case, without the dot; in any letter case in the names); the chosen file's
// path, or "" when the dialog was cancelled.
std::string SelectPhotoFile(TForm* Owner, const std::string& Folder,
                            const std::vector<std::string>& Extensions);

// Asks where to save a file (Title says what for; Filter is the dialog's list of kinds, such as
// "Web pages (*.html)"), starting at Suggested (a path); the chosen path, or "" when the dialog
// was cancelled. The dialog asks before replacing a file that exists.
std::string SelectSaveFile(TForm* Owner, const std::string& Title, const std::string& Suggested,
                           const std::string& Filter);

// Asks a question (UTF-8) with a button for each answer, the one at Default the default (Enter);
// the index of the answer chosen. Escape or closing the dialog chooses the last answer (the one
// that changes nothing).
std::size_t AskUser(TForm* Owner, const std::string& Question,
                    const std::vector<std::string>& Answers, std::size_t Default = 0);
