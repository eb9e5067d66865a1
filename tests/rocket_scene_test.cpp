// The scene drawn in-process into a real window: what draw_rocket and
// draw_scene leave behind in GL state, and where each section lands on screen.

#include "rocket_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "rocket_geometry.h"
#include "test_support.h"

namespace {

using rocket_geometry::Section;
using rocket_geometry::SECTION_COUNT;

class RocketScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gut::open_gl_window(rocket_geometry::FRAME_WIDTH, rocket_geometry::FRAME_HEIGHT),
              nullptr);
    // The state the viewer sets up before its first frame.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70, 640.0 / 480.0, 1, 1000);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    top_texture = middle_texture = bottom_texture = motor_texture = 0;
  }

  // Per section a two-colour texture: rows with t < 0.5 in its lower colour,
  // the others in its upper colour (texture rows run bottom first).
  static void make_section_textures() {
    constexpr int SIZE = 8;
    GLuint *slots[SECTION_COUNT] = {&top_texture, &middle_texture, &bottom_texture, &motor_texture};
    for (int i = 0; i < SECTION_COUNT; ++i) {
      const gut::Image image =
          rocket_geometry::section_image(rocket_geometry::SECTION_COLOURS, Section(i), SIZE);
      std::vector<gut::Rgba> texels;
      for (int row = SIZE - 1; row >= 0; --row)
        for (int x = 0; x < SIZE; ++x) texels.push_back(image.at(x, row));
      glGenTextures(1, slots[i]);
      glBindTexture(GL_TEXTURE_2D, *slots[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, 4, SIZE, SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
};

TEST_F(RocketScene, DrawRocketLeavesTheModelviewMatrixAsItFoundIt) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(1, -2, 5, 0.5, 0, 0, 0, 1, 0);
  glTranslated(0.25, -0.5, 3);
  GLfloat before[16], after[16];
  GLint depth_before = 0, depth_after = 0;
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);

  draw_rocket();

  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]) << "element " << i;
  EXPECT_EQ(depth_before, depth_after);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RocketScene, MotorTextureStaysBoundAfterTheFrame) {
  make_section_textures();
  draw_scene();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), motor_texture);
  EXPECT_NE(motor_texture, top_texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each section's texture shows where the camera sees that section, on both
// rockets and the right way up; with no textures the rockets are white
// silhouettes. Two frames in a
// row are the same: the scene has no animation and no state carried over.
TEST_F(RocketScene, SectionsLandWhereTheCameraSeesThem) {
  struct Case {
    const char *name;
    bool textured;
    rocket_geometry::SectionColours colours;
  };
  const Case cases[] = {
      {"textured", true, rocket_geometry::SECTION_COLOURS},
      {"untextured", false, rocket_geometry::ALL_WHITE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    top_texture = middle_texture = bottom_texture = motor_texture = 0;
    if (c.textured) make_section_textures();
    draw_scene();
    const gut::Image first = gut::read_gl_pixels(0, 0, 640, 480);
    EXPECT_TRUE(rocket_geometry::frame_matches_scene(first, c.colours, 6, c.name));
    draw_scene();
    EXPECT_TRUE(gut::images_match(first, gut::read_gl_pixels(0, 0, 640, 480), 0,
                                  std::string(c.name) + ".second"));
  }
}

}  // namespace
