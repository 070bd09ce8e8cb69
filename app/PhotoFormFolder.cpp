// The photo window's walk through the photos of a folder: Page Down and Page Up open the next and
// the previous one, and once the user walks, the next in that direction is read and decoded
// ahead on a worker so that the step shows it at once.

#include <algorithm>
#include <filesystem>

#include "FaceTags.h"
#include "Path.h"
#include "PhotoForm.h"
#include "PhotoImage.h"
#include "System.h"

// A photo read ahead: filled on the worker, read on the user-interface thread once the job
// has ended (its end orders the two).
struct TPhotoForm::TReadAhead {
  std::string Path;
  TPhotoRoom Room;
  TFileStamp Stamp;  // of the file as it was read
  int Orientation = 1;
  std::shared_ptr<const TPhotoImage> Image;  // none when it could not be decoded
};

bool TPhotoForm::StepPhoto(TFolderStep Step) {
  if (!FDocument) return false;
  std::string next = NeighbourPhoto(PhotoPath(), Step);
  if (next.empty()) {
    MessageBeep(0);
    EditMessage(Step == TFolderStep::Next ? "this is the last photo in its folder"
                                          : "this is the first photo in its folder");
    return false;
  }
  if (!CanDropEdits()) return false;
  FDocument->DropEdits();
  FStep = Step;
  OpenPhoto(next);
  return true;
}

std::string TPhotoForm::ReadAheadPath() const {
  if (FReadAheadJob && FReadAheadJob->State() == TJobState::Running) return {};
  return FReadAhead && FReadAhead->Image ? FReadAhead->Path : std::string();
}

void TPhotoForm::ReadAhead() {
  FReadAheadJob.reset();
  FReadAhead.reset();
  if (!FDocument || !FStep) return;
  auto ahead = std::make_shared<TReadAhead>();
  ahead->Room = PhotoRoom();
  FReadAhead = ahead;
  FReadAheadJob = std::make_unique<TJob>(
      [ahead, from = PhotoPath(), step = *FStep](TJobControl& Control) -> std::function<void()> {
        std::string path = NeighbourPhoto(from, step);
        if (path.empty() || Control.Cancelled()) return [] {};
        ahead->Path = path;
        ahead->Stamp = StampOf(path);
        std::string bytes, reason;
        if (!ReadRegularFile(path, MaxPhotoFileBytes, bytes, reason) || Control.Cancelled())
          return [] {};
        TFrameSize frame = PhotoFrameSize(bytes);
        ahead->Orientation = ReadFaceTags(path, {frame.Width, frame.Height}).Orientation;
        if (Control.Cancelled()) return [] {};
        try {
          ahead->Image =
              std::make_shared<const TPhotoImage>(bytes, ahead->Orientation, ahead->Room.MaxWidth,
                                                  ahead->Room.MaxHeight, ahead->Room.Scale);
        } catch (const EInvalidGraphic&) {
          // The step to it decodes it again and says what is wrong.
        }
        return [] {};
      });
}

std::shared_ptr<const TPhotoImage> TPhotoForm::TakeReadAhead(const std::string& Path,
                                                             int Orientation,
                                                             const TPhotoRoom& Room) {
  // Freeing the job waits for a decode under way: it is done sooner than a new one.
  FReadAheadJob.reset();
  std::shared_ptr<TReadAhead> ahead = std::move(FReadAhead);
  if (!ahead || !ahead->Image || ahead->Path != Path || ahead->Orientation != Orientation ||
      !(ahead->Room == Room) || !(StampOf(Path) == ahead->Stamp))
    return nullptr;
  return ahead->Image;
}
