#include "WindowGeometry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "IniFile.h"
#include "ReplaceFile.h"

namespace {

const char* const Section = "window";

std::string Lower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

std::string Trimmed(const std::string& Text) {
  std::size_t from = Text.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  return Text.substr(from, Text.find_last_not_of(" \t\r") - from + 1);
}

// Makes the folders of Path that are missing.
void MakeFolders(const std::string& Path) {
  for (std::size_t at = Path.find('/', 1); at != std::string::npos; at = Path.find('/', at + 1))
    mkdir(Path.substr(0, at).c_str(), 0700);
}

// The file's text with Key in Section set to Value: the key's line replaced where it is, or added
// at the end of the section, or a new section at the end.
std::string WithKey(const std::string& Text, const std::string& Key, const std::string& Value) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The new line ends as the file's lines do.
  bool crlf = !lines.empty() && !lines[0].empty() && lines[0].back() == '\r';
  std::string entry = Key + "=" + Value + (crlf ? "\r" : "");
  std::ptrdiff_t section = -1, end = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = Trimmed(lines[i]);
    if (!line.empty() && line[0] == '[') {
      if (section >= 0 && end < 0) end = static_cast<std::ptrdiff_t>(i);
      std::size_t close = line.find(']');
      if (section < 0 && Lower(Trimmed(line.substr(1, close - 1))) == Section)
        section = static_cast<std::ptrdiff_t>(i);
      continue;
    }
    std::size_t equals = line.find('=');
    if (section >= 0 && end < 0 && equals != std::string::npos && line[0] != ';' &&
        Lower(Trimmed(line.substr(0, equals))) == Lower(Key)) {
      lines[i] = entry;
      section = -2;
      break;
    }
  }
  if (section >= 0) {
    std::size_t at = end < 0 ? lines.size() : static_cast<std::size_t>(end);
    // After the section's last line that is not blank.
    while (at > static_cast<std::size_t>(section) + 1 && Trimmed(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
  } else if (section == -1) {
    if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.push_back("");
    lines.push_back(std::string("[") + Section + "]");
    lines.push_back(entry);
  }
  std::string result;
  for (const std::string& line : lines) result += line + "\n";
  return result;
}

}  // namespace

std::string ScreenKey(const std::string& Name, int Width, int Height) {
  std::string key;
  for (char c : Name) key += (c == '=' || c == '[' || c == ']' || c == ';' || c <= ' ') ? '_' : c;
  return (key.empty() ? "screen" : key) + "@" + std::to_string(Width) + "x" +
         std::to_string(Height);
}

std::optional<TWindowGeometry> ReadWindowGeometry(const std::string& File, const std::string& Key) {
  std::string value = TIniFile(File).ReadString(Section, Key, "");
  TWindowGeometry geometry;
  int maximized = 0;
  char rest = 0;
  if (std::sscanf(value.c_str(), "%d,%d,%d,%d,%d%c", &geometry.Left, &geometry.Top, &geometry.Width,
                  &geometry.Height, &maximized, &rest) != 5 ||
      geometry.Width <= 0 || geometry.Height <= 0 || (maximized != 0 && maximized != 1))
    return std::nullopt;
  geometry.Maximized = maximized == 1;
  return geometry;
}

bool WriteWindowGeometry(const std::string& File, const std::string& Key,
                         const TWindowGeometry& Geometry, std::string& Reason) {
  std::string text;
  if (std::ifstream in{File, std::ios::binary}) {
    std::ostringstream read;
    read << in.rdbuf();
    text = read.str();
  }
  std::string value = std::to_string(Geometry.Left) + "," + std::to_string(Geometry.Top) + "," +
                      std::to_string(Geometry.Width) + "," + std::to_string(Geometry.Height) + "," +
                      (Geometry.Maximized ? "1" : "0");
  std::string bytes = WithKey(text, Key, value);
  MakeFolders(File);
  TReplaceResult result =
      ReplaceFile(File, 0600, [&](const std::string& TempPath, std::string& Why) {
        return WriteFileBytes(TempPath, bytes, Why);
      });
  Reason = result.Message;
  return result.Status == TReplaceStatus::Replaced;
}

TWindowGeometry FitInto(const TWindowGeometry& Geometry, const TRect& Area) {
  TWindowGeometry fitted = Geometry;
  fitted.Width = std::clamp(Geometry.Width, 1, std::max(1, Area.Width()));
  fitted.Height = std::clamp(Geometry.Height, 1, std::max(1, Area.Height()));
  fitted.Left = std::clamp(Geometry.Left, Area.Left, Area.Right - fitted.Width);
  fitted.Top = std::clamp(Geometry.Top, Area.Top, Area.Bottom - fitted.Height);
  return fitted;
}
