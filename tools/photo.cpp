// The group photograph: 32 colleagues in three loose rows in front of the company building.
//
// Each person is placed by the rectangle the program uses to find them under the pointer; the
// head and shoulders are centred in that rectangle. The drawing is one long list of shapes,
// kept in this one file (longer than most) so that the whole picture reads top to bottom.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pictures.h"

namespace pictures {

namespace {

// Everything below is laid out in this 784 by 464 space whatever the density is. Only the Canvas
// constructor receives the density, so the coordinates need no scaling for the "@2x" picture.
constexpr int kWidth = 784;
constexpr int kHeight = 464;
constexpr int kSupersample = 3;
// Window client y of the photograph's first row.
constexpr int kPhotoTop = 9;

// back_hair() paints what shows behind the head and lets styles without any fall to its default.
// front_hair() has a case for each style and no default, so a new style stays without front hair
// until it gets one there. kLong and kBob also suppress the earrings.
enum class Hair { kShort, kSide, kCrew, kLong, kBob, kBun, kCurly, kAfro, kPixie, kBald };
// The neckline decides more than the collar: opening(), shows_shirt() and clothes() branch on it,
// kBlouse also gives the person a skirt, and kSuit makes the lower clothes match the jacket.
enum class Neckline { kShirt, kTie, kVNeck, kCrew, kTurtle, kBlouse, kJacket, kSuit };
enum class Beard { kNone, kMoustache, kFull, kStubble };
enum class Pattern { kPlain, kStripes, kCheck };

// Skin tones.
constexpr uint32_t kFair = 0xF2D2B6;
constexpr uint32_t kLight = 0xE9BF9C;
constexpr uint32_t kWarm = 0xD9A57E;
constexpr uint32_t kTan = 0xC08660;
constexpr uint32_t kBrown = 0x9C6644;
constexpr uint32_t kDark = 0x6E4630;

// Hair colours.
constexpr uint32_t kBlack = 0x221A16;
constexpr uint32_t kDarkBrown = 0x3C2A1E;
constexpr uint32_t kChestnut = 0x6B4429;
constexpr uint32_t kAuburn = 0x8C4326;
constexpr uint32_t kGinger = 0xB8642E;
constexpr uint32_t kBlond = 0xCDA25C;
constexpr uint32_t kFlaxen = 0xE0C68A;
constexpr uint32_t kGrey = 0x8E8A86;
constexpr uint32_t kSilver = 0xCFCCC6;

struct Person {
  const char* key;
  // Only the vertical coordinate is shifted when these become photograph pixels; `left` is used as
  // it stands. The position also picks the colour of the lower clothes and seeds the curls, so
  // moving somebody can change their look as well as their place.
  int left, top, width, height;  // window client coordinates of the head and shoulders
  Hair hair;
  // Also colours the beard and, darkened, the eyebrows, so it matters for a bald person too, along
  // with the strips of hair left at the sides.
  uint32_t hair_colour;
  uint32_t skin;
  uint32_t clothes;
  // Fills the opening for kShirt, kTie, kJacket and kSuit, colours their collars, and trims the
  // edge of a kBlouse. Tie colours don't come from here; they are fixed in clothes(). For kVNeck,
  // kCrew and kTurtle the value has no effect.
  uint32_t shirt;  // shirt, blouse or tie colour where the neckline shows one
  Neckline neckline;
  Beard beard;
  bool glasses;
  bool earrings;
  bool grin;
  float tilt;  // degrees, positive leans to the right
  // Kept last with a default so that rows of the table can leave it out.
  Pattern pattern = Pattern::kPlain;
};

// clang-format off
const Person kPeople[] = {
  // key        left top  w   h    hair          hair        skin    clothes   shirt     neckline            beard             glasses earrings grin  tilt
  {"tovrin",    48, 136, 33, 49,  Hair::kShort,  kChestnut,  kLight, 0x2C3E63, 0xE8ECF0, Neckline::kShirt,  Beard::kNone,      true,  false, false,  3},
  {"morvane",   80, 148, 29, 49,  Hair::kLong,   kAuburn,    kFair,  0x3C6E4A, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,  -4},
  {"qarn",     112, 152, 33, 57,  Hair::kBald,   kChestnut,     kWarm,  0x6A2632, 0xE6E2DA, Neckline::kJacket, Beard::kFull,      false, false, false,  0},
  {"dunel",    148, 148, 33, 45,  Hair::kCurly,  kBlack,     kDark,  0xB98B2E, 0xE6E2DA, Neckline::kCrew,   Beard::kNone,      false, false, true,   2},
  {"hollip",   180, 128, 37, 33,  Hair::kBun,    kFlaxen,    kFair,  0x2D6F73, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,  -3},
  {"sarvo",    224, 144, 25, 45,  Hair::kShort,  kBlack,     kTan,   0x34373D, 0xE6E2DA, Neckline::kTurtle, Beard::kMoustache, false, false, false,  4},
  {"lomira",   300, 132, 25, 41,  Hair::kBob,    kDarkBrown, kLight, 0x5B3B6A, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,   3},
  {"kesto",    324, 152, 25, 41,  Hair::kCrew,   kBlond,     kFair,  0x4F6E98, 0xDCE4EE, Neckline::kShirt,  Beard::kNone,      false, false, true,  -2, Pattern::kCheck},
  {"wendix",   476, 148, 29, 37,  Hair::kSide,   kGinger,    kFair,  0x2F5A3F, 0xE6E2DA, Neckline::kVNeck,  Beard::kNone,      false, false, true,   2},
  {"jumbrel",  516, 156, 29, 41,  Hair::kShort,  kGrey,      kLight, 0x6B4A36, 0xEEF0F2, Neckline::kTie,    Beard::kNone,      true,  false, false, -3},
  {"selvina",  608, 176, 29, 41,  Hair::kLong,   kBlack,     kBrown, 0xC96A55, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,   4},
  {"tamerit",  636, 168, 33, 41,  Hair::kCurly,  kChestnut,  kWarm,  0x5E6334, 0xE6E2DA, Neckline::kShirt,  Beard::kFull,      false, false, true,  -2, Pattern::kCheck},
  {"rinolet",  684, 176, 33, 41,  Hair::kPixie,  kSilver,    kFair,  0x7A2E42, 0xF2EEE6, Neckline::kBlouse, Beard::kNone,      true,  true,  true,   2},
  {"pexa",     188, 160, 33, 37,  Hair::kLong,   kBlond,     kLight, 0xC98B9B, 0xF0E6D8, Neckline::kCrew,   Beard::kNone,      false, false, true,  -3, Pattern::kStripes},
  {"dorisand", 480, 184, 33, 33,  Hair::kCurly,  kAuburn,    kFair,  0x56657A, 0xF0E6D8, Neckline::kCrew,   Beard::kNone,      false, true,  true,   3},
  {"glimdor",   52, 260, 33, 45,  Hair::kSide,   kBlack,     kLight, 0x1F2B45, 0xF2F4F6, Neckline::kSuit,   Beard::kNone,      false, false, true,   2},
  {"orvelt",   384, 132, 33, 41,  Hair::kSide,   kChestnut,  kLight, 0x5F6A3A, 0xE6E2DA, Neckline::kCrew,   Beard::kFull,      false, false, false, -2},
  {"nurvel",   128, 260, 33, 41,  Hair::kLong,   kDarkBrown, kWarm,  0x6E2636, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,   3},
  {"tessomar", 188, 260, 33, 45,  Hair::kBald,   kBlack,     kDark,  0x303338, 0xDDE3EA, Neckline::kJacket, Beard::kStubble,   false, false, true,  -2},
  {"ravelt",   264, 260, 33, 45,  Hair::kBob,    kBlond,     kFair,  0x2B6468, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      true,  true,  true,  -3},
  {"ulmarc",   332, 252, 37, 157, Hair::kShort,  kSilver,    kLight, 0x222C44, 0xF2F4F6, Neckline::kSuit,   Beard::kMoustache, false, false, true,   0},
  {"fenrow",   444, 224, 29, 41,  Hair::kCrew,   kDarkBrown, kTan,   0x3F5D80, 0xD8DCE0, Neckline::kShirt,  Beard::kStubble,   false, false, false,  3},
  {"adrevo",   384, 232, 33, 45,  Hair::kBun,    kBlack,     kWarm,  0x7A2E3E, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,  -2},
  {"keplin",   464, 272, 37, 45,  Hair::kCurly,  kGinger,    kFair,  0x2E5A3C, 0xE6E2DA, Neckline::kCrew,   Beard::kNone,      false, false, true,   4, Pattern::kStripes},
  {"zelmira",  520, 256, 29, 41,  Hair::kLong,   kChestnut,  kLight, 0x55366A, 0xF0E6D8, Neckline::kVNeck,  Beard::kNone,      false, true,  true,  -4},
  {"hembry",   552, 260, 33, 41,  Hair::kShort,  kBlack,     kTan,   0x4A5668, 0xE9ECEF, Neckline::kShirt,  Beard::kNone,      true,  false, false,  2},
  {"dasvin",   636, 264, 33, 41,  Hair::kSide,   kBlond,     kLight, 0x8E4A2C, 0xE6E2DA, Neckline::kVNeck,  Beard::kNone,      false, false, true,  -3},
  {"mirrowel", 696, 252, 33, 41,  Hair::kAfro,   kBlack,     kBrown, 0xA8842E, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,   3},
  {"elsquine", 416, 156, 37, 41,  Hair::kLong,   kFlaxen,    kFair,  0x6F93B8, 0xF0E6D8, Neckline::kBlouse, Beard::kNone,      false, true,  true,   2},
  {"idravel",  360, 160, 25, 37,  Hair::kShort,  kChestnut,  kWarm,  0x3A3D44, 0xE6E2DA, Neckline::kShirt,  Beard::kStubble,   false, false, false, -3},
  {"yolvane",  564, 160, 37, 41,  Hair::kBob,    kBlack,     kLight, 0xB03A3A, 0xF0E6D8, Neckline::kCrew,   Beard::kNone,      true,  true,  true,   3},
  {"trevash",  236, 156, 33, 37,  Hair::kShort,  kSilver,    kFair,  0x6D4C3A, 0xE6E2DA, Neckline::kVNeck,  Beard::kFull,      false, false, true,  -2},
};
// clang-format on

// A fixed-seed generator, so the picture comes out the same on every run.
class Random {
 public:
  // The seed must not be zero: shifting and xoring zero gives zero again, and every draw would
  // then return 0.
  explicit Random(uint32_t seed) : state_(seed) {}
  float next() {  // 0..1
    // A 32-bit xorshift step. The low 24 bits are then divided by their largest value; a float
    // holds such integers exactly, so both 0 and 1 are possible results.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xffffff) / static_cast<float>(0xffffff);
  }
  // Each call uses up one draw. Adding, removing or reordering calls shifts the numbers that all
  // later draws from the same generator receive, which changes the picture from there on.
  float between(float lo, float hi) { return lo + (hi - lo) * next(); }

 private:
  uint32_t state_;
};

// Where a person's parts go, in photograph pixels.
struct Figure {
  V2 head;          // centre of the head
  float a = 0;      // half the head's width
  float b = 0;      // half the head's height
  float tilt = 0;   // radians
  float shoulders;  // top of the shoulders
  float half_span;  // half the width across the shoulders
  float waist;      // where the upper clothes end
  float wrists;     // where the hanging arms end
};

// Derives every body measure from the rectangle, with half the head's width as the unit. For a 33
// by 49 rectangle at left 48, top 136: the head is 0.64 * 33 = 21.12 wide, so a = 10.56 and b =
// 13.2; its centre is (64.5, 127 + 19.11 = 146.11), the shoulders start at 162.61 and the waist is
// at 223.33.
Figure place(const Person& p) {
  const float w = static_cast<float>(p.width);
  // A very tall rectangle holds a whole figure: its head and shoulders are at the top.
  const float h = std::min(static_cast<float>(p.height), 52.0f);
  const float x = static_cast<float>(p.left);
  const float y = static_cast<float>(p.top - kPhotoTop);
  Figure f;
  // The second limit keeps the head's height, 1.25 times its width, within 0.62 of the rectangle's
  // height. It matters for squat rectangles: at 37 by 33 the width would allow 23.68 but the
  // height allows only 16.37.
  const float head_width = std::min(0.64f * w, 0.62f * h / 1.25f);
  f.a = head_width / 2;
  f.b = f.a * 1.25f;
  f.head = {x + w / 2, y + h * 0.39f};
  f.tilt = p.tilt * std::numbers::pi_v<float> / 180;
  f.shoulders = f.head.y + f.b * 1.25f;
  f.half_span = f.a * 2.8f;
  f.waist = f.shoulders + f.b * 4.6f;
  f.wrists = f.shoulders + f.b * 4.9f;
  return f;
}

// Everything drawn for one person; head shapes are built upright and then tilted.
class PersonPainter {
 public:
  // Keeps references to the canvas and the table row, so both must outlive the painter.
  // render_photo() makes a temporary painter for each person and calls paint() on it once.
  PersonPainter(Canvas& canvas, const Person& person)
      : c_(canvas), p_(person), f_(place(person)), skin_(hex(person.skin)) {}

  // The order is the layering, since later shapes cover earlier ones. The neck goes under the
  // clothes and the head, the ears go under the head, the beard goes before the mouth so that the
  // lips stay visible on top of it, and the front hair covers the top of the face. Glasses and
  // earrings come last so that no hair hides them.
  void paint() {
    cast_shadow();
    back_hair();
    neck();
    clothes();
    arms();
    front_locks();
    ears();
    head();
    face();
    beard();
    mouth();
    front_hair();
    glasses();
    earrings();
  }

 private:
  // Offsets in head units from the head's centre, in the upright head.
  V2 at(float u, float v) const { return f_.head + V2{u * f_.a, v * f_.b}; }
  // Turns a shape built around the upright head about the head's centre. head_shape(), scalp() and
  // above_hairline() have already been through this, so wrapping their results again would turn
  // them twice. Body parts stay upright.
  Shape tilted(Shape s) const { return turned(std::move(s), f_.head, f_.tilt); }
  float cx() const { return f_.head.x; }
  // Lies 20 pixels below the picture, so the lower edges of legs and skirts never show.
  float bottom() const { return static_cast<float>(kHeight) + 20; }

  Shape head_shape() const {
    // An egg: the jaw narrows towards the chin.
    const V2 c = f_.head;
    const float a = f_.a;
    const float b = f_.b;
    // The bounding box is that of the full ellipse. Squeezing only makes the shape narrower, so
    // the egg always fits inside it.
    Shape egg{{c.x - a, c.y - b, c.x + a, c.y + b}, [c, a, b](V2 p) {
                const float below = std::max(0.0f, (p.y - c.y) / b);
                // Grows with the square of the distance below the centre, so the upper half is a
                // plain ellipse. Half way down to the chin the factor is 1.05 and at the chin 1.2;
                // stretching the sideways offset by it makes the outline narrower there.
                const float squeeze = 1 + 0.2f * below * below;
                const V2 q{(p.x - c.x) * squeeze, p.y - c.y};
                // k0 is 1 on the outline, below 1 inside and above 1 outside. Dividing by k1 turns
                // that ratio into an approximate distance in pixels, negative inside; along the
                // horizontal axis it comes out as exactly |x| - a.
                const float k0 = length({q.x / a, q.y / b});
                const float k1 = length({q.x / (a * a), q.y / (b * b)});
                // At the centre both lengths are zero and the quotient below would be 0 / 0. The
                // nearest edge there is the side of the head, a pixels away, hence -a.
                if (k1 < 1e-6f) return -a;
                return k0 * (k0 - 1) / k1;
              }};
    return tilted(std::move(egg));
  }

  // Chest and shoulders, down to the waist.
  Shape torso() const {
    const float top = f_.shoulders;
    const float r = f_.half_span * 0.9f;
    const float b = f_.b;
    // The rounded yoke gives the shoulders their slope, and the tapering chest carries on from it.
    // The chest starts at 1.2 b, half way down the yoke, so the two overlap and the union has no
    // seam.
    Shape yoke = round_rect({cx() - r, top, cx() + r, top + 2.4f * b}, 0.95f * b);
    Shape chest = polygon({{cx() - r, top + 1.2f * b},
                           {cx() + r, top + 1.2f * b},
                           {cx() + 0.74f * f_.half_span, f_.waist + 0.4f * b},
                           {cx() - 0.74f * f_.half_span, f_.waist + 0.4f * b}});
    return unite(std::move(yoke), std::move(chest));
  }

  // Trousers or a skirt, from the waist down out of the picture.
  Shape legs() const {
    // The same width as the lower end of the chest in torso(), so the outline runs on without a
    // step. Both shapes start one b above the waist, where the garment painted afterwards covers
    // their upper edge.
    const float hip = 0.74f * f_.half_span;
    if (wears_skirt()) {
      return polygon({{cx() - hip, f_.waist - f_.b},
                      {cx() + hip, f_.waist - f_.b},
                      {cx() + hip * 1.3f, bottom()},
                      {cx() - hip * 1.3f, bottom()}});
    }
    return polygon({{cx() - hip, f_.waist - f_.b},
                    {cx() + hip, f_.waist - f_.b},
                    {cx() + hip * 0.92f, bottom()},
                    {cx() - hip * 0.92f, bottom()}});
  }

  // A sleeve hanging from the shoulder on side s (-1 left, 1 right).
  Shape arm(float s) const {
    // Each sideways offset is multiplied by s, so the two sleeves mirror each other. The circle
    // rounds off the corner where the sleeve meets the shoulder.
    const float r = f_.half_span;
    const float top = f_.shoulders;
    const float b = f_.b;
    Shape sleeve = polygon({{cx() + s * 0.64f * r, top + 1.0f * b},
                            {cx() + s * 0.98f * r, top + 0.9f * b},
                            {cx() + s * 1.04f * r, f_.wrists},
                            {cx() + s * 0.72f * r, f_.wrists}});
    Shape shoulder = circle({cx() + s * 0.8f * r, top + 0.95f * b}, 0.19f * r);
    return unite(std::move(sleeve), std::move(shoulder));
  }

  // Joined into a single shape so that cast_shadow() darkens the area once; separate shadows for
  // torso, legs and arms would add up where they overlap.
  Shape silhouette() const { return unite(unite(torso(), legs()), unite(arm(-1), arm(1))); }

  bool wears_skirt() const { return p_.neckline == Neckline::kBlouse; }

  Rgb lower_colour() const {
    // A suit is one colour from top to bottom; other people get trousers or a skirt from the short
    // list below.
    if (p_.neckline == Neckline::kSuit) return hex(p_.clothes);
    static const uint32_t kLower[] = {0x2A2E38, 0x232B3E, 0x3B4A63, 0x3A302A, 0x1E1E22, 0x44464C};
    // The position stands in for a random choice. For left 48 and top 136 the index is (12 + 136)
    // % 6 = 4, which picks 0x1E1E22. Positions have to stay non-negative, because a negative
    // remainder would index before the array.
    return hex(kLower[(p_.left / 4 + p_.top) % 6]);
  }

  // The opening of the clothes at the neck, where skin or a shirt shows.
  Shape opening() const {
    const float top = f_.shoulders;
    const float a = f_.a;
    const float b = f_.b;
    // The V shapes end 1.0, 1.6 or 2.6 b below the shoulders. lapels() repeats the 1.6 for a
    // jacket and 2.6 for a suit, so the values must change together or the lapels no longer meet
    // at the tip of the opening. kCrew and kTurtle leave the switch for the small ellipse after
    // it.
    switch (p_.neckline) {
      case Neckline::kShirt:
      case Neckline::kVNeck:
      case Neckline::kTie:
        return polygon({{cx() - 0.5f * a, top - 0.2f * b},
                        {cx() + 0.5f * a, top - 0.2f * b},
                        {cx(), top + 1.0f * b}});
      case Neckline::kJacket:
        return polygon({{cx() - 0.6f * a, top - 0.2f * b},
                        {cx() + 0.6f * a, top - 0.2f * b},
                        {cx(), top + 1.6f * b}});
      case Neckline::kSuit:
        return polygon({{cx() - 0.6f * a, top - 0.2f * b},
                        {cx() + 0.6f * a, top - 0.2f * b},
                        {cx(), top + 2.6f * b}});
      case Neckline::kBlouse:
        return ellipse({cx(), top}, {0.72f * a, 0.55f * b});
      case Neckline::kCrew:
      case Neckline::kTurtle:
        break;
    }
    return ellipse({cx(), top + 0.02f * b}, {0.48f * a, 0.26f * b});
  }

  bool shows_shirt() const {
    // For these necklines clothes() paints the opening in the shirt colour. For the others the
    // skin that neck() painted there stays visible.
    return p_.neckline == Neckline::kShirt || p_.neckline == Neckline::kTie ||
           p_.neckline == Neckline::kJacket || p_.neckline == Neckline::kSuit;
  }

  Shader cloth_shader(Rgb base) const {
    // The measures are copied into locals so that the shader holds plain values and doesn't depend
    // on the painter through `this`.
    const float x0 = cx();
    const float span = f_.half_span;
    const float top = f_.shoulders;
    const float b = f_.b;
    return [=](V2 p) {
      // u runs from -1 at the left end of the shoulders to 1 at the right. Roundness and side
      // light together give about 0.77 of the colour at the left end, 1 in the middle and 0.63 at
      // the right, which puts the light on the left. The other two factors brighten the shoulder
      // line by 12 percent and darken the cloth by up to 18 percent lower down.
      const float u = (p.x - x0) / span;
      const float round = 1 - 0.3f * u * u;
      const float light = 1 - 0.1f * u;
      const float down = 1 - 0.18f * clamp01((p.y - top) / (6 * b));
      const float crest = 1 + 0.12f * (1 - smoothstep(0, 0.8f * b, p.y - top));
      return scale(base, round * light * down * crest);
    };
  }

  // The main garment: its colour, shading and weave.
  Shader garment_shader(float k) const {
    // k dims the whole garment slightly; the torso uses 1 and the sleeves 0.96, which sets the
    // arms off from the body. A pattern is laid over this shading, so folds of light and dark
    // still show through it.
    const Shader plain = cloth_shader(scale(hex(p_.clothes), k));
    const float period = f_.b * 0.55f;
    switch (p_.pattern) {
      case Pattern::kPlain:
        break;
      case Pattern::kStripes:
        return [=](V2 p) {
          // One light and one dark band together take two periods, or 1.1 b. The threshold of 0.35
          // keeps the light band the narrower one, a little over a third of the cycle. The phase
          // comes from the picture's y, not from the person, so stripes on sleeves and torso line
          // up.
          const float band = std::sin(p.y / period * std::numbers::pi_v<float>);
          return scale(plain(p), band > 0.35f ? 1.25f : 1.0f);
        };
      case Pattern::kCheck:
        return [=](V2 p) {
          // Dark lines take a third of the cycle in each direction. Cloth between the lines keeps
          // its full colour, a single line gives 0.88 and a crossing 0.76, which makes the weave.
          const float across = std::sin(p.x / period * std::numbers::pi_v<float>) > 0.5f ? 1 : 0;
          const float down = std::sin(p.y / period * std::numbers::pi_v<float>) > 0.5f ? 1 : 0;
          return scale(plain(p), 1 - 0.12f * (across + down));
        };
    }
    return plain;
  }

  Shader skin_shader(float k) const {
    // A point on the upper left of the face is brightest, at 1.1 times the skin colour. The factor
    // falls with the squared distance from it: about 1.07 at the head's centre and 0.95 at the
    // right edge level with the centre.
    const V2 light = at(-0.4f, -0.5f);
    const float a = f_.a;
    const float b = f_.b;
    const Rgb base = scale(skin_, k);
    return [=](V2 p) {
      const V2 d{(p.x - light.x) / (2.2f * a), (p.y - light.y) / (2.2f * b)};
      const float t = dot(d, d);
      return scale(base, 1.1f - 0.34f * t);
    };
  }

  Shader hair_shader() const {
    const Rgb base = hex(p_.hair_colour);
    const V2 shine = at(-0.35f, -0.8f);
    const float a = f_.a;
    return [=](V2 p) {
      const float t = clamp01(1 - length(p - shine) / (1.1f * a));
      // Very dark hair takes a much stronger share of the highlight, because 1.25 times a colour
      // near black is still near black and the shine would not be seen. The small amounts added to
      // each channel below help in the same way, and std::min keeps pale hair from going past full
      // brightness.
      const float lift = (base.r + base.g + base.b < 0.5f) ? 0.9f : 0.35f;
      return mix(scale(base, 0.8f),
                 {std::min(1.0f, base.r * 1.25f + 0.08f), std::min(1.0f, base.g * 1.25f + 0.07f),
                  std::min(1.0f, base.b * 1.25f + 0.06f)},
                 t * lift);
    };
  }

  // The soft shadow this person throws on the people and wall behind.
  void cast_shadow() {
    // The head is grown a little to allow for the hair around it. Moving the shape right and down
    // fits the light from the upper left. This runs before the person is painted, so it falls on
    // whatever is on the canvas already and the person then covers part of it.
    Shape body = unite(silhouette(), grow(head_shape(), f_.a * 0.15f));
    c_.darken(moved(std::move(body), {f_.a * 0.35f, f_.a * 0.2f}), 0.3f, f_.a * 0.5f);
  }

  // Hair that lies behind the head.
  void back_hair() {
    const float a = f_.a;
    const float b = f_.b;
    switch (p_.hair) {
      case Hair::kLong:
        c_.paint(tilted(round_rect({cx() - 1.22f * a, f_.head.y - 1.08f * b, cx() + 1.22f * a,
                                    f_.shoulders + 0.9f * b},
                                   1.0f * a)),
                 hair_shader());
        break;
      case Hair::kBob:
        c_.paint(tilted(round_rect({cx() - 1.2f * a, f_.head.y - 1.1f * b, cx() + 1.2f * a,
                                    f_.head.y + 0.72f * b},
                                   0.7f * a)),
                 hair_shader());
        break;
      case Hair::kBun:
        c_.paint(tilted(circle(at(0.1f, -1.05f), 0.5f * a)), hair_shader());
        break;
      case Hair::kAfro: {
        // Seeded from the position, so the same person gets the same outline each time. The
        // sixteen circles sit 22.5 degrees apart around the ellipse, and only their sizes vary.
        Random rng(static_cast<uint32_t>(p_.left * 131 + p_.top));
        Shape cloud = ellipse(at(0, -0.3f), {1.5f * a, 1.12f * b});
        for (int i = 0; i < 16; ++i) {
          const float angle = static_cast<float>(i) / 16 * 2 * std::numbers::pi_v<float>;
          const V2 edge = at(1.45f * std::cos(angle), -0.3f + 1.05f * std::sin(angle));
          cloud = unite(std::move(cloud), circle(edge, a * rng.between(0.3f, 0.42f)));
        }
        c_.paint(tilted(std::move(cloud)), hair_shader());
        break;
      }
      case Hair::kCurly: {
        Shape cloud = ellipse(at(0, -0.2f), {1.2f * a, 0.95f * b});
        for (int i = 0; i < 11; ++i) {
          // The angles run from 0.9 to 2.1 pi. Since y points down, 1.5 pi is the top of the head,
          // reached at i = 5, and the bumps go over the crown from one side to the other, ending
          // slightly below the middle of the cloud. The chin side gets none.
          const float angle =
              std::numbers::pi_v<float> * (0.9f + 1.2f * static_cast<float>(i) / 10);
          const V2 edge = at(1.12f * std::cos(angle), -0.2f + 0.9f * std::sin(angle));
          cloud = unite(std::move(cloud), circle(edge, a * 0.32f));
        }
        c_.paint(tilted(std::move(cloud)), hair_shader());
        break;
      }
      default:
        break;
    }
  }

  void neck() {
    const float a = f_.a;
    const float b = f_.b;
    // Starts well inside the head, which is painted later and hides the upper end, and runs below
    // the shoulder line so that no gap opens above the clothes.
    Shape column = round_rect(
        {cx() - 0.42f * a, f_.head.y + 0.2f * b, cx() + 0.42f * a, f_.shoulders + 0.4f * b},
        0.2f * a);
    const Rgb base = scale(skin_, 0.9f);
    const float chin = f_.head.y + 0.85f * b;
    // The opening is filled with skin along with the neck, so a low neckline shows skin without a
    // shape of its own. The shade is deepest under the chin, at 0.72, and fades out over 0.6 b.
    c_.paint(unite(std::move(column), opening()), [=](V2 p) {
      const float t = smoothstep(chin, chin + 0.6f * b, p.y);
      return scale(base, 0.72f + 0.28f * t);
    });
  }

  void clothes() {
    const float a = f_.a;
    const float b = f_.b;
    const float top = f_.shoulders;
    const Rgb cloth = hex(p_.clothes);
    const Rgb shirt = hex(p_.shirt);
    if (shows_shirt()) {
      // Shirt and tie go on before the torso. They may spill past the opening, because the garment
      // painted further down covers whatever lies outside it.
      c_.paint(opening(), cloth_shader(shirt));
      if (p_.neckline == Neckline::kShirt) {
        // An open collar: a little skin shows at the throat.
        c_.paint(polygon({{cx() - 0.24f * a, top - 0.2f * b},
                          {cx() + 0.24f * a, top - 0.2f * b},
                          {cx(), top + 0.35f * b}}),
                 scale(skin_, 0.8f));
      }
    }
    if (p_.neckline == Neckline::kTie || p_.neckline == Neckline::kSuit ||
        p_.neckline == Neckline::kJacket) {
      // Chosen by the neckline alone: one colour for a jacket, one for a suit and one for a plain
      // tie.
      const Rgb tie = p_.neckline == Neckline::kJacket ? hex(0x2B3550)
                      : p_.neckline == Neckline::kSuit ? hex(0xA3282E)
                                                       : hex(0x8A2C2C);
      const float knot = top + 0.12f * b;
      c_.paint(polygon({{cx() - 0.14f * a, knot - 0.12f * b},
                        {cx() + 0.14f * a, knot - 0.12f * b},
                        {cx() + 0.09f * a, knot + 0.16f * b},
                        {cx() - 0.09f * a, knot + 0.16f * b}}),
               scale(tie, 0.9f));
      // The blade reaches 3.5 b below the shoulders, deeper than the openings that show a tie
      // (1.0, 1.6 and 2.6 b), so its tip is hidden behind the garment.
      c_.paint(polygon({{cx() - 0.09f * a, knot + 0.16f * b},
                        {cx() + 0.09f * a, knot + 0.16f * b},
                        {cx() + 0.2f * a, top + 3.2f * b},
                        {cx(), top + 3.5f * b},
                        {cx() - 0.2f * a, top + 3.2f * b}}),
               [tie, x0 = cx(), a](V2 p) {
                 return scale(tie, 1.05f - 0.15f * std::abs(p.x - x0) / (0.2f * a));
               });
    }
    lower_body();
    // The opening is cut out of the garment, which keeps the skin, shirt and tie painted earlier
    // visible. lower_body() has to come before this so that the garment hangs over the top of the
    // legs.
    c_.paint(subtract(torso(), opening()), garment_shader(1));
    switch (p_.neckline) {
      case Neckline::kShirt:
      case Neckline::kTie:
        collar(shirt);
        break;
      case Neckline::kJacket:
      case Neckline::kSuit:
        collar(shirt);
        lapels(cloth);
        break;
      case Neckline::kCrew:
        // Growing the opening and taking the original away leaves a narrow band around the neck,
        // the ribbed edge of the garment.
        c_.paint(subtract(grow(opening(), 0.14f * a), opening()), scale(cloth, 0.82f));
        break;
      case Neckline::kTurtle:
        // The roll reaches up under the chin; the head is painted later and covers its top. The
        // two thin dark lines after it suggest folds, 0.1 and 0.2 b above the shoulder line.
        c_.paint(
            round_rect({cx() - 0.5f * a, f_.head.y + 0.72f * b, cx() + 0.5f * a, top + 0.3f * b},
                       0.2f * a),
            cloth_shader(scale(cloth, 1.08f)));
        for (int i = 1; i <= 2; ++i) {
          const float y = top - 0.1f * b * static_cast<float>(i);
          c_.darken(capsule({cx() - 0.4f * a, y}, {cx() + 0.4f * a, y}, 0.03f * a), 0.3f, 0.4f);
        }
        break;
      case Neckline::kVNeck:
        c_.paint(subtract(grow(opening(), 0.12f * a), opening()), scale(cloth, 0.8f));
        break;
      case Neckline::kBlouse:
        // Clipped to the torso because the elliptical opening sticks out above the shoulder line,
        // where the trim would otherwise run across the bare neck.
        c_.paint(intersect(subtract(grow(opening(), 0.1f * a), opening()), torso()),
                 scale(shirt, 0.95f), 0.8f);
        break;
    }
  }

  void lower_body() {
    const Rgb colour = lower_colour();
    c_.paint(legs(), cloth_shader(colour));
    // A long skirt reaches below the picture's edge.
    if (wears_skirt()) return;
    // The gap between the legs.
    const V2 crotch{cx(), f_.waist + 1.5f * f_.b};
    c_.darken(capsule(crotch, {cx(), bottom()}, 0.05f * f_.a), 0.45f, 0.4f * f_.a);
    // A belt.
    c_.paint(round_rect({cx() - 0.74f * f_.half_span, f_.waist - 0.1f * f_.b,
                         cx() + 0.74f * f_.half_span, f_.waist + 0.25f * f_.b},
                        0),
             hex(0x1A1614), 0.9f);
  }

  // Arms at the sides with the hands showing below the sleeves.
  void arms() {
    const Rgb cloth = hex(p_.clothes);
    for (float s : {-1.0f, 1.0f}) {
      const V2 wrist{cx() + s * 0.9f * f_.half_span, f_.wrists};
      // The hand spans from 0.15 b above the wrist to 0.85 b below it. The sleeve and the cuff
      // painted next hide its upper end, so it seems to come out of the sleeve.
      c_.paint(ellipse(wrist + V2{0, 0.35f * f_.b}, {0.36f * f_.a, 0.5f * f_.b}),
               vertical(f_.wrists, scale(skin_, 0.85f), f_.wrists + f_.b, scale(skin_, 0.7f)));
      Shape sleeve = arm(s);
      // Shifted towards the body, against the side s, so that a thin soft edge separates the
      // sleeve from the torso of the same colour.
      c_.darken(moved(sleeve, {-s * 0.08f * f_.a, 0}), 0.3f, 0.25f * f_.a);
      c_.paint(sleeve, garment_shader(0.96f));
      c_.paint(round_rect({wrist.x - 0.16f * f_.half_span, f_.wrists - 0.2f * f_.b,
                           wrist.x + 0.16f * f_.half_span, f_.wrists},
                          0.05f * f_.a),
               scale(cloth, 0.82f), 0.8f);
    }
  }

  void collar(Rgb shirt) {
    const float a = f_.a;
    const float b = f_.b;
    const float top = f_.shoulders;
    for (float s : {-1.0f, 1.0f}) {
      Shape flap = polygon({{cx() + s * 0.5f * a, top - 0.3f * b},
                            {cx() + s * 0.04f * a, top + 0.3f * b},
                            {cx() + s * 0.5f * a, top + 0.45f * b},
                            {cx() + s * 0.66f * a, top - 0.05f * b}});
      // The flap is filled first and outlined second; std::move gives the shape away, so the
      // outline has to stay its last use. The lapels follow the same pattern.
      c_.paint(flap, scale(shirt, 1.02f));
      c_.paint(ring(std::move(flap), 0.03f * a), scale(shirt, 0.7f), 0.6f);
    }
  }

  void lapels(Rgb cloth) {
    const float a = f_.a;
    const float b = f_.b;
    const float top = f_.shoulders;
    // Has to equal the depth of the V in opening() for the same neckline, so that the inner edge
    // of each lapel follows the edge of the cut.
    const float depth = p_.neckline == Neckline::kSuit ? 2.6f : 1.6f;
    for (float s : {-1.0f, 1.0f}) {
      Shape lapel = polygon({{cx() + s * 0.6f * a, top - 0.2f * b},
                             {cx(), top + depth * b},
                             {cx() + s * 0.55f * a, top + depth * 0.55f * b},
                             {cx() + s * 1.05f * a, top + 0.35f * b}});
      c_.paint(lapel, cloth_shader(scale(cloth, 0.86f)));
      c_.paint(ring(std::move(lapel), 0.025f * a), scale(cloth, 1.25f), 0.35f);
    }
    for (int i = 0; i < 2; ++i) {
      // The buttons start just under the tip of the V: 3.05 and 3.95 b below the shoulders for a
      // suit, 2.05 and 2.95 b for a jacket. All of these stay above the waist at 4.6 b.
      const float y = top + (depth + 0.45f + 0.9f * static_cast<float>(i)) * b;
      c_.paint(circle({cx() + 0.05f * a, y}, 0.09f * a), scale(cloth, 0.6f));
    }
  }

  // Long hair falling over the shoulders in front.
  void front_locks() {
    if (p_.hair != Hair::kLong) return;
    const float a = f_.a;
    const float b = f_.b;
    for (float s : {-1.0f, 1.0f}) {
      // Each lock reaches from 0.3 b above the head's centre to 1.8 b below it, about half a b
      // past the shoulder line. Running after clothes() and arms() puts it over the garment, and
      // running before head() lets the face cover its inner edge.
      c_.paint(tilted(ellipse(at(s * 0.98f, 0.75f), {0.34f * a, 1.05f * b})), hair_shader());
    }
  }

  void ears() {
    for (float s : {-1.0f, 1.0f}) {
      // An ear reaches from 0.8 to 1.14 a, so the head painted next leaves only its outer rim
      // showing.
      c_.paint(tilted(ellipse(at(s * 0.97f, 0.08f), {0.17f * f_.a, 0.22f * f_.b})),
               scale(skin_, 0.88f));
    }
  }

  void head() {
    c_.paint(head_shape(), skin_shader(1.0f));
    // Light from the upper left leaves the opposite cheek and the jaw a little darker.
    c_.darken(intersect(head_shape(), tilted(ellipse(at(0.9f, 0.55f), {0.8f * f_.a, 0.9f * f_.b}))),
              0.08f, f_.a * 0.6f);
  }

  void face() {
    const float a = f_.a;
    const float b = f_.b;
    // Compares table constants exactly: only kFair skin with hair other than kBlack gets the
    // lighter iris. A newly added pale skin tone would get the dark one unless it is named here.
    const Rgb iris = p_.skin == kFair && p_.hair_colour != kBlack ? hex(0x2E4658) : hex(0x2A1D17);
    const Rgb brow = p_.hair == Hair::kBald && p_.hair_colour == kBlack
                         ? hex(0x1E1612)
                         : scale(hex(p_.hair_colour), 0.75f);
    // Cheeks.
    for (float s : {-1.0f, 1.0f}) {
      c_.paint(tilted(ellipse(at(s * 0.52f, 0.32f), {0.2f * a, 0.12f * b})), hex(0xE0796A), 0.2f,
               0.15f * a);
    }
    for (float s : {-1.0f, 1.0f}) {
      const V2 eye = at(s * 0.36f, 0.05f);
      // The same flag selects the smile in mouth(), so eyes and mouth agree. Taking a slightly
      // lower ellipse from the first one leaves an arc open at the bottom, and the small ellipse
      // thickens it.
      if (p_.grin) {
        // Smiling eyes: small arcs.
        Shape arc = subtract(ellipse(eye, {0.15f * a, 0.1f * b}),
                             ellipse(eye + V2{0, 0.06f * b}, {0.17f * a, 0.1f * b}));
        c_.paint(tilted(std::move(arc)), iris);
        c_.paint(tilted(ellipse(eye + V2{0, 0.02f * b}, {0.11f * a, 0.05f * b})), iris, 0.8f);
      } else {
        c_.paint(tilted(ellipse(eye, {0.11f * a, 0.085f * b})), iris);
        c_.paint(tilted(circle(eye + V2{-0.04f * a, -0.03f * b}, 0.035f * a)), hex(0xFFFFFF), 0.7f);
      }
      // Uses no mirroring: both brows rise by 0.03 b from left to right.
      c_.paint(tilted(capsule(eye + V2{-0.16f * a, -0.22f * b}, eye + V2{0.16f * a, -0.25f * b},
                              0.035f * b)),
               brow, 0.9f);
    }
    // Nose: a soft lighter ridge and a shadow below it.
    c_.paint(tilted(ellipse(at(0.03f, 0.3f), {0.11f * a, 0.09f * b})), scale(skin_, 1.04f), 0.7f,
             0.05f * a);
    c_.darken(tilted(ellipse(at(0.05f, 0.4f), {0.12f * a, 0.04f * b})), 0.25f, 0.06f * a);
  }

  void mouth() {
    const float a = f_.a;
    const float b = f_.b;
    if (p_.grin) {
      // The half plane keeps the lower half of the ellipse, giving an open mouth with a straight
      // upper edge. Cutting the same shape again at 0.58 leaves a strip 0.05 b high at the top for
      // the teeth.
      Shape mouth = intersect(ellipse(at(0, 0.53f), {0.3f * a, 0.17f * b}),
                              half_plane(at(0, 0.53f), {0, -1}));
      c_.paint(tilted(mouth), hex(0x5C2220));
      c_.paint(tilted(intersect(std::move(mouth), half_plane(at(0, 0.58f), {0, 1}))), hex(0xF4EEE6),
               0.9f);
    } else {
      // The second ellipse is wider and sits 0.05 b higher, so what remains is a thin crescent
      // along the bottom, 0.05 b thick in the middle: a closed mouth with its corners turned up.
      Shape smile = subtract(ellipse(at(0, 0.5f), {0.26f * a, 0.1f * b}),
                             ellipse(at(0, 0.45f), {0.3f * a, 0.1f * b}));
      c_.paint(tilted(std::move(smile)), hex(0x8A3A32));
    }
  }

  void beard() {
    const float a = f_.a;
    const float b = f_.b;
    const Rgb colour = hex(p_.hair_colour);
    switch (p_.beard) {
      case Beard::kNone:
        return;
      case Beard::kMoustache:
        // The small ellipse cut from the lower edge leaves room for the upper lip. The full
        // beard's moustache is built the same way, a little wider.
        c_.paint(tilted(subtract(ellipse(at(0, 0.44f), {0.34f * a, 0.1f * b}),
                                 ellipse(at(0, 0.52f), {0.18f * a, 0.06f * b}))),
                 hair_shader());
        return;
      case Beard::kStubble:
        // Painted at low strength with a wide soft edge, so the skin shows through and the beard
        // has no visible border on the cheeks.
        c_.paint(intersect(head_shape(), tilted(half_plane(at(0, 0.3f), {0, -1}))), colour, 0.22f,
                 0.2f * a);
        return;
      case Beard::kFull: {
        // Along the jaw from ear to ear, rising at the sides to meet the hair.
        Shape jaw = subtract(grow(head_shape(), 0.07f * a), above_hairline(0.36f, -0.32f, 0));
        c_.paint(jaw, hair_shader());
        c_.darken(ring(std::move(jaw), 0.03f * a), 0.15f, 0.1f * a);
        c_.paint(tilted(subtract(ellipse(at(0, 0.44f), {0.38f * a, 0.11f * b}),
                                 ellipse(at(0, 0.53f), {0.2f * a, 0.06f * b}))),
                 hair_shader());
        return;
      }
    }
  }

  // The region of the head above a hairline curve y = base + bend * x^2 + slant * x (head units).
  Shape above_hairline(float base, float bend, float slant) const {
    const V2 c = f_.head;
    const float a = f_.a;
    const float b = f_.b;
    // The box covers twice the head's size in each direction, more than the largest scalp or beard
    // this region is combined with.
    Shape region{{c.x - 2 * a, c.y - 2 * b, c.x + 2 * a, c.y + 2 * b}, [=](V2 p) {
                   const float u = (p.x - c.x) / a;
                   const float line = c.y + (base + bend * u * u + slant * u) * b;
                   const float slope = (2 * bend * u + slant) * b / a;
                   // The vertical gap to the curve is divided by the slope's length to approximate
                   // the distance at right angles, so edges keep an even width where the hairline
                   // is steep. Above the line the result is negative, which means inside. With
                   // base -0.45 and bend 0.5 the line lies 0.45 b above the centre in the middle
                   // and 0.05 b below it at u = 1 or -1.
                   return (p.y - line) / std::sqrt(1 + slope * slope);
                 }};
    return tilted(std::move(region));
  }

  Shape scalp(float grow_by) const {
    // A little larger than the head even when grow_by is the -0.01 of a crew cut, so hair overlaps
    // the edge of the skin. Larger values give thicker hair.
    return tilted(ellipse(at(0, -0.06f), {(1.06f + grow_by) * f_.a, (1.02f + grow_by) * f_.b}));
  }

  void front_hair() {
    const float a = f_.a;
    // Nearly all styles share one method: the scalp cut along a hairline curve, with extras
    // painted over it. The bend shows how far the hair comes down at the temples, and the slant
    // makes it uneven.
    switch (p_.hair) {
      case Hair::kShort:
        c_.paint(intersect(scalp(0), above_hairline(-0.45f, 0.5f, 0)), hair_shader());
        sideburns(0.15f);
        break;
      case Hair::kSide:
        // The slant makes the hairline lopsided: at the left edge it lies 0.21 b below the head's
        // centre, at the right edge 0.15 b above it. The ellipse on the next line adds a sweep of
        // hair to the right.
        c_.paint(intersect(scalp(0.03f), above_hairline(-0.42f, 0.45f, -0.18f)), hair_shader());
        c_.paint(tilted(ellipse(at(0.25f, -0.72f), {0.85f * a, 0.3f * f_.b})), hair_shader());
        sideburns(0.12f);
        break;
      case Hair::kCrew:
        c_.paint(intersect(scalp(-0.01f), above_hairline(-0.55f, 0.55f, 0)), hair_shader(), 0.85f);
        sideburns(0.0f);
        break;
      case Hair::kPixie:
        c_.paint(intersect(scalp(0.05f), above_hairline(-0.35f, 0.55f, 0.25f)), hair_shader());
        sideburns(0.2f);
        break;
      case Hair::kLong:
        c_.paint(intersect(scalp(0.06f), above_hairline(-0.62f, 0.95f, 0)), hair_shader());
        parting();
        break;
      case Hair::kBob:
        // With no bend or slant the hairline is a level fringe 0.32 b above the centre. The panels
        // in the loop then hang down beside the cheeks and cover the ears.
        c_.paint(intersect(scalp(0.08f), above_hairline(-0.32f, 0, 0)), hair_shader());
        for (float s : {-1.0f, 1.0f}) {
          c_.paint(tilted(round_rect({cx() + s * 1.02f * a - 0.2f * a, f_.head.y - 0.4f * f_.b,
                                      cx() + s * 1.02f * a + 0.2f * a, f_.head.y + 0.7f * f_.b},
                                     0.2f * a)),
                   hair_shader());
        }
        break;
      case Hair::kBun:
        c_.paint(intersect(scalp(0.02f), above_hairline(-0.52f, 0.7f, 0)), hair_shader());
        break;
      case Hair::kCurly:
        c_.paint(intersect(scalp(0.1f), above_hairline(-0.48f, 0.45f, 0)), hair_shader());
        curls(0.2f, 9);
        break;
      case Hair::kAfro:
        c_.paint(intersect(scalp(0.15f), above_hairline(-0.55f, 0.45f, 0)), hair_shader());
        curls(0.25f, 11);
        break;
      case Hair::kBald:
        for (float s : {-1.0f, 1.0f}) {
          // Clipping the strips to the scalp makes their outer edge follow the head, leaving hair
          // only above the ears.
          c_.paint(intersect(scalp(0.02f),
                             tilted(round_rect(
                                 {cx() + s * 0.95f * a - 0.14f * a, f_.head.y - 0.38f * f_.b,
                                  cx() + s * 0.95f * a + 0.14f * a, f_.head.y - 0.02f * f_.b},
                                 0.1f * a))),
                   hair_shader(), 0.9f);
        }
        // The light catches the crown.
        c_.paint(tilted(ellipse(at(-0.25f, -0.62f), {0.3f * a, 0.14f * f_.b})), hex(0xFFFFFF),
                 0.28f, 0.2f * a);
        break;
    }
  }

  void sideburns(float length_down) {
    for (float s : {-1.0f, 1.0f}) {
      // length_down is measured from the head's centre in units of b, so 0 stops level with it and
      // 0.2 reaches a fifth of b lower. Clipping to the scalp keeps the strips from standing away
      // from the head.
      c_.paint(intersect(scalp(0), tilted(round_rect({cx() + s * 0.88f * f_.a - 0.16f * f_.a,
                                                      f_.head.y - 0.5f * f_.b,
                                                      cx() + s * 0.88f * f_.a + 0.16f * f_.a,
                                                      f_.head.y + length_down * f_.b},
                                                     0.08f * f_.a))),
               hair_shader());
    }
  }

  void parting() {
    // Ends at 0.7 b above the centre, just short of the hairline that front_hair() gives long hair
    // at 0.62 b, so the line stays in the hair and off the forehead.
    c_.darken(tilted(capsule(at(-0.1f, -1.02f), at(-0.05f, -0.7f), 0.03f * f_.a)), 0.3f, 0.3f);
  }

  // Small locks along the hairline for curly hair.
  void curls(float size, int count) {
    // A generator of its own, so changes to the random outline in back_hair() leave these locks
    // alone.
    Random rng(static_cast<uint32_t>(p_.left * 7919 + p_.top * 31));
    for (int i = 0; i < count; ++i) {
      // Spreads the locks evenly from -0.85 to 0.85. The division needs a count of at least 2; the
      // callers pass 9 and 11.
      const float u = -0.85f + 1.7f * static_cast<float>(i) / static_cast<float>(count - 1);
      // Follows a curve like the hairline's: 0.52 b above the centre in the middle and about 0.22
      // b above it at the ends. The small random offset breaks up the regular row.
      const float v = -0.52f + 0.42f * u * u + rng.between(-0.05f, 0.05f);
      const V2 centre = at(u, v);
      c_.paint(tilted(circle(centre, size * f_.a * rng.between(0.85f, 1.15f))), hair_shader());
      // The ring is sized without the random factor. At 0.55 of the size it fits even inside the
      // smallest lock, which is 0.85 of it.
      c_.darken(tilted(ring(circle(centre, size * f_.a * 0.55f), 0.03f * f_.a)), 0.2f, 0.3f);
    }
  }

  void glasses() {
    if (!p_.glasses) return;
    const float a = f_.a;
    const float b = f_.b;
    const Rgb frame = hex(0x2A2A30);
    for (float s : {-1.0f, 1.0f}) {
      // Lens centres are 0.38 a from the middle and the lenses are 0.27 a wide to each side. The
      // bridge ends at 0.11 and the side pieces start at 0.65 for that reason, so all three values
      // must move together.
      const V2 eye = at(s * 0.38f, 0.05f);
      Shape lens = round_rect(
          {eye.x - 0.27f * a, eye.y - 0.19f * b, eye.x + 0.27f * a, eye.y + 0.19f * b}, 0.14f * a);
      // A faint white tint only, so the eyes painted earlier still show through.
      c_.paint(tilted(lens), hex(0xFFFFFF), 0.12f);
      c_.paint(tilted(ring(lens, 0.045f * a)), frame);
      c_.paint(tilted(capsule(at(s * 0.65f, -0.02f), at(s * 0.95f, -0.02f), 0.04f * a)), frame);
    }
    c_.paint(tilted(capsule(at(-0.11f, 0.0f), at(0.11f, 0.0f), 0.04f * a)), frame);
  }

  void earrings() {
    // Long hair and a bob cover the ears. As earrings are painted last, they would lie on top of
    // that hair without this check.
    if (!p_.earrings || p_.hair == Hair::kLong || p_.hair == Hair::kBob) return;
    for (float s : {-1.0f, 1.0f}) {
      c_.paint(tilted(circle(at(s * 1.0f, 0.36f), 0.09f * f_.a)), hex(0xE2B84A));
    }
  }

  Canvas& c_;
  const Person& p_;
  Figure f_;
  Rgb skin_;
};

void sky(Canvas& c) {
  // Covers the whole canvas, so the sky has to come before the rest of the backdrop.
  c.fill(vertical(0, hex(0x76A6D6), 130, hex(0xD6E4EC)));
  // Each part of the scenery has its own generator, so changing the draws in one doesn't disturb
  // the others.
  Random rng(7);
  for (int i = 0; i < 7; ++i) {
    // Items in braces are evaluated from left to right, so x takes the first draw and y the
    // second.
    const V2 centre{rng.between(60, 740), rng.between(8, 40)};
    c.paint(ellipse(centre, {rng.between(40, 80), rng.between(8, 14)}), hex(0xF6F8FA), 0.55f, 14);
  }
}

void distant_trees(Canvas& c) {
  Random rng(11);
  // A circle off the left edge gives the loop a shape to add to. All crowns become one shape, so a
  // single gradient runs over them and no outlines show between trees.
  Shape crowns = circle({-20, 60}, 30);
  for (int i = 0; i < 30; ++i) {
    const float x = static_cast<float>(i) * 28 + rng.between(-6, 6);
    crowns = unite(std::move(crowns), circle({x, rng.between(42, 58)}, rng.between(18, 28)));
  }
  // Fills the space under the crowns, where neighbouring circles can leave gaps.
  crowns = unite(std::move(crowns), round_rect({-40, 55, 830, 120}, 0));
  c.paint(crowns, vertical(30, hex(0x6E9A62), 100, hex(0x4C7448)));
}

// The box is the glass alone. The frame extends 3 pixels around it, the sill 5 to each side, and
// the shadow ends 8 below, so neighbouring windows need at least that much room.
void window_pane(Canvas& c, Box b) {
  c.paint(round_rect({b.x0 - 3, b.y0 - 3, b.x1 + 3, b.y1 + 3}, 1.5f), hex(0xF3EFE6));
  const float w = b.x1 - b.x0;
  c.paint(round_rect(b, 0.5f), [=](V2 p) {
    // The height of the box must not be zero, since it divides here. The glint is a slanted
    // streak: it starts 0.3 of the width in from the left, moves 0.6 pixels right for each pixel
    // down and fades out over 4 pixels on either side.
    const float t = clamp01((p.y - b.y0) / (b.y1 - b.y0));
    const float glint =
        std::max(0.0f, 1 - std::abs((p.x - b.x0) - (p.y - b.y0) * 0.6f - w * 0.3f) / 4);
    return mix(mix(hex(0x5D7C92), hex(0x34495A), t), hex(0xC9DCE6), glint * 0.5f);
  });
  const float mx = (b.x0 + b.x1) / 2;
  const float my = b.y0 + (b.y1 - b.y0) * 0.4f;
  c.paint(capsule({mx, b.y0}, {mx, b.y1}, 1.1f), hex(0xF3EFE6));
  c.paint(capsule({b.x0, my}, {b.x1, my}, 1.1f), hex(0xF3EFE6));
  c.paint(round_rect({b.x0 - 5, b.y1 + 3, b.x1 + 5, b.y1 + 6}, 1), hex(0xCFC6B4));
  c.darken(round_rect({b.x0 - 4, b.y1 + 6, b.x1 + 4, b.y1 + 8}, 1), 0.2f, 1.5f);
}

void building(Canvas& c) {
  // Walls.
  c.paint(round_rect({60, 52, 724, 320}, 0), [](V2 p) {
    const float t = clamp01((p.y - 52) / 240);
    // Half the wall is 332 pixels wide around x = 392, so the walls darken evenly to 0.92 of their
    // colour at both ends.
    const float side = 1 - 0.08f * std::abs(p.x - 392) / 332;
    return scale(mix(hex(0xEEDFC2), hex(0xD8C4A0), t), side);
  });
  // A plinth and a cornice line.
  c.paint(round_rect({60, 196, 724, 320}, 0), hex(0xB9A88A));
  c.paint(round_rect({58, 52, 726, 58}, 0), hex(0xF6EEDC));
  // Roof.
  c.paint(polygon({{36, 54}, {748, 54}, {706, 20}, {78, 20}}),
          vertical(20, hex(0xA9543C), 54, hex(0x84402F)));
  for (int i = 1; i < 4; ++i) {
    const float y = 20 + 8.5f * static_cast<float>(i);
    c.darken(capsule({40, y}, {744, y}, 0.4f), 0.25f, 0.8f);
  }
  // The gable in the middle with a round window.
  c.paint(polygon({{322, 56}, {462, 56}, {392, 4}}), vertical(4, hex(0xF1E4CA), 56, hex(0xE4D3B2)));
  c.paint(ring(polygon({{322, 56}, {462, 56}, {392, 4}}), 1.5f), hex(0xF8F2E4));
  c.paint(circle({392, 36}, 11), hex(0xF3EFE6));
  c.paint(circle({392, 36}, 8.5f), vertical(28, hex(0x5D7C92), 44, hex(0x34495A)));
  c.paint(capsule({392, 27.5f}, {392, 44.5f}, 0.8f), hex(0xF3EFE6));
  c.paint(capsule({383.5f, 36}, {400.5f, 36}, 0.8f), hex(0xF3EFE6));
  c.darken(round_rect({60, 58, 724, 66}, 0), 0.18f, 3);
  // Two rows of windows.
  for (int i = 0; i < 11; ++i) {
    const float x = 96 + static_cast<float>(i) * 59;
    // Leaves out the column where the doorway goes. Window centres are at 109 + 59 * i, and only i
    // = 5, at 404, lies within 20 pixels of the middle at 392; ten columns remain.
    if (std::abs(x + 13 - 392) < 20) continue;
    window_pane(c, {x, 76, x + 26, 112});
    window_pane(c, {x, 138, x + 26, 180});
  }
  // The doorway behind the middle of the group.
  c.paint(round_rect({368, 130, 416, 240}, 3), vertical(130, hex(0x6B4A32), 240, hex(0x4A3222)));
}

// `base` is the foot of the trunk and `size` scales everything else. For base y 300 and size 92
// the middle of the crown is at 300 - 142.6 = 157.4.
void tree(Canvas& c, V2 base, float size, uint32_t seed) {
  c.paint(round_rect({base.x - size * 0.08f, base.y - size * 1.2f, base.x + size * 0.08f, base.y},
                     size * 0.05f),
          hex(0x4E3A2A));
  Random rng(seed);
  const V2 centre = base + V2{0, -size * 1.55f};
  for (int i = 0; i < 22; ++i) {
    const float angle = rng.between(0, 2 * std::numbers::pi_v<float>);
    // The square root spreads the clumps evenly over the area of the crown; a plain random
    // distance would crowd them in the middle.
    const float dist = size * 0.7f * std::sqrt(rng.next());
    const V2 at = centre + V2{std::cos(angle) * dist * 1.1f, std::sin(angle) * dist * 0.9f};
    const float r = size * rng.between(0.28f, 0.42f);
    // Lit from the upper left, like the faces and clothes. Clumps painted later cover earlier
    // ones, and the bright and dark sides together give the crown depth.
    const V2 light = at + V2{-r * 0.4f, -r * 0.5f};
    const Rgb leaf = mix(hex(0x3E6B33), hex(0x4F8040), rng.next());
    c.paint(circle(at, r), [=](V2 p) {
      const float t = clamp01(length(p - light) / (1.4f * r));
      return mix(scale(leaf, 1.25f), scale(leaf, 0.72f), t);
    });
  }
}

void hedge(Canvas& c) {
  Random rng(23);
  // The circles added along y = 214 roughen the straight upper edge. The block runs down to 330,
  // past the top of the ground at 300, so no strip of wall can show between them.
  Shape top = round_rect({-10, 214, 800, 330}, 0);
  for (int i = 0; i < 46; ++i) {
    const float x = static_cast<float>(i) * 18 + rng.between(-4, 4);
    top = unite(std::move(top), circle({x, 214 + rng.between(-3, 4)}, rng.between(9, 14)));
  }
  c.paint(top, vertical(200, hex(0x4F7D3F), 320, hex(0x2C4C27)));
  for (int i = 0; i < 900; ++i) {
    const V2 at{rng.between(-5, 790), rng.between(206, 320)};
    const Rgb leaf = rng.next() < 0.5f ? hex(0x6A9A4E) : hex(0x2A4624);
    // Clipped to the hedge, because leaves near the upper edge would otherwise float in front of
    // the building.
    c.paint(intersect(circle(at, rng.between(1.5f, 3.2f)), top), leaf, 0.45f);
  }
}

void ground(Canvas& c) {
  // Starts over the foot of the hedge and runs past the picture on three sides, so its edges stay
  // out of sight there.
  c.paint(round_rect({-10, 300, 800, 480}, 0), vertical(300, hex(0x7B7F63), 464, hex(0x3F4232)));
  Random rng(31);
  for (int i = 0; i < 400; ++i) {
    const V2 at{rng.between(-5, 790), rng.between(300, 470)};
    c.paint(circle(at, rng.between(0.8f, 2.0f)), rng.next() < 0.5f ? hex(0x96987A) : hex(0x34372A),
            0.35f);
  }
}

// Painted from far to near. The blur has to come last here and before any person is drawn: it
// works on what is already on the canvas, and the people added afterwards stay sharp.
void backdrop(Canvas& c) {
  sky(c);
  distant_trees(c);
  building(c);
  tree(c, {26, 300}, 92, 101);
  tree(c, {770, 300}, 96, 202);
  hedge(c);
  ground(c);
  // The background is a little out of focus.
  c.blur(1.4f);
}

void light_and_vignette(Canvas& c) {
  c.tone([](V2 p) {
    // The bright centre is left of and above the middle, at about (353, 186). Scaled distances
    // give 1 there and about 0.82 in the top left corner.
    const float dx = (p.x - kWidth * 0.45f) / (kWidth * 0.62f);
    const float dy = (p.y - kHeight * 0.4f) / (kHeight * 0.75f);
    const float vignette = 1 - 0.22f * (dx * dx + dy * dy);
    // Darker towards the bottom, where the caption is written over the picture.
    const float floor = 1 - 0.32f * smoothstep(330, 464, p.y);
    const float k = vignette * floor;
    // These are factors for each channel, not colours. Slightly more red and less blue warms the
    // whole picture; in the bottom row the floor factor alone is down to 0.68.
    return Rgb{k * 1.02f, k, k * 0.96f};
  });
}

}  // namespace

// Builds the picture in a fixed sequence: the backdrop with its blur, the people from back to
// front, then the toning, which has to follow the people so that it covers them and the background
// alike.
Image render_photo(int density) {
  Canvas canvas(kWidth, kHeight, kSupersample, density);
  backdrop(canvas);
  std::vector<const Person*> order;
  // Pointers into the table are sorted, so the table keeps its own order. It is a constant that
  // lives as long as the program, so they stay valid.
  for (const Person& p : kPeople) order.push_back(&p);
  // Those standing further back are painted first.
  std::stable_sort(order.begin(), order.end(),
                   [](const Person* x, const Person* y) { return x->top < y->top; });
  // A smaller top counts as further back, so nearer people and their shadows fall over those
  // behind. The sort is stable: people with the same top, such as the five at 260, are painted in
  // table order, which settles who overlaps whom.
  for (const Person* p : order) PersonPainter(canvas, *p).paint();
  light_and_vignette(canvas);
  return canvas.result(1.6f, 0x5eed);
}

}  // namespace pictures
