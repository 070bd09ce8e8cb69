/*
 * Reads XMP metadata through exempi. FromFile and FromText start the toolkit, build a TXmpData
 * that owns the parsed packet, and return an object only when there is one. Value then queries
 * that packet, while Prefix works on the toolkit's namespace table, shared by the whole process.
 */
#include "Xmp.h"

#include <exempi/xmp.h>

#include <mutex>

struct TXmpData {
  XmpPtr Xmp = nullptr;
  ~TXmpData() {
    if (Xmp) xmp_free(Xmp);
  }
};

namespace {

// The toolkit is started once for the process and left running until it ends.
void StartToolkit() {
  // Calls from several threads at once still initialise only once, and the later ones wait until
  // that is done.
  static std::once_flag started;
  std::call_once(started, [] { xmp_init(); });
}

// An XMP string that frees itself.
class TXmpString {
 public:
  TXmpString() : FString(xmp_string_new()) {}
  ~TXmpString() { xmp_string_free(FString); }
  // A copy would free the same string twice.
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

}  // namespace

TXmpMeta::TXmpMeta(std::unique_ptr<TXmpData> Data) : FData(std::move(Data)) {}
// Defined here, where TXmpData is complete, so that its destructor can run.
TXmpMeta::~TXmpMeta() = default;

std::unique_ptr<TXmpMeta> TXmpMeta::FromFile(const std::string& Path) {
  StartToolkit();
  XmpFilePtr file = xmp_files_open_new(Path.c_str(), XMP_OPEN_READ);
  if (!file) return nullptr;
  auto data = std::make_unique<TXmpData>();
  // This packet is a new one that the caller owns, so it outlives the file closed below.
  data->Xmp = xmp_files_get_new_xmp(file);
  xmp_files_close(file, XMP_CLOSE_NOOPTION);
  xmp_files_free(file);
  if (!data->Xmp) return nullptr;
  return std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(data)));
}

std::unique_ptr<TXmpMeta> TXmpMeta::FromText(const std::string& Text) {
  StartToolkit();
  auto data = std::make_unique<TXmpData>();
  data->Xmp = xmp_new_empty();
  // On failure `data` goes out of scope and frees the packet.
  if (!data->Xmp || !xmp_parse(data->Xmp, Text.data(), Text.size())) return nullptr;
  return std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(data)));
}

std::string TXmpMeta::Prefix(const std::string& Uri, const std::string& Suggested) {
  StartToolkit();
  TXmpString prefix;
  // A prefix already registered for the URI wins over Suggested. The toolkit gives it with its
  // colon, so "dc:" is returned as "dc".
  if (xmp_namespace_prefix(Uri.c_str(), prefix)) {
    std::string text = prefix.Text();
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
  }
  TXmpString registered;
  // The toolkit may choose another prefix when Suggested already belongs to a different URI, so
  // the registered one is returned.
  xmp_register_namespace(Uri.c_str(), Suggested.c_str(), registered);
  std::string text = registered.Text();
  if (!text.empty() && text.back() == ':') text.pop_back();
  return text.empty() ? Suggested : text;
}

std::optional<std::string> TXmpMeta::Value(const std::string& SchemaUri,
                                           const std::string& Path) const {
  TXmpString value;
  uint32_t options = 0;
  // A missing property gives no value, whereas one that is present but empty gives an empty
  // string.
  if (!xmp_get_property(FData->Xmp, SchemaUri.c_str(), Path.c_str(), value, &options))
    return std::nullopt;
  return value.Text();
}
