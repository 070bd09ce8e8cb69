// The title bar, its close button and the logo at its left end.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "pictures.h"

namespace pictures {

namespace {

constexpr int kBarWidth = 784;
constexpr int kBarHeight = 20;
constexpr int kButtonSize = 20;

const Rgb kDeepBlue = hex(0x1B3568);
const Rgb kLightBlue = hex(0x4A7FC1);

// The bar's colour at x, before its vertical relief.
Rgb bar_base(float x) {
  const float t = std::pow(std::clamp(x / kBarWidth, 0.0f, 1.0f), 0.8f);
  return mix(kDeepBlue, kLightBlue, t);
}

// Brightness across the bar's height: raised when released, sunken when pressed.
float relief(float y, float height, bool pressed) {
  const float t = y / height;
  if (pressed) return 0.74f + 0.14f * smoothstep(0.0f, 0.6f, t);
  return 1.12f - 0.2f * smoothstep(0.0f, 1.0f, t);
}

Shader bar_shader(float height, bool pressed) {
  return [=](V2 p) { return scale(bar_base(p.x), relief(p.y, height, pressed)); };
}

// A light line along the top edge and a dark one along the bottom (swapped when pressed).
void bevel(Canvas& c, float width, float height, bool pressed) {
  const Shape top = round_rect({0, 0, width, 1}, 0);
  const Shape low = round_rect({0, height - 1, width, height}, 0);
  if (pressed) {
    c.darken(top, 0.45f, 0);
    c.darken(round_rect({0, 1, width, 3}, 0), 0.2f, 1.5f);
    c.paint(low, hex(0xFFFFFF), 0.12f);
  } else {
    c.paint(round_rect({0, 1, width, 2}, 0), hex(0xFFFFFF), 0.3f);
    c.paint(top, hex(0xFFFFFF), 0.12f);
    c.darken(low, 0.4f, 0);
  }
}

}  // namespace

Image render_bar(bool pressed, int density) {
  Canvas c(kBarWidth, kBarHeight, 2, density);
  c.fill(bar_shader(kBarHeight, pressed));
  if (!pressed) {
    // A soft sheen over the upper half.
    c.paint(round_rect({0, 1, kBarWidth, 10}, 0), hex(0xFFFFFF), 0.07f, 3);
  }
  bevel(c, kBarWidth, kBarHeight, pressed);
  return c.result(0, 0);
}

Image render_close(bool pressed, int density) {
  Canvas c(kButtonSize, kButtonSize, 4, density);
  // The button sits at the right end of the bar and continues its colours.
  constexpr float kRight = kBarWidth - kButtonSize;
  c.fill([](V2 p) { return scale(bar_base(kRight + p.x), relief(p.y, kBarHeight, false)); });
  const Shape face = round_rect({2, 2, 18, 18}, 3.5f);
  c.darken(moved(face, {0.5f, 0.8f}), 0.35f, 1.2f);
  const Rgb base = bar_base(kBarWidth - 10);
  c.paint(face, [=](V2 p) {
    const float t = clamp01((p.y - 2) / 16);
    return pressed ? scale(base, 0.68f + 0.16f * t) : scale(base, 1.22f - 0.3f * t);
  });
  c.paint(ring(face, 0.5f), hex(0x10244A), 0.7f);
  if (!pressed) c.paint(ring(round_rect({3, 3, 17, 17}, 2.8f), 0.4f), hex(0xFFFFFF), 0.18f);
  const V2 shift = pressed ? V2{0.6f, 0.6f} : V2{0, 0};
  const Rgb cross = pressed ? hex(0xDCE4F0) : hex(0xFFFFFF);
  for (const auto& [a, b] :
       {std::pair{V2{6.5f, 6.5f}, V2{13.5f, 13.5f}}, std::pair{V2{13.5f, 6.5f}, V2{6.5f, 13.5f}}}) {
    c.darken(capsule(a + shift + V2{0.4f, 0.6f}, b + shift + V2{0.4f, 0.6f}, 1.2f), 0.35f, 0.8f);
    c.paint(capsule(a + shift, b + shift, 1.15f), cross);
  }
  return c.result(0, 0);
}

Image render_logo(int density) {
  constexpr int kLogoWidth = 80;
  constexpr int kLogoHeight = 28;
  Canvas c(kLogoWidth, kLogoHeight, 4, density);
  // A darker tab at the left end of the bar; its top four rows are hidden under the window edge,
  // so the drawing lives in rows 4..27.
  c.fill([](V2 p) {
    const float t = clamp01((p.y - 4) / 24);
    return scale(mix(hex(0x27498A), hex(0x132650), t), 1 - 0.1f * clamp01(p.x / 80));
  });
  c.paint(round_rect({0, 4, kLogoWidth, 14}, 0), hex(0xFFFFFF), 0.06f, 3);
  c.darken(round_rect({kLogoWidth - 2.5f, 0, kLogoWidth - 1, kLogoHeight}, 0), 0.35f, 0);
  c.paint(round_rect({kLogoWidth - 1, 0, kLogoWidth, kLogoHeight}, 0), hex(0x8FB4E6), 0.6f);
  c.paint(round_rect({0, kLogoHeight - 1, kLogoWidth, kLogoHeight}, 0), hex(0x8FB4E6), 0.45f);

  // A lens with an aperture.
  const V2 lens{15, 16};
  c.darken(circle(lens + V2{0.6f, 0.9f}, 10), 0.4f, 1.5f);
  c.paint(circle(lens, 10), vertical(6, hex(0xF8D77A), 26, hex(0xC38E2A)));
  c.paint(circle(lens, 7.6f), vertical(8, hex(0x1C3460), 24, hex(0x0C1A36)));
  std::vector<V2> blades;
  for (int i = 0; i < 6; ++i) {
    const float angle = 0.35f + static_cast<float>(i) * 3.14159265f / 3;
    blades.push_back(lens + V2{4.4f * std::cos(angle), 4.4f * std::sin(angle)});
  }
  c.paint(polygon(blades), vertical(11, hex(0x9CC8F2), 21, hex(0x3C78C4)));
  for (const V2& corner : blades) {
    c.paint(capsule(corner, lens + (corner - lens) * 1.65f, 0.35f), hex(0x36507E), 0.8f);
  }
  c.paint(circle(lens + V2{-2.2f, -2.4f}, 1.3f), hex(0xFFFFFF), 0.85f);

  // "foto" drawn with strokes.
  const Rgb ink = hex(0xFFFFFF);
  const float w = 1.35f;
  const float base = 23.5f;
  const float mid = 18.5f;
  auto letter_o = [&](float x) {
    c.darken(ring(ellipse({x + 0.5f, mid + 0.7f}, {4.0f, 4.4f}), w), 0.35f, 0.8f);
    c.paint(ring(ellipse({x, mid}, {4.0f, 4.4f}), w), ink);
  };
  auto strokes = [&](std::initializer_list<std::pair<V2, V2>> lines, float dx) {
    for (const auto& [a, b] : lines) {
      c.darken(capsule(a + V2{dx + 0.5f, 0.7f}, b + V2{dx + 0.5f, 0.7f}, w), 0.35f, 0.8f);
    }
    for (const auto& [a, b] : lines) c.paint(capsule(a + V2{dx, 0}, b + V2{dx, 0}, w), ink);
  };
  // f: a stem with a hooked top and a crossbar.
  strokes({{{0, base}, {0, 9.5f}},
           {{0, 9.5f}, {1.5f, 7.2f}},
           {{1.5f, 7.2f}, {4.2f, 7.0f}},
           {{-2.6f, 13.6f}, {3.2f, 13.6f}}},
          33);
  letter_o(44);
  // t: a stem with a crossbar and a foot turning right.
  strokes({{{0, 9.0f}, {0, 21.2f}},
           {{0, 21.2f}, {1.6f, base}},
           {{1.6f, base}, {3.6f, base}},
           {{-2.6f, 13.6f}, {3.4f, 13.6f}}},
          54.5f);
  letter_o(67);
  return c.result(0, 0);
}

}  // namespace pictures
