/*
 * Writes a list of people into XMP as both MWG and Microsoft Photo regions, in a sidecar or in the
 * photo itself. SaveRequest packs what the reader found; SaveFaceTags picks the files, checks them
 * all before writing the first, and hands each to SavePhoto or SaveSidecar. Both of these edit the
 * metadata with PutFaceTags and put the new file in place through ReplaceFile. The stamps from
 * reading show whether a file changed since, and a successful result carries fresh ones for the
 * next save.
 */
#include "FaceTagsSave.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "PhotoImage.h"
#include "ReplaceFile.h"
#include "Xmp.h"

namespace {

// The shortest text that reads back as the same number.
std::string Shortest(double Value) {
  // The shortest form of a double fits easily in 64 characters, and to_chars writes a decimal
  // point in any locale, as Number expects.
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return error == std::errc() ? std::string(text, end) : "0";
}

std::string Item(const std::string& Array, std::size_t Index) {
  return Array + "[" + std::to_string(Index) + "]";
}

}  // namespace

// Replaces the regions the reader takes as people and leaves the others. Meta can be half changed
// when this returns false, so the callers then give up the edit.
bool PutFaceTags(TXmpMeta& Meta, const TSaveRequest& Request) {
  std::string rs = TXmpMeta::Prefix(MwgRegionsUri, "mwg-rs") + ":";
  std::string area = TXmpMeta::Prefix(AreaUri, "stArea") + ":";
  std::string dim = TXmpMeta::Prefix(DimensionsUri, "stDim") + ":";
  std::string reg = TXmpMeta::Prefix(MicrosoftRegionUri, "MPReg") + ":";
  std::string regions = MwgRegionsPath(), list = MwgRegionListPath();
  std::string microsoft = MicrosoftRegionListPath();

  // From the last to the first, so that the items still to remove keep their places.
  auto mwg = MwgRegionsOf(Meta);
  // If items 1 and 3 are people, 3 goes first and then 1; the other way round, 3 would have moved
  // to 2. Ending at 1 keeps the unsigned index from wrapping below zero.
  for (std::size_t i = mwg.size(); i >= 1; --i)
    if (mwg[i - 1]) Meta.Delete(MwgRegionsUri, Item(list, i));
  auto others = MicrosoftRegionsOf(Meta);
  for (std::size_t i = others.size(); i >= 1; --i)
    if (others[i - 1]) Meta.Delete(MicrosoftPhotoUri, Item(microsoft, i));

  std::string applied = regions + "/" + rs + "AppliedToDimensions";
  // Each structure is made before the values inside it, and the chain stops at the first failure.
  // The MWG structure is written even for no people: in a sidecar it tells the reader that the
  // photo's own regions no longer count.
  bool ok = Meta.MakeStruct(MwgRegionsUri, regions) && Meta.MakeStruct(MwgRegionsUri, applied) &&
            Meta.SetValue(MwgRegionsUri, applied + "/" + dim + "w",
                          std::to_string(Request.Frame.Width)) &&
            Meta.SetValue(MwgRegionsUri, applied + "/" + dim + "h",
                          std::to_string(Request.Frame.Height)) &&
            Meta.SetValue(MwgRegionsUri, applied + "/" + dim + "unit", "pixel") &&
            Meta.MakeBag(MwgRegionsUri, list);
  // The Microsoft list needs its parent structure first, whose path is the list's path up to the
  // last slash. With no people nothing is created here.
  if (ok && !Request.People.empty())
    ok = Meta.MakeStruct(MicrosoftPhotoUri, microsoft.substr(0, microsoft.rfind('/'))) &&
         Meta.MakeBag(MicrosoftPhotoUri, microsoft);

  for (const TPerson& person : Request.People) {
    if (!ok) break;
    // People carry upright boxes while both formats store the frame as it lies in the file, so the
    // turn is undone first.
    TBox box = StoredBox(person.Box, Request.Orientation);
    std::string name = CleanText(person.Name, MaxNameBytes);
    std::string description = CleanText(person.Description, MaxDescriptionBytes);
    // "[last()]" means the item AppendStruct adds below, so the path can be built before the item
    // exists. Appending must therefore come first in the chain.
    std::string region = list + "[last()]";
    std::string at = region + "/" + rs + "Area/" + area;
    ok = Meta.AppendStruct(MwgRegionsUri, list) &&
         Meta.MakeStruct(MwgRegionsUri, region + "/" + rs + "Area") &&
         Meta.SetValue(MwgRegionsUri, at + "x", Shortest(box.Left + box.Width / 2)) &&
         Meta.SetValue(MwgRegionsUri, at + "y", Shortest(box.Top + box.Height / 2)) &&
         Meta.SetValue(MwgRegionsUri, at + "w", Shortest(box.Width)) &&
         Meta.SetValue(MwgRegionsUri, at + "h", Shortest(box.Height)) &&
         Meta.SetValue(MwgRegionsUri, at + "unit", "normalized") &&
         Meta.SetValue(MwgRegionsUri, region + "/" + rs + "Type",
                       person.Type == "Pet" ? "Pet" : "Face") &&
         Meta.SetValue(MwgRegionsUri, region + "/" + rs + "Name", name) &&
         (description.empty() ||
          Meta.SetValue(MwgRegionsUri, region + "/" + rs + "Description", description));
    // MWG gets the centre, Microsoft the top left corner: the box {0.25, 0.5, 0.5, 0.25} has x 0.5
    // and y 0.625 above, and "0.25, 0.5, 0.5, 0.25" here. Type and description are written only in
    // the MWG region.
    std::string rectangle = Shortest(box.Left) + ", " + Shortest(box.Top) + ", " +
                            Shortest(box.Width) + ", " + Shortest(box.Height);
    region = microsoft + "[last()]";
    ok = ok && Meta.AppendStruct(MicrosoftPhotoUri, microsoft) &&
         Meta.SetValue(MicrosoftPhotoUri, region + "/" + reg + "Rectangle", rectangle) &&
         Meta.SetValue(MicrosoftPhotoUri, region + "/" + reg + "PersonDisplayName", name);
  }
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
  std::unique_ptr<TXmpMeta> meta = TXmpMeta::FromText(bytes);
  if (!meta) Reason = Path + " is not XMP; it was left as it is";
  return meta;
}

// Writes the people into the sidecar at Path, made with the photo's permission bits when
// missing.
TSaveResult SaveSidecar(const TSaveRequest& Request, const std::string& Path) {
  std::string reason;
  // The sidecar is read again at this point, so metadata in it other than face tags is carried
  // over into the new text.
  std::unique_ptr<TXmpMeta> meta = SidecarNow(Path, reason);
  if (!meta) return Result(TSaveStatus::Failed, Path, reason);
  if (!PutFaceTags(*meta, Request))
    return Result(TSaveStatus::Failed, Path, "The face tags could not be put into " + Path);
  std::string text = meta->Text();
  // An empty text means the metadata could not be written out; going on would replace the sidecar
  // with an empty file.
  if (text.empty()) return Result(TSaveStatus::Failed, Path, Path + ": " + TXmpMeta::NotReadBack);
  std::error_code error;
  auto mode = std::filesystem::status(Request.PhotoPath, error).permissions();
  // Only the nine permission bits are taken over, without set-id or sticky bits. If the photo's
  // status can't be read, 0644 is used.
  unsigned bits = error ? 0644u : static_cast<unsigned>(mode) & 0777u;
  TReplaceResult replaced =
      ReplaceFile(Path, bits, [&text](const std::string& Temp, std::string& Reason) {
        std::ofstream file(Temp, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the last bytes, so a full disk may show only now; the stream is tested
        // after it for that reason.
        file.close();
        if (!file) Reason = "The sidecar could not be written";
        return static_cast<bool>(file);
      });
  return Result(StatusOf(replaced.Status), Path, replaced.Message);
}

// Writes the people into the photo's own XMP packet; the rest of the file stays byte for byte.
TSaveResult SavePhoto(const TSaveRequest& Request) {
  const std::string& path = Request.PhotoPath;
  // Starts true so that, when EditFile fails before it calls back, its own reason is kept and not
  // replaced by the one below.
  bool put = true;
  TReplaceResult replaced =
      ReplaceFile(path, 0644, [&](const std::string& Temp, std::string& Reason) {
        std::error_code error;
        // The edit works on a copy, so the photo itself is not touched while the packet is being
        // changed.
        std::filesystem::copy_file(path, Temp, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error) {
          Reason = "The photo could not be copied: " + error.message();
          return false;
        }
        // The callback returns nothing, so the outcome of PutFaceTags comes out through put.
        bool edited = TXmpMeta::EditFile(
            Temp, [&](TXmpMeta& Meta) { put = PutFaceTags(Meta, Request); }, Reason);
        if (edited && !put) Reason = "The face tags could not be put into " + path;
        return edited && put;
      });
  return Result(StatusOf(replaced.Status), path, replaced.Message);
}

// The sidecar in use when it holds regions: those would still count over the photo's own.
bool SidecarWins(const TSaveRequest& Request) {
  if (Request.Sidecar.empty()) return false;
  std::string reason;
  // A missing sidecar gives empty metadata and an unreadable one gives none; neither counts as
  // winning. The test below is the one ReadFaceTags uses to choose a sidecar.
  std::unique_ptr<TXmpMeta> meta = SidecarNow(Request.Sidecar, reason);
  return meta && (!RegionsOf(*meta, Request.Frame).empty() || HoldsMwgRegions(*meta));
}

}  // namespace

TSaveRequest SaveRequest(const std::string& PhotoPath, const TFaceTags& Read, TFrame Frame,
                         std::vector<TPerson> People, TSaveTarget Target) {
  TSaveRequest request;
  request.PhotoPath = PhotoPath;
  request.People = std::move(People);
  request.Orientation = Read.Orientation;
  request.Sidecar = Read.Sidecar;
  // The stamps are those from reading, not new ones; fresh stamps here would hide a change made
  // while the user was editing.
  request.PhotoStamp = Read.PhotoStamp;
  request.SidecarStamp = Read.SidecarStamp;
  request.Frame = Frame;
  request.Target = Target;
  return request;
}

TSaveResult SaveFaceTags(const TSaveRequest& Request) {
  // Each file to write with the stamp it had when read.
  struct TTarget {
    std::string Path;
    TFileStamp Stamp;
  };
  std::vector<TTarget> targets;
  // Without a sidecar in use a new one is named after the whole file name, as in "photo.jpg.xmp".
  // Its empty stamp means "not there", so a file that has appeared since is reported as changed.
  if (Request.Target == TSaveTarget::Sidecar) {
    if (!Request.Sidecar.empty())
      targets.push_back({Request.Sidecar, Request.SidecarStamp});
    else
      targets.push_back({Request.PhotoPath + ".xmp", TFileStamp{}});
  } else {
    targets.push_back({Request.PhotoPath, Request.PhotoStamp});
    // Regions in the sidecar would hide the photo's new ones at the next read, so it gets the same
    // people.
    if (SidecarWins(Request)) targets.push_back({Request.Sidecar, Request.SidecarStamp});
  }

  // All checks come before any write, so a read-only or changed sidecar stops the save while the
  // photo is still untouched.
  for (const TTarget& target : targets) {
    // Overwrite skips only the stamp test; the check for being replaceable still applies.
    if (!Request.Overwrite && StampOf(target.Path) != target.Stamp)
      return Result(TSaveStatus::ChangedOnDisk, target.Path,
                    target.Path + " changed on disk since it was read.");
    TReplaceResult check = CheckReplaceable(target.Path);
    if (check.Status != TReplaceStatus::Replaced)
      return Result(StatusOf(check.Status), target.Path, check.Message);
  }

  TSaveResult result;
  for (const TTarget& target : targets) {
    result = target.Path == Request.PhotoPath && Request.Target == TSaveTarget::Photo
                 ? SavePhoto(Request)
                 : SaveSidecar(Request, target.Path);
    // The first failure ends the save and is what the caller sees; a file written before it keeps
    // its new content.
    if (result.Status != TSaveStatus::Saved) return result;
  }
  // The loop leaves the file written last in result, so the main target is put back here.
  result.File = targets.front().Path;
  result.Sidecar = Request.Target == TSaveTarget::Sidecar ? result.File : Request.Sidecar;
  // Writing changed the files, so their stamps are taken anew; with the old ones the next save
  // would report a change.
  result.PhotoStamp = StampOf(Request.PhotoPath);
  if (!result.Sidecar.empty()) result.SidecarStamp = StampOf(result.Sidecar);
  return result;
}
