#pragma once

// Who is in a user's photo and where, from the face tags that photo managers store as XMP
// regions, inside the photo or in a sidecar file beside it. The rules of every tag format live
// here; the XMP itself and the files' stamps are read through the photo's metadata part
// (photo/meta).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PhotoFile.h"

class TXmpMeta;

// A box in a photo as fractions of the photo's width and height (0 to 1).
struct TBox {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  bool operator==(const TBox&) const = default;
};

// Which tag format a region came from.
enum class TTagFormat { Mwg, MicrosoftPhoto, Iptc };

// One region a person was read from: its format, its place in that format's list (from 1), and
// the name and description as the region stores them, whole and unchanged (empty when it has
// none).
struct TRegionRef {
  TTagFormat Format = TTagFormat::Mwg;
  int Index = 0;
  std::string Name;
  std::string Description;
  bool operator==(const TRegionRef&) const = default;
};

// One tagged person: the name and description as they are shown (cleaned: see CleanText), and
// the box in the upright photo. An empty name is a face no one has named yet.
struct TPerson {
  std::string Name;
  std::string Description;
  TBox Box;
  // The region's type as tagged: "Face", or "Pet" for a named pet.
  std::string Type = "Face";
  // The regions this person was read from, the one that gives the name and box first: the same
  // face in several formats is one person. Empty for a person added since. A save finds the
  // person's regions by these and keeps whatever was not edited as stored.
  std::vector<TRegionRef> Regions = {};
};

// The stored frame of a photo in pixels (for boxes given in pixels).
struct TFrame {
  int Width = 0;
  int Height = 0;
};

// The face tags of one photo.
struct TFaceTags {
  // The EXIF orientation (1 to 8) that turns the stored frame upright.
  int Orientation = 1;
  // The orientation the photo's own metadata gives (its EXIF's, as the toolkit folds it in): 0
  // when it gives none, -1 when the photo's metadata was not read.
  int PhotoOrientation = -1;
  // In the order the tags list them: the MWG regions' people (faces no one named too), then
  // those only Microsoft Photo regions hold, then those only IPTC image regions hold (see
  // PeopleOf).
  std::vector<TPerson> People;
  // The file the people came from: the photo or a sidecar; empty when no one is tagged.
  std::string Source;
  // Whether the sidecar decides who is in the photo (it has people, or an MWG regions
  // structure that names no one): the people's regions are the sidecar's, not the photo's.
  bool FromSidecar = false;
  // The path of the sidecar in use (the one with regions, else the first one read), or empty;
  // and the stamps of the photo and that sidecar, taken before they were read.
  std::string Sidecar;
  TFileStamp PhotoStamp;
  TFileStamp SidecarStamp;
  // What a person should know about the tags (a sidecar that could not be read, regions left
  // out), one line each.
  std::vector<std::string> Notes;
};

// The longest name and description kept, in bytes; a longer one is cut at a character.
constexpr std::size_t MaxNameBytes = 256;
constexpr std::size_t MaxDescriptionBytes = 2047;
// At most this many regions are read from one list.
constexpr int MaxRegions = 2000;
// The largest sidecar read.
constexpr std::size_t MaxSidecarBytes = 16 * 1024 * 1024;

// Makes the XMP toolkit write the region formats with the prefixes other tools use, whatever
// prefixes the first file it read had for them (the toolkit keeps the first it sees). Reading and
// saving face tags do this first.
void UseStandardPrefixes();

// Reads the face tags of the photo at PhotoPath (its frame given): the embedded ones and those
// of its sidecar ("photo.jpg.xmp", then "photo.xmp", in any letter case); a sidecar with
// regions, or with an MWG regions structure that names no one, wins.
TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame);
// The same, handing over the photo's own metadata as it was read (none when it holds none), so
// that a save reads it once.
TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame,
                       std::unique_ptr<TXmpMeta>& Embedded);
// Files whose metadata is known already, so that reading the face tags takes it as it is instead
// of reading the file again (as after a save, from what it wrote).
struct TKnownFiles {
  // The photo's own metadata, when PhotoRead: none when the photo holds none or could not be
  // read, PhotoWhy then saying why (empty when it simply has none), as TXmpMeta::FromFile says.
  bool PhotoRead = false;
  const TXmpMeta* Photo = nullptr;
  std::string PhotoWhy;
  // The metadata of the sidecar file at SidecarPath, when Sidecar is given.
  std::string SidecarPath;
  const TXmpMeta* Sidecar = nullptr;
};

// The same, handing over the sidecar in use as it was read too (none when there is none), and
// reading the photo's own metadata only when ReadPhoto: else Embedded stays none, and the people,
// their source and the orientation are the sidecar's alone (which sidecar is in use and whether
// it decides do not depend on the photo). Why says why the photo's metadata could not be read
// (empty when it was read, holds none or was not read). What Known gives is not read again; an
// Embedded or Sidecar taken from Known is handed over as none.
TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame, bool ReadPhoto,
                       std::unique_ptr<TXmpMeta>& Embedded, std::unique_ptr<TXmpMeta>& Sidecar,
                       std::string* Why = nullptr, const TKnownFiles& Known = {});

// The same from what the files hold: the photo's metadata and a sidecar's, either may be none.
TFaceTags FaceTagsOf(const TXmpMeta* Embedded, const TXmpMeta* Sidecar, TFrame Frame);

// One region of a person as stored: where it is, its box in the stored frame and its type.
struct TRegion {
  TRegionRef Ref;
  TBox Box;
  std::string Type = "Face";
};

// Every region in Meta that stands for a person, as the reader takes them: MWG faces and pets
// (named or not), Microsoft Photo regions and IPTC image regions with a name; each format's in
// the order of its list.
std::vector<TRegion> PersonRegionsOf(const TXmpMeta& Meta, TFrame Frame);

// The people those regions are, boxes in the stored frame: each MWG region is a person; a
// Microsoft Photo or IPTC region that covers the same face as a person already found (the boxes
// overlap by more than half of the smaller one), or else has the same name, is that person
// again, and gives the name only when no format before it does; any other is a person of its
// own.
std::vector<TPerson> PeopleOf(const std::vector<TRegion>& Regions);

// Whether two boxes cover the same face: they overlap by more than half of the smaller one.
bool SameFace(const TBox& A, const TBox& B);

// The people of the regions in Meta, boxes in the stored frame.
std::vector<TPerson> RegionsOf(const TXmpMeta& Meta, TFrame Frame);

// The namespaces of the region formats a save writes.
inline const std::string MwgRegionsUri = "http://www.metadataworkinggroup.com/schemas/regions/";
inline const std::string AreaUri = "http://ns.adobe.com/xmp/sType/Area#";
inline const std::string DimensionsUri = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
inline const std::string MicrosoftPhotoUri = "http://ns.microsoft.com/photo/1.2/";
inline const std::string MicrosoftRegionInfoUri = "http://ns.microsoft.com/photo/1.2/t/RegionInfo#";
inline const std::string MicrosoftRegionUri = "http://ns.microsoft.com/photo/1.2/t/Region#";

inline const std::string IptcExtensionUri = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
inline const std::string TiffUri = "http://ns.adobe.com/tiff/1.0/";

// The XMP paths of the MWG regions structure and of its list, of the Microsoft Photo region
// information and its list, of the IPTC image region list and of the IPTC list of the names of
// the people in the image, with the prefixes the toolkit uses.
std::string MwgRegionsPath();
std::string MwgRegionListPath();
std::string MicrosoftRegionInfoPath();
std::string MicrosoftRegionListPath();
std::string IptcRegionListPath();
std::string PersonInImagePath();

// True when Meta holds an MWG regions structure: a sidecar that has one counts over the photo's
// regions even when it names no one (every box was deleted there).
bool HoldsMwgRegions(const TXmpMeta& Meta);

// The EXIF orientation Meta gives (1 to 8), or 0 when it gives none.
int OrientationOf(const TXmpMeta& Meta);

// A box of the stored frame as it lies in the upright photo.
TBox UprightBox(const TBox& Stored, int Orientation);
// A box of the upright photo as it lies in the stored frame: the inverse of UprightBox.
TBox StoredBox(const TBox& Upright, int Orientation);

// Turns a region's box into the one shown: clamped to the frame; none (false) for a box that is
// not a number, has no area, or covers the whole frame (99 % or more both ways).
bool CleanBox(TBox& Box);

// Text from a tag as it is shown: valid UTF-8 (a byte that is not becomes U+FFFD), line breaks
// and other control characters as spaces, blanks at either end dropped, cut to MaxBytes at a
// character.
std::string CleanText(const std::string& Text, std::size_t MaxBytes);

// The caption of a person: the name, and the description after it when there is one.
std::string CaptionOf(const TPerson& Person);
