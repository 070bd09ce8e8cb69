#include "FaceTagsSave.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Path.h"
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

bool Near(const TBox& A, const TBox& B, double Tolerance) {
  return std::abs(A.Left - B.Left) <= Tolerance && std::abs(A.Top - B.Top) <= Tolerance &&
         std::abs(A.Width - B.Width) <= Tolerance && std::abs(A.Height - B.Height) <= Tolerance;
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

// For each person read, the one of People that is the same person: the same regions unchanged,
// else the same face and name, else the same face (renamed), else the same name (moved); -1 for
// one no longer there. Boxes of Read are upright (Orientation), those of People stored.
std::vector<std::ptrdiff_t> Match(const std::vector<TPerson>& Read, int Orientation,
                                  const std::vector<TPerson>& People) {
  std::vector<std::ptrdiff_t> match(Read.size(), -1);
  std::vector<bool> taken(People.size(), false);
  auto pass = [&](auto Same) {
    for (std::size_t r = 0; r < Read.size(); ++r) {
      if (match[r] >= 0) continue;
      TBox stored = StoredBox(Read[r].Box, Orientation);
      for (std::size_t p = 0; p < People.size(); ++p)
        if (!taken[p] && Same(Read[r], stored, People[p])) {
          match[r] = static_cast<std::ptrdiff_t>(p);
          taken[p] = true;
          break;
        }
    }
  };
  pass([](const TPerson& R, const TBox& Stored, const TPerson& P) {
    return !R.Regions.empty() && R.Regions == P.Regions && Near(Stored, P.Box, 1e-9);
  });
  pass([](const TPerson& R, const TBox& Stored, const TPerson& P) {
    return SameFace(Stored, P.Box) && R.Name == P.Name;
  });
  pass(
      [](const TPerson&, const TBox& Stored, const TPerson& P) { return SameFace(Stored, P.Box); });
  pass([](const TPerson& R, const TBox&, const TPerson& P) {
    return !R.Name.empty() && R.Name == P.Name;
  });
  return match;
}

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
  std::vector<std::ptrdiff_t> match = Match(Request.Read, orientation, current);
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

constexpr std::size_t MaxPhotoFileBytes = std::size_t{1} << 30;

}  // namespace

namespace {

// The tags read again after a save, the people of the request first, as shown, with the regions
// each is in now.
TFaceTags SavedTags(const TSaveRequest& Request) {
  TFaceTags tags = ReadFaceTags(Request.PhotoPath, Request.Frame);
  std::vector<TPerson> stored = tags.People;
  for (TPerson& person : stored) person.Box = StoredBox(person.Box, tags.Orientation);
  std::vector<TPerson> people = Request.People;
  std::vector<std::ptrdiff_t> match = Match(people, Request.Orientation, stored);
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
  // photo.
  TFaceTags now = ReadFaceTags(photo, Request.Frame);
  std::string embeddedReason;
  std::unique_ptr<TXmpMeta> embedded = TXmpMeta::FromFile(photo, &embeddedReason);

  std::string sidecarPath;
  if (Request.Target == TSaveTarget::Sidecar)
    sidecarPath = now.Sidecar.empty() ? photo + ".xmp" : now.Sidecar;
  else if (now.FromSidecar)
    sidecarPath = now.Sidecar;
  bool intoPhoto = Request.Target == TSaveTarget::Photo;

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
  if (!sidecarPath.empty()) {
    std::string reason;
    std::unique_ptr<TXmpMeta> meta = SidecarNow(sidecarPath, reason);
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
  }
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
          if (!WriteFileBytes(Temp, bytes, Reason)) return false;
          bool edited = TXmpMeta::EditFile(
              Temp, [&](TXmpMeta& Meta) { put = PutFaceTags(Meta, Request, options, &photoNotes); },
              Reason);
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
  for (const std::string& line : notes)
    result.Message += (result.Message.empty() ? "" : "; ") + line;
  result.Sidecar = Request.Target == TSaveTarget::Sidecar ? sidecarPath : now.Sidecar;
  result.PhotoStamp = StampOf(photo);
  if (!result.Sidecar.empty()) result.SidecarStamp = StampOf(result.Sidecar);
  result.Tags = SavedTags(Request);
  return result;
}
