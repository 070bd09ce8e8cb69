#include "Xmp.h"

#include "ReplaceFile.h"

#include <exempi/xmp.h>

#include <QCryptographicHash>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

struct TXmpData {
  XmpPtr Xmp = nullptr;
  ~TXmpData() {
    if (Xmp) xmp_free(Xmp);
  }
};

namespace {

// The toolkit is started once for the process and left running until it ends.
void StartToolkit() {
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
std::string Serialised(XmpPtr Xmp, uint32_t Options, uint32_t Padding) {
  TXmpString text;
  if (!xmp_serialize(Xmp, text, Options, Padding)) return "";
  return text.Text();
}

}  // namespace

// The whole file is searched for the signature of extended XMP, not only its segments as a
// walk over them finds them: the toolkit finds segments past damage where such a walk stops.
bool AnnouncesImpossibleExtendedXmp(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto size = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  in.seekg(0);
  static const std::string Signature("http://ns.adobe.com/xmp/extension/\0", 35);
  // Where the announced full length starts (after the signature and the GUID), and ends.
  const std::size_t Guid = Signature.size() + 32, Head = Guid + 4;
  constexpr std::size_t Step = 1 << 16;  // small enough to come from the heap, not the kernel
  std::string window(2, '\0');
  if (!in.read(window.data(), 2) || window != "\xFF\xD8") return false;
  window.clear();
  while (in) {
    // Read on after what the last step kept.
    std::size_t kept = window.size();
    window.resize(kept + Step);
    in.read(window.data() + kept, static_cast<std::streamsize>(Step));
    window.resize(kept + static_cast<std::size_t>(in.gcount()));
    std::size_t at = 0;
    while ((at = window.find(Signature, at)) != std::string::npos && at + Head <= window.size()) {
      uint64_t announced = 0;
      for (std::size_t k = Guid; k < Head; ++k)
        announced = announced << 8 | static_cast<uint8_t>(window[at + k]);
      if (announced > size) return true;
      ++at;
    }
    // Keep what may still be the start of a head that the next step completes.
    std::size_t keep =
        std::min(window.size(), at != std::string::npos ? window.size() - at : Head - 1);
    window.erase(0, window.size() - keep);
  }
  return false;
}

namespace {

// Follows the markup of XML text character by character and keeps the depth of open elements:
// start tags, end tags and empty-element tags count, comments, CDATA sections, processing
// instructions and declarations are passed over. Anything that is no XML character ends all
// markup (the text ends there).
class TNestingScan {
 public:
  int Deepest() const { return FDeepest; }

  void Feed(int32_t C) {
    if (C < 0) {
      FDepth = 0;
      FState = Text;
      return;
    }
    switch (FState) {
      case Text:
        if (C == '<') FState = Open;
        break;
      case Open:
        FState = C == '/'   ? EndTag
                 : C == '?' ? Instruction
                 : C == '!' ? Bang
                 : C == '>' ? Text
                            : Tag;
        FQuote = 0;
        FLast = C;
        break;
      case Tag:
        if (!Quoted(C) && C == '>') {
          if (FLast != '/') FDeepest = std::max(FDeepest, ++FDepth);
          FState = Text;
        }
        FLast = C;
        break;
      case EndTag:
        if (C == '>') {
          FDepth = std::max(0, FDepth - 1);
          FState = Text;
        }
        break;
      case Instruction:
        if (C == '>' && FLast == '?') FState = Text;
        FLast = C;
        break;
      case Bang:
        FState = C == '-' ? BangDash : C == '[' ? CData : Declaration;
        FBrackets = 0;
        FLast = FBefore = 0;
        if (FState == Declaration) Feed(C);
        break;
      case BangDash:
        FState = C == '-' ? Comment : Declaration;
        if (FState == Declaration) Feed(C);
        break;
      case Comment:
      case CData: {
        int32_t closing = FState == Comment ? '-' : ']';
        if (C == '>' && FLast == closing && FBefore == closing) FState = Text;
        FBefore = FLast;
        FLast = C;
        break;
      }
      case Declaration:
        if (Quoted(C)) break;
        if (C == '[')
          ++FBrackets;
        else if (C == ']')
          FBrackets = std::max(0, FBrackets - 1);
        else if (C == '>' && FBrackets == 0)
          FState = Text;
        break;
    }
  }

 private:
  // Follows the quoted values of a tag or declaration: true when C opens or closes one, or lies
  // inside it.
  bool Quoted(int32_t C) {
    if (FQuote) {
      if (C == FQuote) FQuote = 0;
      return true;
    }
    if (C != '"' && C != '\'') return false;
    FQuote = C;
    return true;
  }

  enum TState { Text, Open, Tag, EndTag, Instruction, Bang, BangDash, Comment, CData, Declaration };
  TState FState = Text;
  int FDepth = 0, FDeepest = 0, FBrackets = 0;
  int32_t FQuote = 0, FLast = 0, FBefore = 0;
};

bool IsXmlCharacter(uint32_t C) {
  return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) ||
         (C >= 0xE000 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0x10FFFF);
}

enum class TEncoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };
constexpr TEncoding Encodings[] = {TEncoding::Utf8, TEncoding::Utf16Le, TEncoding::Utf16Be,
                                   TEncoding::Utf32Le, TEncoding::Utf32Be};

// Turns bytes of one encoding into characters for a scan, a piece at a time: a character cut
// by the end of a piece is completed by the next one.
class TDecoder {
 public:
  explicit TDecoder(TEncoding Encoding) : FEncoding(Encoding) {}
  TNestingScan Scan;

  void Feed(const uint8_t* Data, std::size_t Size) {
    std::size_t at = 0;
    if (!FPending.empty()) {
      // The characters begun in the last piece, completed by the first bytes of this one (no
      // character is longer than four bytes).
      std::vector<uint8_t> joined = FPending;
      std::size_t old = joined.size(), take = std::min<std::size_t>(Size, 4);
      joined.insert(joined.end(), Data, Data + take);
      std::size_t position = 0;
      while (position < old) {
        std::size_t used = Decode(joined.data() + position, joined.size() - position);
        if (!used) {
          FPending.assign(joined.begin() + static_cast<long>(position), joined.end());
          return;
        }
        position += used;
      }
      FPending.clear();
      at = position - old;
    }
    while (at < Size) {
      std::size_t used = Decode(Data + at, Size - at);
      if (!used) {
        FPending.assign(Data + at, Data + Size);
        return;
      }
      at += used;
    }
  }
  // The scan goes on past a gap as past a byte that is no character.
  void Break() {
    FPending.clear();
    Scan.Feed(-1);
  }

 private:
  // Feeds the character at Data to the scan (or that there is none); the bytes it took, or 0
  // when the character goes on past Size.
  std::size_t Decode(const uint8_t* Data, std::size_t Size) {
    auto unit16 = [this](const uint8_t* At) -> uint32_t {
      return FEncoding == TEncoding::Utf16Le ? At[0] | At[1] << 8 : At[0] << 8 | At[1];
    };
    switch (FEncoding) {
      case TEncoding::Utf8: {
        uint8_t lead = Data[0];
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0) return Emit(-1, 1);
        if (Size < length) {
          for (std::size_t i = 1; i < Size; ++i)
            if ((Data[i] & 0xC0) != 0x80) return Emit(-1, 1);
          return 0;
        }
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
          if ((Data[i] & 0xC0) != 0x80) return Emit(-1, 1);
          c = c << 6 | (Data[i] & 0x3F);
        }
        bool shortest = length == 1 || (length == 2 && c >= 0x80) || (length == 3 && c >= 0x800) ||
                        (length == 4 && c >= 0x10000);
        return Emit(shortest && IsXmlCharacter(c) ? static_cast<int32_t>(c) : -1, length);
      }
      case TEncoding::Utf16Le:
      case TEncoding::Utf16Be: {
        if (Size < 2) return 0;
        uint32_t unit = unit16(Data);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (Size < 4) return 0;
          uint32_t low = unit16(Data + 2);
          if (low < 0xDC00 || low > 0xDFFF) return Emit(-1, 2);
          return Emit(static_cast<int32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)), 4);
        }
        return Emit(IsXmlCharacter(unit) ? static_cast<int32_t>(unit) : -1, 2);
      }
      case TEncoding::Utf32Le:
      case TEncoding::Utf32Be: {
        if (Size < 4) return 0;
        uint32_t c =
            FEncoding == TEncoding::Utf32Le
                ? Data[0] | Data[1] << 8 | Data[2] << 16 | static_cast<uint32_t>(Data[3]) << 24
                : static_cast<uint32_t>(Data[0]) << 24 | Data[1] << 16 | Data[2] << 8 | Data[3];
        return Emit(IsXmlCharacter(c) ? static_cast<int32_t>(c) : -1, 4);
      }
    }
    return Emit(-1, 1);
  }
  std::size_t Emit(int32_t C, std::size_t Used) {
    Scan.Feed(C);
    return Used;
  }

  TEncoding FEncoding;
  std::vector<uint8_t> FPending;
};

// A scan of the same bytes in every encoding at once.
class TEveryEncodingScan {
 public:
  TEveryEncodingScan() {
    for (TEncoding encoding : Encodings) FDecoders.emplace_back(encoding);
  }
  void Feed(const char* Data, std::size_t Size) {
    for (TDecoder& decoder : FDecoders) decoder.Feed(reinterpret_cast<const uint8_t*>(Data), Size);
  }
  void Break() {
    for (TDecoder& decoder : FDecoders) decoder.Break();
  }
  bool TooDeep() const {
    for (const TDecoder& decoder : FDecoders)
      if (decoder.Scan.Deepest() > MaxXmpNesting) return true;
    return false;
  }

 private:
  std::vector<TDecoder> FDecoders;
};

}  // namespace

bool NestsTooDeeply(const std::string& Data) {
  TEveryEncodingScan scan;
  scan.Feed(Data.data(), Data.size());
  return scan.TooDeep();
}

namespace {

// The parts of the file at In (Size bytes) where the toolkit may find XMP text: in a JPEG file
// whose segments lead cleanly to the image data, the segments before it; in a PNG file whose
// chunks lead cleanly to its end, every chunk but the image data; else the whole file.
std::vector<std::pair<uint64_t, uint64_t>> TextRanges(std::ifstream& In, uint64_t Size) {
  std::vector<std::pair<uint64_t, uint64_t>> whole = {{0, Size}}, ranges;
  auto read = [&In](uint64_t At, std::size_t Count) {
    std::string bytes(Count, '\0');
    In.clear();
    In.seekg(static_cast<std::streamoff>(At));
    In.read(bytes.data(), static_cast<std::streamsize>(Count));
    bytes.resize(static_cast<std::size_t>(In.gcount()));
    return bytes;
  };
  auto byte = [](const std::string& Bytes, std::size_t At) {
    return static_cast<uint64_t>(static_cast<uint8_t>(Bytes[At]));
  };
  std::string start = read(0, 8);
  if (start.size() >= 2 && start.compare(0, 2, "\xFF\xD8") == 0) {
    for (uint64_t at = 2; at + 4 <= Size;) {
      std::string head = read(at, 4);
      if (head.size() < 4 || byte(head, 0) != 0xFF) return whole;
      uint64_t marker = byte(head, 1);
      if (marker == 0xDA) return {{0, at}};
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      if (marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) return whole;
      uint64_t length = byte(head, 2) << 8 | byte(head, 3);
      if (length < 2) return whole;
      at += 2 + length;
    }
    return whole;
  }
  if (start == std::string("\x89PNG\r\n\x1A\n", 8)) {
    for (uint64_t at = 8; at + 12 <= Size;) {
      std::string head = read(at, 8);
      if (head.size() < 8) return whole;
      uint64_t length =
          byte(head, 0) << 24 | byte(head, 1) << 16 | byte(head, 2) << 8 | byte(head, 3);
      std::string type = head.substr(4, 4);
      if (at + 12 + length > Size) return whole;
      if (type != "IDAT") ranges.push_back({at + 8, at + 8 + length});
      if (type == "IEND") return ranges;
      at += 12 + length;
    }
    return whole;
  }
  return whole;
}

}  // namespace

bool FileNestsTooDeeply(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto size = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  std::vector<std::pair<uint64_t, uint64_t>> ranges = TextRanges(in, size);
  in.clear();
  in.seekg(0);
  static const std::string Signature("http://ns.adobe.com/xmp/extension/\0", 35);
  // A portion of extended XMP: where its text lies in the file and where in the joined text.
  struct TPortion {
    std::string Guid;
    uint32_t Offset = 0;
    uint64_t At = 0, Size = 0;
  };
  std::vector<TPortion> portions;
  TEveryEncodingScan scan;
  constexpr std::size_t Step = 1 << 16;
  // Each step is scanned with the bytes kept from the step before, where a portion's head that
  // the step cut begins.
  const std::size_t Head = 4 + Signature.size() + 32 + 8;
  std::string window;
  uint64_t windowStart = 0;
  std::string piece(Step, '\0');
  uint64_t scanned = 0;
  while (in && !scan.TooDeep()) {
    in.read(piece.data(), static_cast<std::streamsize>(Step));
    auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    // The text parts of this piece, each on its own.
    uint64_t pieceStart = windowStart + window.size();
    for (const auto& [from, to] : ranges) {
      uint64_t first = std::max(from, pieceStart), last = std::min<uint64_t>(to, pieceStart + got);
      if (first >= last) continue;
      if (first != scanned) scan.Break();
      scan.Feed(piece.data() + (first - pieceStart), static_cast<std::size_t>(last - first));
      scanned = last;
    }
    window.append(piece, 0, got);
    std::size_t at = 0;
    while ((at = window.find(Signature, at)) != std::string::npos) {
      if (at < 4) {
        ++at;
        continue;
      }
      if (at - 4 + Head > window.size()) break;
      auto byte = [&window](std::size_t I) { return static_cast<uint8_t>(window[I]); };
      std::size_t length = byte(at - 2) << 8 | byte(at - 1);
      TPortion portion;
      portion.Guid = window.substr(at + Signature.size(), 32);
      for (std::size_t k = at + Signature.size() + 36; k < at + Signature.size() + 40; ++k)
        portion.Offset = portion.Offset << 8 | byte(k);
      std::size_t text = at - 4 + Head;
      portion.At = windowStart + text;
      // A length that cannot be the segment's: as much as a segment can hold.
      portion.Size = length + 2 >= Head ? length + 2 - Head : 65535;
      portions.push_back(portion);
      ++at;
    }
    std::size_t keep = std::min(window.size(), Head);
    windowStart += window.size() - keep;
    window.erase(0, window.size() - keep);
  }
  if (scan.TooDeep()) return true;
  // Each extended XMP as the toolkit joins it: its portions in the order of their offsets.
  std::stable_sort(portions.begin(), portions.end(), [](const TPortion& A, const TPortion& B) {
    return A.Guid != B.Guid ? A.Guid < B.Guid : A.Offset < B.Offset;
  });
  in.clear();
  std::string text;
  for (std::size_t i = 0; i < portions.size(); ++i) {
    const TPortion& portion = portions[i];
    if (i == 0 || portion.Guid != portions[i - 1].Guid) {
      if (scan.TooDeep()) return true;
      scan = TEveryEncodingScan();
    } else if (portion.Offset != portions[i - 1].Offset + portions[i - 1].Size) {
      scan.Break();
    }
    text.resize(static_cast<std::size_t>(portion.Size));
    in.seekg(static_cast<std::streamoff>(portion.At));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    scan.Feed(text.data(), static_cast<std::size_t>(in.gcount()));
    in.clear();
  }
  return scan.TooDeep();
}

TXmpMeta::TXmpMeta(std::unique_ptr<TXmpData> Data) : FData(std::move(Data)) {}
TXmpMeta::~TXmpMeta() = default;

std::unique_ptr<TXmpMeta> TXmpMeta::FromFile(const std::string& Path, std::string* Reason) {
  StartToolkit();
  if (AnnouncesImpossibleExtendedXmp(Path)) return nullptr;
  if (FileNestsTooDeeply(Path)) {
    if (Reason) *Reason = TooDeeplyNested;
    return nullptr;
  }
  XmpFilePtr file = xmp_files_open_new(Path.c_str(), XMP_OPEN_READ);
  if (!file) return nullptr;
  auto data = std::make_unique<TXmpData>();
  data->Xmp = xmp_files_get_new_xmp(file);
  xmp_files_close(file, XMP_CLOSE_NOOPTION);
  xmp_files_free(file);
  if (!data->Xmp) return nullptr;
  return std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(data)));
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
  return xmp_append_array_item(FData->Xmp, SchemaUri.c_str(), Path.c_str(), XMP_PROP_VALUE_IS_ARRAY,
                               nullptr, XMP_PROP_VALUE_IS_STRUCT);
}

bool TXmpMeta::AppendText(const std::string& SchemaUri, const std::string& Path,
                          const std::string& Text) {
  return xmp_append_array_item(FData->Xmp, SchemaUri.c_str(), Path.c_str(), XMP_PROP_VALUE_IS_ARRAY,
                               Text.c_str(), 0);
}

void TXmpMeta::Delete(const std::string& SchemaUri, const std::string& Path) {
  xmp_delete_property(FData->Xmp, SchemaUri.c_str(), Path.c_str());
}

std::string TXmpMeta::Text(bool Packet) const {
  // A packet without padding: a sidecar has no room to keep for growing in place.
  uint32_t options = Packet ? 0 : XMP_SERIAL_OMITPACKETWRAPPER, padding = Packet ? 1 : 0;
  std::string text = Serialised(FData->Xmp, options, padding);
  XmpPtr parsed = text.empty() ? nullptr : xmp_new(text.data(), text.size());
  if (!parsed) return "";
  bool same = Serialised(parsed, options, padding) == text;
  xmp_free(parsed);
  return same ? text : "";
}

bool TXmpMeta::ReadsBack() const {
  return !Text().empty();
}

namespace {

// The signatures that open the APP1 segments of a JPEG file's XMP: the main packet, and the
// portions of extended XMP that did not fit in it (a GUID, the full length and an offset follow).
const std::string MainSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string ExtendedSignature("http://ns.adobe.com/xmp/extension/\0", 35);
const std::string XmpNote = "http://ns.adobe.com/xmp/note/";
// The most a JPEG segment holds after its marker and length.
constexpr std::size_t MaxSegmentContent = 65533;

// A marker segment of a JPEG file: where it starts (at its 0xFF) and how long it is in all.
struct TSegment {
  std::size_t Offset = 0;
  std::size_t Length = 0;
  uint8_t Marker = 0;
};

// The marker segments before the image data; false when the bytes are no JPEG file.
bool JpegSegments(const std::string& Bytes, std::vector<TSegment>& Segments) {
  auto byte = [&Bytes](std::size_t At) { return static_cast<uint8_t>(Bytes[At]); };
  if (Bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= Bytes.size()) {
    if (byte(at) != 0xFF) return false;
    uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {
      ++at;  // a fill byte
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    std::size_t length = 2 + (byte(at + 2) << 8 | byte(at + 3));
    if (length < 4 || at + length > Bytes.size()) return false;
    Segments.push_back({at, length, marker});
    at += length;
  }
  return false;
}

bool Opens(const std::string& Bytes, const TSegment& Segment, const std::string& Signature) {
  return Segment.Marker == 0xE1 && Segment.Length >= 4 + Signature.size() &&
         Bytes.compare(Segment.Offset + 4, Signature.size(), Signature) == 0;
}

// The extended XMP of the GUID, its portions joined; empty when a portion is missing.
std::string ExtendedXmp(const std::string& Bytes, const std::vector<TSegment>& Segments,
                        const std::string& Guid) {
  std::string result;
  std::size_t full = 0;
  std::vector<bool> filled;
  for (const TSegment& segment : Segments) {
    if (!Opens(Bytes, segment, ExtendedSignature)) continue;
    std::size_t head = segment.Offset + 4 + ExtendedSignature.size();
    if (segment.Length < 4 + ExtendedSignature.size() + 40 || Bytes.compare(head, 32, Guid) != 0)
      continue;
    auto number = [&Bytes](std::size_t At) {
      return static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At])) << 24 |
             static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At + 1])) << 16 |
             static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At + 2])) << 8 |
             static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At + 3]));
    };
    std::size_t length = number(head + 32), offset = number(head + 36);
    std::size_t size = segment.Offset + segment.Length - (head + 40);
    if (result.empty() && length <= 64u << 20) {
      full = length;
      result.assign(full, ' ');
      filled.assign(full, false);
    }
    if (length != full || offset + size > full) return "";
    result.replace(offset, size, Bytes, head + 40, size);
    std::fill(filled.begin() + static_cast<long>(offset),
              filled.begin() + static_cast<long>(offset + size), true);
  }
  if (std::find(filled.begin(), filled.end(), false) != filled.end()) return "";
  return result;
}

// The main packet with the descriptions of the extended one added, as one XMP text.
std::string Joined(const std::string& Main, const std::string& Extended) {
  std::size_t end = Main.rfind("</rdf:RDF>");
  std::size_t first = Extended.find("<rdf:Description");
  std::size_t last = Extended.rfind("</rdf:RDF>");
  if (end == std::string::npos || first == std::string::npos || last == std::string::npos ||
      last < first)
    return Main;
  return Main.substr(0, end) + Extended.substr(first, last - first) + Main.substr(end);
}

// A JPEG APP1 segment holding Content.
std::string App1(const std::string& Content) {
  std::size_t length = 2 + Content.size();
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + Content;
}

// The top-level properties of Xmp: schema and path of each.
std::vector<std::pair<std::string, std::string>> TopLevel(XmpPtr Xmp) {
  std::vector<std::pair<std::string, std::string>> result;
  XmpIteratorPtr iterator = xmp_iterator_new(Xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
  if (!iterator) return result;
  TXmpString schema, name, value;
  uint32_t options = 0;
  while (xmp_iterator_next(iterator, schema, name, value, &options)) {
    std::string path = name.Text();
    if (path.empty()) continue;  // a schema
    result.push_back({schema.Text(), path});
    xmp_iterator_skip(iterator, XMP_ITER_SKIPSUBTREE);
  }
  xmp_iterator_free(iterator);
  return result;
}

// A copy of Xmp that keeps only (Keep true) or leaves out (Keep false) the given properties. The
// copy is made through the text: the toolkit's own copy shares the properties with the original.
XmpPtr CopyWith(XmpPtr Xmp, const std::vector<std::pair<std::string, std::string>>& All,
                const std::vector<bool>& Chosen, bool Keep) {
  std::string text = Serialised(Xmp, XMP_SERIAL_OMITPACKETWRAPPER, 0);
  XmpPtr copy = text.empty() ? nullptr : xmp_new(text.data(), text.size());
  if (!copy) return nullptr;
  for (std::size_t i = 0; i < All.size(); ++i)
    if (Chosen[i] != Keep) xmp_delete_property(copy, All[i].first.c_str(), All[i].second.c_str());
  return copy;
}

// The APP1 segments that carry Xmp in a JPEG file: one packet when it fits in a segment, with
// room to grow in place when there is; else the largest top-level properties go into extended
// XMP (a packet of their own, named in the main one by its MD5 digest, split over segments).
bool XmpSegments(XmpPtr Xmp, std::string& Segments, std::string& Reason) {
  Reason = "the XMP toolkit could not write the tags";
  auto fits = [](const std::string& Packet) {
    return !Packet.empty() && MainSignature.size() + Packet.size() <= MaxSegmentContent;
  };
  // The toolkit takes a padding of 0 for its default.
  for (uint32_t padding : {2048u, 1u}) {
    std::string packet = Serialised(Xmp, 0, padding);
    if (packet.empty()) return false;
    if (fits(packet)) {
      Segments = App1(MainSignature + packet);
      return true;
    }
  }

  auto all = TopLevel(Xmp);
  std::vector<std::size_t> sizes(all.size()), order(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<bool> only(all.size(), false);
    only[i] = true;
    XmpPtr one = CopyWith(Xmp, all, only, true);
    sizes[i] =
        one ? Serialised(one, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0).size()
            : 0;
    if (one) xmp_free(one);
    order[i] = i;
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  const std::string digestPlaceholder(32, '0');
  std::string prefix = TXmpMeta::Prefix(XmpNote, "xmpNote") + ":HasExtendedXMP";
  std::vector<bool> moved(all.size(), false);
  std::string main, extended;
  for (std::size_t count = 1; count <= order.size() && main.empty(); ++count) {
    moved[order[count - 1]] = true;
    XmpPtr standard = CopyWith(Xmp, all, moved, false);
    if (!standard) return false;
    xmp_set_property(standard, XmpNote.c_str(), prefix.c_str(), digestPlaceholder.c_str(), 0);
    std::string packet = Serialised(standard, XMP_SERIAL_USECOMPACTFORMAT, 1);
    if (fits(packet)) {
      XmpPtr rest = CopyWith(Xmp, all, moved, true);
      extended =
          rest ? Serialised(rest, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0)
               : "";
      if (rest) xmp_free(rest);
      QByteArray digest =
          QCryptographicHash::hash(QByteArray::fromStdString(extended), QCryptographicHash::Md5)
              .toHex()
              .toUpper();
      xmp_set_property(standard, XmpNote.c_str(), prefix.c_str(), digest.constData(), 0);
      main = Serialised(standard, XMP_SERIAL_USECOMPACTFORMAT, 1);
      Segments = App1(MainSignature + main);
      for (std::size_t offset = 0; offset < extended.size(); offset += 65400) {
        std::string head = ExtendedSignature + digest.toStdString();
        for (std::size_t number : {extended.size(), offset})
          for (int shift = 24; shift >= 0; shift -= 8)
            head += static_cast<char>((number >> shift) & 0xFF);
        Segments += App1(head + extended.substr(offset, 65400));
      }
    }
    xmp_free(standard);
  }
  if (main.empty() || extended.empty() || !fits(main)) {
    Reason = "the tags are too large to go into the photo; save them into the sidecar";
    return false;
  }
  return true;
}

bool ReadWhole(const std::string& Path, std::string& Bytes) {
  std::ifstream file(Path, std::ios::binary);
  if (!file) return false;
  Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

bool TXmpMeta::CopyProperties(const TXmpMeta& From,
                              const std::vector<std::pair<std::string, std::string>>& Properties) {
  auto all = TopLevel(From.FData->Xmp), mine = TopLevel(FData->Xmp);
  std::vector<bool> chosen(all.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    chosen[i] = std::find(Properties.begin(), Properties.end(), all[i]) != Properties.end() &&
                std::find(mine.begin(), mine.end(), all[i]) == mine.end();
    any = any || chosen[i];
  }
  if (!any) return true;
  // Through the text: the descriptions of the copy go into this metadata's RDF, as those of
  // extended XMP join the main packet.
  XmpPtr copy = CopyWith(From.FData->Xmp, all, chosen, true);
  if (!copy) return false;
  std::string extra = Serialised(copy, XMP_SERIAL_OMITPACKETWRAPPER, 0);
  xmp_free(copy);
  std::string text = Serialised(FData->Xmp, XMP_SERIAL_OMITPACKETWRAPPER, 0);
  std::string joined = Joined(text, extra);
  if (extra.empty() || joined == text) return false;
  XmpPtr merged = xmp_new(joined.data(), joined.size());
  if (!merged) return false;
  xmp_free(FData->Xmp);
  FData->Xmp = merged;
  return true;
}

bool TXmpMeta::EditJpeg(std::string& Bytes, const std::function<void(TXmpMeta&)>& Edit,
                        std::string& Reason) {
  std::vector<TSegment> segments;
  if (!JpegSegments(Bytes, segments)) {
    Reason = "the photo is not a JPEG file that can be read";
    return false;
  }
  const TSegment* main = nullptr;
  for (const TSegment& segment : segments)
    if (!main && Opens(Bytes, segment, MainSignature)) main = &segment;
  std::unique_ptr<TXmpMeta> meta;
  if (main) {
    std::size_t start = main->Offset + 4 + MainSignature.size();
    std::string text = Bytes.substr(start, main->Offset + main->Length - start);
    std::string prefix = Prefix(XmpNote, "xmpNote"), why;
    meta = FromText(text, &why);
    auto guid = meta ? meta->Value(XmpNote, prefix + ":HasExtendedXMP") : std::nullopt;
    if (guid && guid->size() == 32) {
      std::string extended = ExtendedXmp(Bytes, segments, *guid);
      if (!extended.empty()) meta = FromText(Joined(text, extended), &why);
      if (meta) meta->Delete(XmpNote, prefix + ":HasExtendedXMP");
    }
    if (!meta) {
      Reason = why == TooDeeplyNested ? std::string("the photo's ") + TooDeeplyNested
                                      : "the photo's XMP is not well-formed";
      return false;
    }
  } else {
    meta = Empty();
  }
  Edit(*meta);
  if (!meta->ReadsBack()) {
    Reason = NotReadBack;
    return false;
  }

  std::string segment;
  if (!XmpSegments(meta->FData->Xmp, segment, Reason)) return false;

  // The new packet takes the old one's place, or comes after the leading JFIF and Exif segments.
  std::size_t insert = 2;
  for (const TSegment& s : segments) {
    if (s.Marker != 0xE0 && !(s.Marker == 0xE1 && !Opens(Bytes, s, MainSignature) &&
                              !Opens(Bytes, s, ExtendedSignature)))
      break;
    insert = s.Offset + s.Length;
  }
  if (main) insert = main->Offset;
  std::string result = Bytes.substr(0, 2);
  std::size_t copied = 2;
  bool inserted = false;
  auto copyTo = [&](std::size_t End) {
    if (!inserted && copied <= insert && insert <= End) {
      result.append(Bytes, copied, insert - copied);
      result += segment;
      copied = insert;
      inserted = true;
    }
    result.append(Bytes, copied, End - copied);
    copied = End;
  };
  for (const TSegment& s : segments) {
    if (!Opens(Bytes, s, MainSignature) && !Opens(Bytes, s, ExtendedSignature)) continue;
    copyTo(s.Offset);
    copied = s.Offset + s.Length;
  }
  copyTo(Bytes.size());
  Bytes = std::move(result);
  return true;
}

bool TXmpMeta::EditFile(const std::string& Path, const std::function<void(TXmpMeta&)>& Edit,
                        std::string& Reason) {
  StartToolkit();
  std::string bytes;
  if (!ReadWhole(Path, bytes)) {
    Reason = "the photo could not be read";
    return false;
  }
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xD8") == 0) {
    if (!EditJpeg(bytes, Edit, Reason)) return false;
    return WriteFileBytes(Path, bytes, Reason);
  }
  // Other formats through the toolkit's own handlers, which parse what the file holds.
  if (FileNestsTooDeeply(Path)) {
    Reason = std::string("the photo's ") + TooDeeplyNested;
    return false;
  }
  auto failed = [&Reason](const char* What) {
    Reason = std::string(What) + " (XMP toolkit error " + std::to_string(xmp_get_error()) + ")";
    return false;
  };
  XmpFilePtr file = xmp_files_open_new(
      Path.c_str(), static_cast<XmpOpenFileOptions>(XMP_OPEN_FORUPDATE | XMP_OPEN_ONLYXMP));
  if (!file) return failed("the file cannot be opened for its XMP");
  std::unique_ptr<TXmpMeta> meta(new TXmpMeta(std::make_unique<TXmpData>()));
  meta->FData->Xmp = xmp_files_get_new_xmp(file);
  if (!meta->FData->Xmp) meta->FData->Xmp = xmp_new_empty();
  bool readsBack = false, written = false;
  if (meta->FData->Xmp) {
    Edit(*meta);
    readsBack = meta->ReadsBack();
    written = readsBack && xmp_files_can_put_xmp(file, meta->FData->Xmp) &&
              xmp_files_put_xmp(file, meta->FData->Xmp);
  }
  if (!written) {
    xmp_files_close(file, XMP_CLOSE_NOOPTION);
    xmp_files_free(file);
    if (meta->FData->Xmp && !readsBack) {
      Reason = NotReadBack;
      return false;
    }
    return failed("the file cannot take this XMP");
  }
  bool closed = xmp_files_close(file, XMP_CLOSE_NOOPTION);
  xmp_files_free(file);
  if (!closed) return failed("the XMP could not be written into the file");
  return true;
}
