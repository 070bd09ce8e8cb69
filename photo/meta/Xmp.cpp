/*
 * Wraps the XMP toolkit's C interface for reading, changing and writing out metadata. The
 * factories here start the toolkit, fill a TXmpData with a handle and give out an object only when
 * that handle is not null, so the other methods use FData->Xmp unchecked. Files pass the guards on
 * announced size and nesting before the toolkit opens them, while HEIF files are read whole and
 * join the path for sidecar text. Edits change the one handle in place, and Text serialises
 * whatever it then holds.
 */
#include "Xmp.h"

#include "HeifFile.h"
#include "PhotoFile.h"
#include "PhotoFormats.h"
#include "XmpToolkit.h"

namespace {

// The largest HEIF file whose XMP is read.
constexpr std::size_t MaxHeifFileBytes = std::size_t{1} << 30;
const std::string ExifTiffUri = "http://ns.adobe.com/tiff/1.0/";

}  // namespace

TXmpMeta::TXmpMeta(std::unique_ptr<TXmpData> Data) : FData(std::move(Data)) {}
// Defined here because the unique_ptr needs the complete TXmpData to destroy it, and Xmp.h only
// declares that type.
TXmpMeta::~TXmpMeta() = default;

std::unique_ptr<TXmpMeta> TXmpMeta::FromFile(const std::string& Path, std::string* Reason) {
  StartToolkit();
  // HEIF leaves before the two guards; FromText checks the nesting of the text taken out of it.
  if (PhotoFormatOfFile(Path) == TPhotoFormat::Heif) return FromHeif(Path, Reason);
  // Reason stays untouched, so the caller sees the same result as for a file without XMP.
  if (AnnouncesImpossibleExtendedXmp(Path)) return nullptr;
  if (FileNestsTooDeeply(Path)) {
    if (Reason) *Reason = TooDeeplyNested;
    return nullptr;
  }
  XmpFilePtr file = xmp_files_open_new(Path.c_str(), XMP_OPEN_READ);
  if (!file) return nullptr;
  auto data = std::make_unique<TXmpData>();
  // This handle is separate from the file's, so it stays valid after the close and free below;
  // testing it only afterwards releases the file on both outcomes.
  data->Xmp = xmp_files_get_new_xmp(file);
  xmp_files_close(file, XMP_CLOSE_NOOPTION);
  xmp_files_free(file);
  if (!data->Xmp) return nullptr;
  return std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(data)));
}

std::unique_ptr<TXmpMeta> TXmpMeta::FromHeif(const std::string& Path, std::string* Reason) {
  std::string bytes, why;
  if (!ReadRegularFile(Path, MaxHeifFileBytes, bytes, why)) {
    if (Reason) *Reason = why;
    return nullptr;
  }
  THeifFile heif(bytes);
  if (!heif.Primary()) {
    if (Reason) *Reason = heif.Problem();
    return nullptr;
  }
  std::string text = heif.Xmp();
  // No XMP item is no failure, so Reason is left alone.
  if (text.empty()) return nullptr;
  std::unique_ptr<TXmpMeta> meta = FromText(text, Reason);
  // The file's own transforms turn its image upright as it is decoded; an orientation in its
  // XMP describes the coded image before them and is not applied a second time.
  if (meta) meta->Delete(ExifTiffUri, Prefix(ExifTiffUri, "tiff") + ":Orientation");
  return meta;
}

std::unique_ptr<TXmpMeta> TXmpMeta::FromText(const std::string& Text, std::string* Reason) {
  StartToolkit();
  if (NestsTooDeeply(Text)) {
    if (Reason) *Reason = TooDeeplyNested;
    return nullptr;
  }
  auto data = std::make_unique<TXmpData>();
  data->Xmp = xmp_new_empty();
  if (!data->Xmp || !xmp_parse(data->Xmp, Text.data(), Text.size())) {
    if (Reason) *Reason = "it is not XMP";
    return nullptr;
  }
  return std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(data)));
}

// The toolkit gives prefixes with their colon ("tiff:"), which is cut off here because callers add
// their own, as FromHeif does. If Suggested already belongs to another namespace, the toolkit
// registers a different prefix, so paths must be built from the result, not from Suggested.
std::string TXmpMeta::Prefix(const std::string& Uri, const std::string& Suggested) {
  StartToolkit();
  TXmpString prefix;
  if (xmp_namespace_prefix(Uri.c_str(), prefix)) {
    std::string text = prefix.Text();
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
  }
  TXmpString registered;
  xmp_register_namespace(Uri.c_str(), Suggested.c_str(), registered);
  std::string text = registered.Text();
  if (!text.empty() && text.back() == ':') text.pop_back();
  return text.empty() ? Suggested : text;
}

std::optional<std::string> TXmpMeta::Value(const std::string& SchemaUri,
                                           const std::string& Path) const {
  TXmpString value;
  uint32_t options = 0;
  if (!xmp_get_property(FData->Xmp, SchemaUri.c_str(), Path.c_str(), value, &options))
    return std::nullopt;
  return value.Text();
}

std::unique_ptr<TXmpMeta> TXmpMeta::Empty() {
  StartToolkit();
  auto data = std::make_unique<TXmpData>();
  data->Xmp = xmp_new_empty();
  if (!data->Xmp) return nullptr;
  return std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(data)));
}

bool TXmpMeta::SetValue(const std::string& SchemaUri, const std::string& Path,
                        const std::string& Text) {
  return xmp_set_property(FData->Xmp, SchemaUri.c_str(), Path.c_str(), Text.c_str(), 0);
}

namespace {

// Makes Path a composite of the kind Form unless it is one already.
bool MakeComposite(XmpPtr Xmp, const std::string& SchemaUri, const std::string& Path,
                   uint32_t Form) {
  uint32_t options = 0;
  TXmpString value;
  // An existing value is never replaced: a simple one gives false. An ordered array carries the
  // array bit as well, so MakeBag accepts it as it is.
  if (xmp_get_property(Xmp, SchemaUri.c_str(), Path.c_str(), value, &options))
    return (options & Form) == Form;
  return xmp_set_property(Xmp, SchemaUri.c_str(), Path.c_str(), "", Form);
}

}  // namespace

bool TXmpMeta::MakeStruct(const std::string& SchemaUri, const std::string& Path) {
  return MakeComposite(FData->Xmp, SchemaUri, Path, XMP_PROP_VALUE_IS_STRUCT);
}

bool TXmpMeta::MakeBag(const std::string& SchemaUri, const std::string& Path) {
  return MakeComposite(FData->Xmp, SchemaUri, Path, XMP_PROP_VALUE_IS_ARRAY);
}

bool TXmpMeta::AppendStruct(const std::string& SchemaUri, const std::string& Path) {
  // The first option describes the array, for when it has to be created, and the last one the new
  // item.
  return xmp_append_array_item(FData->Xmp, SchemaUri.c_str(), Path.c_str(), XMP_PROP_VALUE_IS_ARRAY,
                               nullptr, XMP_PROP_VALUE_IS_STRUCT);
}

bool TXmpMeta::AppendText(const std::string& SchemaUri, const std::string& Path,
                          const std::string& Text) {
  return xmp_append_array_item(FData->Xmp, SchemaUri.c_str(), Path.c_str(), XMP_PROP_VALUE_IS_ARRAY,
                               Text.c_str(), 0);
}

void TXmpMeta::Delete(const std::string& SchemaUri, const std::string& Path) {
  // The result is dropped because deleting a property that is not there is fine; FromHeif relies
  // on this.
  xmp_delete_property(FData->Xmp, SchemaUri.c_str(), Path.c_str());
}

// With Packet the padding is 1 rather than 0, since the toolkit takes 0 as a request for its
// default padding of about 2 KB.
std::string TXmpMeta::Text(bool Packet) const {
  // A packet without padding: a sidecar has no room to keep for growing in place.
  uint32_t options = Packet ? 0 : XMP_SERIAL_OMITPACKETWRAPPER, padding = Packet ? 1 : 0;
  return ReadBackText(FData->Xmp, options, padding);
}

// Serialises everything on each call, so a caller that needs the text anyway can test Text for
// empty instead.
bool TXmpMeta::ReadsBack() const {
  return !Text().empty();
}
