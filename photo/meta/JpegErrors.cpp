/*
 * Routes libjpeg's errors and warnings into a TJpegErrors; UseJpegErrors and the caller's setjmp
 * must come before StartJpeg, whose first call can already fail.
 */
#include "JpegErrors.h"

#include <jerror.h>

namespace {

[[noreturn]] void JpegError(j_common_ptr info) {
  // Manager is the first member of TJpegErrors, so its address is also that of the whole struct.
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->Message);
  std::longjmp(errors->Return, 1);
}

void JpegMessage(j_common_ptr info, int level) {
  // Stray bytes between segments are common and harmless: the picture is whole.
  if (level >= 0 || info->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  if (errors->Warnings++ == 0) (*info->err->format_message)(info, errors->FirstWarning);
}

}  // namespace

void UseJpegErrors(jpeg_decompress_struct& Info, TJpegErrors& Errors) {
  Info.err = jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = JpegError;
  Errors.Manager.emit_message = JpegMessage;
}

void StartJpeg(jpeg_decompress_struct& Info, const std::string& Bytes, long MemoryLimit) {
  jpeg_create_decompress(&Info);
  // Info.mem exists only once the decompressor is created, so the limit cannot be set earlier.
  Info.mem->max_memory_to_use = MemoryLimit;
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Bytes.data()),
               static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&Info, TRUE);
}
