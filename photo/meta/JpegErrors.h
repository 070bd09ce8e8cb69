#pragma once

// How the photo's readers take libjpeg's errors: a fatal one jumps back to the reader, which
// set Return; warnings of damaged or missing data (which libjpeg fills in) are counted and the
// first is kept.

#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <string>

struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Return;
  char Message[JMSG_LENGTH_MAX] = {};
  char FirstWarning[JMSG_LENGTH_MAX] = {};
  long Warnings = 0;
};

// Sets up Errors for the decompression Info.
void UseJpegErrors(jpeg_decompress_struct& Info, TJpegErrors& Errors);

// Begins the decompression of the JPEG in Bytes (which must outlive it) and reads its header,
// libjpeg holding at most MemoryLimit bytes. Errors jump to the Return of the errors used for
// Info, as every call of libjpeg's does.
void StartJpeg(jpeg_decompress_struct& Info, const std::string& Bytes, long MemoryLimit);
