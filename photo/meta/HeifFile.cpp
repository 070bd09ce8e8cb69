#include "HeifFile.h"

#include <libheif/heif.h>

#include <vector>

THeifFile::THeifFile(const std::string& Bytes) : FContext(heif_context_alloc()) {
  if (!FContext) {
    FProblem = "the HEIF reader could not be started";
    return;
  }
  heif_context_set_maximum_image_size_limit(FContext, MaxHeifSide);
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
  count = heif_image_handle_get_list_of_metadata_block_IDs(FPrimary, "mime", ids.data(), count);
  for (int i = 0; i < count; ++i) {
    const char* type = heif_image_handle_get_metadata_content_type(FPrimary, ids[i]);
    if (!type || std::string(type) != "application/rdf+xml") continue;
    std::size_t size = heif_image_handle_get_metadata_size(FPrimary, ids[i]);
    if (size == 0 || size > MaxHeifXmpBytes) continue;
    std::string text(size, '\0');
    if (heif_image_handle_get_metadata(FPrimary, ids[i], text.data()).code != heif_error_Ok)
      continue;
    return text;
  }
  return "";
}
