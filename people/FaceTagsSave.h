#pragma once

// Saving the people of a user's photo as face tags that every photo tool reads: each person in
// the formats the file uses plus MWG and Microsoft Photo regions, in the photo's stored frame,
// into the sidecar beside the photo or into the photo itself. Only what the user edited is
// written: every region, name, number and other property the edits did not touch keeps its
// stored text. Nothing else in the file changes, and a save never leaves a file half written.

#include <string>
#include <vector>

#include "FaceTags.h"

// Where a save puts the tags.
enum class TSaveTarget {
  Sidecar,  // the sidecar in use, or "photo.jpg.xmp" made beside the photo; the photo untouched
  // The photo itself: in a JPEG file only the XMP segments are replaced (every other segment and
  // the compressed image data stay bit for bit; tags too large for one segment go on in extended
  // XMP); other formats through the XMP toolkit. A photo whose format keeps its tags beside it
  // (HEIF, a simple WebP, BigTIFF: TakesTagsInside) is saved into the sidecar instead, and the
  // result's Message says so.
  Photo
};

// One save: the people as the window shows them and what was read.
struct TSaveRequest {
  std::string PhotoPath;
  // Boxes in the upright photo, as shown (TPerson::Box), in the order to store them; each keeps
  // the regions it was read from (none for a person added).
  std::vector<TPerson> People;
  // The people as read, the edits were made on: what differs from them is what the user did.
  std::vector<TPerson> Read;
  // From the face tags read: whether the sidecar decided who is in the photo, the orientation
  // turning the stored frame upright, the sidecar in use (empty when none) and the stamps of the
  // photo and that sidecar when they were read.
  bool FromSidecar = false;
  int Orientation = 1;
  // The orientation the photo's own metadata gave (TFaceTags::PhotoOrientation).
  int PhotoOrientation = -1;
  std::string Sidecar;
  TFileStamp PhotoStamp;
  TFileStamp SidecarStamp;
  // The stored frame in pixels (AppliedToDimensions).
  TFrame Frame;
  TSaveTarget Target = TSaveTarget::Sidecar;
  // Save even into a photo that was replaced by one of another size since it was read.
  bool Overwrite = false;
};

enum class TSaveStatus {
  // Everything was written (into what another program changed meanwhile, when Merged).
  Saved,
  // The photo was replaced by one of another frame since it was read, so that the boxes would
  // no longer lie on the faces; nothing written (Overwrite saves all the same).
  ChangedOnDisk,
  ReadOnly,  // a file, its folder or its disk cannot be written; nothing written
  Failed,    // anything else went wrong (a full disk too; Message says what); nothing written
  Gone,      // the photo is no longer there; nothing written
  // The sidecar was written but the photo could not be (Message says why): what a reader takes
  // is the sidecar, which holds the edits.
  PartlySaved
};

struct TSaveResult {
  TSaveStatus Status = TSaveStatus::Failed;
  // The file written (the sidecar, or the photo when saving into it), or the one that could not
  // be written.
  std::string File;
  // Every file written, in the order they were put in place.
  std::vector<std::string> Written;
  // For a person, one line: what went wrong, or after a save what another program had changed
  // meanwhile and how it was merged (empty when there is nothing to say).
  std::string Message;
  // Whether the file had been changed by another program since it was read: the edits were made
  // on what it holds now (people another program added, renamed or moved and the user did not
  // touch stay as that program left them; where both changed one person, the user's change won).
  bool Merged = false;
  // After a save, what the next save of the same photo takes as read: the sidecar in use now
  // (empty when none) and the stamps of the photo and that sidecar as the save left them.
  std::string Sidecar;
  TFileStamp PhotoStamp;
  TFileStamp SidecarStamp;
  // After a save, the tags as they are now, for the next save to start from: the people of the
  // request in their order, as shown, each with the regions it is in now, then the people another
  // program added meanwhile (when Merged).
  TFaceTags Tags;
};

class TXmpMeta;

// How PutFaceTags treats the metadata it puts the people into.
struct TPutOptions {
  // True: the metadata is that of the file the people were read from (as it is now): the edits
  // are applied to the regions it holds; people it holds that were not read (another program
  // added them) stay. False: another file, made to hold exactly the request's people.
  bool FromHere = true;
  // The regions are a sidecar's over a photo that holds regions of its own: when no one is left,
  // an empty MWG regions structure says so (else an emptied format is removed whole).
  bool KeepEmptyRegions = false;
  // The metadata is a sidecar's: it takes the photo's orientation when it has none.
  bool Sidecar = false;
  // The file was changed by another program since it was read: a person read that it no longer
  // holds was deleted there (and stays deleted unless edited here). In a file not changed, such
  // a person is put back.
  bool Changed = false;
};

// Puts the people of the request into Meta as a save does; false when the toolkit refuses (a
// region list that is no list). Notes get a line for each person both the user and another
// program changed.
bool PutFaceTags(TXmpMeta& Meta, const TSaveRequest& Request, const TPutOptions& Options = {},
                 std::vector<std::string>* Notes = nullptr);

// A save of People, shown upright, into the photo at PhotoPath whose tags were read as Read
// (the people, the orientation, the sidecar in use, the stamps), its stored frame Frame.
TSaveRequest SaveRequest(const std::string& PhotoPath, const TFaceTags& Read, TFrame Frame,
                         std::vector<TPerson> People, TSaveTarget Target);

// Saves the people. The files are read again as they are now: when another program changed them
// since they were read, the edits (people added, moved, renamed, deleted) are applied to what
// they hold now (see TSaveResult::Merged). Saving into the photo also updates a sidecar whose
// regions would still count over the photo's. Every file to write is written beside the old one
// and flushed to disk, with the old one's owner and permissions, before any is put in place;
// then the sidecar is renamed over its old one first and the photo last, so that a power cut or
// a kill at any moment leaves the old tags or the new ones as a reader takes them (the sidecar
// counts first). A new sidecar gets the photo's permission bits.
TSaveResult SaveFaceTags(const TSaveRequest& Request);
