#pragma once

// XMP metadata as the XMP toolkit reads it: the packet inside a photo file (split packets of
// extended XMP joined, the file's EXIF orientation folded in) or the text of a sidecar file.
// Properties are found by namespace URI, whatever prefixes the file itself uses.

#include <memory>
#include <optional>
#include <string>

struct TXmpData;

class TXmpMeta {
 public:
  ~TXmpMeta();
  TXmpMeta(const TXmpMeta&) = delete;
  TXmpMeta& operator=(const TXmpMeta&) = delete;

  // The metadata of the photo file at Path; none when it carries none or cannot be read.
  static std::unique_ptr<TXmpMeta> FromFile(const std::string& Path);
  // The metadata in an XMP text (a sidecar); none when the text is not well-formed XMP.
  static std::unique_ptr<TXmpMeta> FromText(const std::string& Text);

  // The prefix that paths must use for the namespace Uri (registered with Suggested when the
  // toolkit does not know the namespace yet).
  static std::string Prefix(const std::string& Uri, const std::string& Suggested);

  // The value at Path (XMP path syntax, a top-level property of the schema SchemaUri); the
  // empty text for a structure or array that exists; none when nothing is there.
  std::optional<std::string> Value(const std::string& SchemaUri, const std::string& Path) const;

 private:
  explicit TXmpMeta(std::unique_ptr<TXmpData> Data);
  std::unique_ptr<TXmpData> FData;
};
