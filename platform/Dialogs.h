#pragma once

// The desktop's standard dialogs.

#include <string>

class TForm;

// Asks for a photo to open (JPEG or PNG), starting in Folder; the chosen file's path, or "" when
// the dialog was cancelled.
std::string SelectPhotoFile(TForm* Owner, const std::string& Folder);
