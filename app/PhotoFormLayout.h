#pragma once

// The parts of the photo window around the photo, in window pixels, for both its styles: the bar
// above the photo, the caption line and the band below it, and the people list's room.

namespace PhotoFormLayout {

constexpr int BarHeight = 20;
constexpr int CaptionHeight = 45;
constexpr int BandHeight = 10;
// Room for the people list's button at the right end of the caption line.
constexpr int PeopleButtonWidth = 110;
// The narrowest window that opens with the people list beside the photo, unless the user chose.
constexpr int MinListedWidth = 1000;

}  // namespace PhotoFormLayout
