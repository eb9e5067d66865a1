// draw_axis_tripod in a real OpenGL window: what it draws, read back from the
// frame buffer, and the caller's GL state it must leave as it found it.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdlib>
#include <string>

#include "graphics_util.h"
#include "test_support.h"

namespace {

// A 96 x 96 viewport under glOrtho(-3, 3, ...): 16 pixels per unit, the origin
// on the pixel boundary at (48, 48) in GL window coordinates.
constexpr int SIZE = 96;
constexpr double HALF_EXTENT = 3.0;
constexpr int PIXELS_PER_UNIT = 16;
constexpr int CENTRE = SIZE / 2;

// Pixels this close to a line's own axis may hold antialiasing fringes of it.
constexpr int FRINGE = 2;

enum class Axis { NONE, X, Y, Z };

const char *axis_name(Axis axis) {
  switch (axis) {
    case Axis::X:
      return "x (red)";
    case Axis::Y:
      return "y (green)";
    case Axis::Z:
      return "z (blue)";
    default:
      return "nothing";
  }
}

// Which axis colour clearly dominates a pixel, if any.
Axis dominant_axis(const gut::Rgba &p) {
  if (p.r >= 128 && p.g <= 64 && p.b <= 64) return Axis::X;
  if (p.g >= 128 && p.r <= 64 && p.b <= 64) return Axis::Y;
  if (p.b >= 128 && p.r <= 64 && p.g <= 64) return Axis::Z;
  return Axis::NONE;
}

// The frame as drawn so far, with GL window coordinates (origin bottom left).
struct Frame {
  gut::Image image = gut::read_gl_pixels(0, 0, SIZE, SIZE);
  const gut::Rgba &at(int x, int y) const { return image.at(x, SIZE - 1 - y); }
};

// What lies along one of the four half-axes of the window from a point: the
// axis colour found there and how far from the point (in pixels, to the far
// edge of the last pixel of that colour) it reaches.
struct Ray {
  Axis axis = Axis::NONE;
  int length = 0;
};

enum Direction { PLUS_X, MINUS_X, PLUS_Y, MINUS_Y };
constexpr const char *DIRECTION_NAMES[] = {"+x", "-x", "+y", "-y"};

// Walks the pixel row (or column) just above (right of) the boundary line
// through (ox, oy); a 2-pixel line centred on that boundary covers it fully.
// Fails the test if two axis colours are seen past the fringe of the origin.
Ray trace(const Frame &frame, int ox, int oy, Direction direction) {
  Ray ray;
  for (int distance = 1; distance <= SIZE; ++distance) {
    int x = ox, y = oy;
    switch (direction) {
      case PLUS_X:
        x = ox + distance - 1;
        break;
      case MINUS_X:
        x = ox - distance;
        break;
      case PLUS_Y:
        y = oy + distance - 1;
        break;
      case MINUS_Y:
        y = oy - distance;
        break;
    }
    if (x < 0 || y < 0 || x >= SIZE || y >= SIZE) break;
    const Axis axis = dominant_axis(frame.at(x, y));
    if (axis == Axis::NONE || distance <= FRINGE) continue;
    if (ray.axis != Axis::NONE && ray.axis != axis) {
      ADD_FAILURE() << "along " << DIRECTION_NAMES[direction] << " both " << axis_name(ray.axis)
                    << " and " << axis_name(axis) << " are drawn";
    }
    ray.axis = axis;
    ray.length = distance;
  }
  return ray;
}

// Pixels away from the two window axes through (ox, oy) must stay background.
::testing::AssertionResult nothing_off_axes(const Frame &frame, int ox, int oy) {
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      const bool near_row = y >= oy - FRINGE && y < oy + FRINGE;
      const bool near_column = x >= ox - FRINGE && x < ox + FRINGE;
      if (near_row || near_column) continue;
      if (!gut::near(frame.at(x, y), gut::BLACK, 8))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") off the axes is " << frame.at(x, y);
    }
  return ::testing::AssertionSuccess();
}

// A window with a known projection, an identity modelview and a black frame.
class AxisTripod : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gut::open_gl_window(SIZE, SIZE), nullptr);
    glViewport(0, 0, SIZE, SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-HALF_EXTENT, HALF_EXTENT, -HALF_EXTENT, HALF_EXTENT, -HALF_EXTENT, HALF_EXTENT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

// ---- What is drawn ---------------------------------------------------------

struct Expected {
  Axis axis;
  int length;  // in pixels
};

struct GeometryCase {
  const char *name;
  double scale;
  // The caller's modelview: glTranslated(t), then glRotated(angle, about).
  std::array<double, 3> translate;
  double angle;
  std::array<double, 3> about;
  GLenum caller_matrix_mode;
  int origin_x, origin_y;        // where the tripod's origin lands, in pixels
  std::array<Expected, 4> rays;  // +x, -x, +y, -y of the window
};

constexpr Expected NOTHING{Axis::NONE, 0};
constexpr int U = PIXELS_PER_UNIT;

// clang-format off
const GeometryCase GEOMETRY_CASES[] = {
    // name, scale, caller's translation, rotation angle and axis, caller's matrix mode,
    // origin in pixels, then what lies along +x, -x, +y, -y of the window.
    {"unit_scale", 1, {0, 0, 0}, 0, {0, 0, 1}, GL_MODELVIEW, CENTRE, CENTRE,
     {{{Axis::X, U}, NOTHING, {Axis::Y, U}, NOTHING}}},
    {"scale_two", 2, {0, 0, 0}, 0, {0, 0, 1}, GL_MODELVIEW, CENTRE, CENTRE,
     {{{Axis::X, 2 * U}, NOTHING, {Axis::Y, 2 * U}, NOTHING}}},
    {"scale_half", 0.5, {0, 0, 0}, 0, {0, 0, 1}, GL_MODELVIEW, CENTRE, CENTRE,
     {{{Axis::X, U / 2}, NOTHING, {Axis::Y, U / 2}, NOTHING}}},
    {"negative_scale", -1, {0, 0, 0}, 0, {0, 0, 1}, GL_MODELVIEW, CENTRE, CENTRE,
     {{NOTHING, {Axis::X, U}, NOTHING, {Axis::Y, U}}}},
    {"negative_scale_two_and_a_half", -2.5, {0, 0, 0}, 0, {0, 0, 1}, GL_MODELVIEW, CENTRE, CENTRE,
     {{NOTHING, {Axis::X, 5 * U / 2}, NOTHING, {Axis::Y, 5 * U / 2}}}},
    // Turned frames bring the z axis into view and show that the axes follow
    // the caller's modelview.
    {"z_turned_onto_x", 2, {0, 0, 0}, 90, {0, 1, 0}, GL_MODELVIEW, CENTRE, CENTRE,
     {{{Axis::Z, 2 * U}, NOTHING, {Axis::Y, 2 * U}, NOTHING}}},
    {"z_turned_onto_y_negative_scale", -1.5, {0, 0, 0}, -90, {1, 0, 0}, GL_MODELVIEW,
     CENTRE, CENTRE,
     {{NOTHING, {Axis::X, 3 * U / 2}, NOTHING, {Axis::Z, 3 * U / 2}}}},
    {"quarter_turn_about_z", 1, {0, 0, 0}, 90, {0, 0, 1}, GL_MODELVIEW, CENTRE, CENTRE,
     {{NOTHING, {Axis::Y, U}, {Axis::X, U}, NOTHING}}},
    // The scale applies in the caller's frame, after its translation, even
    // when the caller left the projection matrix current.
    {"translated_frame", 2, {-1, -0.5, 0}, 0, {0, 0, 1}, GL_MODELVIEW, CENTRE - U, CENTRE - U / 2,
     {{{Axis::X, 2 * U}, NOTHING, {Axis::Y, 2 * U}, NOTHING}}},
    {"translated_frame_projection_current", 2, {-1, -0.5, 0}, 0, {0, 0, 1}, GL_PROJECTION,
     CENTRE - U, CENTRE - U / 2,
     {{{Axis::X, 2 * U}, NOTHING, {Axis::Y, 2 * U}, NOTHING}}},
};
// clang-format on

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GeometryCase &c, std::ostream *os) {
  *os << c.name;
}

class AxisTripodGeometry : public AxisTripod, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(AxisTripodGeometry, DrawsEachAxisInItsColourAsLongAsTheScale) {
  const GeometryCase &c = GetParam();
  glTranslated(c.translate[0], c.translate[1], c.translate[2]);
  glRotated(c.angle, c.about[0], c.about[1], c.about[2]);
  glMatrixMode(c.caller_matrix_mode);

  draw_axis_tripod(c.scale);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const Frame frame;
  for (int d = PLUS_X; d <= MINUS_Y; ++d) {
    SCOPED_TRACE(DIRECTION_NAMES[d]);
    const Expected &want = c.rays[size_t(d)];
    const Ray got = trace(frame, c.origin_x, c.origin_y, Direction(d));
    EXPECT_EQ(axis_name(got.axis), std::string(axis_name(want.axis)));
    if (want.axis == Axis::NONE) continue;
    EXPECT_NEAR(got.length, want.length, 1) << "where the " << axis_name(want.axis) << " line ends";
  }
  EXPECT_TRUE(nothing_off_axes(frame, c.origin_x, c.origin_y));
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisTripodGeometry, ::testing::ValuesIn(GEOMETRY_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AxisTripod, LinesAreFullColourAndTwoPixelsWide) {
  glLineWidth(5);  // the caller's width is not used
  draw_axis_tripod(2);
  const Frame frame;
  // Halfway along each line and across it: a 2-pixel line centred on the
  // pixel boundary covers exactly the row (column) either side of it.
  struct Across {
    int offset;
    bool covered;
  };
  const Across ACROSS[] = {{-3, false}, {-2, false}, {-1, true}, {0, true}, {1, false}, {2, false}};
  const int mid = CENTRE + U;
  for (const Across &a : ACROSS) {
    SCOPED_TRACE("offset " + std::to_string(a.offset));
    const gut::Rgba on_x = frame.at(mid, CENTRE + a.offset);
    const gut::Rgba on_y = frame.at(CENTRE + a.offset, mid);
    EXPECT_TRUE(gut::near(on_x, a.covered ? gut::RED : gut::BLACK, 24)) << on_x;
    EXPECT_TRUE(gut::near(on_y, a.covered ? gut::GREEN : gut::BLACK, 24)) << on_y;
  }
}

TEST_F(AxisTripod, SlantedLinesAreAntialiasedAndBlendedOverTheBackground) {
  // Over a blue background, with the caller's own additive blend factors
  // (not enabled), slanted lines: each pixel off the origin must be the line
  // colour laid over blue with the pixel's coverage as alpha, some fully
  // covered and some partly (the antialiased edges).
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBlendFunc(GL_ONE, GL_ONE);
  glRotated(30, 0, 0, 1);
  draw_axis_tripod(2.5);
  const Frame frame;

  int full[2] = {0, 0}, partial[2] = {0, 0};
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      if (std::abs(x - CENTRE) <= 3 && std::abs(y - CENTRE) <= 3) continue;  // lines overlap
      const gut::Rgba p = frame.at(x, y);
      if (gut::near(p, gut::BLUE, 4)) continue;
      // Red or green over blue: coverage a gives (255 a) of the line colour
      // and 255 (1 - a) of blue.
      const bool red = p.g <= 4, green = p.r <= 4;
      const int colour = red ? p.r : p.g;
      ASSERT_TRUE((red || green) && std::abs(colour + p.b - 255) <= 8)
          << "pixel (" << x << ", " << y << ") is " << p << ", not a line blended over blue";
      const int line = red ? 0 : 1;
      if (colour >= 240)
        ++full[line];
      else if (colour >= 32 && colour <= 223)
        ++partial[line];
    }
  for (int line : {0, 1}) {
    SCOPED_TRACE(line == 0 ? "x (red)" : "y (green)");
    EXPECT_GE(full[line], 20) << "fully covered pixels";
    EXPECT_GE(partial[line], 20) << "partly covered (antialiased) pixels";
  }
}

// ---- The caller's state ----------------------------------------------------

// The texture targets a caller may enable, and the units looked at.
constexpr GLenum TEXTURE_TARGETS[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                      GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE};
constexpr int TARGET_COUNT = int(sizeof TEXTURE_TARGETS / sizeof TEXTURE_TARGETS[0]);
constexpr int UNITS_LOOKED_AT = 4;

struct GlState {
  GLboolean lighting, texture_2d, blend, line_smooth, depth_test;
  GLint blend_src, blend_dst, matrix_mode, texture_binding, active_texture;
  GLint attrib_depth, modelview_depth, projection_depth;
  GLfloat line_width;
  std::array<GLfloat, 4> colour;
  std::array<GLfloat, 16> modelview, projection;
  std::array<std::array<GLboolean, TARGET_COUNT>, UNITS_LOOKED_AT> texture_enabled;

  static GlState read() {
    GlState s{};
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.texture_2d = glIsEnabled(GL_TEXTURE_2D);
    s.blend = glIsEnabled(GL_BLEND);
    s.line_smooth = glIsEnabled(GL_LINE_SMOOTH);
    s.depth_test = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture_binding);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attrib_depth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview_depth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection_depth);
    glGetFloatv(GL_LINE_WIDTH, &s.line_width);
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_texture);
    for (int u = 0; u < UNITS_LOOKED_AT; ++u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      for (int t = 0; t < TARGET_COUNT; ++t)
        s.texture_enabled[size_t(u)][size_t(t)] = glIsEnabled(TEXTURE_TARGETS[t]);
    }
    glActiveTexture(GLenum(s.active_texture));
    return s;
  }
};

void expect_same_state(const GlState &before, const GlState &after) {
  EXPECT_EQ(after.lighting, before.lighting) << "lighting";
  EXPECT_EQ(after.texture_2d, before.texture_2d) << "GL_TEXTURE_2D";
  EXPECT_EQ(after.blend, before.blend) << "blending";
  EXPECT_EQ(after.line_smooth, before.line_smooth) << "line smoothing";
  EXPECT_EQ(after.depth_test, before.depth_test) << "depth test";
  EXPECT_EQ(after.blend_src, before.blend_src) << "blend source factor";
  EXPECT_EQ(after.blend_dst, before.blend_dst) << "blend destination factor";
  EXPECT_EQ(after.matrix_mode, before.matrix_mode) << "matrix mode";
  EXPECT_EQ(after.texture_binding, before.texture_binding) << "bound texture";
  EXPECT_EQ(after.active_texture, before.active_texture) << "active texture unit";
  EXPECT_EQ(after.attrib_depth, before.attrib_depth) << "attribute stack depth";
  EXPECT_EQ(after.modelview_depth, before.modelview_depth) << "modelview stack depth";
  EXPECT_EQ(after.projection_depth, before.projection_depth) << "projection stack depth";
  EXPECT_EQ(after.line_width, before.line_width) << "line width";
  EXPECT_EQ(after.colour, before.colour) << "current colour";
  EXPECT_EQ(after.modelview, before.modelview) << "modelview matrix";
  EXPECT_EQ(after.projection, before.projection) << "projection matrix";
  EXPECT_EQ(after.texture_enabled, before.texture_enabled) << "texture targets enabled per unit";
}

// A blue texture of one texel (a cube map: on each face) bound to `target` on
// the active unit: with GL_MODULATE it would turn a red line black.
GLuint make_blue_texture(GLenum target) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  const GLubyte blue[4] = {0, 0, 255, 255};
  switch (target) {
    case GL_TEXTURE_1D:
      glTexImage1D(target, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
      break;
    case GL_TEXTURE_3D:
      glTexImage3D(target, 0, GL_RGBA, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
      break;
    case GL_TEXTURE_CUBE_MAP:
      for (int face = 0; face < 6; ++face)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, blue);
      break;
    default:  // 2D, rectangle
      glTexImage2D(target, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
  }
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  return name;
}

struct CallerState {
  const char *name;
  bool lit;               // lighting without lights: lines would be near black
  GLenum texture_target;  // 0, or a blue texture enabled on texture_unit
  int texture_unit;
  int active_unit;  // the unit the caller leaves active
  bool blending;    // blending and line smoothing on, with factors of the caller's own
  GLfloat line_width;
  GLenum matrix_mode;
  bool full_attribute_stack;  // the caller's pushes fill the stack before the call
  bool full_modelview_stack;
};

// clang-format off
const CallerState CALLER_STATES[] = {
    // name, lit, texture target, its unit, active unit, blending, line width,
    // matrix mode, attribute stack full, modelview stack full
    {"plain", false, 0, 0, 0, false, 1, GL_MODELVIEW, false, false},
    {"lit_and_textured", true, GL_TEXTURE_2D, 0, 0, false, 5, GL_MODELVIEW, false, false},
    {"blending_own_factors", false, 0, 0, 0, true, 3, GL_MODELVIEW, false, false},
    {"everything_projection_current", true, GL_TEXTURE_2D, 0, 0, true, 4, GL_PROJECTION,
     false, false},
    // Texturing the active unit's 2D target alone does not cover.
    {"texture_on_unit_0_unit_1_active", false, GL_TEXTURE_2D, 0, 1, false, 1, GL_MODELVIEW,
     false, false},
    {"texture_on_unit_2_unit_0_active", false, GL_TEXTURE_2D, 2, 0, false, 1, GL_MODELVIEW,
     false, false},
    {"texture_1d", false, GL_TEXTURE_1D, 0, 0, false, 1, GL_MODELVIEW, false, false},
    {"texture_3d", false, GL_TEXTURE_3D, 0, 0, false, 1, GL_MODELVIEW, false, false},
    {"cube_map", false, GL_TEXTURE_CUBE_MAP, 0, 0, false, 1, GL_MODELVIEW, false, false},
    {"rectangle_texture_unit_1", false, GL_TEXTURE_RECTANGLE, 1, 1, false, 1, GL_MODELVIEW,
     false, false},
    // Full stacks: nothing of the caller's may be popped, and what the tripod
    // changes comes back all the same.
    {"attribute_stack_full", true, GL_TEXTURE_2D, 0, 0, true, 3, GL_MODELVIEW, true, false},
    {"modelview_stack_full", true, GL_TEXTURE_2D, 0, 0, true, 3, GL_MODELVIEW, false, true},
    {"both_stacks_full_unit_1_projection_current", true, GL_TEXTURE_CUBE_MAP, 1, 0, true, 3,
     GL_PROJECTION, true, true},
};
// clang-format on

void PrintTo(const CallerState &c, std::ostream *os) {
  *os << c.name;
}

// Pushes onto a stack until it is full; returns how many were pushed.
int fill_attribute_stack() {
  GLint depth = 0, most = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
  for (GLint i = depth; i < most; ++i) glPushAttrib(GL_ALL_ATTRIB_BITS);
  return int(most - depth);
}

int fill_modelview_stack() {
  GLint mode = 0, depth = 0, most = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &most);
  for (GLint i = depth; i < most; ++i) glPushMatrix();
  glMatrixMode(GLenum(mode));
  return int(most - depth);
}

class AxisTripodCallerState : public AxisTripod,
                              public ::testing::WithParamInterface<CallerState> {};

TEST_P(AxisTripodCallerState, IsLeftAsItWasAndDoesNotAffectTheLines) {
  const CallerState &c = GetParam();
  // A modelview that is neither identity nor symmetric, and an odd colour.
  glTranslated(0.25, -0.125, 0.5);
  glRotated(10, 0, 0, 1);
  glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
  glLineWidth(c.line_width);
  if (c.lit) glEnable(GL_LIGHTING);
  GLuint texture = 0;
  if (c.texture_target != 0) {
    glActiveTexture(GLenum(GL_TEXTURE0 + c.texture_unit));
    texture = make_blue_texture(c.texture_target);
    glEnable(c.texture_target);
  }
  glActiveTexture(GLenum(GL_TEXTURE0 + c.active_unit));
  if (c.blending) {
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  glMatrixMode(c.matrix_mode);
  const int attributes_pushed = c.full_attribute_stack ? fill_attribute_stack() : 0;
  const int matrices_pushed = c.full_modelview_stack ? fill_modelview_stack() : 0;
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const GlState before = GlState::read();
  draw_axis_tripod(1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const GlState after = GlState::read();
  expect_same_state(before, after);

  // The lines are drawn plain whatever the caller had enabled: halfway along
  // the turned x axis, which starts at pixel (52, 46) and climbs tan 10 deg,
  // the pixel centred on the line at (60.5, 47.5) is pure red.
  const Frame frame;
  EXPECT_TRUE(gut::near(frame.at(60, 47), gut::RED, 40)) << frame.at(60, 47);

  // The caller's own pushes are all still there to pop.
  for (int i = 0; i < attributes_pushed; ++i) glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < matrices_pushed; ++i) glPopMatrix();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  if (texture) glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisTripodCallerState, ::testing::ValuesIn(CALLER_STATES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AxisTripod, NestsInsideTheCallersOwnPushes) {
  // Called with the caller's own attribute and matrix pushes outstanding, it
  // pops only what it pushed: the caller's pops then restore the caller's
  // outer state.
  glColor3f(0.5f, 0.5f, 0.5f);
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
  glPushMatrix();
  glEnable(GL_LIGHTING);
  glTranslated(1, 0, 0);
  glColor3f(1, 1, 0);
  const GlState inner = GlState::read();
  draw_axis_tripod(1);
  expect_same_state(inner, GlState::read());
  glPopMatrix();
  glPopAttrib();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  std::array<GLfloat, 4> colour{};
  glGetFloatv(GL_CURRENT_COLOR, colour.data());
  EXPECT_EQ(colour, (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
}

}  // namespace
