/*
 * Turns the XMP of a photo and its sidecars into named people with boxes in the upright photo.
 * ReadFaceTags collects the files, FaceTagsOf chooses between sidecar and embedded metadata, and
 * RegionsOf merges the three tag formats by name. The format readers work in the stored frame and
 * send their names and boxes through PersonOf, so cleaning and rejection happen in one place; the
 * turn upright comes once, at the end. The MWG and Microsoft lists keep an empty entry for a
 * region that is no one, because the saving code deletes regions by their position.
 */
#include "FaceTags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "PhotoImage.h"
#include "Xmp.h"

namespace {

const std::string IptcExtension = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
const std::string Tiff = "http://ns.adobe.com/tiff/1.0/";

// A number as XMP writes it ("0.25", "1e-2"); none for anything else.
std::optional<double> Number(const std::optional<std::string>& Text) {
  if (!Text) return std::nullopt;
  const char* first = Text->data();
  const char* last = first + Text->size();
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+0.25" gives
  // 0.25.
  if (first < last && *first == '+') ++first;
  double value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be used up, so "0.5px" gives none although from_chars reads 0.5 from it.
  // from_chars also accepts "inf" and "nan", which are dropped here before they reach the box
  // arithmetic.
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Lower(std::string Text) {
  // Changes ASCII letters only. The bytes of longer UTF-8 sequences pass unchanged, so two names
  // that differ in the case of an accented letter do not match.
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

// The path of item Index (from 1) of the array at Array.
std::string Item(const std::string& Array, int Index) {
  return Array + "[" + std::to_string(Index) + "]";
}

// The person a region names, when the name and box count.
std::optional<TPerson> PersonOf(const std::optional<std::string>& Name,
                                const std::optional<std::string>& Description, TBox Box,
                                const std::string& Type = "Face") {
  if (!Name) return std::nullopt;
  std::string name = CleanText(*Name, MaxNameBytes);
  // Box is a copy that CleanBox clamps in place, so the person gets the clamped box. A name made
  // only of blanks or control characters is empty by now and drops the region.
  if (name.empty() || !CleanBox(Box)) return std::nullopt;
  return TPerson{name, Description ? CleanText(*Description, MaxDescriptionBytes) : "", Box, Type};
}

void AddPerson(std::vector<TPerson>& People, std::optional<TPerson> Person) {
  if (Person) People.push_back(std::move(*Person));
}

// The person of an MWG region: the box's centre, width and height, as fractions of the frame.
std::optional<TPerson> MwgPerson(const TXmpMeta& Meta, const std::string& Region) {
  std::string rs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs");
  std::string area = TXmpMeta::Prefix(AreaUri, "stArea");
  auto type = Meta.Value(MwgRegionsUri, Region + "/" + rs + ":Type");
  // A missing or empty type passes and counts as a face below. Any other type gives none, which
  // also makes PutFaceTags leave that region where it is.
  if (type && !type->empty() && *type != "Face" && *type != "Pet") return std::nullopt;
  std::string box = Region + "/" + rs + ":Area/" + area + ":";
  auto unit = Meta.Value(MwgRegionsUri, box + "unit");
  // A missing or empty unit is taken as normalized; with another unit the numbers would not be
  // fractions of the frame.
  if (unit && !unit->empty() && *unit != "normalized") return std::nullopt;
  auto x = Number(Meta.Value(MwgRegionsUri, box + "x"));
  auto y = Number(Meta.Value(MwgRegionsUri, box + "y"));
  auto w = Number(Meta.Value(MwgRegionsUri, box + "w"));
  auto h = Number(Meta.Value(MwgRegionsUri, box + "h"));
  if (!x || !y || !w || !h) return std::nullopt;
  // MWG stores the centre while TBox wants the top left corner: x 0.5 with w 0.2 gives Left 0.4.
  return PersonOf(Meta.Value(MwgRegionsUri, Region + "/" + rs + ":Name"),
                  Meta.Value(MwgRegionsUri, Region + "/" + rs + ":Description"),
                  {*x - *w / 2, *y - *h / 2, *w, *h}, type && *type == "Pet" ? "Pet" : "Face");
}

// The person of a Microsoft Photo region: "left, top, width, height" as fractions of the frame.
std::optional<TPerson> MicrosoftPerson(const TXmpMeta& Meta, const std::string& Region) {
  std::string reg = TXmpMeta::Prefix(MicrosoftRegionUri, "MPReg");
  auto rectangle = Meta.Value(MicrosoftPhotoUri, Region + "/" + reg + ":Rectangle");
  if (!rectangle) return std::nullopt;
  std::vector<double> numbers;
  std::size_t start = 0;
  // A fifth number is enough to know that the count is wrong, so a long text is not read to its
  // end.
  while (numbers.size() < 5) {
    std::size_t comma = rectangle->find(',', start);
    // Without a further comma, comma - start is still larger than what is left, so substr takes
    // the rest. Number strips the blank that usually follows a comma.
    auto n = Number(rectangle->substr(start, comma - start));
    // A piece that is no number ends the reading; the count below then decides. A trailing comma
    // leaves an empty piece, which ends the loop with the four numbers kept.
    if (!n) break;
    numbers.push_back(*n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (numbers.size() != 4) return std::nullopt;
  return PersonOf(Meta.Value(MicrosoftPhotoUri, Region + "/" + reg + ":PersonDisplayName"),
                  std::nullopt, {numbers[0], numbers[1], numbers[2], numbers[3]});
}

// Each item of the list at List (of the schema Uri) through Person.
std::vector<std::optional<TPerson>> ListOf(const TXmpMeta& Meta, const std::string& Uri,
                                           const std::string& List,
                                           std::optional<TPerson> (*Person)(const TXmpMeta&,
                                                                            const std::string&)) {
  std::vector<std::optional<TPerson>> result;
  for (int i = 1; i <= MaxRegions; ++i) {
    std::string region = Item(List, i);
    // The first index without a value ends the list, so no count is needed. This relies on Value
    // giving something for an item that is a structure, too.
    if (!Meta.Value(Uri, region)) break;
    // An item that is no one is still pushed: result[i - 1] must stay the entry of XMP item i, or
    // a save would delete the wrong region.
    result.push_back(Person(Meta, region));
  }
  return result;
}

// IPTC image regions with the person's name: a rectangle, circle or polygon, in fractions
// of the frame or in pixels; the box is the shape's bounds.
void IptcPeople(const TXmpMeta& Meta, TFrame Frame, std::vector<TPerson>& People) {
  std::string ext = TXmpMeta::Prefix(IptcExtension, "Iptc4xmpExt");
  std::string list = ext + ":ImageRegion";
  for (int i = 1; i <= MaxRegions; ++i) {
    std::string region = Item(list, i);
    if (!Meta.Value(IptcExtension, region)) break;
    std::string bounds = region + "/" + ext + ":RegionBoundary/" + ext + ":";
    auto unit = Meta.Value(IptcExtension, bounds + "rbUnit");
    auto shape = Meta.Value(IptcExtension, bounds + "rbShape");
    if (!unit || !shape) continue;
    double scaleX = 1, scaleY = 1;
    if (*unit == "pixel") {
      // Pixels can't become fractions without the frame's size, so the region is skipped. With a
      // width of 4000, an rbX of 1000 becomes 0.25; relative values keep the scale of 1.
      if (Frame.Width <= 0 || Frame.Height <= 0) continue;
      scaleX = 1.0 / Frame.Width;
      scaleY = 1.0 / Frame.Height;
    } else if (*unit != "relative") {
      continue;
    }
    TBox box;
    if (*shape == "rectangle") {
      auto x = Number(Meta.Value(IptcExtension, bounds + "rbX"));
      auto y = Number(Meta.Value(IptcExtension, bounds + "rbY"));
      auto w = Number(Meta.Value(IptcExtension, bounds + "rbW"));
      auto h = Number(Meta.Value(IptcExtension, bounds + "rbH"));
      if (!x || !y || !w || !h) continue;
      box = {*x * scaleX, *y * scaleY, *w * scaleX, *h * scaleY};
    } else if (*shape == "circle") {
      auto x = Number(Meta.Value(IptcExtension, bounds + "rbX"));
      auto y = Number(Meta.Value(IptcExtension, bounds + "rbY"));
      auto r = Number(Meta.Value(IptcExtension, bounds + "rbRx"));
      if (!x || !y || !r) continue;
      // A relative radius is a fraction of the width.
      double rx = *r * scaleX;
      // A circle is round in pixels, so its radius is a larger share of the shorter side. In a
      // 4000 by 3000 frame a relative radius of 0.15 gives rx 0.15 and ry 0.2. When the frame is
      // unknown, the same fraction serves both ways.
      double ry = *unit == "pixel"                      ? *r * scaleY
                  : Frame.Width > 0 && Frame.Height > 0 ? *r * Frame.Width / Frame.Height
                                                        : *r;
      box = {*x * scaleX - rx, *y * scaleY - ry, 2 * rx, 2 * ry};
    } else if (*shape == "polygon") {
      // Starting from the infinities lets the first vertex set all four bounds.
      double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
      bool valid = true;
      int corners = 0;
      for (int v = 1; v <= MaxRegions && valid; ++v) {
        std::string vertex = Item(bounds + "rbVertices", v);
        if (!Meta.Value(IptcExtension, vertex)) break;
        auto x = Number(Meta.Value(IptcExtension, vertex + "/" + ext + ":rbX"));
        auto y = Number(Meta.Value(IptcExtension, vertex + "/" + ext + ":rbY"));
        // One unreadable vertex voids the polygon, since the bounds of the others could be too
        // small.
        if (!x || !y) {
          valid = false;
          break;
        }
        left = std::min(left, *x * scaleX), right = std::max(right, *x * scaleX);
        top = std::min(top, *y * scaleY), bottom = std::max(bottom, *y * scaleY);
        ++corners;
      }
      // Fewer than three corners enclose no area. Corners (0.2, 0.3), (0.4, 0.3) and (0.3, 0.6)
      // give a box at 0.2, 0.3 that is 0.2 wide and 0.3 high.
      if (!valid || corners < 3) continue;
      box = {left, top, right - left, bottom - top};
    } else {
      continue;
    }
    // Only the first name in the region's PersonInImage list is used. A region without one adds
    // nobody.
    AddPerson(People,
              PersonOf(Meta.Value(IptcExtension, region + "/" + Item(ext + ":PersonInImage", 1)),
                       std::nullopt, box));
  }
}

// Appends the people of Source whose names are not among People yet.
void AddNewNames(std::vector<TPerson>& People, std::vector<TPerson> Source) {
  // The set is filled before anything is added and not updated after, so two regions of the same
  // name within Source are both kept. Names must match exactly, letter case included.
  std::set<std::string> known;
  for (const TPerson& person : People) known.insert(person.Name);
  for (TPerson& person : Source)
    if (!known.count(person.Name)) People.push_back(std::move(person));
}

// The sidecars of a photo in the order they count: "photo.jpg.xmp", then "photo.xmp", each
// in any letter case (the exact spelling first).
std::vector<std::filesystem::path> Sidecars(const std::filesystem::path& Photo) {
  std::vector<std::filesystem::path> result;
  std::filesystem::path folder = Photo.parent_path();
  // A bare file name has an empty parent path, which can't be opened as a folder.
  if (folder.empty()) folder = ".";
  std::vector<std::string> wanted = {Photo.filename().string() + ".xmp",
                                     Photo.stem().string() + ".xmp"};
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error), end;
  // The error_code forms keep an unreadable folder from throwing: the loop ends and the names
  // found so far are used. The count bounds the time spent in a huge folder.
  for (int count = 0; !error && entries != end && count < 100000; ++count) {
    names.push_back(entries->path().filename().string());
    entries.increment(error);
  }
  // A folder lists its entries in no set order; sorting makes the choice between "PHOTO.XMP" and
  // "Photo.xmp" the same on each run.
  std::sort(names.begin(), names.end());
  for (const std::string& want : wanted) {
    if (std::find(names.begin(), names.end(), want) != names.end()) result.push_back(folder / want);
    for (const std::string& name : names)
      if (name != want && Lower(name) == Lower(want)) result.push_back(folder / name);
  }
  return result;
}

// Appends Bytes[At] as UTF-8 when a well-formed sequence starts there; returns its length, or
// 0 when none does.
std::size_t Utf8Sequence(const std::string& Text, std::size_t At) {
  // Only measures the sequence; CleanText copies the bytes. At must lie inside Text.
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(Text[i]); };
  uint8_t lead = byte(At);
  // C0 and C1 could only start overlong forms, and leads above F4 would go past U+10FFFF. 80 to BF
  // are continuation bytes and can't start a sequence.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // A sequence cut off by the end of the text counts as malformed, which also keeps the reads
  // below in range.
  if (length == 0 || At + length > Text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(At + i) & 0xC0) != 0x80) return 0;
  // After E0 a second byte below A0 is an overlong form; after ED one from A0 up encodes a
  // surrogate.
  if (length == 3 &&
      ((lead == 0xE0 && byte(At + 1) < 0xA0) || (lead == 0xED && byte(At + 1) >= 0xA0)))
    return 0;
  // After F0 a second byte below 90 is an overlong form; after F4 one from 90 up lies past
  // U+10FFFF.
  if (length == 4 &&
      ((lead == 0xF0 && byte(At + 1) < 0x90) || (lead == 0xF4 && byte(At + 1) >= 0x90)))
    return 0;
  return length;
}

}  // namespace

std::string CleanText(const std::string& Text, std::size_t MaxBytes) {
  std::string result;
  for (std::size_t i = 0; i < Text.size();) {
    std::size_t length = Utf8Sequence(Text, i);
    // A bad byte is replaced alone and the scan moves on by one, so a good sequence right after it
    // is not lost. The replacement takes three bytes of the limit.
    std::string piece = length ? Text.substr(i, length) : "\xEF\xBF\xBD";
    i += length ? length : 1;
    if (piece.size() == 1 && (static_cast<uint8_t>(piece[0]) < 0x20 || piece[0] == 0x7F))
      piece = " ";
    // A piece goes in whole or not at all: with a limit of 4, "abc" followed by a two-byte letter
    // stays "abc". Leading blanks count toward the limit, as they are trimmed only afterwards.
    if (result.size() + piece.size() > MaxBytes) break;
    result += piece;
  }
  std::size_t first = result.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return result.substr(first, result.find_last_not_of(' ') - first + 1);
}

bool CleanBox(TBox& Box) {
  if (!std::isfinite(Box.Left) || !std::isfinite(Box.Top) || !std::isfinite(Box.Width) ||
      !std::isfinite(Box.Height) || Box.Width <= 0 || Box.Height <= 0)
    return false;
  // The edges are clamped, not the size, so the part inside the frame stays in place: Left -0.1
  // with Width 0.3 becomes Left 0 with Width 0.2.
  double left = std::clamp(Box.Left, 0.0, 1.0);
  double top = std::clamp(Box.Top, 0.0, 1.0);
  double right = std::clamp(Box.Left + Box.Width, 0.0, 1.0);
  double bottom = std::clamp(Box.Top + Box.Height, 0.0, 1.0);
  // A box wholly outside collapses here: Left 1.2 with Width 0.1 has both edges clamped to 1.
  if (right <= left || bottom <= top) return false;
  // Both sides must be nearly full; a box as wide as the photo but half as high stays. Box is
  // written only after this test, so a rejected one is unchanged.
  if (right - left >= 0.99 && bottom - top >= 0.99) return false;
  Box = {left, top, right - left, bottom - top};
  return true;
}

TBox UprightBox(const TBox& Stored, int Orientation) {
  // Where a point (u, v) of the stored frame lands in the upright photo.
  auto turn = [Orientation](double u, double v) -> std::pair<double, double> {
    switch (Orientation) {
      case 2:
        return {1 - u, v};
      case 3:
        return {1 - u, 1 - v};
      case 4:
        return {u, 1 - v};
      case 5:
        return {v, u};
      case 6:
        return {1 - v, u};
      case 7:
        return {1 - v, 1 - u};
      case 8:
        return {v, 1 - u};
      // Covers 1 and any value outside 2 to 8, which leave the box as it is.
      default:
        return {u, v};
    }
  };
  // A turn can change which corner is top left, so two opposite corners are turned and the smaller
  // coordinates taken. With orientation 6 the box {0.1, 0.2, 0.3, 0.4} has corners landing at
  // (0.8, 0.1) and (0.4, 0.4), which gives {0.4, 0.1, 0.4, 0.3}.
  auto [x1, y1] = turn(Stored.Left, Stored.Top);
  auto [x2, y2] = turn(Stored.Left + Stored.Width, Stored.Top + Stored.Height);
  // The sides are taken as they are, not as differences, so that a box turned there and back
  // keeps its size to the last digit.
  bool sideways = Orientation >= 5 && Orientation <= 8;
  return {std::min(x1, x2), std::min(y1, y2), sideways ? Stored.Height : Stored.Width,
          sideways ? Stored.Width : Stored.Height};
}

std::string MwgRegionsPath() {
  std::string rs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs");
  return rs + ":Regions";
}

std::string MwgRegionListPath() {
  return MwgRegionsPath() + "/" + TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs") + ":RegionList";
}

std::string MicrosoftRegionListPath() {
  return TXmpMeta::Prefix(MicrosoftPhotoUri, "MP") + ":RegionInfo/" +
         TXmpMeta::Prefix(MicrosoftRegionInfoUri, "MPRI") + ":Regions";
}

std::vector<std::optional<TPerson>> MwgRegionsOf(const TXmpMeta& Meta) {
  return ListOf(Meta, MwgRegionsUri, MwgRegionListPath(), MwgPerson);
}

std::vector<std::optional<TPerson>> MicrosoftRegionsOf(const TXmpMeta& Meta) {
  return ListOf(Meta, MicrosoftPhotoUri, MicrosoftRegionListPath(), MicrosoftPerson);
}

bool HoldsMwgRegions(const TXmpMeta& Meta) {
  // Looks for the structure itself, not for items in its list, so one that PutFaceTags wrote for
  // an empty list of people still counts.
  return Meta.Value(MwgRegionsUri, MwgRegionsPath()).has_value();
}

TFileStamp StampOf(const std::string& Path) {
  struct stat status;
  // Any failure of stat, a folder without access included, gives the default stamp with Exists
  // false.
  if (stat(Path.c_str(), &status) != 0) return {};
  return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Orientation 6 is undone with 8: {0.4, 0.1, 0.4, 0.3} comes back as {0.1, 0.2, 0.3, 0.4}.
TBox StoredBox(const TBox& Upright, int Orientation) {
  // Each turn is its own inverse but for the quarter turns, which undo each other.
  return UprightBox(Upright, Orientation == 6 ? 8 : Orientation == 8 ? 6 : Orientation);
}

std::vector<TPerson> RegionsOf(const TXmpMeta& Meta, TFrame Frame) {
  std::vector<TPerson> people;
  // MWG people go in without a name check, so two MWG regions of one name both stay.
  for (auto& person : MwgRegionsOf(Meta)) AddPerson(people, std::move(person));
  std::vector<TPerson> others;
  for (auto& person : MicrosoftRegionsOf(Meta)) AddPerson(others, std::move(person));
  // A save writes each person in both formats; matching by name keeps them from showing twice.
  AddNewNames(people, std::move(others));
  others.clear();
  IptcPeople(Meta, Frame, others);
  AddNewNames(people, std::move(others));
  return people;
}

int OrientationOf(const TXmpMeta& Meta) {
  auto value = Number(Meta.Value(Tiff, TXmpMeta::Prefix(Tiff, "tiff") + ":Orientation"));
  // The range is checked before the cast. A fraction such as 6.5 counts as no orientation.
  if (!value || *value < 1 || *value > 8 || *value != std::floor(*value)) return 0;
  return static_cast<int>(*value);
}

TFaceTags FaceTagsOf(const TXmpMeta* Embedded, const TXmpMeta* Sidecar, TFrame Frame) {
  TFaceTags tags;
  int own = Embedded ? OrientationOf(*Embedded) : 0;
  int side = Sidecar ? OrientationOf(*Sidecar) : 0;
  // An embedded 1 gives way to the sidecar: embedded 1 with sidecar 6 gives 6, but embedded 3 with
  // sidecar 6 gives 3.
  tags.Orientation = own > 1 ? own : side > 0 ? side : 1;
  std::vector<TPerson> stored;
  if (Sidecar) stored = RegionsOf(*Sidecar, Frame);
  if (!stored.empty()) {
    // "sidecar" and "photo" are markers that ReadFaceTags replaces with the file's name.
    tags.Source = "sidecar";
  } else if (Embedded && !(Sidecar && HoldsMwgRegions(*Sidecar))) {
    stored = RegionsOf(*Embedded, Frame);
    if (!stored.empty()) tags.Source = "photo";
  }
  for (TPerson& person : stored) person.Box = UprightBox(person.Box, tags.Orientation);
  tags.People = std::move(stored);
  return tags;
}

TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame) {
  // The stamp is taken before the read. A change made in between then shows as a difference when
  // saving, instead of passing unnoticed.
  TFileStamp photoStamp = StampOf(PhotoPath);
  std::unique_ptr<TXmpMeta> embedded = TXmpMeta::FromFile(PhotoPath);
  std::unique_ptr<TXmpMeta> sidecar;
  std::filesystem::path sidecarPath;
  TFileStamp sidecarStamp;
  std::vector<std::string> notes;
  for (const std::filesystem::path& path : Sidecars(PhotoPath)) {
    TFileStamp stamp = StampOf(path.string());
    std::string bytes, reason;
    // A sidecar that can't be read leaves a note and the search goes on with the next.
    if (!ReadRegularFile(path.string(), MaxSidecarBytes, bytes, reason)) {
      notes.push_back("sidecar " + path.filename().string() + " not read: " + reason);
      continue;
    }
    std::unique_ptr<TXmpMeta> meta = TXmpMeta::FromText(bytes);
    if (!meta) {
      notes.push_back("sidecar " + path.filename().string() + " not read: it is not XMP");
      continue;
    }
    bool regions = !RegionsOf(*meta, Frame).empty() || HoldsMwgRegions(*meta);
    // The first readable sidecar is held as a fallback, and one with regions takes its place. If
    // "photo.jpg.xmp" has no regions and "photo.xmp" has some, the second is used.
    if (!sidecar || regions) {
      sidecar = std::move(meta);
      sidecarPath = path;
      sidecarStamp = stamp;
    }
    if (regions) break;
  }
  TFaceTags tags = FaceTagsOf(embedded.get(), sidecar.get(), Frame);
  if (tags.Source == "sidecar")
    tags.Source = sidecarPath.filename().string();
  else if (tags.Source == "photo")
    tags.Source = std::filesystem::path(PhotoPath).filename().string();
  // Set even when the people came from the photo, so that a save to a sidecar goes into the
  // existing one. The absolute path still holds if the working directory changes.
  if (sidecar) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(sidecarPath, error);
    tags.Sidecar = (error ? sidecarPath : full).lexically_normal().string();
  }
  tags.PhotoStamp = photoStamp;
  tags.SidecarStamp = sidecarStamp;
  tags.Notes = std::move(notes);
  return tags;
}

std::string CaptionOf(const TPerson& Person) {
  if (Person.Description.empty()) return Person.Name;
  return Person.Name + " \xE2\x80\x93 " + Person.Description;
}
