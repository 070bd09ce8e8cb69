#pragma once

// One user's photo as a document: its file's identity, the people on it as read and as edited,
// the history of the edits, the save, and what to do when its files change on disk. Views show
// a document and hear from it what changed; the pixels are the views' own.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "FaceTags.h"
#include "FaceTagsSave.h"
#include "TagEdits.h"

// What changed in a document, as its views hear it.
enum class TDocumentChange {
  Loaded,  // the people as read from the files (Load): nothing to undo, nothing modified
  Edited,  // the people as edited: a step, an undo or a redo
  Saved,   // the people as the save left them: nothing modified
  // The files changed on disk and no edits would be lost: the views read the photo again.
  Reload,
  // The files changed on disk while edits are not saved (or one is under way): the edits stay,
  // and the next save asks whether to overwrite what changed.
  ChangedUnderEdits,
};

class TPhotoDocument {
 public:
  using TObserver = std::function<void(TDocumentChange Change)>;

  // The photo at PhotoPath, with no people until Load.
  explicit TPhotoDocument(std::string PhotoPath);
  TPhotoDocument(const TPhotoDocument&) = delete;
  TPhotoDocument& operator=(const TPhotoDocument&) = delete;

  const std::string& PhotoPath() const { return FPhotoPath; }

  // One file whose changes the views watch: the photo, then its sidecars (whose name may be in
  // any letter case: AnyCase), as the tags are read.
  struct TWatchedFile {
    std::string Path;
    bool AnyCase = false;
  };
  std::vector<TWatchedFile> WatchedFiles() const;
  // The stamps of the watched files as they are now, in the order of WatchedFiles (every
  // spelling of a sidecar's name that is there): given by the view that watches them.
  std::function<std::vector<TFileStamp>()> OnReadStamps;
  // The files are as they are now: the document's own, not a change from outside.
  void TakeStamps();
  // The watched files were seen to change. Nothing when they are as the document last read or
  // wrote them (its own save); else Reload, or ChangedUnderEdits while edits are not saved or
  // Busy (a view has an edit under way).
  void FilesChanged(bool Busy);

  // The face tags of the photo, its stored frame Frame (none when the frame is not known).
  TFaceTags ReadTags(TFrame Frame) const;
  // The people are those of Tags, read from the photo of stored frame Frame: nothing to undo.
  void Load(TFaceTags Tags, TFrame Frame);

  // The people as edited, in their order (each person a face; a face without a name has an
  // empty Name), and their history.
  const std::vector<TPerson>& People() const { return FEdits.People(); }
  const TTagEdits& Edits() const { return FEdits; }
  bool Modified() const { return FEdits.Modified(); }
  // What was read (or last saved) with the people, and the photo's stored frame.
  const TFaceTags& Tags() const { return FTags; }
  TFrame Frame() const { return FFrame; }

  // One step each (see TTagEdits), then Edited.
  void Add(TPerson Person);
  void SetBox(std::size_t Index, const TBox& Box);
  void Rename(std::size_t Index, const std::string& Name);
  void Remove(std::size_t Index);
  // One step back or forward, then Edited: the person the step concerned, or -1.
  std::ptrdiff_t Undo();
  std::ptrdiff_t Redo();

  // A save of the people as edited into Target, with the rules of SaveFaceTags.
  TSaveRequest SaveRequest(TSaveTarget Target) const;
  // Saves; once something was written, the document takes the people as the save left them
  // and the files' stamps (its own save is no change from outside), then Saved.
  TSaveResult Save(const TSaveRequest& Request);
  // The edits no longer count as not saved (they are dropped: the photo is read again next).
  void DropEdits() { FEdits.MarkSaved(); }

  // Adds a view's observer; it hears every change until the document is freed.
  void Observe(TObserver Observer);
  // Changes between BeginUpdate and the matching EndUpdate are told once, at EndUpdate (the
  // last of them), so that a view finishes what it does before it shows them.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();

 private:
  void Changed(TDocumentChange Change);

  std::string FPhotoPath;
  TFaceTags FTags;
  TFrame FFrame;
  TTagEdits FEdits;
  // The watched files as the document last read or wrote them.
  std::vector<TFileStamp> FKnownStamps;
  std::vector<TObserver> FObservers;
  int FUpdating = 0;
  bool FPending = false;
  TDocumentChange FPendingChange = TDocumentChange::Edited;
};
