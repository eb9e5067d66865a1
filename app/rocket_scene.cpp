#include "rocket_scene.h"

#include <GL/glu.h>
#include <SDL.h>

GLuint top_texture = 0;
GLuint middle_texture = 0;
GLuint bottom_texture = 0;
GLuint motor_texture = 0;

namespace {

// Every quadric of the rocket: 20 slices around, 1 stack (or loop) along.
constexpr GLint SLICES = 20;
constexpr GLint STACKS = 1;

// Sections, in the rocket's own frame (axis +z, widest ring in z = 0).
constexpr GLdouble NOSE_BASE_RADIUS = 0.5;
constexpr GLdouble NOSE_HEIGHT = 1.6;
constexpr GLdouble BODY_BASE_RADIUS = 0.15;
constexpr GLdouble BODY_TOP_RADIUS = 0.5;
constexpr GLdouble BODY_HEIGHT = 1.05;
constexpr GLdouble SKIRT_BASE_RADIUS = 0.3;
constexpr GLdouble SKIRT_TOP_RADIUS = 0.15;
constexpr GLdouble SKIRT_HEIGHT = 0.25;
constexpr GLdouble MOTOR_RADIUS = 0.3;

}  // namespace

void draw_rocket() {
  glPushMatrix();
  GLUquadric *quadric = gluNewQuadric();
  gluQuadricTexture(quadric, GL_TRUE);

  // Nose cone, from the widest ring up to the tip.
  glBindTexture(GL_TEXTURE_2D, top_texture);
  gluCylinder(quadric, NOSE_BASE_RADIUS, 0.0, NOSE_HEIGHT, SLICES, STACKS);

  // Body, narrowing downward from the widest ring.
  glBindTexture(GL_TEXTURE_2D, middle_texture);
  glTranslated(0, 0, -BODY_HEIGHT);
  gluCylinder(quadric, BODY_BASE_RADIUS, BODY_TOP_RADIUS, BODY_HEIGHT, SLICES, STACKS);

  // Skirt, flaring back out below the body.
  glBindTexture(GL_TEXTURE_2D, bottom_texture);
  glTranslated(0, 0, -SKIRT_HEIGHT);
  gluCylinder(quadric, SKIRT_BASE_RADIUS, SKIRT_TOP_RADIUS, SKIRT_HEIGHT, SLICES, STACKS);

  // Motor plate closing the skirt.
  glBindTexture(GL_TEXTURE_2D, motor_texture);
  gluDisk(quadric, 0, MOTOR_RADIUS, SLICES, STACKS);

  gluDeleteQuadric(quadric);
  glPopMatrix();
}

void draw_scene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(3, 4, 2, 0, 0, 0, 0, 0, 1);

  // Upright on the origin, nose up.
  draw_rocket();

  // On its side at (2, 0, 0), nose along -y.
  glTranslated(2, 0, 0);
  glRotated(90, 1, 0, 0);
  draw_rocket();

  glFlush();
  SDL_GL_SwapBuffers();
}
