#pragma once

// The XMP toolkit (exempi) as the files of the metadata layer share it: the metadata of a
// TXmpMeta, the toolkit started once, and its strings. Not for use outside photo/meta.

#include <exempi/xmp.h>

#include <mutex>
#include <string>

// What a TXmpMeta holds: the toolkit's metadata, freed with it.
struct TXmpData {
  XmpPtr Xmp = nullptr;
  ~TXmpData() {
    if (Xmp) xmp_free(Xmp);
  }
};

// The toolkit is started once for the process and left running until it ends.
inline void StartToolkit() {
  static std::once_flag started;
  std::call_once(started, [] { xmp_init(); });
}

// An XMP string that frees itself.
class TXmpString {
 public:
  TXmpString() : FString(xmp_string_new()) {}
  ~TXmpString() { xmp_string_free(FString); }
  TXmpString(const TXmpString&) = delete;
  TXmpString& operator=(const TXmpString&) = delete;
  operator XmpStringPtr() const { return FString; }
  std::string Text() const {
    const char* text = xmp_string_cstr(FString);
    return text ? text : "";
  }

 private:
  XmpStringPtr FString;
};

// The XMP packet of Xmp serialised with the options and padding; empty when the toolkit fails.
inline std::string Serialised(XmpPtr Xmp, uint32_t Options, uint32_t Padding) {
  TXmpString text;
  if (!xmp_serialize(Xmp, text, Options, Padding)) return "";
  return text.Text();
}
