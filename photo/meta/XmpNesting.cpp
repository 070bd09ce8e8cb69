#include "XmpNesting.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where Needle next occurs in Text from At on; npos when it does not.
std::size_t Find(const std::string& Text, const std::string& Needle, std::size_t At) {
  if (At > Text.size()) return std::string::npos;
  const void* found = memmem(Text.data() + At, Text.size() - At, Needle.data(), Needle.size());
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - Text.data())
               : std::string::npos;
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
    while ((at = Find(window, Signature, at)) != std::string::npos && at + Head <= window.size()) {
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
  // Whether the scan is in text, where any XML character but '<' leaves it as it is.
  bool InText() const { return FState == Text; }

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
      if (Scan.InText()) at = PastPlainText(Data, at, Size);
      if (at == Size) break;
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
  // Where the first character from At on that could change a scan in text lies (Size when
  // none does): the characters before it are XML characters other than '<', which a scan in
  // text passes over, taken a whole code unit at a time.
  std::size_t PastPlainText(const uint8_t* Data, std::size_t At, std::size_t Size) const {
    auto plain = [](uint32_t C) { return C != '<' && IsXmlCharacter(C); };
    switch (FEncoding) {
      case TEncoding::Utf8:
        while (At < Size && Data[At] < 0x80 && plain(Data[At])) ++At;
        return At;
      case TEncoding::Utf16Le:
      case TEncoding::Utf16Be:
        // A surrogate is left to Decode, which pairs it.
        while (At + 2 <= Size) {
          uint32_t unit = FEncoding == TEncoding::Utf16Le ? Data[At] | Data[At + 1] << 8
                                                          : Data[At] << 8 | Data[At + 1];
          if ((unit >= 0xD800 && unit <= 0xDFFF) || !plain(unit)) break;
          At += 2;
        }
        return At;
      case TEncoding::Utf32Le:
      case TEncoding::Utf32Be:
        return At;
    }
    return At;
  }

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
    while ((at = Find(window, Signature, at)) != std::string::npos) {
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
