#pragma once

// Saving the people of a user's photo as face tags that every photo tool reads: each box as an
// MWG region and as a Microsoft Photo region, in the photo's stored frame, into the sidecar
// beside the photo or into the photo itself. Nothing else in the file changes, and a save never
// leaves a file half written.

#include <string>
#include <vector>

#include "FaceTags.h"

// Where a save puts the tags.
enum class TSaveTarget {
  Sidecar,  // the sidecar in use, or "photo.jpg.xmp" made beside the photo; the photo untouched
  // The photo itself: in a JPEG file only the XMP segments are replaced (every other segment and
  // the compressed image data stay bit for bit; tags too large for one segment go on in extended
  // XMP); other formats through the XMP toolkit.
  Photo
};

// One save: the people as the window shows them and what was read.
struct TSaveRequest {
  std::string PhotoPath;
  // Boxes in the upright photo, as shown (TPerson::Box), in the order to store them.
  std::vector<TPerson> People;
  // From the face tags read: the orientation turning the stored frame upright, the sidecar in
  // use (empty when none) and the stamps of the photo and that sidecar when they were read.
  int Orientation = 1;
  std::string Sidecar;
  TFileStamp PhotoStamp;
  TFileStamp SidecarStamp;
  // The stored frame in pixels (AppliedToDimensions).
  TFrame Frame;
  TSaveTarget Target = TSaveTarget::Sidecar;
  // Replace the file even when it changed on disk since it was read.
  bool Overwrite = false;
};

enum class TSaveStatus {
  Saved,
  ChangedOnDisk,  // the file to write changed since it was read; nothing written
  ReadOnly,       // the file or its folder cannot be written; nothing written
  Failed          // anything else went wrong (Message says what); nothing written
};

struct TSaveResult {
  TSaveStatus Status = TSaveStatus::Failed;
  // The file written, or the one that could not be written.
  std::string File;
  // For a person, one line (empty when saved).
  std::string Message;
  // After a save, what the next save of the same photo takes as read: the sidecar in use now
  // (empty when none) and the stamps of the photo and that sidecar as the save left them.
  std::string Sidecar;
  TFileStamp PhotoStamp;
  TFileStamp SidecarStamp;
};

class TXmpMeta;

// Puts the people of the request into Meta as a save does (see below); false when the toolkit
// refuses (a region list that is no list).
bool PutFaceTags(TXmpMeta& Meta, const TSaveRequest& Request);

// A save of People, shown upright, into the photo at PhotoPath whose tags were read as Read
// (the orientation, the sidecar in use, the stamps), its stored frame Frame.
TSaveRequest SaveRequest(const std::string& PhotoPath, const TFaceTags& Read, TFrame Frame,
                         std::vector<TPerson> People, TSaveTarget Target);

// Saves the people. In the MWG and Microsoft Photo region lists, the regions that the reader
// takes for people give way to one region per person (in the stored frame); every other region
// and property stays. Saving into the photo also updates a sidecar whose regions would still
// count over the photo's. Every file to write is checked (changed on disk, writable) before any
// is written. The new file is written beside the old one, flushed to disk, given the old one's
// owner and permissions and renamed over it: a power cut or a kill at any moment leaves either
// the old file or the new one whole. A new sidecar gets the photo's permission bits.
TSaveResult SaveFaceTags(const TSaveRequest& Request);
