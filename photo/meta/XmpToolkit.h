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

// Xmp serialised as Serialised does, but only when the text reads back as the same metadata (it
// is parsed and serialised again to the same text); else empty. Copy, when given, takes the
// metadata read back from the text: independent of Xmp, to be freed by the caller (none when
// the text is empty).
inline std::string ReadBackText(XmpPtr Xmp, uint32_t Options, uint32_t Padding,
                                XmpPtr* Copy = nullptr) {
  if (Copy) *Copy = nullptr;
  std::string text = Serialised(Xmp, Options, Padding);
  XmpPtr parsed = text.empty() ? nullptr : xmp_new(text.data(), text.size());
  if (!parsed) return "";
  if (Serialised(parsed, Options, Padding) != text) {
    xmp_free(parsed);
    return "";
  }
  if (Copy)
    *Copy = parsed;
  else
    xmp_free(parsed);
  return text;
}
