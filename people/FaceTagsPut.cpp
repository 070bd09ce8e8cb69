// The people of a save put into XMP metadata (PutFaceTags, declared with the save): each person
// into the regions it was read from, in every format the file uses, only what was edited.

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
#include "ReplaceFile.h"
#include "Xmp.h"

namespace {

// A number as a save writes it: to 15 significant digits (far below a pixel, and free of the
// noise of the arithmetic that made it: 0.3 - 0.1 is 0.2, not 0.19999999999999998), in the
// shortest text that reads back as that.
std::string Shortest(double Value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", Value);
  double rounded = std::strtod(text, nullptr);
  auto [end, error] = std::to_chars(text, text + sizeof text, rounded);
  return error == std::errc() ? std::string(text, end) : "0";
}

std::string Item(const std::string& Array, std::size_t Index) {
  return Array + "[" + std::to_string(Index) + "]";
}

// The name and description a person's regions store: the first region's name, the MWG
// region's description.
const std::string& StoredName(const TPerson& Person) {
  static const std::string None;
  return Person.Regions.empty() ? None : Person.Regions.front().Name;
}

std::string StoredDescription(const TPerson& Person) {
  for (const TRegionRef& ref : Person.Regions)
    if (ref.Format == TTagFormat::Mwg) return ref.Description;
  return "";
}

std::size_t Count(const TXmpMeta& Meta, const std::string& Uri, const std::string& List) {
  std::size_t count = 0;
  while (count < 100000 && Meta.Value(Uri, Item(List, count + 1))) ++count;
  return count;
}

// The writing of one person's regions in each format, by the paths of the toolkit's prefixes.
class TRegionWriter {
 public:
  explicit TRegionWriter(TXmpMeta& Meta) : FMeta(Meta) {}

  std::string Path(TTagFormat Format, std::size_t Index) const {
    return Item(Format == TTagFormat::Mwg              ? FMwgList
                : Format == TTagFormat::MicrosoftPhoto ? FMicrosoftList
                                                       : FIptcList,
                Index);
  }
  const std::string& Uri(TTagFormat Format) const {
    return Format == TTagFormat::Mwg              ? MwgRegionsUri
           : Format == TTagFormat::MicrosoftPhoto ? MicrosoftPhotoUri
                                                  : IptcExtensionUri;
  }

  bool SetName(TTagFormat Format, const std::string& Region, const std::string& Name) {
    switch (Format) {
      case TTagFormat::Mwg:
        if (Name.empty()) {
          FMeta.Delete(MwgRegionsUri, Region + "/" + FRs + "Name");
          return true;
        }
        return FMeta.SetValue(MwgRegionsUri, Region + "/" + FRs + "Name", Name);
      case TTagFormat::MicrosoftPhoto:
        return FMeta.SetValue(MicrosoftPhotoUri, Region + "/" + FReg + "PersonDisplayName", Name);
      case TTagFormat::Iptc: {
        std::string names = Region + "/" + FExt + "PersonInImage";
        if (FMeta.Value(IptcExtensionUri, Item(names, 1)))
          return FMeta.SetValue(IptcExtensionUri, Item(names, 1), Name);
        return FMeta.AppendText(IptcExtensionUri, names, Name);
      }
    }
    return false;
  }

  bool SetDescription(const std::string& Region, const std::string& Description) {
    if (Description.empty()) {
      FMeta.Delete(MwgRegionsUri, Region + "/" + FRs + "Description");
      return true;
    }
    return FMeta.SetValue(MwgRegionsUri, Region + "/" + FRs + "Description", Description);
  }

  bool SetType(const std::string& Region, const std::string& Type) {
    return FMeta.SetValue(MwgRegionsUri, Region + "/" + FRs + "Type",
                          Type == "Pet" ? "Pet" : "Face");
  }

  // The box in the stored frame, in the format's own terms.
  bool SetBox(TTagFormat Format, const std::string& Region, const TBox& Box) {
    switch (Format) {
      case TTagFormat::Mwg: {
        std::string at = Region + "/" + FRs + "Area/" + FArea;
        return FMeta.MakeStruct(MwgRegionsUri, Region + "/" + FRs + "Area") &&
               FMeta.SetValue(MwgRegionsUri, at + "x", Shortest(Box.Left + Box.Width / 2)) &&
               FMeta.SetValue(MwgRegionsUri, at + "y", Shortest(Box.Top + Box.Height / 2)) &&
               FMeta.SetValue(MwgRegionsUri, at + "w", Shortest(Box.Width)) &&
               FMeta.SetValue(MwgRegionsUri, at + "h", Shortest(Box.Height)) &&
               FMeta.SetValue(MwgRegionsUri, at + "unit", "normalized");
      }
      case TTagFormat::MicrosoftPhoto:
        return FMeta.SetValue(MicrosoftPhotoUri, Region + "/" + FReg + "Rectangle",
                              Shortest(Box.Left) + ", " + Shortest(Box.Top) + ", " +
                                  Shortest(Box.Width) + ", " + Shortest(Box.Height));
      case TTagFormat::Iptc: {
        // Whatever shape it had, the box is now a rectangle.
        std::string boundary = Region + "/" + FExt + "RegionBoundary";
        FMeta.Delete(IptcExtensionUri, boundary);
        std::string at = boundary + "/" + FExt;
        return FMeta.MakeStruct(IptcExtensionUri, boundary) &&
               FMeta.SetValue(IptcExtensionUri, at + "rbShape", "rectangle") &&
               FMeta.SetValue(IptcExtensionUri, at + "rbUnit", "relative") &&
               FMeta.SetValue(IptcExtensionUri, at + "rbX", Shortest(Box.Left)) &&
               FMeta.SetValue(IptcExtensionUri, at + "rbY", Shortest(Box.Top)) &&
               FMeta.SetValue(IptcExtensionUri, at + "rbW", Shortest(Box.Width)) &&
               FMeta.SetValue(IptcExtensionUri, at + "rbH", Shortest(Box.Height));
      }
    }
    return false;
  }

  // Appends a region of the format for the person (name, description and type as stored).
  bool Append(TTagFormat Format, const std::string& Name, const std::string& Description,
              const std::string& Type, const TBox& Box) {
    std::string list = Format == TTagFormat::Mwg              ? FMwgList
                       : Format == TTagFormat::MicrosoftPhoto ? FMicrosoftList
                                                              : FIptcList;
    bool ok = true;
    if (Format == TTagFormat::Mwg)
      ok = FMeta.MakeStruct(MwgRegionsUri, MwgRegionsPath()) &&
           FMeta.MakeBag(MwgRegionsUri, FMwgList);
    else if (Format == TTagFormat::MicrosoftPhoto)
      ok = FMeta.MakeStruct(MicrosoftPhotoUri, MicrosoftRegionInfoPath()) &&
           FMeta.MakeBag(MicrosoftPhotoUri, FMicrosoftList);
    else
      ok = FMeta.MakeBag(IptcExtensionUri, FIptcList);
    if (!ok || !FMeta.AppendStruct(Uri(Format), list)) return false;
    std::string region = list + "[last()]";
    ok = SetBox(Format, region, Box);
    if (Format == TTagFormat::Mwg)
      ok = ok && SetType(region, Type) && (Name.empty() || SetName(Format, region, Name)) &&
           (Description.empty() || SetDescription(region, Description));
    else
      ok = ok && SetName(Format, region, Name);
    return ok;
  }

 private:
  TXmpMeta& FMeta;
  std::string FRs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs") + ":";
  std::string FArea = TXmpMeta::Prefix(AreaUri, "stArea") + ":";
  std::string FReg = TXmpMeta::Prefix(MicrosoftRegionUri, "MPReg") + ":";
  std::string FExt = TXmpMeta::Prefix(IptcExtensionUri, "Iptc4xmpExt") + ":";
  std::string FMwgList = MwgRegionListPath();
  std::string FMicrosoftList = MicrosoftRegionListPath();
  std::string FIptcList = IptcRegionListPath();
};

// A shown name for a note.
std::string Shown(const std::string& Name) {
  std::string name = CleanText(Name, 64);
  return name.empty() ? "an unnamed face" : name;
}

}  // namespace

bool PutFaceTags(TXmpMeta& Meta, const TSaveRequest& Request, const TPutOptions& Options,
                 std::vector<std::string>* Notes) {
  const int orientation = Request.Orientation;
  TRegionWriter writer(Meta);
  auto note = [Notes](const std::string& Line) {
    if (Notes) Notes->push_back(Line);
  };
  const std::string mwgList = MwgRegionListPath(), microsoftList = MicrosoftRegionListPath();
  const std::string iptcList = IptcRegionListPath(), names = PersonInImagePath();
  const std::size_t mwgBefore = Count(Meta, MwgRegionsUri, mwgList);
  const std::size_t microsoftBefore = Count(Meta, MicrosoftPhotoUri, microsoftList);
  const std::size_t iptcBefore = Count(Meta, IptcExtensionUri, iptcList);
  const std::size_t namesBefore = Count(Meta, IptcExtensionUri, names);
  const bool usesIptc = iptcBefore > 0;

  // The people the file holds now, and for each person read the one of them it is.
  std::vector<TPerson> current = RegionsOf(Meta, Request.Frame);
  std::vector<std::ptrdiff_t> match = MatchPeople(Request.Read, orientation, current);
  std::vector<bool> matched(current.size(), false);
  for (std::ptrdiff_t m : match)
    if (m >= 0) matched[static_cast<std::size_t>(m)] = true;
  // For each person of the request, the one read that it was (by the regions it came from).
  std::vector<std::ptrdiff_t> base(Request.People.size(), -1);
  std::vector<bool> claimed(Request.Read.size(), false);
  for (std::size_t p = 0; p < Request.People.size(); ++p) {
    if (Request.People[p].Regions.empty()) continue;
    for (std::size_t r = 0; r < Request.Read.size(); ++r)
      if (!claimed[r] && Request.Read[r].Regions == Request.People[p].Regions) {
        base[p] = static_cast<std::ptrdiff_t>(r);
        claimed[r] = true;
        break;
      }
  }

  bool ok = true, mwgChanged = false;
  // What a person is to be in the file: name and description as stored, box in the stored frame.
  struct TWanted {
    std::string Name, Description, Type;
    TBox Box;
  };
  std::vector<std::pair<TTagFormat, TWanted>> appended;
  std::vector<std::pair<TTagFormat, std::size_t>> deletions;
  std::vector<std::string> namesGone, namesNew;
  auto required = [usesIptc](const std::string& Name) {
    std::vector<TTagFormat> formats = {TTagFormat::Mwg};
    if (!Name.empty()) formats.push_back(TTagFormat::MicrosoftPhoto);
    if (!Name.empty() && usesIptc) formats.push_back(TTagFormat::Iptc);
    return formats;
  };
  auto remove = [&](const TPerson& Person) {
    for (const TRegionRef& ref : Person.Regions) {
      deletions.push_back({ref.Format, static_cast<std::size_t>(ref.Index)});
      if (!ref.Name.empty()) namesGone.push_back(ref.Name);
    }
  };
  auto add = [&](const TWanted& Wanted) {
    for (TTagFormat format : required(Wanted.Name)) appended.push_back({format, Wanted});
    if (!Wanted.Name.empty()) namesNew.push_back(Wanted.Name);
  };
  // Brings the regions of Person (one of those in Meta) to Wanted, the box only when WriteBox,
  // and adds regions in the formats it lacks.
  auto update = [&](const TPerson& Person, const TWanted& Wanted, bool WriteBox,
                    bool WriteDescription, bool WriteType) {
    for (const TRegionRef& ref : Person.Regions) {
      std::string region = writer.Path(ref.Format, static_cast<std::size_t>(ref.Index));
      bool mwg = ref.Format == TTagFormat::Mwg;
      if (Wanted.Name.empty() && !mwg) {
        // An unnamed face is an MWG region only.
        deletions.push_back({ref.Format, static_cast<std::size_t>(ref.Index)});
        if (!ref.Name.empty()) namesGone.push_back(ref.Name);
        continue;
      }
      if (ref.Name != Wanted.Name) {
        ok = ok && writer.SetName(ref.Format, region, Wanted.Name);
        mwgChanged = mwgChanged || mwg;
        if (!ref.Name.empty()) namesGone.push_back(ref.Name);
        if (!Wanted.Name.empty()) namesNew.push_back(Wanted.Name);
      }
      if (mwg && WriteDescription && ref.Description != Wanted.Description) {
        ok = ok && writer.SetDescription(region, Wanted.Description);
        mwgChanged = true;
      }
      if (mwg && WriteType) {
        ok = ok && writer.SetType(region, Wanted.Type);
        mwgChanged = true;
      }
      if (WriteBox) {
        ok = ok && writer.SetBox(ref.Format, region, Wanted.Box);
        mwgChanged = mwgChanged || mwg;
      }
    }
    for (TTagFormat format : required(Wanted.Name))
      if (std::none_of(Person.Regions.begin(), Person.Regions.end(),
                       [format](const TRegionRef& Ref) { return Ref.Format == format; }))
        appended.push_back({format, Wanted});
  };

  for (std::size_t p = 0; p < Request.People.size(); ++p) {
    const TPerson& person = Request.People[p];
    const TPerson* read = base[p] >= 0 ? &Request.Read[static_cast<std::size_t>(base[p])] : nullptr;
    std::ptrdiff_t now = base[p] >= 0 ? match[static_cast<std::size_t>(base[p])] : -1;
    const TPerson* there = now >= 0 ? &current[static_cast<std::size_t>(now)] : nullptr;
    bool named = !read || person.Name != read->Name;
    bool described = !read || person.Description != read->Description;
    bool moved = !read || !(person.Box == read->Box);
    bool typed = !read || person.Type != read->Type;
    TWanted wanted{named ? person.Name : StoredName(*read),
                   described ? person.Description : StoredDescription(*read),
                   person.Type == "Pet" ? "Pet" : "Face", StoredBox(person.Box, orientation)};
    if (!there) {
      if (read && Options.FromHere && Options.Changed && !(named || described || moved || typed))
        continue;
      if (read && Options.FromHere && Options.Changed)
        note(Shown(wanted.Name) +
             " was removed by another program; kept with the change made here");
      add(wanted);
      continue;
    }
    bool theirsMoved = read && !Near(there->Box, StoredBox(read->Box, orientation), 1e-9);
    bool theirsNamed = read && StoredName(*there) != StoredName(*read);
    if (Options.FromHere) {
      // What the user did not change stays as the file has it now.
      if (!named) wanted.Name = StoredName(*there);
      if (!described) wanted.Description = StoredDescription(*there);
      if ((named && theirsNamed) || (moved && theirsMoved))
        note(Shown(wanted.Name) +
             " was changed here and by another program; the change made here "
             "was kept");
      update(*there, wanted, moved, described, typed);
    } else {
      update(*there, wanted, moved || !Near(there->Box, wanted.Box, 1e-6), true,
             typed || there->Type != wanted.Type);
    }
  }
  // The people read that were deleted here.
  for (std::size_t r = 0; r < Request.Read.size(); ++r) {
    if (claimed[r] || match[r] < 0) continue;
    const TPerson& there = current[static_cast<std::size_t>(match[r])];
    if (Options.FromHere && (StoredName(there) != StoredName(Request.Read[r]) ||
                             !Near(there.Box, StoredBox(Request.Read[r].Box, orientation), 1e-9)))
      note(Shown(StoredName(there)) +
           " was changed by another program and deleted here; it stays deleted");
    remove(there);
  }
  // The people the file holds that were not read: another program's, kept in every format;
  // another file's are not this file's people.
  for (std::size_t c = 0; c < current.size(); ++c) {
    if (matched[c]) continue;
    if (!Options.FromHere) {
      remove(current[c]);
      continue;
    }
    const TPerson& person = current[c];
    update(person, {StoredName(person), StoredDescription(person), person.Type, person.Box}, false,
           false, false);
  }
  if (!ok) return false;

  // Every change of a region in place is made; now the regions added go last in their lists,
  // and the ones deleted go, from the last so that the others keep their places.
  for (const auto& [format, wanted] : appended) {
    ok = ok && writer.Append(format, wanted.Name, wanted.Description, wanted.Type, wanted.Box);
    mwgChanged = mwgChanged || format == TTagFormat::Mwg;
  }
  std::sort(deletions.begin(), deletions.end(),
            [](const auto& A, const auto& B) { return A.second > B.second; });
  deletions.erase(std::unique(deletions.begin(), deletions.end()), deletions.end());
  const std::string inRegion =
      "/" + TXmpMeta::Prefix(IptcExtensionUri, "Iptc4xmpExt") + ":PersonInImage";
  for (const auto& [format, index] : deletions) {
    std::string region = writer.Path(format, index);
    // An IPTC region that names more people than the one deleted keeps the others.
    if (format == TTagFormat::Iptc && Count(Meta, IptcExtensionUri, region + inRegion) > 1)
      Meta.Delete(IptcExtensionUri, Item(region + inRegion, 1));
    else
      Meta.Delete(writer.Uri(format), region);
    mwgChanged = mwgChanged || format == TTagFormat::Mwg;
  }
  if (!ok) return false;

  // The names list follows the names this save removed, changed and added.
  if (namesBefore > 0) {
    std::set<std::string> now;
    for (const TPerson& person : RegionsOf(Meta, Request.Frame))
      for (const TRegionRef& ref : person.Regions) now.insert(ref.Name);
    for (std::size_t i = namesBefore; i >= 1; --i) {
      auto name = Meta.Value(IptcExtensionUri, Item(names, i));
      if (name && !now.count(*name) &&
          std::find(namesGone.begin(), namesGone.end(), *name) != namesGone.end())
        Meta.Delete(IptcExtensionUri, Item(names, i));
    }
    std::set<std::string> listed;
    for (std::size_t i = 1, count = Count(Meta, IptcExtensionUri, names); i <= count; ++i)
      listed.insert(Meta.Value(IptcExtensionUri, Item(names, i)).value_or(""));
    for (const std::string& name : namesNew)
      if (!listed.count(name) && now.count(name)) {
        ok = ok && Meta.AppendText(IptcExtensionUri, names, name);
        listed.insert(name);
      }
    if (Count(Meta, IptcExtensionUri, names) == 0) Meta.Delete(IptcExtensionUri, names);
  }

  // A format the deletes emptied goes whole, but for the MWG regions that say "no one" over the
  // photo's own.
  bool nobody = Count(Meta, MwgRegionsUri, mwgList) == 0;
  if (Options.KeepEmptyRegions && nobody && RegionsOf(Meta, Request.Frame).empty()) {
    ok = ok && Meta.MakeStruct(MwgRegionsUri, MwgRegionsPath()) &&
         Meta.MakeBag(MwgRegionsUri, mwgList);
  } else if (mwgBefore > 0 && nobody) {
    Meta.Delete(MwgRegionsUri, MwgRegionsPath());
  }
  if (microsoftBefore > 0 && Count(Meta, MicrosoftPhotoUri, microsoftList) == 0)
    Meta.Delete(MicrosoftPhotoUri, MicrosoftRegionInfoPath());
  if (iptcBefore > 0 && Count(Meta, IptcExtensionUri, iptcList) == 0)
    Meta.Delete(IptcExtensionUri, iptcList);

  // The frame the MWG regions were drawn on, when they changed or do not tell it yet.
  std::string regions = MwgRegionsPath();
  std::string dim = TXmpMeta::Prefix(DimensionsUri, "stDim") + ":";
  std::string applied =
      regions + "/" + TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs") + ":AppliedToDimensions";
  if (ok && Meta.Value(MwgRegionsUri, regions) && Request.Frame.Width > 0 &&
      Request.Frame.Height > 0 && (mwgChanged || !Meta.Value(MwgRegionsUri, applied)))
    ok = Meta.MakeStruct(MwgRegionsUri, applied) &&
         Meta.SetValue(MwgRegionsUri, applied + "/" + dim + "w",
                       std::to_string(Request.Frame.Width)) &&
         Meta.SetValue(MwgRegionsUri, applied + "/" + dim + "h",
                       std::to_string(Request.Frame.Height)) &&
         Meta.SetValue(MwgRegionsUri, applied + "/" + dim + "unit", "pixel");
  // A sidecar read alone places the boxes by the photo's orientation.
  std::string orientationPath = TXmpMeta::Prefix(TiffUri, "tiff") + ":Orientation";
  if (ok && Options.Sidecar && !Meta.Value(TiffUri, orientationPath))
    ok = Meta.SetValue(TiffUri, orientationPath, std::to_string(orientation));
  return ok;
}
