/*
 * Sets one key of a profile file by rebuilding the whole text in memory and handing it to
 * ReplaceFile. The names and the value are checked first, then the file is read and split into
 * lines, each kept with its own line end. A scan over the lines either overwrites the key's line
 * or finds the place for a new one, and the lines are joined again, so those not touched keep
 * their bytes. Each failure returns false with a reason for the caller.
 */
#include "ProfileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ReplaceFile.h"

namespace {

// The largest profile file this writes into.
constexpr std::size_t MaxBytes = 1024 * 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& Text) {
  std::size_t first = 0, last = Text.size();
  while (first < last && IsBlank(Text[first])) ++first;
  while (last > first && IsBlank(Text[last - 1])) --last;
  return Text.substr(first, last - first);
}

// Only ASCII letters are folded; other bytes, those of UTF-8 letters included, must be equal.
bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    unsigned char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
    if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
    if (a != b) return false;
  }
  return true;
}

bool Readable(const std::string& Text, const char* Forbidden) {
  return Text.find_first_of(Forbidden) == std::string::npos && Text.find('\0') == std::string::npos;
}

// One line of the file: its text and the line end after it (CR LF, LF, CR or none at the end).
struct TLine {
  std::string Text;
  std::string End;
};

// Joining each Text and End gives Bytes back exactly: "a\r\nb" becomes {"a", "\r\n"} and {"b",
// ""}. Empty input gives no lines, and a final line end adds no empty line after it.
std::vector<TLine> Lines(const std::string& Bytes) {
  std::vector<TLine> lines;
  std::size_t at = 0;
  while (at < Bytes.size()) {
    std::size_t end = Bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back({Bytes.substr(at), ""});
      break;
    }
    std::size_t next = end + 1;
    if (Bytes[end] == '\r' && next < Bytes.size() && Bytes[next] == '\n') ++next;
    lines.push_back({Bytes.substr(at, end - at), Bytes.substr(end, next - end)});
    at = next;
  }
  return lines;
}

// The section a line heads, as the reader takes it, or none.
bool SectionOf(const std::string& Line, std::string& Name) {
  std::string line = Trimmed(Line);
  if (line.empty() || line[0] != '[') return false;
  std::size_t close = line.find(']');
  // For "[ Main ] x" the bracket is at 7, so the 6 bytes from 1 are trimmed to "Main"; with no "]"
  // the rest of the line is the name.
  Name = Trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key a line sets, as the reader takes it, or none.
bool KeyOf(const std::string& Line, std::string& Name) {
  std::string line = Trimmed(Line);
  std::size_t equals = line.find('=');
  if (line.empty() || line[0] == ';' || equals == std::string::npos) return false;
  Name = Trimmed(line.substr(0, equals));
  return true;
}

// The file's bytes, or none for a missing file; false with the reason for one that cannot be
// written into.
bool ReadProfile(const std::string& FileName, std::string& Bytes, std::string& Reason) {
  int fd = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A missing file counts as an empty one, so the first write creates it.
    if (errno == ENOENT) return true;
    Reason = FileName + " cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) Reason = FileName + " is not a regular file";
  char buffer[8192];
  while (ok) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Reason = FileName + " cannot be read: " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else if (Bytes.size() + static_cast<std::size_t>(got) > MaxBytes) {
      Reason = FileName + " is too large for a settings file";
      ok = false;
    } else {
      Bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  // Single-byte text put among two-byte code units would garble the file, so either byte-order
  // mark refuses it.
  if (ok && (Bytes.starts_with("\xFF\xFE") || Bytes.starts_with("\xFE\xFF"))) {
    Reason = FileName + " holds UTF-16, which is only read";
    ok = false;
  }
  return ok;
}

// Makes the folders on the way to FileName.
void MakeFolders(const std::string& FileName) {
  // The search starts at 1 to pass over the root slash: "/a/b/c.ini" makes "/a", then "/a/b".
  // mkdir also fails for a folder that exists, so its result is not looked at.
  for (std::size_t slash = FileName.find('/', 1); slash != std::string::npos;
       slash = FileName.find('/', slash + 1))
    mkdir(FileName.substr(0, slash).c_str(), 0700);
}

}  // namespace

bool WritePrivateProfileString(const std::string& Section, const std::string& Key,
                               const std::string& Value, const std::string& FileName,
                               std::string& Reason) {
  // The reader drops blanks at the ends and one pair of equal quotes around a value, so a value
  // such as "'x'" would come back as "x". Such input is refused before the file is opened.
  if (Section.empty() || Key.empty() || Trimmed(Section) != Section || Trimmed(Key) != Key ||
      Trimmed(Value) != Value || !Readable(Section, "\r\n]") || !Readable(Key, "\r\n=") ||
      Key[0] == ';' || !Readable(Value, "\r\n") ||
      (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
       Value.back() == Value.front())) {
    Reason = "\"" + Section + "\", \"" + Key + "\" or \"" + Value +
             "\" would not read back from a profile file";
    return false;
  }
  std::string bytes;
  if (!ReadProfile(FileName, bytes, Reason)) return false;
  std::vector<TLine> lines = Lines(bytes);
  // New lines take the first line end found in the file, so a CR LF file stays one.
  std::string newline = "\n";
  for (const TLine& line : lines)
    if (!line.End.empty()) {
      newline = line.End;
      break;
    }
  const std::string entry = Key + "=" + Value;
  // The first section of that name: where it starts, and its last line that is not blank.
  std::size_t section = lines.size(), last = lines.size();
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (SectionOf(lines[i].Text, name)) {
      // The next header ends the search, so a later section of the same name is left alone, as the
      // reader never looks there.
      if (section != lines.size()) break;
      if (SameName(name, Section)) section = last = i;
      continue;
    }
    if (section == lines.size()) continue;
    if (KeyOf(lines[i].Text, name) && SameName(name, Key)) {
      // Only the text changes and the line keeps its own end; stopping here leaves later
      // duplicates of the key as they are.
      lines[i].Text = entry;
      done = true;
    } else if (!Trimmed(lines[i].Text).empty()) {
      // Blank lines do not move last, so a new key goes above the gap before the next section: in
      // "[A]", "x=1", "", "[B]" last is 1 and the entry is inserted at 2.
      last = i;
    }
  }
  if (!done) {
    // What goes after the file's last line needs a line end after it.
    bool atEnd = section == lines.size() || last + 1 == lines.size();
    // Otherwise "x=1" and a new "y=2" would run together as "x=1y=2".
    if (atEnd && !lines.empty() && lines.back().End.empty()) lines.back().End = newline;
    if (section == lines.size()) {
      if (!lines.empty() && !Trimmed(lines.back().Text).empty()) lines.push_back({"", newline});
      lines.push_back({"[" + Section + "]", newline});
      lines.push_back({entry, newline});
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, {entry, newline});
    }
  }
  std::string written;
  for (const TLine& line : lines) written += line.Text + line.End;
  MakeFolders(FileName);
  TReplaceResult result =
      ReplaceFile(FileName, 0644, [&written](const std::string& Temp, std::string& Why) {
        return WriteFileBytes(Temp, written, Why);
      });
  if (result.Status != TReplaceStatus::Replaced) {
    Reason = result.Message;
    return false;
  }
  return true;
}
