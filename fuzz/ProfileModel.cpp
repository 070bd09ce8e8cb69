#include "ProfileModel.h"

#include <vector>

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && Blank(text[first])) first++;
  size_t last = text.size();
  while (last > first && Blank(text[last - 1])) last--;
  return text.substr(first, last - first);
}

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
  lines.push_back(line);
  return lines;
}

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

TModelResult Answer(std::string text, uint32_t size) {
  TModelResult result;
  if (size == 0) return result;
  if (text.size() > size - 1) text.resize(size - 1);
  result.Text = text;
  result.Return = static_cast<uint32_t>(text.size());
  return result;
}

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
      if (close != std::string::npos) name = name.substr(0, close);
      if (SameName(Trim(name), section)) inSection = true;
      continue;
    }

    if (!inSection) continue;
    if (line[0] == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (!SameName(Trim(line.substr(0, equals)), key)) continue;

    std::string value = line.substr(equals + 1);
    size_t nul = value.find('\0');
    if (nul != std::string::npos) value = value.substr(0, nul);
    value = Trim(value);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    return Answer(value, size);
  }
  return Default(def, size);
}

bool ModelWellFormedUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t code = c;
    if (c >= 0xF0) {
      length = 4;
      code = c & 0x07;
    } else if (c >= 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0x80) {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}
