#include "FaceTagsSave.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Path.h"
#include "PeopleMatch.h"
#include "PhotoFile.h"
#include "PhotoFormats.h"
#include "ReplaceFile.h"
#include "Xmp.h"

namespace {

TSaveResult Result(TSaveStatus Status, const std::string& File, std::string Message) {
  TSaveResult result;
  result.Status = Status;
  result.File = File;
  result.Message = std::move(Message);
  return result;
}

TSaveStatus StatusOf(TReplaceStatus Status) {
  return Status == TReplaceStatus::Replaced   ? TSaveStatus::Saved
         : Status == TReplaceStatus::ReadOnly ? TSaveStatus::ReadOnly
                                              : TSaveStatus::Failed;
}

// The metadata of the sidecar at Path as it is now: empty when there is none yet; none (with
// the reason) when it cannot be read or is no XMP, so that it is never overwritten.
std::unique_ptr<TXmpMeta> SidecarNow(const std::string& Path, std::string& Reason) {
  if (!StampOf(Path).Exists) return TXmpMeta::Empty();
  std::string bytes;
  if (!ReadRegularFile(Path, MaxSidecarBytes, bytes, Reason)) {
    Reason = Path + " cannot be read: " + Reason;
    return nullptr;
  }
  std::string why;
  std::unique_ptr<TXmpMeta> meta = TXmpMeta::FromText(bytes, &why);
  if (!meta) Reason = Path + " was left as it is: " + why;
  return meta;
}

// The top-level properties that hold regions and the names of the people in the photo.
std::vector<std::pair<std::string, std::string>> RegionProperties() {
  return {{MwgRegionsUri, MwgRegionsPath()},
          {MicrosoftPhotoUri, MicrosoftRegionInfoPath()},
          {IptcExtensionUri, IptcRegionListPath()},
          {IptcExtensionUri, PersonInImagePath()}};
}

}  // namespace

namespace {

// The tags read again after a save (but for the files Known gives as the save left them), the
// people of the request first, as shown, with the regions each is in now.
TFaceTags SavedTags(const TSaveRequest& Request, const TKnownFiles& Known) {
  std::unique_ptr<TXmpMeta> embedded, sidecar;
  TFaceTags tags =
      ReadFaceTags(Request.PhotoPath, Request.Frame, true, embedded, sidecar, nullptr, Known);
  std::vector<TPerson> stored = tags.People;
  for (TPerson& person : stored) person.Box = StoredBox(person.Box, tags.Orientation);
  std::vector<TPerson> people = Request.People;
  std::vector<std::ptrdiff_t> match = MatchPeople(people, Request.Orientation, stored);
  std::vector<bool> taken(stored.size(), false);
  for (std::size_t p = 0; p < people.size(); ++p) {
    people[p].Regions.clear();
    if (match[p] < 0) continue;
    people[p].Regions = stored[static_cast<std::size_t>(match[p])].Regions;
    taken[static_cast<std::size_t>(match[p])] = true;
  }
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (!taken[i]) people.push_back(tags.People[i]);
  tags.People = std::move(people);
  return tags;
}

}  // namespace

TSaveRequest SaveRequest(const std::string& PhotoPath, const TFaceTags& Read, TFrame Frame,
                         std::vector<TPerson> People, TSaveTarget Target) {
  TSaveRequest request;
  request.PhotoPath = PhotoPath;
  request.People = std::move(People);
  request.Read = Read.People;
  request.FromSidecar = Read.FromSidecar;
  request.Orientation = Read.Orientation;
  request.PhotoOrientation = Read.PhotoOrientation;
  request.Sidecar = Read.Sidecar;
  request.PhotoStamp = Read.PhotoStamp;
  request.SidecarStamp = Read.SidecarStamp;
  request.Frame = Frame;
  request.Target = Target;
  return request;
}

TSaveResult SaveFaceTags(const TSaveRequest& Request) {
  UseStandardPrefixes();
  const std::string& photo = Request.PhotoPath;
  // Formats that cannot take the tags keep them beside the photo, whatever was asked.
  TSaveTarget target = Request.Target;
  std::string beside;
  if (target == TSaveTarget::Photo && !FileTakesTagsInside(photo, beside))
    target = TSaveTarget::Sidecar;
  else
    beside.clear();
  TFileStamp photoNow = StampOf(photo);
  if (!photoNow.Exists)
    return Result(TSaveStatus::Gone, photo,
                  photo + " is no longer there; nothing was saved, and the edits stay");
  if (photoNow != Request.PhotoStamp && !Request.Overwrite) {
    std::string bytes, reason;
    if (ReadRegularFile(photo, MaxPhotoFileBytes, bytes, reason)) {
      TFrameSize frame = PhotoFrameSize(bytes);
      if (frame.Width > 0 &&
          (frame.Width != Request.Frame.Width || frame.Height != Request.Frame.Height))
        return Result(TSaveStatus::ChangedOnDisk, photo,
                      photo + " was replaced by another photo of " + std::to_string(frame.Width) +
                          " x " + std::to_string(frame.Height) + " pixels since it was read");
    }
  }

  // The files as they are now: which sidecar is in use, and which file decides who is in the
  // photo. The photo's own metadata counts only for a save into the sidecar (whose regions it
  // gives when the sidecar does not decide yet); a save into the photo reads it as it edits it.
  std::unique_ptr<TXmpMeta> embedded, sidecarRead;
  std::string photoWhy;
  TFaceTags now = ReadFaceTags(photo, Request.Frame, target == TSaveTarget::Sidecar, embedded,
                               sidecarRead, &photoWhy);

  std::string sidecarPath;
  if (target == TSaveTarget::Sidecar)
    sidecarPath = now.Sidecar.empty() ? photo + ".xmp" : now.Sidecar;
  else if (now.FromSidecar)
    sidecarPath = now.Sidecar;
  bool intoPhoto = target == TSaveTarget::Photo;

  // Every file to write can be written, before any is.
  std::vector<std::string> notes, targets;
  if (intoPhoto) targets.push_back(photo);
  if (!sidecarPath.empty()) targets.push_back(sidecarPath);
  // The files written, and the one that decides, that another program changed since they were
  // read.
  std::vector<std::string> changed, compared = targets;
  compared.push_back(now.FromSidecar ? now.Sidecar : photo);
  for (const std::string& path : compared) {
    TFileStamp read = path == photo             ? Request.PhotoStamp
                      : path == Request.Sidecar ? Request.SidecarStamp
                                                : TFileStamp{};
    if (StampOf(path) != read && std::find(changed.begin(), changed.end(), path) == changed.end())
      changed.push_back(path);
  }
  for (const std::string& path : targets) {
    TReplaceResult check = CheckReplaceable(path);
    if (check.Status != TReplaceStatus::Replaced)
      return Result(StatusOf(check.Status), path, check.Message);
  }

  TPreparedFile sidecarFile, photoFile;
  // The sidecar's metadata as written: its text reads back as it (TXmpMeta::Text), so that a
  // reader parsing the file gets the same, unless the text nests too deeply to be read.
  std::unique_ptr<TXmpMeta> sidecarWritten;
  if (!sidecarPath.empty()) {
    std::string reason;
    // The sidecar in use was just read; another one is read now.
    std::unique_ptr<TXmpMeta> meta = sidecarRead && sidecarPath == now.Sidecar
                                         ? std::move(sidecarRead)
                                         : SidecarNow(sidecarPath, reason);
    if (!meta) return Result(TSaveStatus::Failed, sidecarPath, reason);
    bool photoHasPeople = embedded && !RegionsOf(*embedded, Request.Frame).empty();
    // A sidecar that does not decide yet takes the photo's regions whole, then the edits.
    if (!now.FromSidecar && embedded && !meta->CopyProperties(*embedded, RegionProperties()))
      return Result(TSaveStatus::Failed, sidecarPath,
                    "The photo's face tags could not be copied into " + sidecarPath);
    bool sidecarChanged =
        std::find(changed.begin(), changed.end(), sidecarPath) != changed.end() ||
        (!now.FromSidecar && std::find(changed.begin(), changed.end(), photo) != changed.end());
    TPutOptions options{true, photoHasPeople || intoPhoto, true, sidecarChanged};
    if (!PutFaceTags(*meta, Request, options, &notes))
      return Result(TSaveStatus::Failed, sidecarPath,
                    "The face tags could not be put into " + sidecarPath);
    std::string text = meta->Text(true);
    if (text.empty())
      return Result(TSaveStatus::Failed, sidecarPath, sidecarPath + ": " + TXmpMeta::NotReadBack);
    std::error_code error;
    auto mode = std::filesystem::status(photo, error).permissions();
    unsigned bits = error ? 0644u : static_cast<unsigned>(mode) & 0777u;
    TReplaceResult prepared = PrepareReplacement(
        sidecarPath, bits,
        [&text](const std::string& Temp, std::string& Reason) {
          return WriteFileBytes(Temp, text, Reason);
        },
        sidecarFile);
    if (prepared.Status != TReplaceStatus::Replaced)
      return Result(StatusOf(prepared.Status), sidecarPath, prepared.Message);
    if (!NestsTooDeeply(text)) sidecarWritten = std::move(meta);
  }
  // The photo's metadata as written into a JPEG.
  std::unique_ptr<TXmpMeta> photoWritten;
  if (intoPhoto) {
    bool put = true;
    // The photo mirrors the sidecar's people when the sidecar decides.
    TPutOptions options{!now.FromSidecar, false, false,
                        std::find(changed.begin(), changed.end(), photo) != changed.end()};
    std::vector<std::string> photoNotes;
    TReplaceResult prepared = PrepareReplacement(
        photo, 0644,
        [&](const std::string& Temp, std::string& Reason) {
          std::string bytes;
          if (!ReadRegularFile(photo, MaxPhotoFileBytes, bytes, Reason)) {
            Reason = "The photo could not be read: " + Reason;
            return false;
          }
          auto edit = [&](TXmpMeta& Meta) {
            put = PutFaceTags(Meta, Request, options, &photoNotes);
          };
          // A JPEG is edited as it was read and written once; other formats through the
          // toolkit's handlers, on the copy.
          bool edited = IsJpeg(bytes) ? TXmpMeta::EditJpeg(bytes, edit, Reason, &photoWritten) &&
                                            WriteFileBytes(Temp, bytes, Reason)
                                      : WriteFileBytes(Temp, bytes, Reason) &&
                                            TXmpMeta::EditFile(Temp, edit, Reason);
          if (edited && !put) Reason = "The face tags could not be put into " + photo;
          return edited && put;
        },
        photoFile);
    if (prepared.Status != TReplaceStatus::Replaced)
      return Result(StatusOf(prepared.Status), photo, prepared.Message);
    if (!now.FromSidecar) notes = std::move(photoNotes);
  }

  // The sidecar first: it counts over the photo, so from its rename on a reader takes the new
  // tags, and the photo's rename after it changes nothing a reader takes.
  TSaveResult result;
  result.File = intoPhoto ? photo : sidecarPath;
  if (!sidecarPath.empty()) {
    TReplaceResult committed = CommitReplacement(sidecarFile);
    if (committed.Status != TReplaceStatus::Replaced)
      return Result(StatusOf(committed.Status), sidecarPath, committed.Message);
    result.Written.push_back(sidecarPath);
  }
  result.Status = TSaveStatus::Saved;
  if (intoPhoto) {
    TReplaceResult committed = CommitReplacement(photoFile);
    if (committed.Status == TReplaceStatus::Replaced) {
      result.Written.push_back(photo);
    } else if (result.Written.empty()) {
      return Result(StatusOf(committed.Status), photo, committed.Message);
    } else {
      result.Status = TSaveStatus::PartlySaved;
      notes.insert(notes.begin(),
                   "saved in " + sidecarPath + " but not in the photo: " + committed.Message);
    }
  }
  result.Merged = !changed.empty();
  if (result.Merged) {
    std::string files;
    for (const std::string& path : changed)
      files += (files.empty() ? "" : " and ") + FileNameOf(path);
    notes.insert(notes.begin(), "merged with what another program changed in " + files);
  }
  if (!beside.empty()) notes.insert(notes.begin(), beside);
  for (const std::string& line : notes)
    result.Message += (result.Message.empty() ? "" : "; ") + line;
  result.Sidecar = target == TSaveTarget::Sidecar ? sidecarPath : now.Sidecar;
  result.PhotoStamp = StampOf(photo);
  if (!result.Sidecar.empty()) result.SidecarStamp = StampOf(result.Sidecar);
  // What the save read of a photo it did not write, and the sidecar as written, are not read
  // again.
  TKnownFiles known;
  known.PhotoRead = !intoPhoto;
  known.Photo = embedded.get();
  known.PhotoWhy = photoWhy;
  // A JPEG written holds what was put into it and, unless another program changed it meanwhile,
  // the EXIF orientation it was read with.
  bool photoPut =
      std::find(result.Written.begin(), result.Written.end(), photo) != result.Written.end();
  if (photoPut && photoWritten && Request.PhotoOrientation >= 0 &&
      std::find(changed.begin(), changed.end(), photo) == changed.end()) {
    std::string orientation = TXmpMeta::Prefix(TiffUri, "tiff") + ":Orientation";
    if (Request.PhotoOrientation > 0)
      photoWritten->SetValue(TiffUri, orientation, std::to_string(Request.PhotoOrientation));
    else
      photoWritten->Delete(TiffUri, orientation);
    known.PhotoRead = true;
    known.Photo = photoWritten.get();
    known.PhotoWhy.clear();
  }
  known.SidecarPath = sidecarPath;
  known.Sidecar = sidecarWritten.get();
  result.Tags = SavedTags(Request, known);
  return result;
}
