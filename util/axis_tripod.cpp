#include <GL/gl.h>

#include "graphics_util.h"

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

}  // namespace

void draw_axis_tripod(double scale) {
  // ---- GL state: everything changed below is saved here and restored at the
  // end (attributes, current colour and matrix mode included, and the
  // modelview matrix). The matrix mode is set so that the scale below acts on
  // the modelview frame whatever mode the caller left current.
  glPushAttrib(ALL_ATTRIBUTE_GROUPS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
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

  // ---- GL state restored.
  glPopMatrix();
  glPopAttrib();
}
