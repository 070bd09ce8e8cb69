/*
 * Works out, from the whole file held in memory, the value a profile lookup must give, and
 * separately tells whether bytes are well-formed UTF-8. A lookup turns the text into UTF-8 if it
 * is marked as UTF-16, splits it into lines, finds the first section of the name and returns its
 * first matching key. Found values and defaults both end in Answer, which applies the buffer size.
 * Nothing is kept between calls.
 */
#include "ProfileModel.h"

#include <vector>

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// Text of blanks alone gives an empty string: first reaches the end and last stops there too.
std::string Trim(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && Blank(text[first])) first++;
  size_t last = text.size();
  while (last > first && Blank(text[last - 1])) last--;
  return text.substr(first, last - first);
}

// Only A to Z change, whatever the locale; bytes from 0x80 up must match exactly, so accented
// letters keep their case.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

bool SameName(const std::string& a, const std::string& b) {
  return Lower(a) == Lower(b);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    // Tested before the single characters, or CR LF would count as two line ends.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      i += 2;
    } else if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      i += 1;
    } else {
      line += text[i];
      i += 1;
    }
  }
  // The rest after the last line end is a line too, even when empty, so empty text gives one empty
  // line.
  lines.push_back(line);
  return lines;
}

// Six bits go into each byte after the first: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 little-endian bytes as UTF-8: a surrogate without its partner becomes U+FFFD, an odd
// last byte is dropped.
std::string Utf16ToUtf8(const std::string& bytes) {
  std::vector<uint32_t> units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<unsigned char>(bytes[i]) |
                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half brings ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // step of i below skips the second half.
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// The size counts the closing NUL: "abcdef" in 4 bytes gives "abc" and returns 3, and size 0 gives
// nothing. The cut is by bytes and may split a UTF-8 sequence.
TModelResult Answer(std::string text, uint32_t size) {
  TModelResult result;
  if (size == 0) return result;
  if (text.size() > size - 1) text.resize(size - 1);
  result.Text = text;
  result.Return = static_cast<uint32_t>(text.size());
  return result;
}

// Only spaces at the end go; a tab there stays and so do leading blanks. A null default counts as
// empty.
TModelResult Default(const char* def, uint32_t size) {
  std::string text = def ? def : "";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return Answer(text, size);
}

}  // namespace

TModelResult ModelProfileString(const std::string& file, const std::string& section,
                                const std::string& key, const char* def, uint32_t size) {
  std::string text = file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text = text.substr(3);
  else if (text.substr(0, 2) == "\xFF\xFE")
    text = Utf16ToUtf8(text.substr(2));

  bool inSection = false;
  for (const std::string& rawLine : SplitLines(text)) {
    std::string line = Trim(rawLine);
    if (line.empty()) continue;

    if (line[0] == '[') {
      if (inSection) break;  // only the first section of that name counts
      std::string name = line.substr(1);
      size_t close = name.find(']');
      // Without a closing bracket the rest of the line is the name.
      if (close != std::string::npos) name = name.substr(0, close);
      // The name in the file is trimmed but the one asked for is not, so a request with blanks at
      // its ends matches no section.
      if (SameName(Trim(name), section)) inSection = true;
      continue;
    }

    if (!inSection) continue;
    if (line[0] == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (!SameName(Trim(line.substr(0, equals)), key)) continue;

    std::string value = line.substr(equals + 1);
    // Cut before trimming, so blanks just ahead of the NUL go as well.
    size_t nul = value.find('\0');
    if (nul != std::string::npos) value = value.substr(0, nul);
    value = Trim(value);
    // One matching pair of quotes comes off, and blanks inside it stay. The length test keeps a
    // lone quote as a value.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    // A key with an empty value ends here with empty text; the default is for a key that was not
    // found.
    return Answer(value, size);
  }
  return Default(def, size);
}

bool ModelWellFormedUtf8(const std::string& text) {
  // The well-formed byte sequences, as the Unicode standard tabulates them: the lead byte's
  // range, then the range of each byte after it. C0, C1 and F5 to FF never occur; E0, ED, F0 and
  // F4 narrow the second byte so that overlong forms, surrogates and values past U+10FFFF have
  // no spelling.
  struct TRange {
    unsigned char First, Last;
  };
  struct TRow {
    TRange Lead;
    std::vector<TRange> Next;
  };
  static const TRange kTail{0x80, 0xBF};
  static const TRow kRows[] = {
      {{0x00, 0x7F}, {}},
      {{0xC2, 0xDF}, {kTail}},
      {{0xE0, 0xE0}, {{0xA0, 0xBF}, kTail}},
      {{0xE1, 0xEC}, {kTail, kTail}},
      {{0xED, 0xED}, {{0x80, 0x9F}, kTail}},
      {{0xEE, 0xEF}, {kTail, kTail}},
      {{0xF0, 0xF0}, {{0x90, 0xBF}, kTail, kTail}},
      {{0xF1, 0xF3}, {kTail, kTail, kTail}},
      {{0xF4, 0xF4}, {{0x80, 0x8F}, kTail, kTail}},
  };
  auto in = [](unsigned char c, TRange r) { return c >= r.First && c <= r.Last; };
  size_t i = 0;
  while (i < text.size()) {
    const TRow* row = nullptr;
    // The lead ranges do not overlap, so at most one row fits and the loop needs no early end.
    for (const TRow& candidate : kRows)
      if (in(static_cast<unsigned char>(text[i]), candidate.Lead)) row = &candidate;
    // No row means a byte that cannot start a character; the second test refuses a sequence cut
    // off by the end of the text and keeps the reads below in range.
    if (!row || i + 1 + row->Next.size() > text.size()) return false;
    for (size_t k = 0; k < row->Next.size(); ++k)
      if (!in(static_cast<unsigned char>(text[i + 1 + k]), row->Next[k])) return false;
    i += 1 + row->Next.size();
  }
  return true;
}
