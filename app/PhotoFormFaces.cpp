// The photo window's finding of faces: the search as a job in the background, its share done on
// the band, the faces found as suggestions in the editor, and the naming of them by typing.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FocusOrder.h"
#include "PhotoForm.h"
#include "PhotoText.h"
#include "System.h"
#include "Text.h"

namespace {

// A stand-in for the detector that window tests start the program with: the file that
// FOTO_TEST_FOUND_FACES names holds the photo's width and height on its first line and one face
// a line after it, "LEFT TOP WIDTH HEIGHT" in the photo's pixels. It only suggests boxes.
TFaceSearch FacesListedIn(const std::string& File, const TFindOptions& Options) {
  TFaceSearch search;
  std::ifstream in(File);
  if (!(in >> search.Width >> search.Height)) {
    search.Problem = "the list of faces " + File + " cannot be read";
    return search;
  }
  // Reading stops at the first entry that isn't four numbers; the faces read before it are kept
  // and no problem is reported.
  for (TFoundFace face; in >> face.Left >> face.Top >> face.Width >> face.Height;) {
    // The empty result of a cancelled search has no Problem and a width of 0.
    if (Options.Cancelled && Options.Cancelled()) return {};
    face.Score = 1;
    search.Faces.push_back(face);
  }
  if (Options.Progress) Options.Progress(1);
  return search;
}

// The program's own finder: the detector, its weights loaded at the first search and kept.
TFaceSearch FindWithDetector(const std::string& PhotoPath, const TFindOptions& Options) {
  // The variable is looked up at each search, and one set to an empty string counts as not set.
  if (const char* file = std::getenv("FOTO_TEST_FOUND_FACES"); file && *file)
    return FacesListedIn(file, Options);
  // Built once, at the first search that gets here. If it is not ready then, it isn't built again,
  // and later searches report its problem too.
  static const TFaceFinder finder;
  if (!finder.Ready()) {
    TFaceSearch search;
    search.Problem = finder.Problem();
    return search;
  }
  return finder.Find(PhotoPath, Options);
}

// Whether box A covers most of B or B most of A: they share more than half of the smaller one.
bool Covers(const TBox& A, const TBox& B) {
  // Two boxes 0.2 wide and high, one shifted by 0.05 across, share 0.15 * 0.2 = 0.03. That is more
  // than half of 0.04, so they count as the same face.
  double across = std::min(A.Left + A.Width, B.Left + B.Width) - std::max(A.Left, B.Left);
  double down = std::min(A.Top + A.Height, B.Top + B.Height) - std::max(A.Top, B.Top);
  // Must come before the product: boxes apart in both directions give two negative lengths, whose
  // product would be positive.
  if (across <= 0 || down <= 0) return false;
  return across * down > 0.5 * std::min(A.Width * A.Height, B.Width * B.Height);
}

}  // namespace

std::vector<TBox> TPhotoForm::Suggestions() const {
  std::vector<TBox> boxes;
  for (const TSuggested& suggested : FSuggestions) boxes.push_back(suggested.Box);
  return boxes;
}

void TPhotoForm::FindFaces() {
  if (!FDocument || Image1->Picture().Width() <= 0 || FFaceJob) return;
  if (!FEditing) SetEditing(true);
  // Asked again because SetEditing may leave the editing off.
  if (!FEditing) return;
  // Suggestions still waiting from an earlier search are offered again from the first one, and no
  // new search starts.
  if (!FSuggestions.empty()) {
    FSuggestionStep.clear();
    NameSuggestion(0);
    return;
  }
  // The job gets copies of the finder, the path and the orientation, so the search itself reads
  // nothing of the form.
  TFindFaces find = FindFacesWith ? FindFacesWith : TFindFaces(FindWithDetector);
  // Upright as the tags say (a sidecar may say so where the photo does not).
  const int orientation = FDocument->Tags().Orientation;
  FFaceJob = TJob::Start<TFaceSearch>(
      [find, path = PhotoPath(), orientation](TJobControl& Control) {
        TFindOptions options;
        options.Orientation = orientation;
        options.Progress = [&Control](double Done) { Control.Progress(Done); };
        options.Cancelled = [&Control] { return Control.Cancelled(); };
        return find(path, options);
      },
      [this](TFaceSearch Search) { FacesFound(Search); });
  FFaceJob->OnProgress = [this](double Done) { QFWaitingGradient1->SetProgress(Done); };
  FFaceJob->OnError = [this](const std::string& Message) {
    EndFaceSearch(TSuggestionsKept::Keep);
    std::fprintf(stderr, "foto: %s: faces not found: %s\n", PhotoPath().c_str(), Message.c_str());
    EditMessage("faces not found: " + Message);
  };
  QFWaitingGradient1->SetProgress(0);
  EditMessage("finding faces");
}

// The common end of a search, whether it finished, failed or was stopped. Letting go of the job is
// what allows FindFaces to start another. With Drop, the suggestions go together with the index,
// count and step text that describe them.
void TPhotoForm::EndFaceSearch(TSuggestionsKept Kept) {
  FFaceJob.reset();
  if (QFWaitingGradient1) QFWaitingGradient1->SetProgress(-1);
  if (Kept == TSuggestionsKept::Keep) return;
  FSuggestions.clear();
  FSuggestion = -1;
  FFound = 0;
  FSuggestionStep.clear();
  ShowSuggestions();
}

void TPhotoForm::StopFindingFaces() {
  if (!FFaceJob) return;
  // The finder sees this through Options.Cancelled, so it stops only where it asks.
  FFaceJob->Cancel();
  EndFaceSearch(TSuggestionsKept::Keep);
  EditMessage("finding faces stopped");
}

void TPhotoForm::FacesFound(const TFaceSearch& Search) {
  // Done before the result is looked at, so a search that reports a problem leaves no older
  // suggestions either.
  EndFaceSearch(TSuggestionsKept::Drop);
  if (!Search.Problem.empty()) {
    std::fprintf(stderr, "foto: %s: %s\n", PhotoPath().c_str(), Search.Problem.c_str());
    EditMessage(Search.Problem);
    return;
  }
  std::vector<TBox> found;
  if (Search.Width > 0 && Search.Height > 0)
    for (const TFoundFace& face : Search.Faces) {
      // Boxes are kept as fractions of the photo. The edges are clamped, not the width: in a photo
      // 1000 wide, a face at 950 with width 100 runs from 0.95 to 1.05, is cut at 1 and becomes
      // 0.05 wide.
      double left = std::clamp(face.Left / double(Search.Width), 0.0, 1.0);
      double top = std::clamp(face.Top / double(Search.Height), 0.0, 1.0);
      double right = std::clamp((face.Left + face.Width) / double(Search.Width), 0.0, 1.0);
      double bottom = std::clamp((face.Top + face.Height) / double(Search.Height), 0.0, 1.0);
      TBox box{left, top, right - left, bottom - top};
      // A face wholly outside the photo collapses to nothing when clamped.
      if (box.Width <= 0 || box.Height <= 0) continue;
      if (std::any_of(People().begin(), People().end(),
                      [&box](const TPerson& Person) { return Covers(Person.Box, box); }))
        continue;
      found.push_back(box);
    }
  std::vector<TRect> shown;
  for (const TBox& box : found) shown.push_back(RectOf(box));
  for (std::size_t i : ReadingOrder(shown)) FSuggestions.push_back({found[i], 0});
  // Numbers are given once, from 1 in reading order, and stay with their faces as others leave the
  // list; FFound likewise keeps the first total.
  for (std::size_t i = 0; i < FSuggestions.size(); ++i) FSuggestions[i].Number = i + 1;
  FFound = FSuggestions.size();
  if (FSuggestions.empty()) {
    EditMessage(Search.Faces.empty() ? "no faces found" : "every face found is tagged already");
    return;
  }
  std::string found_faces =
      FFound == 1 ? "found 1 face" : "found " + std::to_string(FFound) + " faces";
  // A name being typed isn't interrupted: the boxes are only shown, and FSuggestion stays -1.
  if (Naming()) {
    ShowSuggestions();
    EditMessage(found_faces + "; Ctrl+D names them");
    return;
  }
  FSuggestionStep = found_faces;
  NameSuggestion(0);
}

void TPhotoForm::ShowSuggestions() {
  if (!TagEditor) return;
  std::vector<TRect> boxes;
  // The suggestion being named is left out, as NameSuggestion has already given it to the editor
  // as the new box.
  for (std::size_t i = 0; i < FSuggestions.size(); ++i)
    if (static_cast<std::ptrdiff_t>(i) != FSuggestion) boxes.push_back(RectOf(FSuggestions[i].Box));
  TagEditor->SetSuggestions(std::move(boxes));
}

std::string TPhotoForm::SuggestionLabel() const {
  if (FSuggestion < 0) return "";
  // Once face 1 of 5 is named, the entry at index 0 still reads "face 2 of 5".
  return "face " + std::to_string(FSuggestions[static_cast<std::size_t>(FSuggestion)].Number) +
         " of " + std::to_string(FFound);
}

void TPhotoForm::NameSuggestion(std::size_t Index) {
  // Also keeps the modulo below from dividing by zero.
  if (FSuggestions.empty()) {
    FSuggestion = -1;
    CloseNameField();
    if (FocusedControl() == NameEdit) SetFocusedControl(TagEditor);
    ShowSuggestions();
    std::string step = FSuggestionStep;
    FSuggestionStep.clear();
    EditMessage((step.empty() ? "" : step + "; ") + "no face found is left to name");
    return;
  }
  // Callers may pass an index one past the end, which wraps to the first suggestion.
  Index %= FSuggestions.size();
  TRect box = RectOf(FSuggestions[Index].Box);
  TagEditor->SetNewBox(box);
  // Set before ShowSuggestions, which leaves this one out by its index.
  FSuggestion = static_cast<std::ptrdiff_t>(Index);
  ShowSuggestions();
  OpenNameField(box, -1);
  // The field's new name, told once (typing in it tells the changes of what it offers).
  if (std::string label = NameFieldLabel(); label != FNameFieldLabel) {
    FNameFieldLabel = label;
    NameEdit->AccessibleNameChanged();
  }
}

// Needs a suggestion in the name field, that is FSuggestion not -1. Its box becomes a person in
// the document. An empty name is accepted only when given explicitly; otherwise nothing is added
// and the suggestion stays in the list.
void TPhotoForm::TakeSuggestion(TNameTaken How) {
  auto index = static_cast<std::size_t>(FSuggestion);
  std::string name = CleanText(NameEdit->Text(), MaxNameBytes);
  if (name.empty() && How == TNameTaken::AsItStands) {
    CloseNameField();
    ShowEditState();
    return;
  }
  TSuggested taken = FSuggestions[index];
  FSuggestions.erase(FSuggestions.begin() + static_cast<std::ptrdiff_t>(index));
  FSuggestion = -1;
  FDocument->BeginUpdate();
  FDocument->Add({name, "", taken.Box});
  // The focus stays in the field only if another suggestion is about to open there.
  CloseNameField(How == TNameTaken::Explicitly && !FSuggestions.empty() ? TFieldFocus::Kept
                                                                        : TFieldFocus::ToEditor);
  FDocument->EndUpdate();
  FSuggestionStep = name.empty() ? "face " + std::to_string(taken.Number) + " kept without a name"
                                 : "named " + IsolatedName(name);
  if (How == TNameTaken::Explicitly) {
    // After the erase the same index means the next suggestion: with the second of three taken,
    // the third now stands at index 1.
    NameSuggestion(index);
    return;
  }
  // Relies on Add having put the new person last.
  TagEditor->SetSelected(static_cast<std::ptrdiff_t>(People().size()) - 1);
  ShowSuggestions();
}

// The suggestion stays in the list and comes round again after the others; if it is the only one,
// index 0 + 1 wraps straight back to it.
void TPhotoForm::SkipSuggestion() {
  auto index = static_cast<std::size_t>(FSuggestion);
  FSuggestionStep = "skipped " + SuggestionLabel();
  CloseNameField(TFieldFocus::Kept);
  NameSuggestion(index + 1);
}

void TPhotoForm::DropSuggestion() {
  // Index and label are taken before the field closes, so that neither depends on what closing
  // does to FSuggestion.
  auto index = static_cast<std::size_t>(FSuggestion);
  FSuggestionStep = "dropped " + SuggestionLabel();
  CloseNameField(TFieldFocus::Kept);
  // Only the list changes; the document is not touched.
  FSuggestions.erase(FSuggestions.begin() + static_cast<std::ptrdiff_t>(index));
  NameSuggestion(index);
}
