// GetPrivateProfileString: reads one value of a ".ini" profile file.
//
// The file is read in fixed-size chunks and fed byte by byte to a small line parser, so a file of
// any size (or one that changes while it is read) costs only the chunk buffer; the value is
// written straight into the caller's buffer. Reading stops as soon as the answer is known: at the
// end of the wanted key's value, or at the first section header after the wanted section.
//
// The rules, as profile files have always been read:
//  - lines end at CR LF, LF or a lone CR; a UTF-8 byte-order mark at the very start is skipped;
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Parses the open file; false on a read error.
bool ParseFile(int fd, TProfileParser& parser) {
  unsigned char chunk[kChunkSize];
  // The first read must see the whole byte-order mark if there is one.
  ssize_t got = ReadAtLeast(fd, chunk, sizeof chunk, 3);
  if (got < 0) return false;
  const unsigned char* start = chunk;
  if (got >= 3 && chunk[0] == 0xEF && chunk[1] == 0xBB && chunk[2] == 0xBF) start += 3;
  while (got > 0) {
    if (parser.Feed(start, chunk + got)) return true;
    got = ReadAtLeast(fd, chunk, sizeof chunk, 1);
    if (got < 0) return false;
    start = chunk;
  }
  parser.Finish();
  return true;
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buffer, uint32_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    return StoreDefault(def, buffer, size);
  }

  // Non-blocking, so that opening a FIFO without a writer does not wait; only a regular file is
  // read (a device such as /dev/zero could be read for ever).
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return StoreDefault(def, buffer, size);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return StoreDefault(def, buffer, size);
  }

  TProfileParser parser(section, key, buffer, size);
  const bool readAll = ParseFile(fd, parser);
  close(fd);
  if (!readAll || !parser.Found()) return StoreDefault(def, buffer, size);
  return parser.Length();
}
