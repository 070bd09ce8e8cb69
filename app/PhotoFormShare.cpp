// Sharing the photo window's photo with its people as edited: the web page, the photo key and
// the names on the clipboard.

#include <filesystem>
#include <system_error>

#include "Dialogs.h"
#include "HtmlExport.h"
#include "Path.h"
#include "PhotoForm.h"
#include "PhotoKey.h"
#include "ShownText.h"

namespace {

// Whether Out names the photo itself, which an export must never replace.
bool IsThePhoto(const std::string& Out, const std::string& Photo) {
  std::error_code error;
  return std::filesystem::equivalent(Out, Photo, error);
}

// Where the user wants the file: asked through the form's OnSaveAs, or the desktop's dialog.
std::string SaveAs(TPhotoForm& Form, const std::string& Title, const std::string& Suggested,
                   const std::string& Filter) {
  return Form.OnSaveAs ? Form.OnSaveAs(Title, Suggested, Filter)
                       : SelectSaveFile(&Form, Title, Suggested, Filter);
}

}  // namespace

void TPhotoForm::ExportWebPage() {
  if (!FDocument) return;
  const std::string stem = StemOf(FileNameOf(PhotoPath()));
  std::string out = SaveAs(*this, "Export web page", Beside(PhotoPath(), stem + ".html"),
                           "Web pages (*.html *.htm)");
  if (out.empty()) return;
  std::string problem;
  TSharedPhoto photo;
  if (IsThePhoto(out, PhotoPath()))
    problem = "that is the photo itself; name another file";
  else if (SharedPhotoOf(*FDocument, SharedPhotoSize, photo, problem) &&
           WriteWebPage(photo, out, problem))
    return EditMessage("Web page written to " + FileNameOf(out));
  EditMessage("Web page not written: " + problem);
}

void TPhotoForm::ExportPhotoKey() {
  if (!FDocument) return;
  const std::string stem = StemOf(FileNameOf(PhotoPath()));
  std::string out = SaveAs(*this, "Export photo key", Beside(PhotoPath(), stem + " key.pdf"),
                           "PDF files (*.pdf);;PNG images (*.png)");
  if (out.empty()) return;
  std::string problem;
  TSharedPhoto photo;
  if (IsThePhoto(out, PhotoPath()))
    problem = "that is the photo itself; name another file";
  else if (SharedPhotoOf(*FDocument, SharedPhotoSize, photo, problem) &&
           WriteKey(photo, PaperOfLocale(), out, problem))
    return EditMessage("Photo key written to " + FileNameOf(out));
  EditMessage("Photo key not written: " + problem);
}

void TPhotoForm::CopyNames() {
  const std::string names = NamesText(People());
  CopyPlainTextToClipboard(names);
  EditMessage(names.empty() ? "No one is named in this photo" : "Names copied");
}
