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
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text = text.substr(3);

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
