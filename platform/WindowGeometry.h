#pragma once

// Where a sizeable window was and how large, remembered in the settings file for each screen
// (section "window", a key per screen: its name and size), and kept within the screen's free
// area when it is used again.

#include <optional>
#include <string>

#include "Types.h"

struct TWindowGeometry {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maximized = false;
  bool operator==(const TWindowGeometry&) const = default;
};

// The key under which a window on the screen called Name, Width x Height, is remembered.
std::string ScreenKey(const std::string& Name, int Width, int Height);

// The geometry remembered in the settings file File for the screen Key, if any (and well formed).
std::optional<TWindowGeometry> ReadWindowGeometry(const std::string& File, const std::string& Key);
// Remembers Geometry for the screen Key, keeping every other line of the file as it was (the
// file and its folder are made when missing); false, with the reason, when it cannot be written.
bool WriteWindowGeometry(const std::string& File, const std::string& Key,
                         const TWindowGeometry& Geometry, std::string& Reason);

// The geometry made to fit the free area Area: no larger than it, and moved into it.
TWindowGeometry FitInto(const TWindowGeometry& Geometry, const TRect& Area);
