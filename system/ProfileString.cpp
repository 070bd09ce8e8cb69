// GetPrivateProfileString: reads one value of a ".ini" profile file.
//
// The file is read in fixed-size chunks and fed byte by byte to a small line parser, so a file of
// any size (or one that changes while it is read) costs only the chunk buffer; the value is
// written straight into the caller's buffer. Reading stops as soon as the answer is known: at the
// end of the wanted key's value, or at the first section header after the wanted section.
// The parser is one state machine over those bytes, kept whole in this one file (longer than
// most) so that every rule below is read and changed in one place.
//
// The rules, as profile files have always been read:
//  - lines end at CR LF, LF or a lone CR; a UTF-8 byte-order mark at the very start is skipped;
//    a file that starts with the UTF-16 little-endian mark is read as UTF-16: its code units are
//    turned into UTF-8 bytes (a lone surrogate into U+FFFD) before the rules below see them;
//  - a line whose first non-blank byte is "[" is a section header; its name runs to the first "]"
//    (or to the end of the line), and text after the "]" is ignored; only the first section with
//    the asked name is searched;
//  - inside the section, a line whose first non-blank byte is ";" is a comment, a line without
//    "=" is no key, and otherwise the key name runs to the first "=" and the value to the end of
//    the line; the first line with the asked key wins;
//  - names compare with ASCII letters folded to one case; blanks (space, tab) around names and
//    values are dropped; one pair of equal quotes (" or ') around a value of two or more bytes is
//    dropped; a NUL byte ends the value;
//  - the answer is cut to size - 1 bytes and always NUL-terminated; when the file, the section or
//    the key is missing or the file cannot be read, the default (trailing spaces dropped) is
//    given instead.
//
// ReadProfileText reads by the same rules and also says how the value's bytes are to be read; it
// cuts a UTF-16 file's value in code units and never keeps part of a UTF-8 sequence.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "System.h"

namespace {

// Enough for a whole caption file in one read; larger files are streamed through it. The fuzz
// build makes it tiny so that short inputs cross many chunk ends.
#ifdef FOTO_PROFILE_CHUNK_SIZE
constexpr size_t kChunkSize = FOTO_PROFILE_CHUNK_SIZE;
#else
constexpr size_t kChunkSize = 16 * 1024;
#endif
static_assert(kChunkSize >= 3, "the first read must hold a byte-order mark");

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(unsigned char c) {
  return c == '\n' || c == '\r';
}

// The first CR or LF in [p, end), or end: lines that are not read are passed over at the speed
// of memchr.
const unsigned char* NextLineEnd(const unsigned char* p, const unsigned char* end) {
  const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
  const unsigned char* limit = lf ? static_cast<const unsigned char*>(lf) : end;
  const void* cr = memchr(p, '\r', static_cast<size_t>(limit - p));
  return cr ? static_cast<const unsigned char*>(cr) : limit;
}

unsigned char FoldCase(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Stores `length` bytes of `text`, cut to size - 1, and the terminating NUL (size > 0).
uint32_t StoreText(const char* text, size_t length, char* buffer, uint32_t size) {
  if (length > size - 1) length = size - 1;
  if (length > 0) memmove(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<uint32_t>(length);
}

uint32_t StoreDefault(const char* def, char* buffer, uint32_t size) {
  if (def == nullptr) def = "";
  size_t length = strlen(def);
  while (length > 0 && def[length - 1] == ' ') --length;
  return StoreText(def, length, buffer, size);
}

// Compares a name that arrives byte by byte, blanks around it dropped, with the asked name.
class TNameMatch {
 public:
  void Start(const char* name) {
    FName = reinterpret_cast<const unsigned char*>(name);
    FLength = strlen(name);
    FMatched = 0;
    FBlanks = 0;
    FBlanksMatch = true;
  }

  // Takes the next byte; false once the name can no longer be the asked one.
  bool Add(unsigned char c) {
    if (IsBlank(c)) {
      if (FMatched == 0) return true;  // leading blanks
      // Blanks inside the name count only if something follows them, so they are held back.
      const size_t at = FMatched + FBlanks;
      if (at >= FLength || FName[at] != c) FBlanksMatch = false;
      ++FBlanks;
      return true;
    }
    if (FBlanks > 0) {
      if (!FBlanksMatch) return false;
      FMatched += FBlanks;
      FBlanks = 0;
    }
    if (FMatched >= FLength || FoldCase(FName[FMatched]) != FoldCase(c)) return false;
    ++FMatched;
    return true;
  }

  // Whether the bytes so far, trailing blanks dropped, are the whole asked name.
  bool Matches() const { return FMatched == FLength; }

 private:
  const unsigned char* FName = nullptr;
  size_t FLength = 0;
  size_t FMatched = 0;       // name bytes matched, blanks inside the name included
  size_t FBlanks = 0;        // blanks seen since the last non-blank byte
  bool FBlanksMatch = true;  // whether those blanks match the asked name at that place
};

// The line parser. Feed() takes the file's bytes in any pieces; Finish() ends the last line.
class TProfileParser {
 public:
  TProfileParser(const char* section, const char* key, char* buffer, uint32_t size)
      : FSection(section), FKey(key), FBuffer(buffer), FSize(size) {}

  // Parses [p, end); true when the answer is known and no more bytes are needed.
  bool Feed(const unsigned char* p, const unsigned char* end) {
    while (p < end && !FDone) {
      switch (FState) {
        case TState::LineStart:
          p = LineStartByte(p, end);
          break;
        case TState::Skip:
          p = NextLineEnd(p, end);
          if (p < end) {
            FState = TState::LineStart;
            ++p;
          }
          break;
        case TState::Header:
          HeaderByte(*p++);
          break;
        case TState::Key:
          KeyByte(*p++);
          break;
        case TState::Value:
          ValueByte(*p++);
          break;
      }
    }
    return FDone;
  }

  // The end of the file ends the last line.
  void Finish() {
    if (FDone) return;
    if (FState == TState::Header) EndHeader();
    if (FState == TState::Value) EndValue();
    FDone = true;
  }

  bool Found() const { return FFound; }
  uint32_t Length() const { return FLength; }

 private:
  enum class TState { LineStart, Skip, Header, Key, Value };

  const unsigned char* LineStartByte(const unsigned char* p, const unsigned char* end) {
    while (p < end && (IsBlank(*p) || IsLineEnd(*p))) ++p;
    if (p == end) return p;
    const unsigned char c = *p++;
    if (c == '[') {
      // Any header after the wanted section ends the search.
      if (FSeenSection) {
        FDone = true;
      } else {
        FName.Start(FSection);
        FState = TState::Header;
      }
    } else if (!FInSection || c == ';') {
      FState = TState::Skip;
    } else {
      FName.Start(FKey);
      FState = TState::Key;
      KeyByte(c);
    }
    return p;
  }

  void HeaderByte(unsigned char c) {
    if (c == ']' || IsLineEnd(c)) {
      EndHeader();
      FState = c == ']' ? TState::Skip : TState::LineStart;
    } else if (!FName.Add(c)) {
      FInSection = false;
      FState = TState::Skip;
    }
  }

  void EndHeader() {
    FInSection = FName.Matches();
    FSeenSection = FInSection;
  }

  void KeyByte(unsigned char c) {
    if (c == '=') {
      if (FName.Matches()) {
        FState = TState::Value;
        FValueLength = 0;
        FValueBlanks = 0;
      } else {
        FState = TState::Skip;
      }
    } else if (IsLineEnd(c)) {
      FState = TState::LineStart;  // no "=": no key
    } else if (!FName.Add(c)) {
      FState = TState::Skip;
    }
  }

  // Value bytes go straight to the buffer: bytes 0 .. size - 2 into it and byte size - 1 (needed
  // only if a closing quote is dropped) aside. Blanks are stored as they come and count only
  // once a non-blank byte follows them.
  void Put(uint64_t at, unsigned char c) {
    if (at < FSize - 1) {
      FBuffer[at] = static_cast<char>(c);
    } else if (at == FSize - 1) {
      FSpare = static_cast<char>(c);
    }
  }

  void ValueByte(unsigned char c) {
    if (c == '\0' || IsLineEnd(c)) {
      EndValue();
    } else if (IsBlank(c)) {
      if (FValueLength > 0) Put(FValueLength + FValueBlanks++, c);
    } else {
      FValueLength += FValueBlanks;
      FValueBlanks = 0;
      if (FValueLength == 0) FFirst = c;
      FLast = c;
      Put(FValueLength++, c);
    }
  }

  void EndValue() {
    uint64_t length = FValueLength;
    if (length >= 2 && FFirst == FLast && (FFirst == '"' || FFirst == '\'')) {
      length -= 2;
      if (length > FSize - 1) length = FSize - 1;
      // The text is bytes 1 .. length of the value; the last of them may be the spare one.
      if (length > 0) {
        if (length < FSize - 1) {
          memmove(FBuffer, FBuffer + 1, length);
        } else {
          memmove(FBuffer, FBuffer + 1, length - 1);
          FBuffer[length - 1] = FSpare;
        }
      }
    } else if (length > FSize - 1) {
      length = FSize - 1;
    }
    FBuffer[length] = '\0';
    FLength = static_cast<uint32_t>(length);
    FFound = true;
    FDone = true;
  }

  const char* FSection;
  const char* FKey;
  char* FBuffer;
  uint32_t FSize;

  TState FState = TState::LineStart;
  TNameMatch FName;
  bool FInSection = false;
  bool FSeenSection = false;
  bool FDone = false;
  bool FFound = false;
  uint32_t FLength = 0;

  uint64_t FValueLength = 0;  // value bytes so far, trailing blanks not counted
  uint64_t FValueBlanks = 0;  // blanks since the last non-blank value byte
  unsigned char FFirst = 0;
  unsigned char FLast = 0;
  char FSpare = '\0';
};

// Reads into `chunk` until it holds at least `want` bytes or the file ends; -1 on a read error.
ssize_t ReadAtLeast(int fd, unsigned char* chunk, size_t capacity, size_t want) {
  size_t filled = 0;
  while (filled < want) {
    const ssize_t got = read(fd, chunk + filled, capacity - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(filled);
}

// What the first bytes of a file say it holds.
enum class TMark { None, Utf8, Utf16 };

// The bytes of an open file as the parser sees them: the byte-order mark left out, and in a
// UTF-16 file the code units turned into UTF-8.
class TFileSource {
 public:
  explicit TFileSource(int fd) : FFd(fd) {}

  // Reads the first chunk and recognises the mark; false on a read error.
  bool Start() {
    // The first read must see the whole byte-order mark if there is one.
    const ssize_t got = ReadAtLeast(FFd, FChunk, sizeof FChunk, 3);
    if (got < 0) return false;
    FGot = static_cast<size_t>(got);
    if (FGot >= 3 && FChunk[0] == 0xEF && FChunk[1] == 0xBB && FChunk[2] == 0xBF) {
      FMark = TMark::Utf8;
      FAt = 3;
    } else if (FGot >= 2 && FChunk[0] == 0xFF && FChunk[1] == 0xFE) {
      FMark = TMark::Utf16;
      FAt = 2;
    }
    return true;
  }

  TMark Mark() const { return FMark; }
  bool Failed() const { return FFailed; }

  // The next piece of bytes; false at the end of the file or on a read error.
  bool Next(const unsigned char*& begin, const unsigned char*& end) {
    while (!FEnded) {
      if (FAt < FGot) {
        begin = FMark == TMark::Utf16 ? FUtf8 : FChunk + FAt;
        end =
            FMark == TMark::Utf16 ? FUtf8 + Transcode(FChunk + FAt, FChunk + FGot) : FChunk + FGot;
        FAt = FGot;
        if (begin < end) return true;
        continue;
      }
      const ssize_t got = ReadAtLeast(FFd, FChunk, sizeof FChunk, 1);
      if (got < 0) FFailed = true;
      if (got <= 0) {
        FEnded = true;
        // A high surrogate at the very end has no partner; an odd last byte is no code unit.
        if (FHigh == 0) return false;
        FHigh = 0;
        FLength = 0;
        Put(0xFFFD);
        begin = FUtf8;
        end = FUtf8 + FLength;
        return !FFailed;
      }
      FGot = static_cast<size_t>(got);
      FAt = 0;
    }
    return false;
  }

 private:
  // Turns the bytes into UTF-8 in FUtf8; returns its length.
  size_t Transcode(const unsigned char* p, const unsigned char* end) {
    FLength = 0;
    for (; p < end; ++p) {
      if (!FHaveOdd) {
        FOdd = *p;
        FHaveOdd = true;
        continue;
      }
      FHaveOdd = false;
      Unit(static_cast<uint16_t>(FOdd | (*p << 8)));
    }
    return FLength;
  }

  void Unit(uint16_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (FHigh != 0) {
      if (low) {
        Put(0x10000 + ((static_cast<uint32_t>(FHigh) - 0xD800) << 10) + (unit - 0xDC00));
        FHigh = 0;
        return;
      }
      Put(0xFFFD);
      FHigh = 0;
    }
    if (high) {
      FHigh = unit;
    } else {
      Put(low ? 0xFFFD : unit);
    }
  }

  void Put(uint32_t c) {
    unsigned char* out = FUtf8 + FLength;
    if (c < 0x80) {
      out[0] = static_cast<unsigned char>(c);
      FLength += 1;
    } else if (c < 0x800) {
      out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      FLength += 2;
    } else if (c < 0x10000) {
      out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      FLength += 3;
    } else {
      out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      FLength += 4;
    }
  }

  int FFd;
  TMark FMark = TMark::None;
  bool FFailed = false;
  bool FEnded = false;
  unsigned char FChunk[kChunkSize];
  size_t FGot = 0;  // bytes in FChunk
  size_t FAt = 0;   // bytes of FChunk already given out
  // UTF-16 only: each pair of bytes gives at most 3 bytes, and a pending surrogate 3 more.
  unsigned char FUtf8[2 * kChunkSize + 8];
  size_t FLength = 0;
  unsigned char FOdd = 0;  // the first byte of a code unit that a chunk end split
  bool FHaveOdd = false;
  uint16_t FHigh = 0;  // a high surrogate waiting for its partner
};

// Opens `fileName` if it is a regular file: -1 otherwise. Non-blocking, so that opening a FIFO
// without a writer does not wait; only a regular file is read (a device such as /dev/zero could
// be read for ever).
int OpenRegularFile(const char* fileName) {
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Feeds the rest of the file to the parser; false on a read error.
bool ParseRest(TFileSource& source, TProfileParser& parser) {
  const unsigned char* begin;
  const unsigned char* end;
  while (source.Next(begin, end)) {
    if (parser.Feed(begin, end)) return true;
  }
  if (source.Failed()) return false;
  parser.Finish();
  return true;
}

// The length of the well-formed UTF-8 sequence at p (1 to 4 bytes), 0 when the bytes are no such
// sequence, or -1 when they begin one correctly but `end` comes first.
int Utf8Sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (p + i >= end) return -1;
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (p[i] < lo || p[i] > hi) return 0;
  }
  return length;
}

// Decides how the value `text` (`length` bytes read, of which the first `kept` are the answer)
// is to be read and where the answer ends: a UTF-8 sequence that the cut splits is dropped.
TProfileText Classify(const std::string& text, size_t length, size_t kept, bool markedUtf8) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  bool valid = true;
  bool multiByte = false;
  while (at < kept) {
    int n = Utf8Sequence(begin + at, begin + length);
    if (n <= 0) {
      valid = false;
      n = 1;  // in a file marked UTF-8 the byte shows as the replacement mark
    }
    if (n > 1) multiByte = true;
    if (at + static_cast<size_t>(n) > kept) break;
    at += static_cast<size_t>(n);
  }
  if (markedUtf8 || (valid && multiByte)) return {text.substr(0, at), TTextEncoding::Utf8};
  return {text.substr(0, kept), TTextEncoding::CodePage1250};
}

// The first code units of a UTF-8 text, at most `units` of them, a surrogate pair never split.
std::string FirstUtf16Units(const std::string& text, uint64_t units) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  size_t at = 0;
  uint64_t count = 0;
  while (at < text.size()) {
    const int n = Utf8Sequence(begin + at, end);
    if (n <= 0) break;  // only the end of what was read can cut a sequence
    const uint64_t needs = n == 4 ? 2 : 1;
    if (count + needs > units) break;
    count += needs;
    at += static_cast<size_t>(n);
  }
  return text.substr(0, at);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buffer, uint32_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    return StoreDefault(def, buffer, size);
  }
  const int fd = OpenRegularFile(fileName);
  if (fd < 0) return StoreDefault(def, buffer, size);
  TFileSource source(fd);
  TProfileParser parser(section, key, buffer, size);
  const bool readAll = source.Start() && ParseRest(source, parser);
  close(fd);
  if (!readAll || !parser.Found()) return StoreDefault(def, buffer, size);
  return parser.Length();
}

TProfileText ReadProfileText(const char* section, const char* key, const char* def, uint32_t size,
                             const char* fileName) {
  TProfileText result;
  if (size == 0) return result;
  auto byDefault = [&] {
    result.Text.resize(size);
    result.Text.resize(StoreDefault(def, result.Text.data(), size));
    return result;
  };
  if (section == nullptr || key == nullptr || fileName == nullptr) return byDefault();
  const int fd = OpenRegularFile(fileName);
  if (fd < 0) return byDefault();
  TFileSource source(fd);
  if (!source.Start()) {
    close(fd);
    return byDefault();
  }
  // Room for what the answer keeps and a little more: in a byte file the 3 bytes after the cut
  // finish a UTF-8 sequence that the cut splits; in a UTF-16 file size - 1 code units take at
  // most 3 bytes each.
  const bool utf16 = source.Mark() == TMark::Utf16;
  const uint64_t room = utf16 ? 3 * (uint64_t{size} - 1) + 1 : uint64_t{size} + 3;
  const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(room, UINT32_MAX));
  std::string value(capacity, '\0');
  TProfileParser parser(section, key, value.data(), capacity);
  const bool readAll = ParseRest(source, parser);
  close(fd);
  if (!readAll || !parser.Found()) return byDefault();
  const size_t length = parser.Length();
  value.resize(length);
  if (utf16) return {FirstUtf16Units(value, size - 1), TTextEncoding::Utf8};
  return Classify(value, length, std::min<size_t>(length, size - 1), source.Mark() == TMark::Utf8);
}
