#pragma once

// Colours: a 32-bit value. With the top bit clear it is 0x00BBGGRR (red in the low byte); with it
// set it names a system colour whose index is in the low bits.

#include <cstdint>

using TColor = int32_t;

constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | index);
}

constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clNavy = 0x00800000;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0;

constexpr TColor RGB(int r, int g, int b) {
  return r | (g << 8) | (b << 16);
}
constexpr int GetRValue(TColor c) {
  return c & 0xFF;
}
constexpr int GetGValue(TColor c) {
  return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c) {
  return (c >> 16) & 0xFF;
}

// The 24-bit colour that `c` stands for: system colours are looked up in the system palette.
TColor ColorToRGB(TColor c);
