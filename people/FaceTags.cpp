/*
 * Turns the XMP regions of a photo and its sidecar into one list of people with boxes in the
 * upright photo. The longest ReadFaceTags loads the metadata and picks the sidecar;
 * PersonRegionsOf walks the three region lists, PeopleOf joins regions that show the same face,
 * and FaceTagsOf settles which file counts and turns the boxes. Until that last step boxes lie in
 * the stored frame. Region references carry the stored text and list position, by which a save
 * finds the regions again. UseStandardPrefixes has to run before the first file is parsed.
 */
#include "FaceTags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

#include "Path.h"
#include "PhotoFile.h"
#include "Xmp.h"

namespace {

// A number as XMP writes it ("0.25", "1e-2"); none for anything else.
std::optional<double> Number(const std::optional<std::string>& Text) {
  if (!Text) return std::nullopt;
  const char* first = Text->data();
  const char* last = first + Text->size();
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
  // std::from_chars takes neither leading blanks nor a plus sign, so both are skipped by hand.
  if (first < last && *first == '+') ++first;
  double value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // Text left over after the number refuses the whole value, and the finite check is needed
  // because from_chars also reads "inf" and "nan".
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The path of item Index (from 1) of the array at Array.
std::string Item(const std::string& Array, int Index) {
  return Array + "[" + std::to_string(Index) + "]";
}

// The MWG region at Region: its box (centre, width and height as fractions of the frame), name
// and description; none for another type than a face or pet, an unnamed pet or region of no
// type, or no usable box.
std::optional<TRegion> MwgRegion(const TXmpMeta& Meta, const std::string& Region, int Index) {
  std::string rs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs");
  std::string area = TXmpMeta::Prefix(AreaUri, "stArea");
  auto type = Meta.Value(MwgRegionsUri, Region + "/" + rs + ":Type");
  // A missing or empty type passes here and has to prove itself by a name below.
  if (type && !type->empty() && *type != "Face" && *type != "Pet") return std::nullopt;
  auto name = Meta.Value(MwgRegionsUri, Region + "/" + rs + ":Name");
  // A face no one named yet, as phones tag them; a region of no type must name someone.
  if ((!name || CleanText(*name, MaxNameBytes).empty()) && !(type && *type == "Face"))
    return std::nullopt;
  std::string box = Region + "/" + rs + ":Area/" + area + ":";
  auto unit = Meta.Value(MwgRegionsUri, box + "unit");
  if (unit && !unit->empty() && *unit != "normalized") return std::nullopt;
  auto x = Number(Meta.Value(MwgRegionsUri, box + "x"));
  auto y = Number(Meta.Value(MwgRegionsUri, box + "y"));
  auto w = Number(Meta.Value(MwgRegionsUri, box + "w"));
  auto h = Number(Meta.Value(MwgRegionsUri, box + "h"));
  if (!x || !y || !w || !h) return std::nullopt;
  TRegion region;
  // MWG stores the centre, TBox the top left corner: x 0.5 with w 0.2 gives Left 0.4.
  region.Box = {*x - *w / 2, *y - *h / 2, *w, *h};
  if (!CleanBox(region.Box)) return std::nullopt;
  // The name goes in uncleaned, since a save compares it with the stored text; PeopleOf cleans its
  // own copy for showing.
  region.Ref = {TTagFormat::Mwg, Index, name.value_or(""),
                Meta.Value(MwgRegionsUri, Region + "/" + rs + ":Description").value_or("")};
  region.Type = type && *type == "Pet" ? "Pet" : "Face";
  return region;
}

// The Microsoft Photo region at Region: "left, top, width, height" as fractions of the frame,
// and a name.
std::optional<TRegion> MicrosoftRegion(const TXmpMeta& Meta, const std::string& Region, int Index) {
  std::string reg = TXmpMeta::Prefix(MicrosoftRegionUri, "MPReg");
  auto rectangle = Meta.Value(MicrosoftPhotoUri, Region + "/" + reg + ":Rectangle");
  auto name = Meta.Value(MicrosoftPhotoUri, Region + "/" + reg + ":PersonDisplayName");
  if (!rectangle || !name || CleanText(*name, MaxNameBytes).empty()) return std::nullopt;
  std::vector<double> numbers;
  std::size_t start = 0;
  // Runs up to five numbers, not four, so that a rectangle with a fifth number is noticed and
  // refused below.
  while (numbers.size() < 5) {
    std::size_t comma = rectangle->find(',', start);
    // At the last number comma is npos; the count is then still larger than what is left, and
    // substr stops at the end of the text.
    auto n = Number(rectangle->substr(start, comma - start));
    if (!n) break;
    numbers.push_back(*n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (numbers.size() != 4) return std::nullopt;
  TRegion region;
  region.Box = {numbers[0], numbers[1], numbers[2], numbers[3]};
  if (!CleanBox(region.Box)) return std::nullopt;
  region.Ref = {TTagFormat::MicrosoftPhoto, Index, *name, ""};
  return region;
}

// The IPTC image region at Region with the person's name: a rectangle, circle or polygon, in
// fractions of the frame or in pixels; the box is the shape's bounds.
std::optional<TRegion> IptcRegion(const TXmpMeta& Meta, const std::string& Region, int Index,
                                  TFrame Frame) {
  std::string ext = TXmpMeta::Prefix(IptcExtensionUri, "Iptc4xmpExt");
  // The first name in the region's own list stands for the region; further names are not read
  // here.
  auto name = Meta.Value(IptcExtensionUri, Region + "/" + Item(ext + ":PersonInImage", 1));
  if (!name || CleanText(*name, MaxNameBytes).empty()) return std::nullopt;
  std::string bounds = Region + "/" + ext + ":RegionBoundary/" + ext + ":";
  auto unit = Meta.Value(IptcExtensionUri, bounds + "rbUnit");
  auto shape = Meta.Value(IptcExtensionUri, bounds + "rbShape");
  if (!unit || !shape) return std::nullopt;
  double scaleX = 1, scaleY = 1;
  // Pixels are brought to fractions by the frame, so 400 in a frame 1600 wide becomes 0.25.
  // Without a known frame a pixel region cannot be placed and is dropped, which also keeps the
  // divisions from zero.
  if (*unit == "pixel") {
    if (Frame.Width <= 0 || Frame.Height <= 0) return std::nullopt;
    scaleX = 1.0 / Frame.Width;
    scaleY = 1.0 / Frame.Height;
  } else if (*unit != "relative") {
    return std::nullopt;
  }
  TBox box;
  if (*shape == "rectangle") {
    auto x = Number(Meta.Value(IptcExtensionUri, bounds + "rbX"));
    auto y = Number(Meta.Value(IptcExtensionUri, bounds + "rbY"));
    auto w = Number(Meta.Value(IptcExtensionUri, bounds + "rbW"));
    auto h = Number(Meta.Value(IptcExtensionUri, bounds + "rbH"));
    if (!x || !y || !w || !h) return std::nullopt;
    box = {*x * scaleX, *y * scaleY, *w * scaleX, *h * scaleY};
  } else if (*shape == "circle") {
    auto x = Number(Meta.Value(IptcExtensionUri, bounds + "rbX"));
    auto y = Number(Meta.Value(IptcExtensionUri, bounds + "rbY"));
    auto r = Number(Meta.Value(IptcExtensionUri, bounds + "rbRx"));
    if (!x || !y || !r) return std::nullopt;
    // A relative radius is a fraction of the width.
    double rx = *r * scaleX;
    // The height of the box is a fraction of another side than its width, so a relative radius is
    // rescaled: 0.1 in a 3000 by 2000 frame gives rx 0.1 and ry 0.15, which are 300 pixels both
    // ways. With no frame known the radius is taken as it is.
    double ry = *unit == "pixel"                      ? *r * scaleY
                : Frame.Width > 0 && Frame.Height > 0 ? *r * Frame.Width / Frame.Height
                                                      : *r;
    box = {*x * scaleX - rx, *y * scaleY - ry, 2 * rx, 2 * ry};
  } else if (*shape == "polygon") {
    // Starting from the infinities lets the first corner set all four sides without a special
    // case.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    int corners = 0;
    for (int v = 1; v <= MaxRegions; ++v) {
      std::string vertex = Item(bounds + "rbVertices", v);
      // A missing vertex ends the list, while one that is there without usable coordinates refuses
      // the whole region, as the bounds would be wrong without it.
      if (!Meta.Value(IptcExtensionUri, vertex)) break;
      auto x = Number(Meta.Value(IptcExtensionUri, vertex + "/" + ext + ":rbX"));
      auto y = Number(Meta.Value(IptcExtensionUri, vertex + "/" + ext + ":rbY"));
      if (!x || !y) return std::nullopt;
      left = std::min(left, *x * scaleX), right = std::max(right, *x * scaleX);
      top = std::min(top, *y * scaleY), bottom = std::max(bottom, *y * scaleY);
      ++corners;
    }
    // Fewer than three corners enclose no area.
    if (corners < 3) return std::nullopt;
    box = {left, top, right - left, bottom - top};
  } else {
    return std::nullopt;
  }
  if (!CleanBox(box)) return std::nullopt;
  TRegion region;
  region.Box = box;
  region.Ref = {TTagFormat::Iptc, Index, *name, ""};
  return region;
}

// The regions of the list at List (of the schema Uri) through Region.
template <typename TRegionOf>
void AddRegions(const TXmpMeta& Meta, const std::string& Uri, const std::string& List,
                TRegionOf Region, std::vector<TRegion>& Regions) {
  // The index counts the stored items, including those Region refuses: when the second of three is
  // refused, the others keep 1 and 3. A save builds its paths from these numbers, so they must not
  // be closed up.
  for (int i = 1; i <= MaxRegions; ++i) {
    std::string item = Item(List, i);
    if (!Meta.Value(Uri, item)) break;
    if (std::optional<TRegion> region = Region(item, i)) Regions.push_back(std::move(*region));
  }
}

// A negative side counts as zero, so two negative sides cannot multiply to a positive area.
double Area(const TBox& Box) {
  return std::max(0.0, Box.Width) * std::max(0.0, Box.Height);
}

// The sidecars of a photo in the order they count: "photo.jpg.xmp", then "photo.xmp", each
// in any letter case (the exact spelling first).
std::vector<std::string> Sidecars(const std::string& Photo) {
  std::string folder = FolderOf(Photo);
  // The root already ends in its slash; another would give "//".
  if (folder != "/") folder += "/";
  std::vector<std::string> result;
  for (const std::string& name : SidecarNames(Photo)) {
    std::vector<std::string> spellings = SpellingsOf(folder, name);
    result.insert(result.end(), spellings.begin(), spellings.end());
  }
  return result;
}

// Appends Bytes[At] as UTF-8 when a well-formed sequence starts there; returns its length, or
// 0 when none does.
std::size_t Utf8Sequence(const std::string& Text, std::size_t At) {
  // Measures only; copying the bytes is left to the caller, which must pass an At inside the text.
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(Text[i]); };
  uint8_t lead = byte(At);
  // Bytes 0x80 to 0xC1 start no character: they are continuation bytes or would begin an overlong
  // form. Leads above 0xF4 would pass U+10FFFF.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // A sequence cut off by the end of the text counts as malformed, which also keeps the reads
  // below in bounds.
  if (length == 0 || At + length > Text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(At + i) & 0xC0) != 0x80) return 0;
  // After 0xE0 a low second byte is an overlong form; after 0xED a high one is a surrogate, which
  // UTF-8 does not allow.
  if (length == 3 &&
      ((lead == 0xE0 && byte(At + 1) < 0xA0) || (lead == 0xED && byte(At + 1) >= 0xA0)))
    return 0;
  // The same for four bytes: overlong after 0xF0, beyond U+10FFFF after 0xF4.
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
    // A bad byte is replaced alone and reading goes on at the next one, so a three-byte character
    // that lost its last byte gives two replacement characters.
    std::string piece = length ? Text.substr(i, length) : "\xEF\xBF\xBD";
    i += length ? length : 1;
    if (piece.size() == 1 && (static_cast<uint8_t>(piece[0]) < 0x20 || piece[0] == 0x7F))
      piece = " ";
    // Checked before appending, so a character is never split: with 255 of 256 bytes used, a
    // three-byte one is left out and the text ends there. Blanks at the front count towards the
    // limit, because trimming comes after.
    if (result.size() + piece.size() > MaxBytes) break;
    result += piece;
  }
  std::size_t first = result.find_first_not_of(' ');
  // Text of nothing but blanks and control characters comes out empty, which callers treat as no
  // name.
  if (first == std::string::npos) return "";
  return result.substr(first, result.find_last_not_of(' ') - first + 1);
}

bool CleanBox(TBox& Box) {
  // NaN must go first: it would pass the comparisons with zero and then spoil the clamping.
  if (!std::isfinite(Box.Left) || !std::isfinite(Box.Top) || !std::isfinite(Box.Width) ||
      !std::isfinite(Box.Height) || Box.Width <= 0 || Box.Height <= 0)
    return false;
  double left = std::clamp(Box.Left, 0.0, 1.0);
  double top = std::clamp(Box.Top, 0.0, 1.0);
  // Uses the unclamped Left, so a box reaching over the edge is cut, not shifted: Left -0.1 with
  // Width 0.3 becomes 0 with a width of about 0.2.
  double right = std::clamp(Box.Left + Box.Width, 0.0, 1.0);
  double bottom = std::clamp(Box.Top + Box.Height, 0.0, 1.0);
  // A box wholly outside the frame collapses to a line on its edge here.
  if (right <= left || bottom <= top) return false;
  // Both sides must be nearly full; a box across the whole width but half the height stays.
  if (right - left >= 0.99 && bottom - top >= 0.99) return false;
  // Box is written only on success; a refused one is left as it came.
  Box = {left, top, right - left, bottom - top};
  return true;
}

// Turns two opposite corners and takes the smaller coordinates as the new top left. With
// orientation 6, the box at (0.1, 0.2) sized 0.3 by 0.4 has its corners land on (0.8, 0.1) and
// (0.4, 0.4), giving a box at (0.4, 0.1) sized 0.4 by 0.3.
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
      // Orientation 1, and any value outside 2 to 8, leaves the point where it is.
      default:
        return {u, v};
    }
  };
  auto [x1, y1] = turn(Stored.Left, Stored.Top);
  auto [x2, y2] = turn(Stored.Left + Stored.Width, Stored.Top + Stored.Height);
  // The sides are taken as they are, not as differences, so that a box turned there and back
  // keeps its size to the last digit.
  bool sideways = Orientation >= 5 && Orientation <= 8;
  return {std::min(x1, x2), std::min(y1, y2), sideways ? Stored.Height : Stored.Width,
          sideways ? Stored.Width : Stored.Height};
}

// Built at each call from the prefix the toolkit has, so a path stays usable when a namespace goes
// by another prefix.
std::string MwgRegionsPath() {
  std::string rs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs");
  return rs + ":Regions";
}

std::string MwgRegionListPath() {
  return MwgRegionsPath() + "/" + TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs") + ":RegionList";
}

std::string MicrosoftRegionInfoPath() {
  return TXmpMeta::Prefix(MicrosoftPhotoUri, "MP") + ":RegionInfo";
}

// The steps belong to different namespaces, yet the path is looked up under MicrosoftPhotoUri, the
// namespace of its first step.
std::string MicrosoftRegionListPath() {
  return MicrosoftRegionInfoPath() + "/" + TXmpMeta::Prefix(MicrosoftRegionInfoUri, "MPRI") +
         ":Regions";
}

std::string IptcRegionListPath() {
  return TXmpMeta::Prefix(IptcExtensionUri, "Iptc4xmpExt") + ":ImageRegion";
}

// This is the list for the whole image; the list of the same name inside an image region is the
// one IptcRegion reads.
std::string PersonInImagePath() {
  return TXmpMeta::Prefix(IptcExtensionUri, "Iptc4xmpExt") + ":PersonInImage";
}

// The order of the three calls matters: PeopleOf joins a region to people found before it, so the
// MWG regions have to come first. Frame matters to the IPTC shapes alone.
std::vector<TRegion> PersonRegionsOf(const TXmpMeta& Meta, TFrame Frame) {
  std::vector<TRegion> regions;
  AddRegions(
      Meta, MwgRegionsUri, MwgRegionListPath(),
      [&Meta](const std::string& Item, int Index) { return MwgRegion(Meta, Item, Index); },
      regions);
  AddRegions(
      Meta, MicrosoftPhotoUri, MicrosoftRegionListPath(),
      [&Meta](const std::string& Item, int Index) { return MicrosoftRegion(Meta, Item, Index); },
      regions);
  AddRegions(
      Meta, IptcExtensionUri, IptcRegionListPath(),
      [&Meta, Frame](const std::string& Item, int Index) {
        return IptcRegion(Meta, Item, Index, Frame);
      },
      regions);
  return regions;
}

// Measured against the smaller box, so a tight box inside a loose one is the same face. Two boxes
// of 0.2 by 0.2 set 0.05 apart sideways share 0.03 of 0.04 and match; set 0.12 apart they share
// 0.016 and do not.
bool SameFace(const TBox& A, const TBox& B) {
  double width = std::min(A.Left + A.Width, B.Left + B.Width) - std::max(A.Left, B.Left);
  double height = std::min(A.Top + A.Height, B.Top + B.Height) - std::max(A.Top, B.Top);
  if (width <= 0 || height <= 0) return false;
  double smaller = std::min(Area(A), Area(B));
  return smaller > 0 && width * height > smaller / 2;
}

// Goes through the regions once, in order, and either opens a new person or adds the region to one
// already found; the result therefore depends on the order given.
std::vector<TPerson> PeopleOf(const std::vector<TRegion>& Regions) {
  std::vector<TPerson> people;
  for (const TRegion& region : Regions) {
    std::string name = CleanText(region.Ref.Name, MaxNameBytes);
    std::ptrdiff_t same = -1;
    // MWG regions skip the search, so two of them stay two people even when their boxes overlap or
    // their names agree.
    if (region.Ref.Format != TTagFormat::Mwg) {
      // The person whose face this covers most, else the first of the same name.
      double best = 0;
      for (std::size_t i = 0; i < people.size(); ++i) {
        const TBox& box = people[i].Box;
        if (!SameFace(box, region.Box)) continue;
        double width = std::min(box.Left + box.Width, region.Box.Left + region.Box.Width) -
                       std::max(box.Left, region.Box.Left);
        double height = std::min(box.Top + box.Height, region.Box.Top + region.Box.Height) -
                        std::max(box.Top, region.Box.Top);
        // SameFace has made sure of a real overlap, so neither area is zero here.
        double share = width * height / std::min(Area(box), Area(region.Box));
        // A person that already has a region of this format is not matched by box again; two
        // neighbouring regions of one format would otherwise melt into one person.
        bool taken = std::any_of(
            people[i].Regions.begin(), people[i].Regions.end(),
            [&region](const TRegionRef& Ref) { return Ref.Format == region.Ref.Format; });
        // The strict comparison keeps the earlier person when two are covered equally.
        if (!taken && share > best) best = share, same = static_cast<std::ptrdiff_t>(i);
      }
      // Tried only when no box matched, and it stops at the first hit. An empty name never
      // matches, or all the unnamed faces would be one.
      for (std::size_t i = 0; same < 0 && i < people.size(); ++i)
        if (!name.empty() && people[i].Name == name) same = static_cast<std::ptrdiff_t>(i);
    }
    if (same < 0) {
      // The person gets cleaned text, while the reference beside it keeps the text as stored.
      TPerson person{name,
                     CleanText(region.Ref.Description, MaxDescriptionBytes),
                     region.Box,
                     region.Type,
                     {region.Ref}};
      people.push_back(std::move(person));
      continue;
    }
    TPerson& person = people[static_cast<std::size_t>(same)];
    if (person.Name.empty()) {
      // A face the MWG regions leave unnamed takes this format's name and box.
      person.Name = name;
      person.Box = region.Box;
      // Goes to the front because the first reference must be the one that gives the name and box;
      // a save takes the stored name from there.
      person.Regions.insert(person.Regions.begin(), region.Ref);
    } else {
      // The earlier name and box stand; the region is remembered so that a save can bring it up to
      // date too.
      person.Regions.push_back(region.Ref);
    }
  }
  return people;
}

// Asks for the structure itself, not for its list or items, so an empty one counts as well.
bool HoldsMwgRegions(const TXmpMeta& Meta) {
  return Meta.Value(MwgRegionsUri, MwgRegionsPath()).has_value();
}

// Orientation 6 is undone by 8: the upright box at (0.4, 0.1) sized 0.4 by 0.3 goes back to (0.1,
// 0.2) sized 0.3 by 0.4.
TBox StoredBox(const TBox& Upright, int Orientation) {
  // Each turn is its own inverse but for the quarter turns, which undo each other.
  return UprightBox(Upright, Orientation == 6 ? 8 : Orientation == 8 ? 6 : Orientation);
}

std::vector<TPerson> RegionsOf(const TXmpMeta& Meta, TFrame Frame) {
  return PeopleOf(PersonRegionsOf(Meta, Frame));
}

int OrientationOf(const TXmpMeta& Meta) {
  auto value = Number(Meta.Value(TiffUri, TXmpMeta::Prefix(TiffUri, "tiff") + ":Orientation"));
  // The value is parsed as a number, so "6.0" counts as 6, while 2.5, 0 and 9 count as none given.
  if (!value || *value < 1 || *value > 8 || *value != std::floor(*value)) return 0;
  return static_cast<int>(*value);
}

namespace {

// FaceTagsOf, given the people of the sidecar's regions (RegionsOf) when it has one.
TFaceTags FaceTagsOf(const TXmpMeta* Embedded, const TXmpMeta* Sidecar,
                     std::vector<TPerson> SidecarPeople, TFrame Frame) {
  TFaceTags tags;
  int own = Embedded ? OrientationOf(*Embedded) : 0;
  int side = Sidecar ? OrientationOf(*Sidecar) : 0;
  // A photo's own 1 does not overrule the sidecar: own 1 with side 6 gives 6, own 6 with side 1
  // gives 6, and neither given gives 1.
  tags.Orientation = own > 1 ? own : side > 0 ? side : 1;
  // Left at -1 when there is no embedded metadata; ReadFaceTags sets it to 0 if the photo was in
  // fact read.
  if (Embedded) tags.PhotoOrientation = own;
  std::vector<TPerson> stored;
  if (Sidecar) stored = std::move(SidecarPeople);
  tags.FromSidecar = Sidecar && (!stored.empty() || HoldsMwgRegions(*Sidecar));
  if (!stored.empty()) {
    // "sidecar" and "photo" are marks that ReadFaceTags replaces with file names; a caller of
    // FaceTagsOf itself sees them as they are.
    tags.Source = "sidecar";
  } else if (Embedded && !(Sidecar && HoldsMwgRegions(*Sidecar))) {
    // Reached only when the sidecar has neither people nor an MWG structure. With an empty
    // structure the photo's people stay out and Source stays empty.
    stored = RegionsOf(*Embedded, Frame);
    if (!stored.empty()) tags.Source = "photo";
  }
  // One orientation serves whichever file the people came from, since both describe the same
  // stored frame.
  for (TPerson& person : stored) person.Box = UprightBox(person.Box, tags.Orientation);
  tags.People = std::move(stored);
  return tags;
}

}  // namespace

TFaceTags FaceTagsOf(const TXmpMeta* Embedded, const TXmpMeta* Sidecar, TFrame Frame) {
  return FaceTagsOf(Embedded, Sidecar,
                    Sidecar ? RegionsOf(*Sidecar, Frame) : std::vector<TPerson>{}, Frame);
}

void UseStandardPrefixes() {
  // A local static is set up once per process, also when several threads arrive together. The
  // calls matter for what they register; their results are dropped.
  static const bool registered = [] {
    for (const auto& [uri, prefix] : std::initializer_list<std::pair<std::string, std::string>>{
             {MwgRegionsUri, "mwg-rs"},
             {AreaUri, "stArea"},
             {DimensionsUri, "stDim"},
             {MicrosoftPhotoUri, "MP"},
             {MicrosoftRegionInfoUri, "MPRI"},
             {MicrosoftRegionUri, "MPReg"},
             {IptcExtensionUri, "Iptc4xmpExt"},
             {TiffUri, "tiff"}})
      TXmpMeta::Prefix(uri, prefix);
    return true;
  }();
  (void)registered;
}

TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame) {
  std::unique_ptr<TXmpMeta> embedded;
  return ReadFaceTags(PhotoPath, Frame, embedded);
}

TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame,
                       std::unique_ptr<TXmpMeta>& Embedded) {
  std::unique_ptr<TXmpMeta> sidecar;
  return ReadFaceTags(PhotoPath, Frame, true, Embedded, sidecar);
}

namespace {

// A path as the face tags name a sidecar: absolute and normal.
std::string NormalPath(const std::string& Path) {
  // The error code form does not throw when the absolute path cannot be found; the path as given
  // is then used. The normalizing works on the text alone and follows no links.
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(Path, error);
  return (error ? std::filesystem::path(Path) : full).lexically_normal().string();
}

}  // namespace

// Known.Photo and Known.Sidecar must not be owned by the Embedded and Sidecar passed in: both are
// reset before the known metadata is used, and the pointers would dangle.
TFaceTags ReadFaceTags(const std::string& PhotoPath, TFrame Frame, bool ReadPhoto,
                       std::unique_ptr<TXmpMeta>& Embedded, std::unique_ptr<TXmpMeta>& Sidecar,
                       std::string* Why, const TKnownFiles& Known) {
  UseStandardPrefixes();
  // Taken before the read, so a write that falls in between leaves a stamp older than the file's,
  // not a new stamp on old content.
  TFileStamp photoStamp = StampOf(PhotoPath);
  std::string why;
  Embedded.reset();
  Sidecar.reset();
  const TXmpMeta* embedded = nullptr;
  // Known metadata takes precedence over ReadPhoto, and Embedded then stays empty.
  if (Known.PhotoRead) {
    embedded = Known.Photo;
    why = Known.Photo ? "" : Known.PhotoWhy;
  } else if (ReadPhoto) {
    Embedded = TXmpMeta::FromFile(PhotoPath, &why);
    embedded = Embedded.get();
  }
  if (Why) *Why = why;
  // The sidecar chosen (read here into Sidecar, or known), and the people of its regions.
  const TXmpMeta* sidecar = nullptr;
  std::vector<TPerson> sidecarPeople;
  std::string sidecarPath;
  TFileStamp sidecarStamp;
  std::vector<std::string> notes;
  // No metadata with an empty reason means the photo simply holds none, which needs no note.
  if (!embedded && !why.empty()) notes.push_back("the photo's tags were not read: " + why);
  // Both sides are normalized before comparing, so a relative path still finds the known sidecar.
  const std::string knownSidecar = Known.Sidecar ? NormalPath(Known.SidecarPath) : "";
  for (const std::string& path : Sidecars(PhotoPath)) {
    TFileStamp stamp = StampOf(path);
    std::unique_ptr<TXmpMeta> read;
    const TXmpMeta* meta =
        Known.Sidecar && NormalPath(path) == knownSidecar ? Known.Sidecar : nullptr;
    if (!meta) {
      std::string bytes, reason;
      if (!ReadRegularFile(path, MaxSidecarBytes, bytes, reason)) {
        notes.push_back("sidecar " + FileNameOf(path) + " not read: " + reason);
        // A sidecar that fails is noted and passed over; a later one may still serve.
        continue;
      }
      read = TXmpMeta::FromText(bytes, &reason);
      if (!read) {
        notes.push_back("sidecar " + FileNameOf(path) + " not read: " + reason);
        continue;
      }
      meta = read.get();
    }
    std::vector<TPerson> people = RegionsOf(*meta, Frame);
    bool regions = !people.empty() || HoldsMwgRegions(*meta);
    // The first readable sidecar is held as a fallback and gives way to the first with regions: if
    // "photo.jpg.xmp" has none and "photo.xmp" has some, the second is used.
    if (!sidecar || regions) {
      sidecar = meta;
      // Moving the pointer does not move the metadata, so sidecar stays valid. For known metadata
      // read is empty, which also clears a fallback kept from an earlier round.
      Sidecar = std::move(read);
      sidecarPeople = std::move(people);
      sidecarPath = path;
      sidecarStamp = stamp;
    }
    if (regions) break;
  }
  // The sidecar's people are handed on, so its regions are not worked out a second time.
  TFaceTags tags = FaceTagsOf(embedded, sidecar, std::move(sidecarPeople), Frame);
  // A photo read that holds no metadata at all gives no orientation either.
  if ((Known.PhotoRead || ReadPhoto) && !embedded && why.empty()) tags.PhotoOrientation = 0;
  if (tags.Source == "sidecar")
    tags.Source = FileNameOf(sidecarPath);
  else if (tags.Source == "photo")
    tags.Source = FileNameOf(PhotoPath);
  // Set for a fallback sidecar without regions too, so a path here does not mean that the people
  // came from it.
  if (sidecar) tags.Sidecar = NormalPath(sidecarPath);
  tags.PhotoStamp = photoStamp;
  tags.SidecarStamp = sidecarStamp;
  tags.Notes = std::move(notes);
  return tags;
}

std::string CaptionOf(const TPerson& Person) {
  if (Person.Description.empty()) return Person.Name;
  // The bytes in the middle are an en dash in UTF-8.
  return Person.Name + " \xE2\x80\x93 " + Person.Description;
}
