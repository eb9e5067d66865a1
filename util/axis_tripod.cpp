#include <GL/gl.h>

#include <array>

#include "graphics_util.h"
#include "pixel_transfer.h"

#ifndef GL_TEXTURE_3D
#define GL_TEXTURE_3D 0x806F
#endif
#ifndef GL_TEXTURE_CUBE_MAP
#define GL_TEXTURE_CUBE_MAP 0x8513
#endif
#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_TEXTURE0
#define GL_TEXTURE0 0x84C0
#endif
#ifndef GL_ACTIVE_TEXTURE
#define GL_ACTIVE_TEXTURE 0x84E0
#endif
#ifndef GL_MAX_TEXTURE_UNITS
#define GL_MAX_TEXTURE_UNITS 0x84E2
#endif
#ifndef GL_BLEND_DST_RGB
#define GL_BLEND_DST_RGB 0x80C8
#define GL_BLEND_SRC_RGB 0x80C9
#define GL_BLEND_DST_ALPHA 0x80CA
#define GL_BLEND_SRC_ALPHA 0x80CB
#endif

namespace {

// Every attribute group of OpenGL 1.1 (its GL_ALL_ATTRIB_BITS). Later headers
// define that name as 0xFFFFFFFF, whose extra bits older drivers reject.
constexpr GLbitfield ALL_ATTRIBUTE_GROUPS = 0x000FFFFF;

constexpr GLfloat LINE_WIDTH = 2.0f;

struct Axis {
  GLubyte r, g, b;
  GLint x, y, z;
};

constexpr Axis AXES[] = {
    {255, 0, 0, 1, 0, 0},  // x: red
    {0, 255, 0, 0, 1, 0},  // y: green
    {0, 0, 255, 0, 0, 1},  // z: blue
};

using ActiveTexture = void (*)(GLenum unit);
using BlendFuncSeparate = void (*)(GLenum src_rgb, GLenum dst_rgb, GLenum src_alpha,
                                   GLenum dst_alpha);

// The texture targets a unit can enable, as far as the context has them.
constexpr int MOST_TARGETS = 5;
// Units whose enables are kept by value: more than any driver has.
constexpr int MOST_UNITS = 32;

// What the context can texture with, found once per call (the context may
// have changed since the last one).
struct Texturing {
  GLenum targets[MOST_TARGETS] = {GL_TEXTURE_1D, GL_TEXTURE_2D};
  int target_count = 2;
  int units = 1;  // fixed-function units, whose targets can be enabled
  ActiveTexture active_texture = nullptr;

  Texturing() {
    if (gu::context_version_at_least(1, 2) || gu::context_has_extension("GL_EXT_texture3D"))
      targets[target_count++] = GL_TEXTURE_3D;
    if (gu::context_version_at_least(1, 3) || gu::context_has_extension("GL_ARB_texture_cube_map"))
      targets[target_count++] = GL_TEXTURE_CUBE_MAP;
    if (gu::context_version_at_least(3, 1) ||
        gu::context_has_extension("GL_ARB_texture_rectangle") ||
        gu::context_has_extension("GL_NV_texture_rectangle"))
      targets[target_count++] = GL_TEXTURE_RECTANGLE;
    const bool multitexture =
        gu::context_version_at_least(1, 3) || gu::context_has_extension("GL_ARB_multitexture");
    if (multitexture) {
      void *f = SDL_GL_GetProcAddress("glActiveTexture");
      if (!f) f = SDL_GL_GetProcAddress("glActiveTextureARB");
      active_texture = reinterpret_cast<ActiveTexture>(f);
    }
    if (active_texture) {
      GLint n = 1;
      glGetIntegerv(GL_MAX_TEXTURE_UNITS, &n);
      units = n < 1 ? 1 : n > MOST_UNITS ? MOST_UNITS : int(n);
    }
  }
};

// ---- GL state: everything draw_axis_tripod changes, saved before it draws
// and restored after. Where the attribute stack has room, the attributes go
// onto it; where it is full, the ones changed are kept here by value. The
// same for the modelview matrix and its stack. Nothing is popped that was
// not pushed here.
class SavedState {
 public:
  explicit SavedState(const Texturing &t) : texturing_(t) {
    GLint depth = 0, most = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
    pushed_attributes_ = depth < most;
    if (pushed_attributes_)
      glPushAttrib(ALL_ATTRIBUTE_GROUPS);
    else
      save_attributes();

    glMatrixMode(GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &most);
    pushed_matrix_ = depth < most;
    if (pushed_matrix_)
      glPushMatrix();
    else
      glGetDoublev(GL_MODELVIEW_MATRIX, modelview_.data());
  }

  ~SavedState() {
    // The modelview is current here, as the drawing left it.
    if (pushed_matrix_)
      glPopMatrix();
    else
      glLoadMatrixd(modelview_.data());
    if (pushed_attributes_)
      glPopAttrib();
    else
      restore_attributes();
  }

  SavedState(const SavedState &) = delete;
  SavedState &operator=(const SavedState &) = delete;

 private:
  void save_attributes() {
    glGetIntegerv(GL_MATRIX_MODE, &matrix_mode_);
    lighting_ = glIsEnabled(GL_LIGHTING);
    blend_ = glIsEnabled(GL_BLEND);
    line_smooth_ = glIsEnabled(GL_LINE_SMOOTH);
    glGetFloatv(GL_LINE_WIDTH, &line_width_);
    glGetFloatv(GL_CURRENT_COLOR, colour_.data());
    separate_blend_ = gu::context_version_at_least(1, 4);
    if (separate_blend_) {
      glGetIntegerv(GL_BLEND_SRC_RGB, &blend_factors_[0]);
      glGetIntegerv(GL_BLEND_DST_RGB, &blend_factors_[1]);
      glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_factors_[2]);
      glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_factors_[3]);
    } else {
      glGetIntegerv(GL_BLEND_SRC, &blend_factors_[0]);
      glGetIntegerv(GL_BLEND_DST, &blend_factors_[1]);
    }
    if (texturing_.active_texture) glGetIntegerv(GL_ACTIVE_TEXTURE, &active_unit_);
    for (int u = 0; u < texturing_.units; ++u) {
      if (texturing_.active_texture) texturing_.active_texture(GLenum(GL_TEXTURE0 + u));
      for (int i = 0; i < texturing_.target_count; ++i)
        enabled_[u][i] = glIsEnabled(texturing_.targets[i]);
    }
    if (texturing_.active_texture) texturing_.active_texture(GLenum(active_unit_));
  }

  void restore_attributes() {
    for (int u = 0; u < texturing_.units; ++u) {
      if (texturing_.active_texture) texturing_.active_texture(GLenum(GL_TEXTURE0 + u));
      for (int i = 0; i < texturing_.target_count; ++i)
        set_enabled(texturing_.targets[i], enabled_[u][i]);
    }
    if (texturing_.active_texture) texturing_.active_texture(GLenum(active_unit_));
    if (separate_blend_) {
      const auto f =
          reinterpret_cast<BlendFuncSeparate>(SDL_GL_GetProcAddress("glBlendFuncSeparate"));
      if (f)
        f(GLenum(blend_factors_[0]), GLenum(blend_factors_[1]), GLenum(blend_factors_[2]),
          GLenum(blend_factors_[3]));
    } else {
      glBlendFunc(GLenum(blend_factors_[0]), GLenum(blend_factors_[1]));
    }
    glColor4fv(colour_.data());
    glLineWidth(line_width_);
    set_enabled(GL_LINE_SMOOTH, line_smooth_);
    set_enabled(GL_BLEND, blend_);
    set_enabled(GL_LIGHTING, lighting_);
    glMatrixMode(GLenum(matrix_mode_));
  }

  static void set_enabled(GLenum capability, GLboolean on) {
    if (on)
      glEnable(capability);
    else
      glDisable(capability);
  }

  const Texturing &texturing_;
  bool pushed_attributes_ = false;
  bool pushed_matrix_ = false;
  std::array<GLdouble, 16> modelview_{};
  // Kept by value when the attribute stack is full.
  GLint matrix_mode_ = GL_MODELVIEW;
  GLboolean lighting_ = GL_FALSE, blend_ = GL_FALSE, line_smooth_ = GL_FALSE;
  GLfloat line_width_ = 1.0f;
  std::array<GLfloat, 4> colour_{};
  bool separate_blend_ = false;
  GLint blend_factors_[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
  GLint active_unit_ = GL_TEXTURE0;
  GLboolean enabled_[MOST_UNITS][MOST_TARGETS] = {};
};

// Turns off every texture target on every unit, leaving the active unit as
// it was.
void disable_texturing(const Texturing &t) {
  GLint active = GL_TEXTURE0;
  if (t.active_texture) glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int u = 0; u < t.units; ++u) {
    if (t.active_texture) t.active_texture(GLenum(GL_TEXTURE0 + u));
    for (int i = 0; i < t.target_count; ++i) glDisable(t.targets[i]);
  }
  if (t.active_texture) t.active_texture(GLenum(active));
}

}  // namespace

void draw_axis_tripod(double scale) {
  const Texturing texturing;
  // The modelview is current from here to the end of the block, so that the
  // scale acts on the modelview frame whatever mode the caller left current.
  const SavedState saved(texturing);
  glDisable(GL_LIGHTING);
  disable_texturing(texturing);
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(LINE_WIDTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glScaled(scale, scale, scale);
  glBegin(GL_LINES);
  for (const Axis &axis : AXES) {
    glColor3ub(axis.r, axis.g, axis.b);
    glVertex3i(0, 0, 0);
    glVertex3i(axis.x, axis.y, axis.z);
  }
  glEnd();
}
