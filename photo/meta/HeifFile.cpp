/*
 * Opens a HEIF image from memory through libheif and gives its size and XMP text. Before libheif
 * sees the bytes, a small walk over the file's boxes finds the largest tile count, and a file
 * above the limit is refused. A failure leaves FPrimary null and the reason in FProblem; the
 * getters then give 0 or an empty text.
 */
#include "HeifFile.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The boxes of an ISO base media file between From and To, in order: the type, and where the
// content starts and ends. A box that runs past To ends the walk.
struct TBox {
  std::string Type;
  // Both are offsets into the whole file, End being one past the content, so they can serve as the
  // range of a walk over the boxes inside.
  std::size_t Start = 0, End = 0;
};

// The caller makes sure that At + Size lies within Bytes. The bytes 00 00 01 00 give 256.
uint64_t BigEndian(const std::string& Bytes, std::size_t At, int Size) {
  uint64_t value = 0;
  for (int i = 0; i < Size; ++i) value = value << 8 | static_cast<uint8_t>(Bytes[At + i]);
  return value;
}

std::vector<TBox> BoxesIn(const std::string& Bytes, std::size_t From, std::size_t To) {
  std::vector<TBox> boxes;
  for (std::size_t at = From; at + 8 <= To;) {
    uint64_t size = BigEndian(Bytes, at, 4);
    std::size_t head = 8;
    // A size of 1 means the real size follows the type in 8 bytes, making the header 16 long.
    // Without room for it the size stays 1, which is less than the header, and the walk ends.
    if (size == 1 && at + 16 <= To) size = BigEndian(Bytes, at + 8, 8), head = 16;
    if (size == 0) size = To - at;
    // A size below the header's would stall the walk or turn the content's range around. Comparing
    // with what is left, rather than adding to at, cannot overflow.
    if (size < head || size > To - at) break;
    boxes.push_back({Bytes.substr(at + 4, 4), at + head, at + static_cast<std::size_t>(size)});
    at += static_cast<std::size_t>(size);
  }
  return boxes;
}

// The most tiles any image of the HEIF file in Bytes is derived from (its item references of
// type "dimg"), as the file's meta box states them.
long LargestGrid(const std::string& Bytes) {
  long largest = 0;
  for (const TBox& meta : BoxesIn(Bytes, 0, Bytes.size())) {
    if (meta.Type != "meta" || meta.End - meta.Start < 4) continue;
    // The 4 bytes skipped are the version and flags that come before the boxes inside.
    for (const TBox& iref : BoxesIn(Bytes, meta.Start + 4, meta.End)) {
      if (iref.Type != "iref" || iref.End - iref.Start < 4) continue;
      // Version 0 names items in 16 bits, version 1 in 32.
      int id = Bytes[iref.Start] == 0 ? 2 : 4;
      // A reference holds the id of the derived item, a 2-byte count, then the ids it refers to.
      // With 16-bit ids the count is at bytes 2 and 3, so 00 30 there means 48 tiles.
      for (const TBox& reference : BoxesIn(Bytes, iref.Start + 4, iref.End))
        if (reference.Type == "dimg" && reference.End - reference.Start >= std::size_t(id) + 2)
          largest = std::max(largest, static_cast<long>(BigEndian(Bytes, reference.Start + id, 2)));
    }
  }
  return largest;
}

}  // namespace

THeifFile::THeifFile(const std::string& Bytes) : FContext(heif_context_alloc()) {
  if (LargestGrid(Bytes) > MaxHeifTiles) {
    FProblem = "it is made of too many tiles (more than " + std::to_string(MaxHeifTiles) + ")";
    return;
  }
  if (!FContext) {
    FProblem = "the HEIF reader could not be started";
    return;
  }
  heif_context_set_maximum_image_size_limit(FContext, MaxHeifSide);
  // libheif keeps pointing into Bytes, so the caller has to keep them alive and unchanged as long
  // as this object.
  heif_error error =
      heif_context_read_from_memory_without_copy(FContext, Bytes.data(), Bytes.size(), nullptr);
  if (error.code == heif_error_Ok)
    error = heif_context_get_primary_image_handle(FContext, &FPrimary);
  if (error.code != heif_error_Ok) {
    FPrimary = nullptr;
    FProblem = error.subcode == heif_suberror_Security_limit_exceeded
                   ? std::string("it is too large to read (") + error.message + ")"
                   : std::string("the HEIF file is damaged (") + error.message + ")";
  }
}

THeifFile::~THeifFile() {
  // The handle is released before the context it came from.
  if (FPrimary) heif_image_handle_release(FPrimary);
  if (FContext) heif_context_free(FContext);
}

int THeifFile::Width() const {
  return FPrimary ? heif_image_handle_get_width(FPrimary) : 0;
}

int THeifFile::Height() const {
  return FPrimary ? heif_image_handle_get_height(FPrimary) : 0;
}

std::string THeifFile::Xmp() const {
  if (!FPrimary) return "";
  int count = heif_image_handle_get_number_of_metadata_blocks(FPrimary, "mime");
  if (count <= 0) return "";
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  // The count is taken again from the call that fills ids, so the loop covers only ids that were
  // written.
  count = heif_image_handle_get_list_of_metadata_block_IDs(FPrimary, "mime", ids.data(), count);
  for (int i = 0; i < count; ++i) {
    const char* type = heif_image_handle_get_metadata_content_type(FPrimary, ids[i]);
    // Items of type "mime" can hold other content too; only this content type marks XMP.
    if (!type || std::string(type) != "application/rdf+xml") continue;
    std::size_t size = heif_image_handle_get_metadata_size(FPrimary, ids[i]);
    // Checked before the text is allocated, as the size comes from the file. A block that is
    // empty, too large or unreadable is passed over, and the next one is tried.
    if (size == 0 || size > MaxHeifXmpBytes) continue;
    std::string text(size, '\0');
    if (heif_image_handle_get_metadata(FPrimary, ids[i], text.data()).code != heif_error_Ok)
      continue;
    return text;
  }
  return "";
}
