// Tests of GetPrivateProfileString: the profile-file format rules (one table of cases) and the
// file-system cases (odd files, huge files, files changing while read).

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <iconv.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "System.h"

using namespace std::string_literals;

namespace {

// Writes files into a temporary directory, reads single values back through
// GetPrivateProfileString and ReadProfileText, and compares text, returned length and encoding
// with what is expected. Byte-level calls mostly go through Read, which checks the buffer rules
// each time, so even a call whose result is dropped tests something. Two tables hold the format
// and encoding rules as data, each run by one parameterised test. The other tests build what a
// table cannot hold: huge, special, unreadable or changing files. TTempDir owns the files and
// deletes them at the end of its scope.
constexpr size_t kCanary = 32;
// Not zero, so a terminator written one byte too far changes a canary and is noticed.
constexpr unsigned char kCanaryByte = 0xA5;

// Text stays empty when the size is 0 or the returned length does not fit the buffer; Return keeps
// the number exactly as the call gave it.
struct TResult {
  std::string Text;
  uint32_t Return = 0;
};

// Calls GetPrivateProfileString with a buffer followed by canary bytes and checks what every
// call must keep: nothing written past `size`, the NUL right after the returned length.
TResult Read(const char* section, const char* key, const char* def, uint32_t size,
             const std::string& fileName) {
  // The part the call may use is filled with the canary byte as well, so a missing NUL shows up as
  // 0xA5 and not as a zero that happened to be there.
  std::vector<unsigned char> buffer(size + kCanary, kCanaryByte);
  TResult result;
  result.Return = GetPrivateProfileString(section, key, def, reinterpret_cast<char*>(buffer.data()),
                                          size, fileName.c_str());
  // For a size of 6 this looks at the bytes 6 to 37, the first one the call must leave alone and
  // the 31 after it.
  for (size_t i = size; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kCanaryByte) << "written past the buffer at " << i;
  }
  // With no room even for a NUL there is nothing to look at in the buffer, and the only right
  // length is 0.
  if (size == 0) {
    EXPECT_EQ(result.Return, 0u);
    return result;
  }
  EXPECT_LT(result.Return, size);
  // The expectation above records a failure but does not stop, so the length is tested again
  // before it is used as an index.
  if (result.Return < size) {
    EXPECT_EQ(buffer[result.Return], 0) << "no NUL after the returned length";
    // The text is taken by length and not up to the first NUL; otherwise a NUL inside it would cut
    // it silently and the next check could never fail.
    result.Text.assign(reinterpret_cast<const char*>(buffer.data()), result.Return);
    EXPECT_EQ(result.Text.find('\0'), std::string::npos) << "NUL inside the returned text";
  }
  return result;
}

// A directory that lives as long as the object. When it cannot be made, the test is marked as
// failed and the path stays empty, which tells the destructor that there is nothing to remove.
class TTempDir {
 public:
  TTempDir() {
    const char* base = getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. The six X at the end are required by
    // mkdtemp, which replaces them with a unique suffix.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/profile-test-XXXXXX";
    // mkdtemp changes the name in place, so it needs a writable array with its own NUL at the end.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << strerror(errno);
      return;
    }
    FPath = name.data();
  }

  ~TTempDir() {
    if (!FPath.empty()) Remove(FPath);
  }

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

  // Creates the file or replaces all of its content, so a loop can use one name again and again.
  // The path comes back even after a failure, which is already recorded by then.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
    if (fd < 0) return path;
    size_t done = 0;
    while (done < bytes.size()) {
      // write may store fewer bytes than asked, so the loop goes on from where it stopped. A
      // result of 0 or less ends it, since repeating the call might never get further.
      const ssize_t got = write(fd, bytes.data() + done, bytes.size() - done);
      if (got <= 0) {
        ADD_FAILURE() << "write: " << strerror(errno);
        break;
      }
      done += static_cast<size_t>(got);
    }
    close(fd);
    return path;
  }

  // The names include "." and "..". A set makes two listings comparable, because readdir promises
  // no order.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    DIR* dir = opendir(FPath.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
    closedir(dir);
    return names;
  }

 private:
  static void Remove(const std::string& path) {
    // lstat looks at a link itself, so a link to a device or to another file is unlinked and its
    // target is left alone. A path that does not exist is passed over.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
      // Without read, write and search permission for the owner, the directory could not be listed
      // or emptied.
      chmod(path.c_str(), 0700);
      if (DIR* dir = opendir(path.c_str())) {
        // The names are collected and the stream closed before anything is deleted, so the listing
        // is not changed while it is read and deep trees do not hold one descriptor for each
        // level.
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
          const std::string name = entry->d_name;
          // Following "." would never end, and following ".." would climb out of the directory and
          // delete its neighbours.
          if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        for (const std::string& name : names) Remove(path + "/" + name);
      }
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }

  std::string FPath;
};

// A file that cannot be opened gives an empty string, so it can be told from a real one only when
// the expected content is not empty, as it is for the caller here.
std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// The format rules.

struct TCase {
  const char* Name;
  // A std::string and not a pointer, because some files contain NUL bytes that must reach the
  // disk.
  std::string File;
  const char* Section;
  const char* Key;
  // May be null, which has to act as an empty default.
  const char* Default;
  // The size of the whole buffer, NUL included, so at most Size - 1 bytes of text come back.
  uint32_t Size;
  std::string Expected;
  // Repeats the length of Expected on purpose: the test compares the two, so a slip in a
  // hand-written row is reported as a bad row.
  uint32_t Return;
};

// No file in the table holds this as a value, so getting it back means that nothing was found. It
// is 7 bytes long, the length in all rows that expect it whole.
const char* const kDef = "DEFAULT";

// Blanks and outer quotes are removed from the whole value before the cut. With `key="abcdef"` and
// a size of 4, three bytes fit and the result is `abc`, not `"ab`. Without a closing quote the
// opening one is text, and the same size gives `"ab`. Likewise `ab   cd  ` cut to 4 bytes keeps
// two blanks, because text follows them, while `ab` with only blanks after it gives `ab`.
std::vector<TCase> FormatCases() {
  // The common start of most rows. The s written after a literal is the std::string suffix and not
  // this variable; rows with a NUL need it, because a plain literal would end at the first one.
  const std::string s = "[seznam]\n";
  // Some literals are split after a hex escape, as in "\xC8" "esky": the e is a hex digit too and
  // would otherwise be taken into the escape.
  return {
      // Line ends.
      {"lf", s + "key=value\n", "seznam", "key", kDef, 2048, "value", 5},
      {"no final line end", s + "key=value", "seznam", "key", kDef, 2048, "value", 5},
      {"crlf", "[seznam]\r\nkey=value\r\nnext=x\r\n", "seznam", "key", kDef, 2048, "value", 5},
      {"lone cr", "[seznam]\rkey=value\rnext=x\r", "seznam", "key", kDef, 2048, "value", 5},
      {"mixed ends", "[a]\rkey=A\n[seznam]\r\nkey=value\r", "seznam", "key", kDef, 2048, "value",
       5},
      {"lf cr is two ends", "[seznam]\n\rkey=v\n\r", "seznam", "key", kDef, 2048, "v", 1},
      {"cr ends the value", s + "key=val\rue\n", "seznam", "key", kDef, 2048, "val", 3},
      {"cr ends the header", "[seznam\rkey=v", "seznam", "key", kDef, 2048, "v", 1},
      {"empty file", "", "seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"only line ends", "\r\n\n\r\r", "seznam", "key", kDef, 2048, "DEFAULT", 7},

      // Byte-order mark.
      {"bom", "\xEF\xBB\xBF[seznam]\nkey=value\n", "seznam", "key", kDef, 2048, "value", 5},
      {"bom only", "\xEF\xBB\xBF", "seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"bom not at start", "\n\xEF\xBB\xBF[seznam]\nkey=v\n", "seznam", "key", kDef, 2048,
       "DEFAULT", 7},
      {"second bom is text", "\xEF\xBB\xBF\xEF\xBB\xBF[seznam]\nkey=v\n", "seznam", "key", kDef,
       2048, "DEFAULT", 7},
      {"partial bom is text", "\xEF\xBB[seznam]\nkey=v\n", "seznam", "key", kDef, 2048, "DEFAULT",
       7},
      {"bom then blank line", "\xEF\xBB\xBF\n[seznam]\nkey=v\n", "seznam", "key", kDef, 2048, "v",
       1},

      // Section headers.
      {"blanks around header", " \t[ \tseznam\t ]  junk\nkey=value", "seznam", "key", kDef, 2048,
       "value", 5},
      {"header without ]", "[seznam\nkey=value", "seznam", "key", kDef, 2048, "value", 5},
      {"header without ] trailing blanks", "[seznam \t\nkey=value", "seznam", "key", kDef, 2048,
       "value", 5},
      {"header without ] at end of file", "[other]\nkey=x\n[seznam", "seznam", "key", kDef, 2048,
       "DEFAULT", 7},
      {"text after ] is no key", "[seznam]key=no\nkey=yes", "seznam", "key", kDef, 2048, "yes", 3},
      {"name ends at first ]", "[sez]nam]\nkey=v", "sez", "key", kDef, 2048, "v", 1},
      {"name ends at first ] (2)", "[sez]nam]\nkey=v", "sez]nam", "key", kDef, 2048, "DEFAULT", 7},
      {"inner blank kept", "[sez nam]\nkey=v", "sez nam", "key", kDef, 2048, "v", 1},
      {"inner blank matters", "[sez nam]\nkey=v", "seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"inner blanks counted", "[sez  nam]\nkey=v", "sez nam", "key", kDef, 2048, "DEFAULT", 7},
      {"tab is not space", "[sez\tnam]\nkey=v", "sez nam", "key", kDef, 2048, "DEFAULT", 7},
      {"tab inside name", "[sez\tnam]\nkey=v", "sez\tnam", "key", kDef, 2048, "v", 1},
      {"section case", "[SeZnAm]\nkey=v", "seznam", "key", kDef, 2048, "v", 1},
      {"section longer", "[seznam2]\nkey=x\n[seznam]\nkey=y", "seznam", "key", kDef, 2048, "y", 1},
      {"section shorter", "[sez]\nkey=x", "seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"bracket inside line is text", "x[seznam]\nkey=v", "seznam", "key", kDef, 2048, "DEFAULT",
       7},
      {"first section only", s + "other=1\n[seznam]\nkey=value", "seznam", "key", kDef, 2048,
       "DEFAULT", 7},
      {"first section by any case", "[SEZNAM]\nother=1\n[seznam]\nkey=value", "seznam", "key", kDef,
       2048, "DEFAULT", 7},
      {"section ends at next header", s + "foo=1\n[other]\nkey=x", "seznam", "key", kDef, 2048,
       "DEFAULT", 7},
      {"indented header ends section", s + "  [other]\nkey=x", "seznam", "key", kDef, 2048,
       "DEFAULT", 7},
      {"key in other section", "[other]\nkey=x\n[seznam]\nfoo=y", "seznam", "key", kDef, 2048,
       "DEFAULT", 7},
      {"key before any section", "key=x\n[seznam]\nfoo=y", "seznam", "key", kDef, 2048, "DEFAULT",
       7},
      {"empty section name", "[]\nkey=v", "", "key", kDef, 2048, "v", 1},
      {"blank section name", "[ \t ]\nkey=v", "", "key", kDef, 2048, "v", 1},
      {"asked name is not trimmed", s + "key=v", " seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"high bytes do not fold (section)",
       "[\xC8"
       "esky]\nkey=v",
       "\xE8"
       "esky",
       "key", kDef, 2048, "DEFAULT", 7},
      {"high bytes match exactly (section)",
       "[\xC8"
       "esky]\nkey=v",
       "\xC8"
       "esky",
       "key", kDef, 2048, "v", 1},

      // Keys.
      {"key case", s + "KeY=v", "seznam", "kEy", kDef, 2048, "v", 1},
      {"only letters fold: @ `", s + "key@=v", "seznam", "key`", kDef, 2048, "DEFAULT", 7},
      {"only letters fold: [ {", s + "a{=v", "seznam", "a[", kDef, 2048, "DEFAULT", 7},
      {"only letters fold: ^ ~", s + "a~=v", "seznam", "a^", kDef, 2048, "DEFAULT", 7},
      {"digits and underscore", s + "Key_1=v", "seznam", "KEY_1", kDef, 2048, "v", 1},
      {"high bytes do not fold (key)", s + "\x8Aklic=v", "seznam", "\x9Aklic", kDef, 2048,
       "DEFAULT", 7},
      {"high bytes match exactly (key)", s + "\x8Aklic=\x9E", "seznam", "\x8Aklic", kDef, 2048,
       "\x9E", 1},
      {"blanks around key and value", s + "  key \t = \t value \t ", "seznam", "key", kDef, 2048,
       "value", 5},
      {"key with inner blank", s + "my key=v", "seznam", "my key", kDef, 2048, "v", 1},
      {"key inner blank matters", s + "my key=v", "seznam", "mykey", kDef, 2048, "DEFAULT", 7},
      {"key prefix", s + "keys=x\nke=y\nkey=z", "seznam", "key", kDef, 2048, "z", 1},
      {"first key wins", s + "key=first\nkey=second", "seznam", "key", kDef, 2048, "first", 5},
      {"first key wins by any case", s + "KEY=first\nkey=second", "seznam", "key", kDef, 2048,
       "first", 5},
      {"first key wins even empty", s + "key=\nkey=second", "seznam", "key", kDef, 2048, "", 0},
      {"empty value is not the default", s + "key=", "seznam", "key", kDef, 2048, "", 0},
      {"blank value is empty", s + "key= \t \n", "seznam", "key", kDef, 2048, "", 0},
      {"comment", s + ";key=x\nkey=y", "seznam", "key", kDef, 2048, "y", 1},
      {"indented comment", s + " \t;key=x\nkey=y", "seznam", "key", kDef, 2048, "y", 1},
      {"comment even for a ; key", s + ";key=x", "seznam", ";key", kDef, 2048, "DEFAULT", 7},
      {"indented comment for a ; key", s + " \t;key=x\n;key=y", "seznam", ";key", kDef, 2048,
       "DEFAULT", 7},
      {"semicolon inside key", s + "k;ey=x\nkey=y", "seznam", "k;ey", kDef, 2048, "x", 1},
      {"hash is text", s + "#key=x\nkey=y", "seznam", "#key", kDef, 2048, "x", 1},
      {"hash line is no comment", s + "#key=x\nkey=y", "seznam", "key", kDef, 2048, "y", 1},
      {"no comment after value", s + "key=value ; note # more", "seznam", "key", kDef, 2048,
       "value ; note # more", 19},
      {"line without =", s + "key\nkey value\nkey=v", "seznam", "key", kDef, 2048, "v", 1},
      {"line without = only", s + "key\n", "seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"= in value", s + "key=a=b", "seznam", "key", kDef, 2048, "a=b", 3},
      {"key ends at first =", s + "k=ey=v", "seznam", "k", kDef, 2048, "ey=v", 4},
      {"key with = is never found", s + "k=ey=v", "seznam", "k=ey", kDef, 2048, "DEFAULT", 7},
      {"empty key name", s + "=v\nkey=w", "seznam", "", kDef, 2048, "v", 1},
      {"blank key name", s + " \t =v\nkey=w", "seznam", "", kDef, 2048, "v", 1},

      // Quotes.
      {"double quotes", s + "key=\"quoted\"", "seznam", "key", kDef, 2048, "quoted", 6},
      {"single quotes", s + "key='quoted'", "seznam", "key", kDef, 2048, "quoted", 6},
      {"blanks inside quotes kept", s + "key=\" in \"", "seznam", "key", kDef, 2048, " in ", 4},
      {"blanks outside quotes dropped", s + "key= \t\"v\" \t", "seznam", "key", kDef, 2048, "v", 1},
      {"empty quotes", s + "key=\"\"", "seznam", "key", kDef, 2048, "", 0},
      {"empty single quotes", s + "key=''", "seznam", "key", kDef, 2048, "", 0},
      {"lone double quote", s + "key=\"", "seznam", "key", kDef, 2048, "\"", 1},
      {"lone single quote", s + "key='", "seznam", "key", kDef, 2048, "'", 1},
      {"mixed quotes kept", s + "key=\"v'", "seznam", "key", kDef, 2048, "\"v'", 3},
      {"mixed quotes kept (2)", s + "key='v\"", "seznam", "key", kDef, 2048, "'v\"", 3},
      {"only outer pair", s + "key=\"\"x\"\"", "seznam", "key", kDef, 2048, "\"x\"", 3},
      {"inner quote kept", s + "key=\"a\"b\"", "seznam", "key", kDef, 2048, "a\"b", 3},
      {"opening quote only", s + "key=\"abc", "seznam", "key", kDef, 2048, "\"abc", 4},
      {"closing quote only", s + "key=abc\"", "seznam", "key", kDef, 2048, "abc\"", 4},
      {"quotes inside value", s + "key=a\"b\"c", "seznam", "key", kDef, 2048, "a\"b\"c", 5},
      {"quotes around key kept", s + "\"key\"=v", "seznam", "key", kDef, 2048, "DEFAULT", 7},

      // NUL bytes.
      {"nul ends value", s + "key=ab\0cd\nx=y"s, "seznam", "key", kDef, 2048, "ab", 2},
      {"nul first in value", s + "key=\0cd"s, "seznam", "key", kDef, 2048, "", 0},
      {"blanks before nul dropped", s + "key=ab \t\0cd"s, "seznam", "key", kDef, 2048, "ab", 2},
      {"nul cuts closing quote", s + "key=\"ab\0cd\""s, "seznam", "key", kDef, 2048, "\"ab", 3},
      {"nul after quotes", s + "key='ab'\0cd"s, "seznam", "key", kDef, 2048, "ab", 2},
      {"nul in key name", s + "ke\0y=v\nkey=w"s, "seznam", "key", kDef, 2048, "w", 1},
      {"nul in key name (prefix)", s + "ke\0y=v"s, "seznam", "ke", kDef, 2048, "DEFAULT", 7},
      {"nul in section name", "[sez\0nam]\nkey=v"s, "sez", "key", kDef, 2048, "DEFAULT", 7},
      {"nul line in section", s + "\0\0\0\nkey=v"s, "seznam", "key", kDef, 2048, "v", 1},
      {"nul before header", "\0[seznam]\nkey=v"s, "seznam", "key", kDef, 2048, "DEFAULT", 7},
      {"nul after header", "[seznam]\0junk\nkey=v"s, "seznam", "key", kDef, 2048, "v", 1},

      // Bytes pass through untouched.
      {"cp1250 undefined bytes", s + "key=\x81\x83\x88\x90\x98", "seznam", "key", kDef, 2048,
       "\x81\x83\x88\x90\x98", 5},
      {"cp1250 letters", s + "key=\x8A\x9A\xC8\xE8\xFF\xA0", "seznam", "key", kDef, 2048,
       "\x8A\x9A\xC8\xE8\xFF\xA0", 6},
      {"control bytes", s + "key=a\x01\x1F\x7F\v\fb\x1B", "seznam", "key", kDef, 2048,
       "a\x01\x1F\x7F\v\fb\x1B", 8},
      {"vertical tab is no blank", s + "key=\vv\f", "seznam", "key", kDef, 2048, "\vv\f", 3},
      {"utf-8 bytes", s + "key=\xC5\xA1\xC4\x8D", "seznam", "key", kDef, 2048, "\xC5\xA1\xC4\x8D",
       4},
      {"utf-16 file gives utf-8", "\xFF\xFE[\0s\0e\0z\0n\0a\0m\0]\0\n\0k\0e\0y\0=\0\x61\x01\n\0"s,
       "seznam", "key", kDef, 2048, "\xC5\xA1", 2},
      {"utf-16 file, cut in bytes", "\xFF\xFE[\0s\0e\0z\0n\0a\0m\0]\0\n\0k\0e\0y\0=\0a\0b\0c\0"s,
       "seznam", "key", kDef, 3, "ab", 2},

      // Buffer size.
      {"cut to size - 1", s + "key=abcdefgh", "seznam", "key", kDef, 6, "abcde", 5},
      {"exact fit", s + "key=abcde", "seznam", "key", kDef, 6, "abcde", 5},
      {"size 1", s + "key=abc", "seznam", "key", kDef, 1, "", 0},
      {"size 2", s + "key=abc", "seznam", "key", kDef, 2, "a", 1},
      {"quoted, cut", s + "key=\"abcdef\"", "seznam", "key", kDef, 4, "abc", 3},
      {"quoted, cut at last stored byte", s + "key=\"abcdef\"", "seznam", "key", kDef, 6, "abcde",
       5},
      {"quoted, exact fit", s + "key=\"abcdef\"", "seznam", "key", kDef, 7, "abcdef", 6},
      {"quoted, one to spare", s + "key=\"abcdef\"", "seznam", "key", kDef, 8, "abcdef", 6},
      {"quoted, size 1", s + "key='ab'", "seznam", "key", kDef, 1, "", 0},
      {"quoted, size 2", s + "key='ab'", "seznam", "key", kDef, 2, "a", 1},
      {"unpaired quote, cut", s + "key=\"abcdef", "seznam", "key", kDef, 4, "\"ab", 3},
      {"cut inside blanks", s + "key=ab   cd  ", "seznam", "key", kDef, 5, "ab  ", 4},
      {"trailing blanks beyond size", s + "key=ab      ", "seznam", "key", kDef, 5, "ab", 2},
      {"quoted blanks, cut", s + "key=' a b '", "seznam", "key", kDef, 4, " a ", 3},

      // The default.
      {"trailing spaces of default dropped", s, "seznam", "key", "dflt   ", 2048, "dflt", 4},
      {"leading spaces of default kept", s, "seznam", "key", "  dflt", 2048, "  dflt", 6},
      {"trailing tab of default kept", s, "seznam", "key", "dflt\t", 2048, "dflt\t", 5},
      {"inner spaces of default kept", s, "seznam", "key", "a  b ", 2048, "a  b", 4},
      {"blank default", s, "seznam", "key", "    ", 2048, "", 0},
      {"null default", s, "seznam", "key", nullptr, 2048, "", 0},
      {"empty default", s, "seznam", "key", "", 2048, "", 0},
      {"default cut", s, "seznam", "key", "default", 3, "de", 2},
      {"default cut after spaces dropped", s, "seznam", "key", "ab    ", 3, "ab", 2},
      {"default size 1", s, "seznam", "key", "default", 1, "", 0},
      {"default not quote-stripped", s, "seznam", "key", "\"q\"", 2048, "\"q\"", 3},
      {"missing section gives default", "[other]\nkey=v", "seznam", "key", "d ", 2048, "d", 1},
  };
}

// Empty, since each row needs only its parameter. Every row runs as a test of its own, so one
// failing row does not hide the others.
class ProfileFormat : public ::testing::TestWithParam<TCase> {};

TEST_P(ProfileFormat, Reads) {
  const TCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Write("data.ini", c.File);
  const TResult result = Read(c.Section, c.Key, c.Default, c.Size, path);
  EXPECT_EQ(result.Text, c.Expected) << c.Name;
  EXPECT_EQ(result.Return, c.Return) << c.Name;
  // Checks the row and not the reader, so that a mistyped length is not mistaken for a reading
  // error.
  EXPECT_EQ(c.Expected.size(), c.Return) << "bad table entry " << c.Name;
}

// A test name made of the case's index and its name.
template <class T>
std::string CaseName(const ::testing::TestParamInfo<T>& info) {
  // GoogleTest allows only letters, digits and underscores in these names and wants them unique.
  // Rows that differ only in punctuation would end up alike, so the index goes first: row 1, "no
  // final line end", becomes 1_no_final_line_end.
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.Name; *p; ++p) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char
    // above 0x7F can be.
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

// Adds one test for each row, with names such as Table/ProfileFormat.Reads/0_lf, which can be used
// in a test filter.
INSTANTIATE_TEST_SUITE_P(Table, ProfileFormat, ::testing::ValuesIn(FormatCases()), CaseName<TCase>);

// Every byte 0x80-0xFF (and every byte below that is not a blank, a line end, NUL or a quote)
// comes back unchanged, in keys and in values.
TEST(ProfileString, AllBytesPassThrough) {
  std::string value;
  for (int c = 1; c < 256; ++c) {
    // 251 bytes remain. The value begins with 0x01 and ends with 0xFF, so the quotes, = and ; in
    // it stand inside, where they are plain text, and no outer pair of quotes can form.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') value += static_cast<char>(c);
  }
  // A letter followed by all 128 high bytes, which must match exactly, since only ASCII letters
  // are compared without case.
  std::string key = "k";
  for (int c = 0x80; c < 256; ++c) key += static_cast<char>(c);
  TTempDir dir;
  const std::string path = dir.Write("data.ini", "[seznam]\n" + key + "=" + value + "\n");
  const TResult result = Read("seznam", key.c_str(), kDef, 2048, path);
  EXPECT_EQ(result.Text, value);
  EXPECT_EQ(result.Return, value.size());
}

// The parser reads the file in pieces: every part of a line must work wherever a piece ends.
TEST(ProfileString, AnyChunkBoundary) {
  TTempDir dir;
  // 63 bytes that need most rules at once: CRLF ends, an indented comment, a longer key with the
  // same beginning, blanks around the key, quotes with blanks inside them, and a second key that
  // must lose.
  const std::string tail =
      "[seznam]\r\n ; note=1\r\nkeyx=no\r\n  KEY \t= \t' a\tb '  \r\nkey=second\r\n";
  // Pads 0 to 62 make the boundary fall before each byte of `tail` in turn; from 63 on the whole
  // of it lies before the boundary.
  for (size_t pad = 0; pad < 200; ++pad) {
    // Common read sizes are all tried, so the test does not depend on the one the parser uses.
    for (size_t boundary : {4096u, 8192u, 16384u, 32768u, 65536u}) {
      // A comment line before the section puts `tail` at boundary - pad.
      const size_t lead = boundary - pad;
      // One semicolon, lead - 2 letters and a line end make exactly `lead` bytes. For boundary
      // 4096 and pad 10 that is 4086, so the 10 bytes of the header line end right at 4096. The
      // smallest lead is 3897, so the subtraction cannot wrap.
      std::string file = ";" + std::string(lead - 2, 'c') + "\n" + tail;
      const std::string path = dir.Write("data.ini", file);
      const TResult result = Read("seznam", "key", kDef, 2048, path);
      ASSERT_EQ(result.Text, " a\tb ") << "boundary " << boundary << " pad " << pad;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// File-system cases.

TEST(ProfileString, MissingFile) {
  TTempDir dir;
  // The default loses its trailing spaces on this path too, which makes the length 4 and not 6.
  const TResult result = Read("seznam", "key", "none  ", 2048, dir.File("missing.ini"));
  EXPECT_EQ(result.Text, "none");
  EXPECT_EQ(result.Return, 4u);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{".", ".."})) << "a file was created";
}

TEST(ProfileString, NullArguments) {
  TTempDir dir;
  const std::string path = dir.Write("data.ini", "[seznam]\nkey=v\n");
  EXPECT_EQ(Read("seznam", "key", "d", 16, path).Text, "v");  // the file itself is good
  // On Windows a null section or key asks for a list of names; here either one gives the default.
  EXPECT_EQ(Read(nullptr, "key", "d", 16, path).Text, "d");
  EXPECT_EQ(Read("seznam", nullptr, "d", 16, path).Text, "d");
  // Read always passes a file name, so a null one needs a direct call. The filling of x makes sure
  // that the "d" and its NUL were really written.
  std::vector<char> buffer(16, 'x');
  EXPECT_EQ(GetPrivateProfileString("seznam", "key", "d", buffer.data(), 16, nullptr), 1u);
  EXPECT_STREQ(buffer.data(), "d");
  // Without a buffer the size of 16 must not be believed: nothing can be stored, so the length is
  // 0.
  EXPECT_EQ(GetPrivateProfileString("seznam", "key", "d", nullptr, 16, path.c_str()), 0u);
}

TEST(ProfileString, SizeZeroWritesNothing) {
  TTempDir dir;
  const std::string path = dir.Write("data.ini", "[seznam]\nkey=value\n");
  // One file has the key and the other does not exist, so both the value and the default are tried
  // with no room.
  for (const std::string& file : {path, dir.File("missing.ini")}) {
    // "default" and its NUL would fit these 8 bytes exactly, so only the size of 0 keeps the call
    // from writing.
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString("seznam", "key", "default", buffer, 0, file.c_str()), 0u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'x')) << file;
  }
}

TEST(ProfileString, Directory) {
  TTempDir dir;
  // On Linux a directory can be opened for reading and only the read fails, so this takes another
  // way through the reader than a file that cannot be opened.
  ASSERT_EQ(mkdir(dir.File("data.ini").c_str(), 0755), 0);
  EXPECT_EQ(Read("seznam", "key", "d", 64, dir.File("data.ini")).Text, "d");
  EXPECT_EQ(Read("seznam", "key", "d", 64, dir.Path()).Text, "d");
  EXPECT_EQ(Read("seznam", "key", "d", 64, "/").Text, "d");
}

// Opening a FIFO that has no writer blocks unless it is opened non-blocking. The call runs on a
// second thread; should it block, opening the writer end here releases it, so the fault shows as
// a failure rather than a hung test. The wait is a hang guard, not a speed check.
TEST(ProfileString, FifoWithoutWriter) {
  TTempDir dir;
  const std::string path = dir.File("data.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
  auto call = std::async(std::launch::async, [&] { return Read("seznam", "key", "d", 64, path); });
  if (call.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked opening a FIFO without a writer";
    // This open succeeds as soon as the blocked reader is waiting, and closing it again gives that
    // reader the end of the file, so the get below can return.
    const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  EXPECT_EQ(call.get().Text, "d");
}

// Even a FIFO with a writer and good data is not a regular file.
TEST(ProfileString, FifoWithData) {
  TTempDir dir;
  const std::string path = dir.File("data.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
  // The reading end has to come first: opening a FIFO for writing without blocking fails while
  // nobody reads it. It also stays open so that the data is kept in the pipe.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string data = "[seznam]\nkey=v\n";
  // These 15 bytes fit into the pipe at once. Were the FIFO read like a file, the answer would be
  // "v".
  ASSERT_EQ(write(writer, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  EXPECT_EQ(Read("seznam", "key", "d", 64, path).Text, "d");
  close(writer);
  close(reader);
}

TEST(ProfileString, Devices) {
  TTempDir dir;
  const std::string link = dir.File("data.ini");
  // The link makes sure that the type of the target counts. /dev/zero has no end and no line ends,
  // so reading it as a file would go on for ever.
  ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
  EXPECT_EQ(Read("seznam", "key", "d", 64, link).Text, "d");
  EXPECT_EQ(Read("seznam", "key", "d", 64, "/dev/zero").Text, "d");
  EXPECT_EQ(Read("seznam", "key", "d", 64, "/dev/null").Text, "d");
  EXPECT_EQ(Read("seznam", "key", "d", 64, "/dev/urandom").Text, "d");
}

// A symbolic link to a regular file is read like the file.
TEST(ProfileString, SymlinkToFile) {
  TTempDir dir;
  dir.Write("real.ini", "[seznam]\nkey=v\n");
  // A relative target is resolved from the directory of the link, not from the working directory
  // of the test.
  ASSERT_EQ(symlink("real.ini", dir.File("data.ini").c_str()), 0);
  EXPECT_EQ(Read("seznam", "key", "d", 64, dir.File("data.ini")).Text, "v");
  ASSERT_EQ(symlink("missing.ini", dir.File("dangling.ini").c_str()), 0);
  EXPECT_EQ(Read("seznam", "key", "d", 64, dir.File("dangling.ini")).Text, "d");
}

TEST(ProfileString, UnixSocket) {
  TTempDir dir;
  const std::string path = dir.File("data.ini");
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array, about a hundred bytes, and the path with its NUL must fit. A
  // very long TMPDIR stops the test here, before the copy.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind creates the socket file. Closing the descriptor does not remove it; that is left to
  // TTempDir.
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << strerror(errno);
  EXPECT_EQ(Read("seznam", "key", "d", 64, path).Text, "d");
  close(fd);
}

// Root opens any file whatever its mode, so for root the unreadable-file case cannot be made;
// the paths below fail to open for every user and stand in for it.
TEST(ProfileString, NoReadPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  TTempDir dir;
  const std::string path = dir.Write("data.ini", "[seznam]\nkey=v\n");
  // Mode 0 does not get in the way of the clean-up, because unlinking needs permission on the
  // directory and not on the file.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  EXPECT_EQ(Read("seznam", "key", "d", 64, path).Text, "d");
}

TEST(ProfileString, PathsThatCannotBeOpened) {
  TTempDir dir;
  const std::string file = dir.Write("data.ini", "[seznam]\nkey=v\n");
  // Shows that the file itself gives "v", so each "d" below comes from its path.
  ASSERT_EQ(Read("seznam", "key", "d", 64, file).Text, "v");
  const std::vector<std::string> paths = {
      "",                                        // empty path
      file + "/data.ini",                        // a file used as a directory
      dir.Path() + "/" + std::string(300, 'n'),  // a name longer than NAME_MAX
      "/" + std::string(5000, 'p'),              // a path longer than PATH_MAX
      dir.Path() + "/missing/data.ini",          // missing directory
  };
  for (const std::string& path : paths) {
    // Only the first 80 characters go into the message, since one of the paths is 5000 long.
    EXPECT_EQ(Read("seznam", "key", "d", 64, path).Text, "d") << path.substr(0, 80);
  }
}

// /proc/self/mem is a regular file that opens but fails to read at offset 0 (EIO): a read error
// gives the default.
TEST(ProfileString, ReadError) {
  struct stat info;
  if (stat("/proc/self/mem", &info) != 0 || !S_ISREG(info.st_mode)) {
    GTEST_SKIP() << "no /proc/self/mem";
  }
  // The trailing spaces show that the default is trimmed after a read error just as after a
  // missing key.
  EXPECT_EQ(Read("seznam", "key", "d  ", 64, "/proc/self/mem").Text, "d");
}

// A regular file under /proc whose size says 0 but that has content is read to its end.
TEST(ProfileString, SizeIsNotTrusted) {
  struct stat info;
  // The test means something only where the reported size is 0, so elsewhere it is skipped.
  if (stat("/proc/self/status", &info) != 0 || info.st_size != 0) {
    GTEST_SKIP() << "no zero-sized /proc/self/status";
  }
  // The "Name:" line is before any section, so the result is the default; the call must not
  // fail, and reading it must not take the size as truth for the number of bytes.
  EXPECT_EQ(Read("seznam", "Name:\tx", "d", 64, "/proc/self/status").Text, "d");
}

TEST(ProfileString, NeverWrites) {
  TTempDir dir;
  // CRLF ends and blanks around the = would probably not survive if the file were parsed and saved
  // again, so they make a rewrite visible.
  const std::string content = "[seznam]\r\nkey = value\r\n";
  const std::string path = dir.Write("data.ini", content);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const auto names = dir.Names();
  // Together with the two sections below this tries a found key, a missing key and a missing
  // section, since any of them might be the one that writes.
  for (const char* key : {"key", "missing"}) {
    Read("seznam", key, "d", 64, path);
    Read("other", key, "d", 64, path);
  }
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(ReadFileBytes(path), content);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The time to the nanosecond shows even a rewrite with the very same bytes, which the comparison
  // of content would miss.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // No lock file, copy or temporary file may be left beside the original.
  EXPECT_EQ(dir.Names(), names);
}

// Random bytes never crash; with no "[" and no "=" in them they cannot hide the section.
TEST(ProfileString, BinaryGarbage) {
  TTempDir dir;
  // The seed is fixed, and the standard defines the numbers of this generator, so a failing round
  // comes back in the next run.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::string garbage(random() % 20000, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    // Sizes from 0 to 299, so a buffer without room and one with room for the NUL alone turn up
    // among the rounds too.
    const uint32_t size = random() % 300;
    // Any bytes: the call must come back with the usual guarantees (checked by Read).
    Read("seznam", "key", "d", size, dir.Write("raw.ini", garbage));
    // The same bytes are tried at the start of a file, inside the section and, next, as the value
    // itself, so each state of the parser meets them.
    Read("seznam", "key", "d", size, dir.Write("raw.ini", "[seznam]\n" + garbage));
    Read("seznam", "key", "d", size, dir.Write("raw.ini", "[seznam]\nkey=" + garbage));

    std::string clean = garbage;
    std::replace(clean.begin(), clean.end(), '[', 'x');
    std::replace(clean.begin(), clean.end(), '=', 'x');
    // Size 3 gives "va" and size 1 an empty string. Size 0 is handled apart, because size - 1
    // would wrap round to a huge number and give the whole word.
    const std::string expected = std::string("value").substr(0, size ? size - 1 : 0);
    // The line end before the header closes the last line of garbage, so the header starts a line.
    // The garbage after the key has no = and so cannot supply another value.
    EXPECT_EQ(Read("seznam", "key", "d", size,
                   dir.Write("clean.ini", clean + "\n[seznam]\nkey=value\n" + clean))
                  .Text,
              expected);
    // Without any section the default must come back, cut by the same rule: size 2 leaves "d".
    EXPECT_EQ(Read("seznam", "key", "dd", size, dir.Write("clean.ini", clean)).Text,
              std::string("dd").substr(0, size ? size - 1 : 0));
  }
}

TEST(ProfileString, LongLines) {
  TTempDir dir;
  std::string value(100000, 'v');
  // A repeating alphabet shows bytes that are lost, doubled or out of order; a run of one letter
  // would show only a wrong length.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  const std::string junkKey(100000, 'k');
  // Each long part has 100,000 bytes, more than the largest boundary tried in AnyChunkBoundary.
  // The long key stands in another section, then as a line without =, and then with its value, so
  // a match must respect both the section and the =.
  const std::string file = "[" + std::string(100000, 's') + "]\n" + junkKey + "=x\n[seznam]\n" +
                           ";" + std::string(100000, 'c') + "\n" + junkKey + "\n" + junkKey +
                           "=junk\nkey=" + value + "\nquoted=\"" + value + "\"\nspaced=a" +
                           std::string(100000, ' ') + "b\nlead=" + std::string(100000, '\t') +
                           "v\n";
  const std::string path = dir.Write("data.ini", file);

  EXPECT_EQ(Read("seznam", "key", "d", 2048, path).Text, value.substr(0, 2047));
  EXPECT_EQ(Read("seznam", "key", "d", 2048, path).Return, 2047u);
  // An exact fit: 100,000 letters and the NUL. With a size of 99,999 the last two letters are
  // lost.
  EXPECT_EQ(Read("seznam", "key", "d", 100001, path).Text, value);
  EXPECT_EQ(Read("seznam", "key", "d", 200000, path).Return, 100000u);
  EXPECT_EQ(Read("seznam", "key", "d", 99999, path).Text, value.substr(0, 99998));
  EXPECT_EQ(Read("seznam", "quoted", "d", 100001, path).Text, value);
  // One byte too few for the value costs its last letter. The opening quote takes up no room,
  // although the closing one lies far beyond the buffer.
  EXPECT_EQ(Read("seznam", "quoted", "d", 100000, path).Text, value.substr(0, 99999));
  EXPECT_EQ(Read("seznam", "quoted", "d", 2048, path).Text, value.substr(0, 2047));
  // The 2046 blanks stay because a b follows them, about 98,000 bytes after the end of the buffer.
  // The reader has to look on past the cut before it knows whether blanks are trailing.
  EXPECT_EQ(Read("seznam", "spaced", "d", 2048, path).Text, "a" + std::string(2046, ' '));
  EXPECT_EQ(Read("seznam", "spaced", "d", 200000, path).Text, "a" + std::string(100000, ' ') + "b");
  // The tabs alone would fill the buffer many times over, so they must be dropped as they are read
  // and not after they are stored.
  EXPECT_EQ(Read("seznam", "lead", "d", 2048, path).Text, "v");
  // The first line with this key in the section has no = and is passed over, and the "x" belongs
  // to another section.
  EXPECT_EQ(Read("seznam", junkKey.c_str(), "d", 2048, path).Text, "junk");
  EXPECT_EQ(Read(std::string(100000, 's').c_str(), junkKey.c_str(), "d", 2048, path).Text, "x");
  EXPECT_EQ(Read("seznam", "missing", "d", 2048, path).Text, "d");
}

// On Linux the number is in KiB and is the highest use of the whole process so far, so a single
// call says little; the difference between two calls is what counts.
long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 100 MB file (sparse: all but the last bytes are NUL) is streamed, not held in memory.
TEST(ProfileString, HundredMegabyteFile) {
  constexpr off_t kSize = 100 * 1024 * 1024;
  TTempDir dir;
  // Has to be taken before the first read, or the memory used by that read would be hidden in the
  // starting value.
  const long rssBefore = MaxRssKiB();

  const std::string end = dir.File("end.ini");
  {
    const int fd = open(end.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file with a hole that reads as NUL bytes but takes up hardly any disk space.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    const std::string tail = "\n[seznam]\nkey=at the end\n";
    // Written at the offset kSize, just behind the hole. The leading line end closes the line of
    // NULs so that the header starts a new one.
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kSize), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  EXPECT_EQ(Read("seznam", "key", "d", 2048, end).Text, "at the end");
  EXPECT_EQ(Read("seznam", "missing", "d", 2048, end).Text, "d");

  // The section first and a 100 MB line of NULs in it: no key there, read to the end.
  const std::string start = dir.File("start.ini");
  {
    const int fd = open(start.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = "[seznam]\nkey=at the start\n";
    // The head goes in before the file is extended; ftruncate then keeps it and adds zeros only
    // after it.
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    const std::string tail = "\nother=1\n";
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kSize), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  EXPECT_EQ(Read("seznam", "key", "d", 2048, start).Text, "at the start");
  // This key lies behind the NULs, so their line must neither end the section nor be taken for the
  // end of the file.
  EXPECT_EQ(Read("seznam", "other", "d", 2048, start).Text, "1");
  EXPECT_EQ(Read("seznam", "missing", "d", 2048, start).Text, "d");

  // ru_maxrss only grows; holding either file would add 100 MB.
  EXPECT_LT(MaxRssKiB() - rssBefore, 32 * 1024) << "KiB of peak memory added";
}

// A second thread keeps rewriting and truncating the file while it is read. Every answer must be
// the default or a leading part of the value (the value is cut where the file ended, or at a NUL
// where the kernel showed zeros of a page being truncated).
TEST(ProfileString, FileChangingWhileRead) {
  TTempDir dir;
  const std::string path = dir.File("data.ini");
  std::string value;
  for (int i = 0; i < 3000; ++i) value += static_cast<char>('A' + i % 26);
  std::string content;
  while (content.size() < 40000) content += "; padding line to spread the file over reads\n";
  // The comment lines put the section more than 40,000 bytes into the file, so the file can change
  // between the first read and the key.
  content += "[seznam]\nkey=" + value + "\nlast=1\n";
  dir.Write("data.ini", content);

  // The flag is the only variable that both threads use while one changes it. `path` and `content`
  // stay as they are from here on, so they need no lock.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::mt19937 random(7);
    while (!stop.load()) {
      // O_TRUNC empties the file at the start of every round, so the reader can also find it with
      // no section at all.
      const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) continue;
      size_t done = 0;
      while (done < content.size()) {
        // Pieces of 1 to 9000 bytes leave the file at many different lengths for a moment, among
        // them some that end in the header, the key or the value.
        const size_t piece = std::min<size_t>(content.size() - done, 1 + random() % 9000);
        if (write(fd, content.data() + done, piece) != static_cast<ssize_t>(piece)) break;
        done += piece;
      }
      // About half of the rounds cut the finished file again at a random place, so the file also
      // shrinks while it may be read.
      if (random() % 2) {
        if (ftruncate(fd, static_cast<off_t>(random() % content.size())) != 0) break;
      }
      close(fd);
    }
  });

  int found = 0;
  int defaults = 0;
  for (int i = 0; i < 3000; ++i) {
    // 4096 holds all 3000 letters and 2048 cuts them at 2047, so both ways of ending a value meet
    // the changing file.
    const uint32_t size = i % 2 ? 4096 : 2048;
    const TResult result = Read("seznam", "key", "DEF", size, path);
    // The value begins with "ABC", so "DEF" can never be a leading part of it. An empty text
    // counts as found: the file ended right after the =.
    if (result.Text == "DEF") {
      ++defaults;
    } else {
      ++found;
      ASSERT_EQ(result.Text, value.substr(0, result.Text.size())) << "round " << i;
    }
  }
  // Must come before the join, since the writer loops until it sees the flag.
  stop = true;
  writer.join();
  // Which outcomes occur depends on scheduling; they are recorded, not asserted.
  RecordProperty("found", found);
  RecordProperty("defaults", defaults);
}

// ---------------------------------------------------------------------------------------------
// ReadProfileText: the value with how to read it.

constexpr TTextEncoding kCp = TTextEncoding::CodePage1250;
constexpr TTextEncoding kUtf8 = TTextEncoding::Utf8;

// A UTF-16 little-endian file with its mark, from UTF-16 code units.
std::string Utf16File(const std::u16string& units) {
  // FF FE is the byte-order mark of little-endian UTF-16.
  std::string bytes = "\xFF\xFE";
  for (char16_t u : units) {
    // The low byte goes first: U+0161 becomes 61 01.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

// Section, key and default are the same for all rows and are given in the test, so a row holds
// only what changes.
struct TTextCase {
  const char* Name;
  std::string File;
  // In a byte file this allows Size - 1 bytes; in a UTF-16 file it allows Size - 1 code units,
  // which may become more bytes of UTF-8.
  uint32_t Size;
  std::string Expected;
  // How the bytes in Text are to be read. Plain ASCII from a file without a mark counts as code
  // page 1250, and so does the default, whatever the file is.
  TTextEncoding Encoding;
};

// With abcd and the two bytes C5 A1, size 6 leaves room for five bytes; the C5 at the end is half
// a letter and is dropped, but the value still counts as UTF-8. With size 5 only abcd is seen,
// which is ASCII, so the answer is code page 1250.
std::vector<TTextCase> TextCases() {
  const std::string s = "[seznam]\n";
  const std::string bom = "\xEF\xBB\xBF";
  // In the UTF-16 rows size 3 lets two code units through, and two euro signs are six bytes of
  // UTF-8. A surrogate pair needs two units: after "ab" it fits with size 5, and with size 4 it is
  // left out whole.
  return {
      // Files without a mark: each value by itself.
      {"ascii is code page 1250", s + "key=plain", 2048, "plain", kCp},
      {"code page 1250 letters", s + "key=\x8A\x9A\xC8\xE8", 2048, "\x8A\x9A\xC8\xE8", kCp},
      {"utf-8 two-byte", s + "key=\xC5\xA1\xC4\x8D", 2048, "\xC5\xA1\xC4\x8D", kUtf8},
      {"utf-8 three-byte", s + "key=a\xE2\x80\xA6z", 2048, "a\xE2\x80\xA6z", kUtf8},
      {"utf-8 four-byte", s + "key=\xF0\x9F\x98\x80", 2048, "\xF0\x9F\x98\x80", kUtf8},
      {"one bad byte makes it code page 1250", s + "key=\xC5\xA1\xE8", 2048, "\xC5\xA1\xE8", kCp},
      {"sequence cut by the value's end", s + "key=a\xC5", 2048, "a\xC5", kCp},
      {"overlong form", s + "key=\xC0\xAF\xC5\xA1", 2048, "\xC0\xAF\xC5\xA1", kCp},
      {"encoded surrogate", s + "key=\xED\xA0\x80", 2048, "\xED\xA0\x80", kCp},
      {"beyond U+10FFFF", s + "key=\xF4\x90\x80\x80", 2048, "\xF4\x90\x80\x80", kCp},
      {"lone continuation byte", s + "key=\x9A", 2048, "\x9A", kCp},
      {"undefined code page byte", s + "key=\x81", 2048, "\x81", kCp},
      {"values decide each for itself", s + "a=\xE8\nkey=\xC4\x8D\nb=\xE8\n", 2048, "\xC4\x8D",
       kUtf8},
      {"quotes around utf-8", s + "key=\"\xC5\xA1\"", 2048, "\xC5\xA1", kUtf8},
      {"nul ends the value first", s + "key=\xC5\xA1\0\xE8"s, 2048, "\xC5\xA1", kUtf8},

      // The cut: size - 1 bytes as stored; a split UTF-8 sequence is dropped.
      {"cut splits a two-byte sequence", s + "key=abcd\xC5\xA1", 6, "abcd", kUtf8},
      {"cut after a sequence", s + "key=abcd\xC5\xA1z", 7, "abcd\xC5\xA1", kUtf8},
      {"cut splits a three-byte sequence", s + "key=ab\xE2\x80\xA6", 5, "ab", kUtf8},
      {"cut splits a four-byte sequence", s + "key=abc\xF0\x9F\x98\x80", 5, "abc", kUtf8},
      {"cut code page 1250 keeps its bytes", s + "key=abcd\xC5x", 6, "abcd\xC5", kCp},
      {"bytes after the cut do not count", s + "key=\xC5\xA1\xC5\xA1\xE8", 5, "\xC5\xA1\xC5\xA1",
       kUtf8},
      {"the only sequence split by the cut", s + "key=abc\xC5\xA1", 5, "abc", kUtf8},
      {"a sequence right after the cut", s + "key=abcd\xC5\xA1", 5, "abcd", kCp},
      {"size 1", s + "key=\xC5\xA1", 1, "", kCp},

      // A file marked UTF-8: every value is UTF-8, even ASCII or bad bytes.
      {"marked, ascii", bom + s + "key=plain", 2048, "plain", kUtf8},
      {"marked, bad byte", bom + s + "key=\xE8", 2048, "\xE8", kUtf8},
      {"marked, cut splits a sequence", bom + s + "key=abcd\xC5\xA1", 6, "abcd", kUtf8},
      {"marked, missing key gives the default", bom + s + "x=1", 2048, "DEFAULT", kCp},

      // UTF-16 little endian with its mark: UTF-8, cut in code units.
      {"utf-16", Utf16File(u"[seznam]\r\nkey=P\u0159\u00EDli\u0161\r\n"), 2048,
       "P\xC5\x99\xC3\xADli\xC5\xA1", kUtf8},
      {"utf-16 names ignore case", Utf16File(u"[SezNam]\r\nKEY = x \r\n"), 2048, "x", kUtf8},
      {"utf-16 first section only", Utf16File(u"[seznam]\r\na=1\r\n[seznam]\r\nkey=2\r\n"), 2048,
       "DEFAULT", kCp},
      {"utf-16 cut in code units", Utf16File(u"[seznam]\nkey=\u20AC\u20AC\u20AC"), 3,
       "\xE2\x82\xAC\xE2\x82\xAC", kUtf8},
      {"utf-16 pair fits", Utf16File(u"[seznam]\nkey=ab\U0001F600"), 5, "ab\xF0\x9F\x98\x80",
       kUtf8},
      {"utf-16 pair never split", Utf16File(u"[seznam]\nkey=ab\U0001F600"), 4, "ab", kUtf8},
      {"utf-16 lone high surrogate", Utf16File(u"[seznam]\nkey=a\xD83D\nb=1"), 2048,
       "a\xEF\xBF\xBD", kUtf8},
      {"utf-16 lone high surrogate at the end", Utf16File(u"[seznam]\nkey=a\xD83D"), 2048,
       "a\xEF\xBF\xBD", kUtf8},
      {"utf-16 lone low surrogate", Utf16File(u"[seznam]\nkey=\xDE00z"), 2048, "\xEF\xBF\xBDz",
       kUtf8},
      {"utf-16 nul ends the value", Utf16File(u"[seznam]\nkey=ab"s + u'\0' + u"cd"), 2048, "ab",
       kUtf8},
      {"utf-16 odd last byte", Utf16File(u"[seznam]\nkey=ab") + "\x63", 2048, "ab", kUtf8},
      {"utf-16 quotes", Utf16File(u"[seznam]\nkey=' \u010D '"), 2048, " \xC4\x8D ", kUtf8},
      {"utf-16 without a mark is not read", Utf16File(u"[seznam]\nkey=v").substr(2), 2048,
       "DEFAULT", kCp},
      {"utf-16 big endian is not read", "\xFE\xFF\0[\0s\0e\0z\0n\0a\0m\0]\0\n\0k\0e\0y\0=\0v"s,
       2048, "DEFAULT", kCp},

      // The default is the program's own text.
      {"missing key", s + "x=\xC5\xA1", 2048, "DEFAULT", kCp},
      {"missing section", "[x]\nkey=1", 2048, "DEFAULT", kCp},
  };
}

// The rows run in the suite Table/ProfileText. The plain tests below that bear the name
// ProfileText do not use this class and form a suite of their own.
class ProfileText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ProfileText, Reads) {
  const TTextCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Write("data.ini", c.File);
  // The result owns its text, so there is no buffer to guard and Read is not used; the size still
  // sets the cut.
  const TProfileText result = ReadProfileText("seznam", "key", kDef, c.Size, path.c_str());
  EXPECT_EQ(result.Text, c.Expected) << c.Name;
  EXPECT_EQ(result.Encoding, c.Encoding) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileText, ::testing::ValuesIn(TextCases()), CaseName<TTextCase>);

// A byte file's value comes back as GetPrivateProfileString stores it, but for a split UTF-8
// sequence at the cut; the default and missing files likewise.
TEST(ProfileText, AgreesWithTheByteReader) {
  TTempDir dir;
  // The first value mixes bytes that are not valid UTF-8 with a valid pair. The second is two
  // letters of two bytes each, so an odd cut splits one.
  const std::string path = dir.Write(
      "data.ini", "[seznam]\nkey=\"\xE8\x9A \xC5\xA1 ' abc \"\nk2=  \xC4\x8D\xC4\x8D  \n");
  for (const char* key : {"key", "k2", "missing"}) {
    // The sizes run from no room at all to beyond the longest value, which has 12 bytes, so every
    // place to cut is met.
    for (uint32_t size = 0; size < 20; ++size) {
      const TResult bytes = Read("seznam", key, "dflt  ", size, path);
      const TProfileText text = ReadProfileText("seznam", key, "dflt  ", size, path.c_str());
      if (text.Encoding == kCp) {
        EXPECT_EQ(text.Text, bytes.Text) << key << " size " << size;
      } else {
        EXPECT_EQ(bytes.Text.substr(0, text.Text.size()), text.Text) << key << " size " << size;
        // For k2 and size 4 the byte reader stores C4 8D C4 and the text reader C4 8D. Half of a
        // two-byte letter is one byte, so a larger difference would mean lost text.
        EXPECT_LE(bytes.Text.size() - text.Text.size(), 1u) << key << " size " << size;
      }
    }
  }
  EXPECT_EQ(ReadProfileText("seznam", "key", "d", 64, dir.File("none.ini").c_str()).Text, "d");
  EXPECT_EQ(ReadProfileText("seznam", "key", "d", 64, dir.Path().c_str()).Text, "d");
  EXPECT_EQ(ReadProfileText(nullptr, "key", "d", 64, path.c_str()).Text, "d");
}

// Converts UTF-8 to code page 1250 with the C library, so that the Czech texts below stay
// readable here.
std::string ToCodePage1250(const std::string& utf8) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t convert = iconv_open("CP1250", "UTF-8");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
  // The expectation does not stop the function, and an invalid handle must not reach iconv. The
  // empty result makes the caller's own check fail.
  if (convert == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = utf8;
  // Code page 1250 uses one byte for a letter, never more than UTF-8, so this is more than enough
  // room.
  std::string out(in.size() * 2, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t fromLeft = in.size(), toLeft = out.size();
  EXPECT_NE(iconv(convert, &from, &fromLeft, &to, &toLeft), static_cast<size_t>(-1)) << utf8;
  iconv_close(convert);
  // toLeft is the room that was not used. For á, two bytes in give four bytes of room; one is
  // written, three are left, and the length becomes 1.
  out.resize(out.size() - toLeft);
  return out;
}

// Czech text in code page 1250, every letter of the alphabet in both cases and in words, is
// never taken for UTF-8: whole sentences, each word alone, and each cut of them.
TEST(ProfileText, CzechInCodePage1250IsNeverUtf8) {
  const std::vector<std::string> sentences = {
      "Příliš žluťoučký kůň úpěl ďábelské ódy.",
      "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY.",
      "Čeněk Řezníček, Šárka Žáková a Ďárek Ťoupal jeli s Ňoumou do Úvalů.",
      "Éra Íránců, Ábel, Ýpsilon, Óda na Ěrika a ŮDOLÍ: čtyři ĎÁBLI, ŤUHÝCI, ŇADRA i ŽÁBY.",
      "Dobrý den, paní učitelko; děkujeme za výlet do Třeboně, přijďte zas!",
      "Václav Dvořák, Jiří Čermák, Bedřich Hašek, Marie Šťastná, Zdeněk Kůrka, Dagmar Nováčková",
  };
  // Joined only to prove that the texts cover all 30 accented letters, so that an edit to a
  // sentence cannot quietly drop one.
  std::string all;
  for (const std::string& sentence : sentences) all += sentence;
  for (const char* letter :
       {"á", "č", "ď", "é", "ě", "í", "ň", "ó", "ř", "š", "ť", "ú", "ů", "ý", "ž",
        "Á", "Č", "Ď", "É", "Ě", "Í", "Ň", "Ó", "Ř", "Š", "Ť", "Ú", "Ů", "Ý", "Ž"}) {
    EXPECT_NE(all.find(letter), std::string::npos) << "the texts lack " << letter;
  }

  std::vector<std::string> values = sentences;
  for (const std::string& sentence : sentences) {
    size_t start = 0;
    while (start < sentence.size()) {
      size_t end = sentence.find(' ', start);
      if (end == std::string::npos) end = sentence.size();
      // Words are split at spaces alone, so punctuation stays with its word and is tested along
      // with it.
      values.push_back(sentence.substr(start, end - start));
      start = end + 1;
    }
  }
  TTempDir dir;
  for (const std::string& value : values) {
    const std::string bytes = ToCodePage1250(value);
    // An empty conversion would leave the loop below without a single round, and the test would
    // pass without checking anything.
    ASSERT_FALSE(bytes.empty());
    const std::string path = dir.Write("data.ini", "[seznam]\r\nkey=" + bytes + "\r\n");
    // Size 2 lets one byte through and the last size lets all of them through, so each leading
    // part of the text is judged on its own.
    for (uint32_t size = 2; size <= bytes.size() + 1; ++size) {
      const TProfileText text = ReadProfileText("seznam", "key", kDef, size, path.c_str());
      EXPECT_EQ(text.Encoding, kCp) << value << " cut to " << size - 1;
      // A cut right after a space keeps that space, because more text follows it in the file.
      EXPECT_EQ(text.Text, bytes.substr(0, size - 1)) << value;
    }
    // The same text saved as UTF-8 reads as UTF-8 whenever it has a letter beyond ASCII.
    dir.Write("data.ini", "[seznam]\r\nkey=" + value + "\r\n");
    // `path` is still right, since the text was written under the same name and replaced the
    // earlier content.
    const TProfileText utf8 = ReadProfileText("seznam", "key", kDef, 2048, path.c_str());
    EXPECT_EQ(utf8.Text, value);
    // The two forms are equal exactly when the text is pure ASCII, as with the word "jeli". Such a
    // value has no sign of UTF-8 in it, so nothing is asked of its encoding.
    if (bytes != value) {
      EXPECT_EQ(utf8.Encoding, kUtf8) << value;
    }
  }
}

}  // namespace
