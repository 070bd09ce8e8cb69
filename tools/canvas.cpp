/*
 * Draws pictures from signed distances: a Shape pairs a box with a function that is negative
 * inside the outline, zero on it and positive outside, and a Shader gives the colour at a point.
 * Shapes are built and combined first, then handed to Canvas, whose painting calls visit just the
 * samples near the shape's box, so a box must contain its whole shape. Canvas blends in call order
 * into one float sample buffer finer than the output, and result() averages that buffer down to
 * bytes. Shapes and shaders work in canvas units; only Canvas converts to samples.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pictures {

namespace {

// Stands in for infinity. Boxes built up point by point start inverted, from kFar to -kFar, so the
// first union yields exactly that point.
constexpr float kFar = 1e6f;

Box union_box(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Boxes that lie apart give an inverted box: 0..10 and 20..30 become x0 = 20, x1 = 10. Loops over
// such a span run zero times once the gap exceeds the margins.
Box common_box(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box grown_box(const Box& b, float d) {
  return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d};
}

// A small integer hash, used for grain so the output does not depend on the standard library.
uint32_t mix_bits(uint32_t v) {
  // Each step can be undone, so different inputs keep different outputs; zero stays zero.
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  v ^= v >> 16;
  return v;
}

}  // namespace

float dot(V2 a, V2 b) {
  return a.x * b.x + a.y * b.y;
}
float length(V2 a) {
  return std::sqrt(dot(a, a));
}

// A positive angle turns +x towards +y: (1, 0) by a quarter turn becomes (0, 1).
V2 rotate(V2 p, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

Rgb hex(uint32_t rrggbb) {
  return {static_cast<float>((rrggbb >> 16) & 0xff) / 255.0f,
          static_cast<float>((rrggbb >> 8) & 0xff) / 255.0f,
          static_cast<float>(rrggbb & 0xff) / 255.0f};
}

// t is not limited here; values outside 0..1 overshoot both colours, so callers clamp first.
Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, float k) {
  return {c.r * k, c.g * k, c.b * k};
}

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

// The edges must differ. With edge0 above edge1 the curve falls instead of rising.
float smoothstep(float edge0, float edge1, float v) {
  const float t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

Shape ellipse(V2 centre, V2 radii) {
  Box box{centre.x - radii.x, centre.y - radii.y, centre.x + radii.x, centre.y + radii.y};
  return {box, [centre, radii](V2 p) {
            // A close approximation of the distance to an ellipse, exact on its axes.
            const V2 q = p - centre;
            // k0 is 1 on the outline, and k1 scales it back to a length. With radii 4 and 2, the
            // point (6, 0) from the centre gives k0 = 1.5, k1 = 0.375 and a distance of 2.
            const float k0 = length({q.x / radii.x, q.y / radii.y});
            const float k1 = length({q.x / (radii.x * radii.x), q.y / (radii.y * radii.y)});
            // At the centre the formula would be 0 / 0; the nearest outline there is the smaller
            // radius away.
            if (k1 < 1e-6f) return -std::min(radii.x, radii.y);
            return k0 * (k0 - 1.0f) / k1;
          }};
}

Shape circle(V2 centre, float radius) {
  Box box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
  return {box, [centre, radius](V2 p) { return length(p - centre) - radius; }};
}

Shape round_rect(Box box, float radius) {
  const V2 centre{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
  const V2 half{(box.x1 - box.x0) / 2, (box.y1 - box.y0) / 2};
  // A larger radius would make the corner circles overlap; at the cap the short sides become half
  // circles.
  radius = std::min({radius, half.x, half.y});
  return {box, [centre, half, radius](V2 p) {
            // Symmetry folds the point into one quadrant, measured from the corner circle's
            // centre. For half sizes 10 and 5 and radius 2, the middle gives q = (-8, -3) and the
            // distance -3 - 2 = -5.
            const V2 q{std::abs(p.x - centre.x) - half.x + radius,
                       std::abs(p.y - centre.y) - half.y + radius};
            const float outside = length({std::max(q.x, 0.0f), std::max(q.y, 0.0f)});
            return outside + std::min(std::max(q.x, q.y), 0.0f) - radius;
          }};
}

Shape capsule(V2 a, V2 b, float radius) {
  Box box{std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius, std::max(a.x, b.x) + radius,
          std::max(a.y, b.y) + radius};
  return {box, [a, b, radius](V2 p) {
            const V2 pa = p - a;
            const V2 ba = b - a;
            const float len2 = dot(ba, ba);
            // h is the place of the nearest point along the segment, 0 at a and 1 at b. Equal ends
            // take h = 0, which leaves a circle.
            const float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
            return length(pa - ba * h) - radius;
          }};
}

// Needs at least one point. The last point joins the first by itself, and areas enclosed twice
// count as outside, since every edge crossing flips the sign.
Shape polygon(std::vector<V2> points) {
  Box box{kFar, kFar, -kFar, -kFar};
  for (const V2& v : points) box = union_box(box, {v.x, v.y, v.x, v.y});
  return {box, [points = std::move(points)](V2 p) {
            // Distances stay squared through the loop, so one root at the end is enough.
            float d = dot(p - points[0], p - points[0]);
            float sign = 1;
            const size_t n = points.size();
            for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
              const V2 e = points[j] - points[i];
              const V2 w = p - points[i];
              const float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
              const V2 b = w - e * h;
              d = std::min(d, dot(b, b));
              // One end of the edge's y range counts and the other does not, so a ray through a
              // corner shared by two edges is not counted twice.
              const bool c1 = p.y >= points[i].y;
              const bool c2 = p.y < points[j].y;
              const bool c3 = e.x * w.y > e.y * w.x;
              if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
            }
            return sign * std::sqrt(d);
          }};
}

// The inside lies opposite to outward, which must not be zero; dividing by its length keeps
// distances in canvas units.
Shape half_plane(V2 point, V2 outward) {
  const float len = length(outward);
  const V2 n{outward.x / len, outward.y / len};
  return {{-kFar, -kFar, kFar, kFar}, [point, n](V2 p) { return dot(p - point, n); }};
}

Shape unite(Shape a, Shape b) {
  return {union_box(a.box, b.box),
          [sa = std::move(a.sdf), sb = std::move(b.sdf)](V2 p) { return std::min(sa(p), sb(p)); }};
}

Shape intersect(Shape a, Shape b) {
  return {common_box(a.box, b.box),
          [sa = std::move(a.sdf), sb = std::move(b.sdf)](V2 p) { return std::max(sa(p), sb(p)); }};
}

// Negating b's distance swaps its inside and outside. Cutting never enlarges a, so a's box still
// holds.
Shape subtract(Shape a, Shape b) {
  return {a.box,
          [sa = std::move(a.sdf), sb = std::move(b.sdf)](V2 p) { return std::max(sa(p), -sb(p)); }};
}

// The band reaches half_width to both sides of the outline, hence the grown box.
Shape ring(Shape s, float half_width) {
  return {grown_box(s.box, half_width),
          [sdf = std::move(s.sdf), half_width](V2 p) { return std::abs(sdf(p)) - half_width; }};
}

// A negative distance shrinks the shape; the box then stays as it was, which is larger than needed
// but still contains it.
Shape grow(Shape s, float distance) {
  return {grown_box(s.box, std::max(distance, 0.0f)),
          [sdf = std::move(s.sdf), distance](V2 p) { return sdf(p) - distance; }};
}

Shape moved(Shape s, V2 offset) {
  Box box{s.box.x0 + offset.x, s.box.y0 + offset.y, s.box.x1 + offset.x, s.box.y1 + offset.y};
  return {box, [sdf = std::move(s.sdf), offset](V2 p) { return sdf(p - offset); }};
}

Shape turned(Shape s, V2 pivot, float radians) {
  // The bounds of the turned box corners contain the turned shape.
  Box box{kFar, kFar, -kFar, -kFar};
  const Box& b = s.box;
  for (V2 corner : {V2{b.x0, b.y0}, V2{b.x1, b.y0}, V2{b.x0, b.y1}, V2{b.x1, b.y1}}) {
    const V2 t = pivot + rotate(corner - pivot, radians);
    box = union_box(box, {t.x, t.y, t.x, t.y});
  }
  return {box, [sdf = std::move(s.sdf), pivot, radians](V2 p) {
            // The point is turned backwards into the original shape's frame, which makes the shape
            // appear turned forwards.
            return sdf(pivot + rotate(p - pivot, -radians));
          }};
}

Shader solid(Rgb c) {
  return [c](V2) { return c; };
}

// Beyond y0 and y1 the end colours continue flat. The two must differ, but either may be the
// larger.
Shader vertical(float y0, Rgb c0, float y1, Rgb c1) {
  return [=](V2 p) { return mix(c0, c1, clamp01((p.y - y0) / (y1 - y0))); };
}

Shader horizontal(float x0, Rgb c0, float x1, Rgb c1) {
  return [=](V2 p) { return mix(c0, c1, clamp01((p.x - x0) / (x1 - x0))); };
}

// Width 100 with supersample 3 and density 2 gives 600 samples across, 6 per unit, and an output
// 200 wide. samples_ is sized from sw_ and sh_, so the class must declare it after them.
Canvas::Canvas(int width, int height, int supersample, int density)
    : width_(width),
      height_(height),
      ss_(supersample),
      density_(density),
      k_(static_cast<float>(supersample * density)),
      sw_(width * supersample * density),
      sh_(height * supersample * density),
      samples_(static_cast<size_t>(sw_) * sh_) {}

// Gives half-open sample ranges clipped to the canvas. A box wholly outside ends up with its start
// at or past its end, so nothing is visited.
Canvas::Span Canvas::span(const Box& box, float margin) const {
  const float k = k_;
  Span s;
  s.i0 = static_cast<int>(std::floor(std::max((box.x0 - margin) * k, 0.0f)));
  s.j0 = static_cast<int>(std::floor(std::max((box.y0 - margin) * k, 0.0f)));
  s.i1 = static_cast<int>(std::ceil(std::min((box.x1 + margin) * k, static_cast<float>(sw_))));
  s.j1 = static_cast<int>(std::ceil(std::min((box.y1 + margin) * k, static_cast<float>(sh_))));
  return s;
}

// Takes the sample's centre: with 4 samples per unit, sample 0 lies at 0.125.
V2 Canvas::position(int i, int j) const {
  const float k = k_;
  return {(static_cast<float>(i) + 0.5f) / k, (static_cast<float>(j) + 0.5f) / k};
}

void Canvas::fill(const Shader& shade) {
  for (int j = 0; j < sh_; ++j)
    for (int i = 0; i < sw_; ++i)
      samples_[static_cast<size_t>(j) * sw_ + i] = shade(position(i, j));
}

void Canvas::paint(const Shape& shape, const Shader& shade, float opacity, float feather) {
  // An edge is at least one sample wide, which smooths it and avoids dividing by zero.
  const float f = std::max(feather, 1.0f / k_);
  const Span s = span(shape.box, f);
  for (int j = s.j0; j < s.j1; ++j) {
    for (int i = s.i0; i < s.i1; ++i) {
      const V2 p = position(i, j);
      // Opacity ramps across the outline: half on it, full f / 2 inside, none f / 2 outside. With
      // f = 2, a distance of 0.5 gives 0.25.
      const float a = clamp01(0.5f - shape.sdf(p) / f) * opacity;
      if (a <= 0) continue;
      Rgb& dst = samples_[static_cast<size_t>(j) * sw_ + i];
      dst = mix(dst, shade(p), a);
    }
  }
}

void Canvas::paint(const Shape& shape, Rgb colour, float opacity, float feather) {
  paint(shape, solid(colour), opacity, feather);
}

void Canvas::darken(const Shape& shape, float strength, float feather) {
  const float f = std::max(feather, 1.0f / k_);
  const Span s = span(shape.box, f);
  for (int j = s.j0; j < s.j1; ++j) {
    for (int i = s.i0; i < s.i1; ++i) {
      const float a = clamp01(0.5f - shape.sdf(position(i, j)) / f) * strength;
      if (a <= 0) continue;
      Rgb& dst = samples_[static_cast<size_t>(j) * sw_ + i];
      dst = scale(dst, 1 - a);
    }
  }
}

// Factors above 1 may push samples past white; they are kept so until result() clamps.
void Canvas::tone(const std::function<Rgb(V2)>& factor) {
  for (int j = 0; j < sh_; ++j) {
    for (int i = 0; i < sw_; ++i) {
      Rgb& dst = samples_[static_cast<size_t>(j) * sw_ + i];
      const Rgb k = factor(position(i, j));
      dst = {dst.r * k.r, dst.g * k.g, dst.b * k.b};
    }
  }
}

void Canvas::box_blur(int radius, int lines, int length, size_t line_step, size_t sample_step) {
  std::vector<Rgb> line(length);
  const float n = static_cast<float>(2 * radius + 1);
  for (int l = 0; l < lines; ++l) {
    Rgb* first = &samples_[static_cast<size_t>(l) * line_step];
    // Works from a copy, because the averages overwrite samples that later windows still need.
    for (int k = 0; k < length; ++k) line[k] = first[static_cast<size_t>(k) * sample_step];
    // Past either end the border sample repeats, so edges do not darken.
    auto at = [&](int k) { return line[std::clamp(k, 0, length - 1)]; };
    Rgb sum;
    for (int k = -radius; k <= radius; ++k) {
      const Rgb c = at(k);
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
    }
    for (int k = 0; k < length; ++k) {
      first[static_cast<size_t>(k) * sample_step] = scale(sum, 1 / n);
      // Slides the window one step, so the cost does not grow with the radius. For radius 1 at k =
      // 0 the sum covers -1..1; sample 2 enters and -1 leaves.
      const Rgb in = at(k + radius + 1);
      const Rgb out = at(k - radius);
      sum = {sum.r + in.r - out.r, sum.g + in.g - out.g, sum.b + in.b - out.b};
    }
  }
}

void Canvas::blur(float radius) {
  // Three box passes approach a Gaussian.
  const int r = std::max(1, static_cast<int>(std::lround(radius * k_ / 1.7f)));
  for (int pass = 0; pass < 3; ++pass) {
    box_blur(r, sh_, sw_, static_cast<size_t>(sw_), 1);  // rows
    box_blur(r, sw_, sh_, 1, static_cast<size_t>(sw_));  // columns
  }
}

Image Canvas::result(float grain, uint32_t seed) const {
  const int width = width_ * density_;
  const int height = height_ * density_;
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  const float n = static_cast<float>(ss_ * ss_);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb sum;
      for (int j = 0; j < ss_; ++j) {
        for (int i = 0; i < ss_; ++i) {
          const Rgb& c = samples_[static_cast<size_t>(y * ss_ + j) * sw_ + x * ss_ + i];
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      // Depends on just the seed and the pixel's index, so the same picture repeats exactly.
      const uint32_t h = mix_bits(seed ^ mix_bits(static_cast<uint32_t>(y * width + x)));
      // Adding the two 16-bit halves gives noise from -grain to +grain in byte levels, mostly near
      // zero. The three channels share it, so the grain shifts brightness rather than adding
      // coloured specks.
      const float noise =
          grain * ((static_cast<float>(h & 0xffff) + static_cast<float>(h >> 16)) / 65535.0f - 1);
      const float channels[3] = {sum.r / n, sum.g / n, sum.b / n};
      for (int c = 0; c < 3; ++c) {
        const float v = std::clamp(channels[c] * 255.0f + noise, 0.0f, 255.0f);
        image.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::lround(v));
      }
    }
  }
  return image;
}

}  // namespace pictures
