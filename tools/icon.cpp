// The window icon: a small camera, 32 x 32 pixels in 16 colours (one of them transparent).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pictures.h"

namespace pictures {

namespace {

constexpr int kSize = 32;

// The code characters go unescaped into C string literals, so neither a double quote nor a
// backslash can serve as one, and two entries sharing a code would make the rows ambiguous.
struct PaletteEntry {
  char code;
  uint32_t colour;
};

// The first entry is transparent.
constexpr std::array<PaletteEntry, 16> kPalette = {{
    {' ', 0x000000},
    {'.', 0x1E2226},
    {'+', 0x3A4046},
    {'@', 0x565E66},
    {'#', 0x78818A},
    {'$', 0xA4ADB5},
    {'%', 0xD3D9DE},
    {'&', 0xFFFFFF},
    {'*', 0x0E2A4A},
    {'=', 0x1F5A94},
    {'-', 0x3C8AD6},
    {';', 0x8CC4F2},
    {'>', 0xD8402F},
    {',', 0xF2C230},
    {'\'', 0x2B3036},
    {')', 0x8A2A20},
}};

// Weighted squared distance, green counting most, as in the usual luma weights. Callers only
// compare results, so no square root is taken.
float distance2(Rgb a, Rgb b) {
  const float dr = a.r - b.r;
  const float dg = a.g - b.g;
  const float db = a.b - b.b;
  return 0.3f * dr * dr + 0.59f * dg * dg + 0.11f * db * db;
}

// The search starts at entry 1, so a covered pixel can't turn transparent: pure black maps to '.',
// although entry 0 holds 0x000000. On a tie the lower index stays, because the comparison is
// strict.
size_t nearest(const uint8_t* rgb) {
  const Rgb c{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
  size_t best = 1;
  for (size_t i = 2; i < kPalette.size(); ++i) {
    if (distance2(c, hex(kPalette[i].colour)) < distance2(c, hex(kPalette[best].colour))) best = i;
  }
  return best;
}

// The whole canvas starts in the outline colour, so the rim between these shapes and the slightly
// larger ones of draw_mask() comes out as a dark contour.
void draw_camera(Canvas& c) {
  const Rgb outline = hex(0x1E2226);
  c.fill(solid(outline));
  // Viewfinder hump, shutter button and the body.
  c.paint(round_rect({10.5f, 4.5f, 21.5f, 10.5f}, 1.5f),
          vertical(5, hex(0x78818A), 10, hex(0x565E66)));
  c.paint(round_rect({11.5f, 5.5f, 20.5f, 7}, 0.8f), hex(0xA4ADB5));
  c.paint(round_rect({23, 6, 27.5f, 10}, 1.2f), vertical(6, hex(0xD8402F), 10, hex(0x8A2A20)));
  const Shape body = round_rect({2.5f, 9.5f, 29.5f, 27.5f}, 3);
  c.paint(body, vertical(9.5f, hex(0x78818A), 27.5f, hex(0x3A4046)));
  c.paint(round_rect({2.5f, 14, 29.5f, 24}, 0), hex(0x2B3036));
  c.paint(round_rect({3.5f, 10.5f, 28.5f, 12}, 1), hex(0xA4ADB5), 0.9f);
  c.paint(ring(body, 0.55f), outline);
  // Flash window.
  c.paint(round_rect({4.5f, 11, 9, 13.5f}, 0.6f), hex(0xF2C230));
  // Lens.
  const V2 lens{17, 18.5f};
  c.paint(circle(lens, 8), outline);
  c.paint(circle(lens, 7.2f), vertical(11, hex(0xD3D9DE), 26, hex(0x565E66)));
  c.paint(circle(lens, 5.4f), hex(0x0E2A4A));
  c.paint(circle(lens, 3.7f), vertical(15, hex(0x3C8AD6), 22, hex(0x1F5A94)));
  c.paint(subtract(circle(lens, 3.7f), circle(lens + V2{1.2f, 1.2f}, 3.4f)), hex(0x8CC4F2));
  c.paint(circle(lens + V2{-1.6f, -1.7f}, 1.1f), hex(0xFFFFFF));
}

// A canvas has no alpha channel, so coverage is drawn separately, white on black. These shapes
// must enclose those of draw_camera(), or the camera's edge is cut off.
void draw_mask(Canvas& c) {
  c.fill(solid({0, 0, 0}));
  const Rgb white{1, 1, 1};
  c.paint(round_rect({10, 4, 22, 11}, 1.8f), white);
  c.paint(round_rect({22.5f, 5.5f, 28, 11}, 1.4f), white);
  c.paint(round_rect({2, 9, 30, 28}, 3.3f), white);
  c.paint(circle({17, 18.5f}, 8.5f), white);
}

}  // namespace

std::string render_icon_xpm() {
  Canvas colour(kSize, kSize, 4);
  draw_camera(colour);
  Canvas mask(kSize, kSize, 4);
  draw_mask(mask);
  const Image pixels = colour.result(0, 0);
  const Image cover = mask.result(0, 0);

  std::array<bool, kPalette.size()> used{};
  std::string rows;
  for (int y = 0; y < kSize; ++y) {
    rows += "\"";
    for (int x = 0; x < kSize; ++x) {
      const size_t at = (static_cast<size_t>(y) * kSize + x) * 3;
      // The mask is grey, so its red channel is enough. Pixels less than about half covered become
      // entry 0.
      const size_t index = cover.rgb[at] < 128 ? 0 : nearest(&pixels.rgb[at]);
      used[index] = true;
      rows += kPalette[index].code;
    }
    // The last row gets no comma; it closes the array.
    rows += y + 1 < kSize ? "\",\n" : "\"\n";
  }
  // Every entry, the transparent one included, must occur in the picture. A change to the drawing
  // or palette that loses a colour stops the generator here.
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) {
      std::fprintf(stderr, "icon: colour %zu is not used\n", i);
      std::abort();
    }
  }

  std::string text = "/* XPM */\nstatic const char* const foto_xpm[] = {\n";
  // Width, height, colours and characters per pixel; these literals must follow kSize and
  // kPalette.
  text += "\"32 32 16 1\",\n";
  for (size_t i = 0; i < kPalette.size(); ++i) {
    // The longest line takes 15 characters and the terminating zero.
    char line[32];
    if (i == 0) {
      std::snprintf(line, sizeof line, "\"%c c None\",\n", kPalette[i].code);
    } else {
      std::snprintf(line, sizeof line, "\"%c c #%06X\",\n", kPalette[i].code,
                    static_cast<unsigned>(kPalette[i].colour));
    }
    text += line;
  }
  text += rows;
  text += "};\n";
  return text;
}

}  // namespace pictures
