#include "rocket_geometry.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace rocket_geometry {

namespace {

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double k) {
  return {a.x * k, a.y * k, a.z * k};
}
double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec normalised(Vec a) {
  return a * (1.0 / std::sqrt(dot(a, a)));
}

constexpr double PI = 3.14159265358979323846;

// The camera: eye at (3, 4, 2) looking at the origin with +z up; vertical
// field of view 70 degrees, aspect 640 / 480.
const Vec EYE{3, 4, 2};
const Vec FORWARD = normalised(Vec{0, 0, 0} - EYE);
const Vec SIDE = normalised(cross(FORWARD, Vec{0, 0, 1}));
const Vec UP = cross(SIDE, FORWARD);
const double TAN_HALF_FOV = std::tan(35.0 * PI / 180.0);
const double ASPECT = double(FRAME_WIDTH) / FRAME_HEIGHT;

// A section in the rocket's own frame (axis +z): a cone whose radius runs from
// `base` at z0 to `top` at z0 + height, or a disk of radius `base` in z = z0.
struct Shape {
  Section section;
  bool disk;
  double z0, base, top, height;
};
constexpr Shape ROCKET[] = {
    {NOSE, false, 0.0, 0.5, 0.0, 1.6},
    {BODY, false, -1.05, 0.15, 0.5, 1.05},
    {SKIRT, false, -1.3, 0.3, 0.15, 0.25},
    {MOTOR, true, -1.3, 0.3, 0.0, 0.0},
};

// World to a rocket's frame. Rocket 1 is the rocket turned 90 degrees about x
// (its z to world -y, its y to world z) and moved to (2, 0, 0).
Vec to_rocket(int rocket, Vec p) {
  if (rocket == 0) return p;
  return {p.x - 2, p.z, -p.y};
}
Vec direction_to_rocket(int rocket, Vec d) {
  if (rocket == 0) return d;
  return {d.x, d.z, -d.y};
}

// Nearest ray parameter t > 0 at which origin + t * dir meets the shape, or
// infinity.
double intersect(const Shape &s, Vec o, Vec d) {
  const double none = std::numeric_limits<double>::infinity();
  if (s.disk) {
    if (std::fabs(d.z) < 1e-12) return none;
    const double t = (s.z0 - o.z) / d.z;
    const double x = o.x + t * d.x, y = o.y + t * d.y;
    return t > 0 && x * x + y * y <= s.base * s.base ? t : none;
  }
  // x^2 + y^2 = r(z)^2 with r(z) = base + k (z - z0), z = o.z + t d.z.
  const double k = (s.top - s.base) / s.height;
  const double a0 = s.base + k * (o.z - s.z0), a1 = k * d.z;
  const double qa = d.x * d.x + d.y * d.y - a1 * a1;
  const double qb = 2 * (o.x * d.x + o.y * d.y - a0 * a1);
  const double qc = o.x * o.x + o.y * o.y - a0 * a0;
  double roots[2];
  int count = 0;
  if (std::fabs(qa) < 1e-12) {
    if (std::fabs(qb) > 1e-12) roots[count++] = -qc / qb;
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      const double q = std::sqrt(disc);
      roots[count++] = (-qb - q) / (2 * qa);
      roots[count++] = (-qb + q) / (2 * qa);
    }
  }
  double best = none;
  for (int i = 0; i < count; ++i) {
    const double t = roots[i];
    const double z = o.z + t * d.z;
    if (t > 0 && z >= s.z0 && z <= s.z0 + s.height && a0 + a1 * t >= 0 && t < best) best = t;
  }
  return best;
}

// The texture coordinate t at a point of the shape, in the rocket's frame.
double texture_t(const Shape &s, Vec p) {
  if (s.disk) return 0.5 + p.y / (2 * s.base);
  return (p.z - s.z0) / s.height;
}

}  // namespace

const char *section_name(Section section) {
  switch (section) {
    case NOSE:
      return "nose cone";
    case BODY:
      return "body";
    case SKIRT:
      return "skirt";
    case MOTOR:
      return "motor plate";
    default:
      return "nothing";
  }
}

std::string describe(const Hit &hit) {
  if (hit.rocket < 0) return "background";
  std::ostringstream s;
  s << (hit.rocket == 0 ? "upright" : "lying") << " rocket's " << section_name(hit.section) << " ("
    << (hit.half == UPPER ? "upper" : "lower") << " half of its texture)";
  return s.str();
}

Hit cast_ray(int x, int y) {
  // Pixel centre in normalised device coordinates (y up), then through the
  // inverse of the perspective projection into a view direction.
  const double ndc_x = 2 * (x + 0.5) / FRAME_WIDTH - 1;
  const double ndc_y = 1 - 2 * (y + 0.5) / FRAME_HEIGHT;
  const Vec dir = FORWARD + SIDE * (ndc_x * TAN_HALF_FOV * ASPECT) + UP * (ndc_y * TAN_HALF_FOV);

  Hit hit;
  double nearest = std::numeric_limits<double>::infinity();
  for (int rocket = 0; rocket < 2; ++rocket) {
    const Vec o = to_rocket(rocket, EYE), d = direction_to_rocket(rocket, dir);
    for (const Shape &shape : ROCKET) {
      const double t = intersect(shape, o, d);
      if (t < nearest) {
        nearest = t;
        hit.rocket = rocket;
        hit.section = shape.section;
        hit.half = texture_t(shape, o + d * t) >= 0.5 ? UPPER : LOWER;
      }
    }
  }
  return hit;
}

bool settled(int x, int y, int margin, Hit *what) {
  const Hit centre = cast_ray(x, y);
  const int m = margin, n = margin * 7 / 10;
  const int offsets[][2] = {{m, 0}, {-m, 0}, {0, m}, {0, -m}, {n, n}, {-n, n}, {n, -n}, {-n, -n}};
  for (const auto &o : offsets)
    if (cast_ray(x + o[0], y + o[1]) != centre) return false;
  *what = centre;
  return true;
}

::testing::AssertionResult frame_matches_scene(const gut::Image &frame,
                                               const SectionColours &colours, int tolerance,
                                               const std::string &name) {
  constexpr int STEP = 3;    // grid spacing in pixels
  constexpr int MARGIN = 4;  // distance kept from any edge between surfaces
  if (frame.width != FRAME_WIDTH || frame.height != FRAME_HEIGHT)
    return ::testing::AssertionFailure() << name << ": frame is " << frame.width << " x "
                                         << frame.height << ", expected 640 x 480";
  int checked[2][SECTION_COUNT][2] = {};
  int background = 0;
  for (int y = MARGIN; y < FRAME_HEIGHT - MARGIN; y += STEP)
    for (int x = MARGIN; x < FRAME_WIDTH - MARGIN; x += STEP) {
      Hit hit;
      if (!settled(x, y, MARGIN, &hit)) continue;
      const gut::Rgba expected = hit.rocket < 0 ? gut::BLACK : colours[hit.section][hit.half];
      const gut::Rgba actual = frame.at(x, y);
      if (!gut::near(expected, actual, tolerance)) {
        gut::write_png_rgba(gut::scratch_path(name + ".actual.png"), frame);
        return ::testing::AssertionFailure()
               << name << ": pixel (" << x << ", " << y << ") from the top left should show the "
               << describe(hit) << " " << expected << " but is " << actual << " (tolerance "
               << tolerance << "); frame kept in " << gut::scratch_dir();
      }
      if (hit.rocket < 0)
        ++background;
      else
        ++checked[hit.rocket][hit.section][hit.half];
    }

  // What the camera sees well, worked out once from the geometry: both halves
  // of the upright rocket's nose and body and a little of its skirt (its motor
  // plate faces the ground); both halves of the lying rocket's body and motor
  // plate, which face the eye. The lying rocket's nose hides behind its body
  // and its skirt shows only as a sliver too thin to hold a settled pixel.
  constexpr int EITHER = -1;
  struct Seen {
    int rocket;
    Section section;
    int half;  // LOWER, UPPER or EITHER
  };
  constexpr Seen MUST_SEE[] = {
      {0, NOSE, LOWER}, {0, NOSE, UPPER}, {0, BODY, LOWER},  {0, BODY, UPPER},  {0, SKIRT, EITHER},
      {1, BODY, LOWER}, {1, BODY, UPPER}, {1, MOTOR, LOWER}, {1, MOTOR, UPPER},
  };
  constexpr int ENOUGH = 5;
  for (const Seen &s : MUST_SEE) {
    const int *halves = checked[s.rocket][s.section];
    const int count = s.half == EITHER ? halves[LOWER] + halves[UPPER] : halves[s.half];
    if (count < ENOUGH) {
      Hit hit{s.rocket, s.section, s.half == UPPER ? UPPER : LOWER};
      return ::testing::AssertionFailure()
             << name << ": only " << count << " settled pixels to check of the " << describe(hit);
    }
  }
  if (background < 1000)
    return ::testing::AssertionFailure() << name << ": only " << background << " background pixels";
  return ::testing::AssertionSuccess();
}

gut::Image section_image(const SectionColours &colours, Section section, int size) {
  gut::Image image(size, size, colours[section][LOWER]);
  for (int y = 0; y < size / 2; ++y)
    for (int x = 0; x < size; ++x) image.at(x, y) = colours[section][UPPER];
  return image;
}

}  // namespace rocket_geometry
