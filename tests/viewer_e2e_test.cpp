// The real rocket_viewer program under X: started in a scratch folder, driven
// with real key presses (XTEST, through xdotool) and a window manager's close
// request, its capture files read back and checked against the camera's view
// of the scene worked out in the test.

#include <string>
#include <vector>

#include "end_to_end.h"
#include "rocket_geometry.h"
#include "test_support.h"

#ifndef ROCKET_VIEWER_PATH
#error "ROCKET_VIEWER_PATH must name the built viewer"
#endif

namespace {

// The viewer on an X server of the test's own, started in the test's scratch
// folder.
class ViewerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gut::start_private_x(x_, "800x600x24"));
    dir_ = gut::scratch_dir();
  }

  void start() { window_ = gut::start_program(x_, viewer_, {ROCKET_VIEWER_PATH}, dir_); }

  // Presses `keys` and gives the test.bmp the viewer writes.
  gut::Image capture(const std::string &keys) {
    return gut::press_and_wait_for_image(viewer_, keys, dir_ + "/test.bmp");
  }

  // The first capture may come before the first frame is drawn; after it has
  // been written, the viewer has finished a loop turn and drawn a frame, so
  // the next capture shows the scene.
  void settle() { capture("p"); }

  gut::PrivateX x_;
  std::string dir_;
  gut::Process viewer_;
  gut::XWindowId window_ = 0;
};

// A two-colour JPEG per section (upper colour over lower), under the names
// the viewer loads.
void write_section_images(const std::string &dir) {
  const char *names[rocket_geometry::SECTION_COUNT] = {"rocket_top.jpg", "rocket_middle.jpg",
                                                       "rocket_bottom.jpg", "rocket_motor.jpg"};
  for (int i = 0; i < rocket_geometry::SECTION_COUNT; ++i)
    gut::write_jpeg(dir + "/" + names[i],
                    rocket_geometry::section_image(rocket_geometry::SECTION_COLOURS,
                                                   rocket_geometry::Section(i), 64));
}

TEST_F(ViewerEndToEnd, CapturesTheSceneOnPAndShiftPAndQuitsOnEscape) {
  write_section_images(dir_);
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(gut::window_title(x_, window_), "SDL GL Application");

  settle();
  const gut::Image frame = capture("p");
  EXPECT_TRUE(
      rocket_geometry::frame_matches_scene(frame, rocket_geometry::SECTION_COLOURS, 12, "capture"));
  const gut::Image shifted = capture("shift+p");
  EXPECT_TRUE(gut::images_match(frame, shifted, 0, "shift_capture"));

  gut::press_keys("Escape");
  EXPECT_EQ(gut::wait_for_exit(viewer_), 0);
  EXPECT_EQ(viewer_.stdout_text(), "");
  EXPECT_EQ(viewer_.stderr_text(), "");
}

TEST_F(ViewerEndToEnd, WithoutImagesDrawsWhiteSilhouettesAndQuitsWhenTheWindowIsClosed) {
  ASSERT_NO_FATAL_FAILURE(start());

  settle();
  const gut::Image frame = capture("p");
  EXPECT_TRUE(
      rocket_geometry::frame_matches_scene(frame, rocket_geometry::ALL_WHITE, 0, "silhouettes"));

  gut::close_window(x_, window_);
  EXPECT_EQ(gut::wait_for_exit(viewer_), 0);
  EXPECT_EQ(viewer_.stdout_text(), "");
  EXPECT_EQ(viewer_.stderr_text(), "");
}

}  // namespace
