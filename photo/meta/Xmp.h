#pragma once

// XMP metadata as the XMP toolkit reads and writes it: the packet inside a photo file (split
// packets of extended XMP joined, the file's EXIF orientation folded in) or the text of a sidecar
// file. Properties are found by namespace URI, whatever prefixes the file itself uses.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "XmpNesting.h"

struct TXmpData;

class TXmpMeta {
 public:
  ~TXmpMeta();
  TXmpMeta(const TXmpMeta&) = delete;
  TXmpMeta& operator=(const TXmpMeta&) = delete;

  // The metadata of the photo file at Path; none when it carries none or cannot be read (and
  // then, when Reason is given, why: empty when the file simply has no XMP). A HEIF file's is
  // its XMP item, without the orientation: the file's own transforms turn the image upright.
  static std::unique_ptr<TXmpMeta> FromFile(const std::string& Path, std::string* Reason = nullptr);
  // The metadata in an XMP text (a sidecar); none when the text is not well-formed XMP or nests
  // too deeply (Reason, when given, says which).
  static std::unique_ptr<TXmpMeta> FromText(const std::string& Text, std::string* Reason = nullptr);

  // The prefix that paths must use for the namespace Uri (registered with Suggested when the
  // toolkit does not know the namespace yet).
  static std::string Prefix(const std::string& Uri, const std::string& Suggested);

  // The value at Path (XMP path syntax, a top-level property of the schema SchemaUri); the
  // empty text for a structure or array that exists; none when nothing is there.
  std::optional<std::string> Value(const std::string& SchemaUri, const std::string& Path) const;

  // Metadata with nothing in it (a new sidecar).
  static std::unique_ptr<TXmpMeta> Empty();

  // The changes below take paths as Value does, and make the structures on the way to Path;
  // false when the toolkit refuses (a path through a simple value, a bad path).
  // Sets the simple value at Path.
  bool SetValue(const std::string& SchemaUri, const std::string& Path, const std::string& Text);
  // Makes Path an empty structure, or an empty unordered array, unless it is one already.
  bool MakeStruct(const std::string& SchemaUri, const std::string& Path);
  bool MakeBag(const std::string& SchemaUri, const std::string& Path);
  // Appends an empty structure to the unordered array at Path (made when missing); the new item
  // is then "Path[last()]".
  bool AppendStruct(const std::string& SchemaUri, const std::string& Path);
  // Appends the simple value Text to the unordered array at Path (made when missing).
  bool AppendText(const std::string& SchemaUri, const std::string& Path, const std::string& Text);
  // Removes what is at Path (an array item too, the later ones moving up), with all it holds.
  void Delete(const std::string& SchemaUri, const std::string& Path);

  // Copies the top-level properties given (schema and path of each) from From, whole, where this
  // metadata has none of them; false when the toolkit fails (nothing is changed then).
  bool CopyProperties(const TXmpMeta& From,
                      const std::vector<std::pair<std::string, std::string>>& Properties);

  // The metadata as the text of a sidecar file (UTF-8 RDF/XML; in the xpacket wrapper that
  // other tools write sidecars with when Packet is true, else without); empty when
  // the toolkit fails, or when the text would not read back as this metadata: the toolkit
  // writes some texts unescaped (a namespace name holding a quote) and would then make XMP no
  // reader can parse. Such metadata is never written.
  std::string Text(bool Packet = false) const;
  // Whether the metadata can be written out and read back (Text is not empty).
  bool ReadsBack() const;
  // Why metadata that does not read back was not written.
  static constexpr const char* NotReadBack =
      "the XMP holds text that the XMP toolkit cannot write back whole; the file was left as it is";

  // Rewrites the XMP packet of the photo file at Path where it lies (meant for a copy of the
  // user's file): Edit gets the packet as the file holds it (extended XMP joined; nothing taken
  // from the file's EXIF or IPTC), or empty metadata when it has none, and what Edit leaves is
  // written back. In a JPEG file only the XMP segments change (the new packet takes the old one's
  // place; what does not fit in one segment goes into extended XMP after it); every other segment
  // and the image data stay byte for byte. Other formats go through the toolkit's handlers,
  // except those that keep their tags beside them (TakesTagsInside); a WebP file written must
  // keep every chunk but its XMP and extended header byte for byte, or the edit fails.
  // False, with the reason, when the file cannot take the XMP.
  static bool EditFile(const std::string& Path, const std::function<void(TXmpMeta&)>& Edit,
                       std::string& Reason);
  // The same on the bytes of a JPEG file. Written, when given, takes the metadata as written: read
  // back from the text the segments were made of (without the EXIF a file read folds in).
  static bool EditJpeg(std::string& Bytes, const std::function<void(TXmpMeta&)>& Edit,
                       std::string& Reason, std::unique_ptr<TXmpMeta>* Written = nullptr);

 private:
  explicit TXmpMeta(std::unique_ptr<TXmpData> Data);
  static std::unique_ptr<TXmpMeta> FromHeif(const std::string& Path, std::string* Reason);
  std::unique_ptr<TXmpData> FData;
};
