// libFuzzer target for GetPrivateProfileString, checked against the plain model in
// ProfileModel.cpp, and for ReadProfileText, checked against GetPrivateProfileString.
//
// Input: 2 bytes buffer size (little-endian, taken modulo 4097), 1 byte of choices, the key up
// to the first NUL byte, and the rest as the contents of the profile file.
// Choices: bits 0-1 pick the section ("seznam", the first bracketed name in the file, "", or
// the key itself); bits 2-3 pick the default ("dflt  ", nullptr, "", " a b\t ").

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ProfileModel.h"
#include "System.h"

namespace {

std::string TempDir;
std::string TempFile;

void RemoveTemp() {
  if (!TempFile.empty()) unlink(TempFile.c_str());
  if (!TempDir.empty()) rmdir(TempDir.c_str());
}

const std::string& FilePath() {
  if (TempFile.empty()) {
    // Rewriting a file thousands of times a second is much faster in memory (tmpfs) than on a
    // disk file system that flushes a truncated file on close.
    const char* base = getenv("TMPDIR");
    struct stat info;
    if (base == nullptr || *base == '\0') {
      base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0
                 ? "/dev/shm"
                 : "/tmp";
    }
    std::string pattern = std::string(base) + "/profile-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    TempDir = pattern;
    TempFile = TempDir + "/data.ini";
    atexit(RemoveTemp);
  }
  return TempFile;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    perror("open");
    abort();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = write(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) {
      perror("write");
      abort();
    }
    done += static_cast<size_t>(got);
  }
  close(fd);
}

// The first "[name]" (or "[name" to the line end) anywhere in the file: a section that is often
// there, in whatever case and with whatever blanks the input has.
std::string FirstBracketName(const std::string& file) {
  const size_t open = file.find('[');
  if (open == std::string::npos) return "seznam";
  size_t end = open + 1;
  while (end < file.size() && file[end] != ']' && file[end] != '\n' && file[end] != '\r' &&
         file[end] != '\0') {
    ++end;
  }
  return file.substr(open + 1, end - open - 1);
}

std::string Show(const std::string& bytes) {
  std::string shown;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
  if (length < 3) return 0;
  const uint32_t size = (data[0] | (data[1] << 8)) % 4097;
  const uint8_t choices = data[2];
  const char* rest = reinterpret_cast<const char*>(data + 3);
  const size_t restLength = length - 3;
  const char* nul = static_cast<const char*>(memchr(rest, '\0', restLength));
  if (nul == nullptr) return 0;
  const std::string key(rest, nul);
  const std::string file(nul + 1, rest + restLength);

  std::string section;
  switch (choices & 3) {
    case 0:
      section = "seznam";
      break;
    case 1:
      section = FirstBracketName(file);
      break;
    case 2:
      section = "";
      break;
    default:
      section = key;
      break;
  }
  static const char* const kDefaults[] = {"dflt  ", nullptr, "", " a b\t "};
  const char* def = kDefaults[(choices >> 2) & 3];

  const std::string& path = FilePath();
  WriteFile(path, file);

  // Exactly `size` bytes, so that ASan sees any write past the buffer.
  std::unique_ptr<char[]> buffer(new char[size]);
  memset(buffer.get(), 0x5A, size);
  const uint32_t got =
      GetPrivateProfileString(section.c_str(), key.c_str(), def, buffer.get(), size, path.c_str());
  const TModelResult want = ModelProfileString(file, section, key, def, size);

  bool same = got == want.Return;
  if (same && size > 0) {
    same = memcmp(buffer.get(), want.Text.data(), want.Text.size()) == 0 && buffer[got] == '\0';
  }
  if (size == 0) {
    same = same && got == 0;
  }
  if (!same) {
    const std::string stored = size > 0 ? std::string(buffer.get(), std::min(got, size - 1)) : "";
    fprintf(stderr,
            "MISMATCH section=\"%s\" key=\"%s\" size=%u\n  got    %u \"%s\"\n  wanted %u \"%s\"\n",
            Show(section).c_str(), Show(key).c_str(), size, got, Show(stored).c_str(), want.Return,
            Show(want.Text).c_str());
    RemoveTemp();  // abort() skips atexit
    abort();
  }

  // ReadProfileText gives the same value; only its encoding may take a split UTF-8 sequence off
  // the end, or (UTF-16) cut in code units rather than bytes.
  const TProfileText text = ReadProfileText(section.c_str(), key.c_str(), def, size, path.c_str());
  const std::string& bytes = want.Text;
  const bool utf16 = file.compare(0, 2, "\xFF\xFE") == 0;
  const bool marked = !utf16 && file.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
  const char* fault = nullptr;
  if (text.Encoding == TTextEncoding::CodePage1250) {
    if (text.Text != bytes) fault = "code page 1250 text differs from the bytes";
    if (!utf16 && !marked && high && ModelWellFormedUtf8(bytes)) fault = "UTF-8 taken for 1250";
  } else if (!marked && !ModelWellFormedUtf8(text.Text)) {
    fault = "UTF-8 text is not well-formed";
  } else if (!utf16) {
    if (bytes.compare(0, text.Text.size(), text.Text) != 0 || bytes.size() > text.Text.size() + 3)
      fault = "UTF-8 text is not the bytes less a split sequence";
  } else {
    const std::string& shorter = bytes.size() < text.Text.size() ? bytes : text.Text;
    const std::string& longer = bytes.size() < text.Text.size() ? text.Text : bytes;
    if (longer.compare(0, shorter.size(), shorter) != 0) fault = "UTF-16 text is another value";
  }
  if (fault) {
    fprintf(
        stderr,
        "MISMATCH (text) %s: section=\"%s\" key=\"%s\" size=%u\n  text  \"%s\"\n  bytes \"%s\"\n",
        fault, Show(section).c_str(), Show(key).c_str(), size, Show(text.Text).c_str(),
        Show(bytes).c_str());
    RemoveTemp();
    abort();
  }
  return 0;
}
