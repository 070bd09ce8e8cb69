/*
 * Stores a window's place as one line of five numbers per screen and reads it back. ScreenKey
 * makes the key that the reader and writer share, and both use the same field order: left, top,
 * width, height, maximized. FitInto is separate, so what is read has not yet been fitted to any
 * screen.
 */
#include "WindowGeometry.h"

#include <algorithm>
#include <cstdio>

#include "IniFile.h"
#include "ProfileWrite.h"

namespace {

const char* const Section = "window";

}  // namespace

std::string ScreenKey(const std::string& Name, int Width, int Height) {
  std::string key;
  // Characters with a meaning in the settings file, and blanks, become underscores: "HDMI 1" at
  // 1920 by 1080 gives "HDMI_1@1920x1080".
  for (char c : Name) key += (c == '=' || c == '[' || c == ']' || c == ';' || c <= ' ') ? '_' : c;
  return (key.empty() ? "screen" : key) + "@" + std::to_string(Width) + "x" +
         std::to_string(Height);
}

std::optional<TWindowGeometry> ReadWindowGeometry(const std::string& File, const std::string& Key) {
  std::string value = TIniFile(File).ReadString(Section, Key, "");
  TWindowGeometry geometry;
  int maximized = 0;
  char rest = 0;
  // The final %c catches trailing text: "10,20,800,600,1x" converts six items, not five, and is
  // refused.
  if (std::sscanf(value.c_str(), "%d,%d,%d,%d,%d%c", &geometry.Left, &geometry.Top, &geometry.Width,
                  &geometry.Height, &maximized, &rest) != 5 ||
      geometry.Width <= 0 || geometry.Height <= 0 || (maximized != 0 && maximized != 1))
    return std::nullopt;
  geometry.Maximized = maximized == 1;
  return geometry;
}

bool WriteWindowGeometry(const std::string& File, const std::string& Key,
                         const TWindowGeometry& Geometry, std::string& Reason) {
  std::string value = std::to_string(Geometry.Left) + "," + std::to_string(Geometry.Top) + "," +
                      std::to_string(Geometry.Width) + "," + std::to_string(Geometry.Height) + "," +
                      (Geometry.Maximized ? "1" : "0");
  return WritePrivateProfileString(Section, Key, value, File, Reason);
}

TWindowGeometry FitInto(const TWindowGeometry& Geometry, const TRect& Area) {
  TWindowGeometry fitted = Geometry;
  // The size comes first because the limits of the position depend on it: in an area from 0 to
  // 1000, a width of 1200 at 50 becomes 1000 at 0.
  fitted.Width = std::clamp(Geometry.Width, 1, std::max(1, Area.Width()));
  fitted.Height = std::clamp(Geometry.Height, 1, std::max(1, Area.Height()));
  fitted.Left = std::clamp(Geometry.Left, Area.Left, Area.Right - fitted.Width);
  fitted.Top = std::clamp(Geometry.Top, Area.Top, Area.Bottom - fitted.Height);
  return fitted;
}
