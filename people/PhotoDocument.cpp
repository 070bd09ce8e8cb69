/*
 * Ties the history of edits to the photo's files and tells observers of each change. Load and a
 * successful Save replace the tags and the unedited state together, while the edit methods pass to
 * FEdits and then announce. File changes are judged by comparing fresh stamps with FKnownStamps,
 * so the stamps have to be taken again whenever the document itself writes.
 */
#include "PhotoDocument.h"

#include "Path.h"
#include "PhotoFile.h"

TPhotoDocument::TPhotoDocument(std::string PhotoPath) : FPhotoPath(std::move(PhotoPath)) {}

std::vector<TPhotoDocument::TWatchedFile> TPhotoDocument::WatchedFiles() const {
  // The photo, and its sidecars in any letter case, as the tags are read.
  std::vector<TWatchedFile> files = {{FPhotoPath, false}};
  for (const std::string& name : SidecarNames(FPhotoPath))
    files.push_back({Beside(FPhotoPath, name), true});
  return files;
}

void TPhotoDocument::TakeStamps() {
  FKnownStamps = OnReadStamps ? OnReadStamps() : std::vector<TFileStamp>{};
}

void TPhotoDocument::FilesChanged(bool Busy) {
  std::vector<TFileStamp> now = OnReadStamps ? OnReadStamps() : std::vector<TFileStamp>{};
  if (now == FKnownStamps) return;
  // FKnownStamps stays as it was here, so the next call still finds a difference and tells it
  // again until the edits are saved or dropped.
  if (FEdits.Modified() || Busy) {
    Changed(TDocumentChange::ChangedUnderEdits);
    return;
  }
  // Stored before the observers hear, so that a second notice of the same change finds equal
  // stamps and causes no second reload.
  FKnownStamps = std::move(now);
  Changed(TDocumentChange::Reload);
}

TFaceTags TPhotoDocument::ReadTags(TFrame Frame) const {
  if (Frame.Width <= 0 || Frame.Height <= 0) return {};
  return ReadFaceTags(FPhotoPath, Frame);
}

void TPhotoDocument::Load(TFaceTags Tags, TFrame Frame) {
  FFrame = Frame;
  // Copies the people out of Tags, so it has to come before Tags is moved from.
  FEdits = TTagEdits(Tags.People);
  FTags = std::move(Tags);
  Changed(TDocumentChange::Loaded);
}

void TPhotoDocument::Add(TPerson Person) {
  FEdits.Add(std::move(Person));
  Changed(TDocumentChange::Edited);
}

void TPhotoDocument::SetBox(std::size_t Index, const TBox& Box) {
  FEdits.SetBox(Index, Box);
  Changed(TDocumentChange::Edited);
}

void TPhotoDocument::Rename(std::size_t Index, const std::string& Name) {
  FEdits.Rename(Index, Name);
  Changed(TDocumentChange::Edited);
}

void TPhotoDocument::Remove(std::size_t Index) {
  FEdits.Remove(Index);
  Changed(TDocumentChange::Edited);
}

std::ptrdiff_t TPhotoDocument::Undo() {
  std::ptrdiff_t person = FEdits.Undo();
  Changed(TDocumentChange::Edited);
  return person;
}

std::ptrdiff_t TPhotoDocument::Redo() {
  std::ptrdiff_t person = FEdits.Redo();
  Changed(TDocumentChange::Edited);
  return person;
}

TSaveRequest TPhotoDocument::SaveRequest(TSaveTarget Target) const {
  return ::SaveRequest(FPhotoPath, FTags, FFrame, FEdits.People(), Target);
}

TSaveResult TPhotoDocument::Save(const TSaveRequest& Request) {
  TSaveResult result = SaveFaceTags(Request);
  // After any other status the edits, tags and stamps are untouched, and the save can be tried
  // again.
  if (result.Status == TSaveStatus::Saved || result.Status == TSaveStatus::PartlySaved) {
    // The next save starts from what this one wrote.
    FEdits.MarkSaved(result.Tags.People);
    FTags = result.Tags;
    TakeStamps();
    Changed(TDocumentChange::Saved);
  }
  return result;
}

void TPhotoDocument::Observe(TObserver Observer) {
  FObservers.push_back(std::move(Observer));
}

void TPhotoDocument::EndUpdate() {
  // Pairs may nest: after two BeginUpdate calls the first EndUpdate brings the count from 2 to 1
  // and tells nothing, the second reaches 0 and tells the change that was kept.
  if (--FUpdating > 0 || !FPending) return;
  FPending = false;
  Changed(FPendingChange);
}

void TPhotoDocument::Changed(TDocumentChange Change) {
  if (FUpdating > 0) {
    FPending = true;
    FPendingChange = Change;
    return;
  }
  for (const TObserver& observer : FObservers) observer(Change);
}
