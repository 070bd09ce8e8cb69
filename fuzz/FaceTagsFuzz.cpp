// libFuzzer target for reading the people of a user's photo: a photo file and its sidecar, as
// the program reads them, to the list of people. Every person must come out clean: a name of
// well-formed UTF-8 within its length, a box inside the photo that is not the whole photo. Then
// the people are put back into the photo's XMP as a save does it, in memory: the photo must keep
// its image data byte for byte, and read back every person read (and any it held besides).
// The photo is told apart by its bytes: a HEIF file's XMP comes from its metadata item, a WebP
// or TIFF file's through the toolkit's handlers; a WebP or TIFF photo is saved through the
// toolkit into a copy where its format keeps the tags inside, and must read back every person
// read.
//
// Input: 4 bytes length of the photo (little-endian), the photo's bytes, then the sidecar's
// bytes (no sidecar when there are none).

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "FaceTags.h"
#include "FaceTagsSave.h"
#include "PhotoFile.h"
#include "PhotoFormats.h"
#include "Xmp.h"

namespace {

std::string Folder;

void RemoveFolder() {
  unlink((Folder + "/photo.jpg").c_str());
  unlink((Folder + "/copy.jpg").c_str());
  unlink((Folder + "/photo.xmp").c_str());
  rmdir(Folder.c_str());
}

const std::string& TheFolder() {
  if (Folder.empty()) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/dev/shm") + "/face-tags-XXXXXX";
    if (!mkdtemp(pattern.data())) pattern = "/tmp/face-tags-XXXXXX", mkdtemp(pattern.data());
    Folder = pattern;
    atexit(RemoveFolder);
  }
  return Folder;
}

void Write(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

// The image data of a JPEG file: from the start-of-scan marker that ends its segments to the
// end; empty when the segments do not lead there.
std::string ScanData(const std::string& Jpeg) {
  std::size_t at = 2;
  while (at + 4 <= Jpeg.size() && static_cast<uint8_t>(Jpeg[at]) == 0xFF) {
    auto marker = static_cast<uint8_t>(Jpeg[at + 1]);
    if (marker == 0xDA) return Jpeg.substr(at);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    at += 2 + (static_cast<uint8_t>(Jpeg[at + 2]) << 8 | static_cast<uint8_t>(Jpeg[at + 3]));
  }
  return "";
}

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "FACE TAGS MISMATCH: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 4) return 0;
  size_t photoSize = Data[0] | Data[1] << 8 | Data[2] << 16 | static_cast<size_t>(Data[3]) << 24;
  Data += 4, Size -= 4;
  photoSize = std::min(photoSize, Size);
  const std::string& folder = TheFolder();
  std::string photo = folder + "/photo.jpg", sidecar = folder + "/photo.xmp";
  Write(photo, Data, photoSize);
  if (Size > photoSize)
    Write(sidecar, Data + photoSize, Size - photoSize);
  else
    unlink(sidecar.c_str());

  std::string bytes(reinterpret_cast<const char*>(Data), photoSize);
  TFrameSize frame = PhotoFrameSize(bytes);
  TFaceTags tags = ReadFaceTags(photo, {frame.Width, frame.Height});
  Check(tags.Orientation >= 1 && tags.Orientation <= 8, "orientation");
  for (const TPerson& person : tags.People) {
    Check(person.Name.size() <= MaxNameBytes, "name length");
    Check(!person.Regions.empty(), "a person read from no region");
    Check(CleanText(person.Name, MaxNameBytes) == person.Name, "name not clean");
    Check(person.Description.size() <= MaxDescriptionBytes, "description length");
    const TBox& box = person.Box;
    Check(std::isfinite(box.Left) && std::isfinite(box.Top) && std::isfinite(box.Width) &&
              std::isfinite(box.Height),
          "box not finite");
    Check(box.Left >= 0 && box.Top >= 0 && box.Width > 0 && box.Height > 0 &&
              box.Left + box.Width <= 1 + 1e-9 && box.Top + box.Height <= 1 + 1e-9,
          "box outside the photo");
    Check(box.Width < 0.99 || box.Height < 0.99, "whole-frame box");
  }

  TSaveRequest request;
  request.People = tags.People;
  request.Read = tags.People;
  request.Orientation = tags.Orientation;
  request.Frame = {frame.Width, frame.Height};
  std::string edited = bytes, reason;
  bool put = true;
  if (!IsJpeg(bytes)) {
    std::string why;
    TPhotoFormat format = PhotoFormatOf(bytes);
    if ((format != TPhotoFormat::Webp && format != TPhotoFormat::Tiff) ||
        !TakesTagsInside(bytes, why))
      return 0;
    std::string copy = folder + "/copy.jpg";
    Write(copy, Data, photoSize);
    if (TXmpMeta::EditFile(
            copy,
            [&](TXmpMeta& Meta) {
              put = PutFaceTags(Meta, request, {!tags.FromSidecar, false, false});
            },
            reason) &&
        put) {
      std::unique_ptr<TXmpMeta> saved = TXmpMeta::FromFile(copy);
      Check(saved != nullptr, "the saved photo cannot be read again");
      std::vector<std::string> names, expected;
      for (const TPerson& person : tags.People) expected.push_back(person.Name);
      for (const TPerson& person : RegionsOf(*saved, request.Frame)) names.push_back(person.Name);
      std::sort(names.begin(), names.end());
      std::sort(expected.begin(), expected.end());
      Check(std::includes(names.begin(), names.end(), expected.begin(), expected.end()),
            "people not put back");
    }
    return 0;
  }
  if (TXmpMeta::EditJpeg(
          edited,
          [&](TXmpMeta& Meta) {
            // People the sidecar gave are put into the photo as they are; the photo's own are
            // edited where they are.
            put = PutFaceTags(Meta, request, {!tags.FromSidecar, false, false});
          },
          reason) &&
      put) {
    Check(ScanData(edited) == ScanData(bytes), "image data changed");
    std::vector<std::string> names, expected;
    for (const TPerson& person : tags.People) expected.push_back(person.Name);
    bool reread = TXmpMeta::EditJpeg(
        edited,
        [&names, &request](TXmpMeta& Meta) {
          for (const TPerson& person : RegionsOf(Meta, request.Frame)) names.push_back(person.Name);
        },
        reason);
    Check(reread, "the saved photo cannot be read again");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    if (!std::includes(names.begin(), names.end(), expected.begin(), expected.end())) {
      for (const std::string& name : expected) std::fprintf(stderr, "read: %s\n", name.c_str());
      for (const std::string& name : names) std::fprintf(stderr, "put back: %s\n", name.c_str());
    }
    // People the packet holds that the reader did not take (a packet the toolkit read otherwise)
    // stay too.
    Check(std::includes(names.begin(), names.end(), expected.begin(), expected.end()),
          "people not put back");
  }
  return 0;
}
