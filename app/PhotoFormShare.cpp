// Sharing the photo window's photo with its people as edited: the web page, the photo key and
// the names on the clipboard.

#include <cctype>
#include <filesystem>
#include <functional>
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

namespace {

// Asks where to write what the photo's people are shared as (What: "Web page", "Photo key"),
// suggesting Suggested, and writes it there with Write: what the caption line then says, or ""
// when the user did not choose a file.
std::string Export(TPhotoForm& Form, const TPhotoDocument& Document, const std::string& What,
                   const std::string& Suggested, const std::string& Filter,
                   const std::function<bool(const TSharedPhoto& Photo, const std::string& Out,
                                            std::string& Problem)>& Write) {
  std::string lower = What;
  lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
  std::string out =
      SaveAs(Form, "Export " + lower, Beside(Document.PhotoPath(), Suggested), Filter);
  if (out.empty()) return "";
  std::string problem;
  TSharedPhoto photo;
  if (IsThePhoto(out, Document.PhotoPath()))
    problem = "that is the photo itself; name another file";
  else if (SharedPhotoOf(Document, SharedPhotoSize, photo, problem) && Write(photo, out, problem))
    return What + " written to " + FileNameOf(out);
  return What + " not written: " + problem;
}

}  // namespace

void TPhotoForm::ExportWebPage() {
  if (!FDocument) return;
  std::string message =
      Export(*this, *FDocument, "Web page", StemOf(FileNameOf(PhotoPath())) + ".html",
             "Web pages (*.html *.htm)",
             [](const TSharedPhoto& Photo, const std::string& Out, std::string& Problem) {
               return WriteWebPage(Photo, Out, Problem);
             });
  if (!message.empty()) EditMessage(message);
}

void TPhotoForm::ExportPhotoKey() {
  if (!FDocument) return;
  std::string message =
      Export(*this, *FDocument, "Photo key", StemOf(FileNameOf(PhotoPath())) + " key.pdf",
             "PDF files (*.pdf);;PNG images (*.png)",
             [](const TSharedPhoto& Photo, const std::string& Out, std::string& Problem) {
               return WriteKey(Photo, PaperOfLocale(), Out, Problem);
             });
  if (!message.empty()) EditMessage(message);
}

void TPhotoForm::CopyNames() {
  const std::string names = NamesText(People());
  CopyPlainTextToClipboard(names);
  EditMessage(names.empty() ? "No one is named in this photo" : "Names copied");
}
