#pragma once

// A small painting library for the picture generator: shapes described by signed distance
// functions, painted with anti-aliased (or deliberately soft) edges onto a supersampled
// floating point canvas, which is finally averaged down to 8-bit RGB.

#include <cstdint>
#include <functional>
#include <vector>

namespace pictures {

struct V2 {
  float x = 0;
  float y = 0;
};

inline V2 operator+(V2 a, V2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, float k) {
  return {a.x * k, a.y * k};
}
float dot(V2 a, V2 b);
float length(V2 a);
V2 rotate(V2 p, float radians);

// A colour with channels 0..1 (sRGB values, not linear light).
struct Rgb {
  float r = 0;
  float g = 0;
  float b = 0;
};

Rgb hex(uint32_t rrggbb);
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb c, float k);
float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);

// Axis-aligned bounds in picture pixels.
struct Box {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
};

// A region: bounds that contain it and its signed distance (negative inside), in picture pixels.
struct Shape {
  Box box;
  std::function<float(V2)> sdf;
};

Shape ellipse(V2 centre, V2 radii);
Shape circle(V2 centre, float radius);
Shape round_rect(Box box, float radius);
Shape capsule(V2 a, V2 b, float radius);
Shape polygon(std::vector<V2> points);
// Everything on the side of the line through `point` that `outward` points away from.
Shape half_plane(V2 point, V2 outward);

Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape ring(Shape s, float half_width);
Shape grow(Shape s, float distance);
Shape moved(Shape s, V2 offset);
Shape turned(Shape s, V2 pivot, float radians);

using Shader = std::function<Rgb(V2)>;

Shader solid(Rgb c);
Shader vertical(float y0, Rgb c0, float y1, Rgb c1);
Shader horizontal(float x0, Rgb c0, float x1, Rgb c1);

// 8-bit RGB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

class Canvas {
 public:
  // A picture of width x height picture pixels, drawn with density x density image pixels for
  // each of them, each image pixel sampled supersample x supersample times. Shapes, feathers and
  // blurs are given in picture pixels whatever the density.
  Canvas(int width, int height, int supersample, int density = 1);

  int width() const { return width_; }
  int height() const { return height_; }

  void fill(const Shader& shade);
  // Paints `shape`; its edge fades over `feather` picture pixels (at least one sample).
  void paint(const Shape& shape, const Shader& shade, float opacity = 1, float feather = 0);
  void paint(const Shape& shape, Rgb colour, float opacity = 1, float feather = 0);
  // Multiplies what lies under `shape` by (1 - strength): shadows and shading.
  void darken(const Shape& shape, float strength, float feather);
  // Multiplies every sample by factor(position) per channel.
  void tone(const std::function<Rgb(V2)>& factor);
  // An approximately Gaussian blur with the given radius in picture pixels.
  void blur(float radius);

  // Averages the samples of each image pixel and adds a faint fixed-seed grain (in 8-bit levels):
  // an image of width * density x height * density pixels.
  Image result(float grain, uint32_t seed) const;

 private:
  struct Span {
    int i0, i1, j0, j1;
  };
  Span span(const Box& box, float margin) const;
  V2 position(int i, int j) const;
  // One box-filter pass along `lines` lines of `length` samples each: line l starts at sample
  // l * line_step, and its samples lie sample_step apart (rows: sw_ and 1; columns: 1 and sw_).
  void box_blur(int radius, int lines, int length, size_t line_step, size_t sample_step);

  int width_;
  int height_;
  int ss_;
  int density_;
  float k_;  // samples per picture pixel along either axis
  int sw_;
  int sh_;
  std::vector<Rgb> samples_;
};

}  // namespace pictures
