// The spinning_tripod example as a user runs it: a real window on a private
// Xvfb (full screen grabs the keyboard, so it must not share a display with
// other tests), real key presses through xdotool, the mouse cursor read back
// from the X server, and its capture files checked for the tripod's colours.

#include <string>
#include <vector>

#include "end_to_end.h"
#include "test_support.h"

// After GoogleTest: Xlib's macros (None, Bool...) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#ifndef SPINNING_TRIPOD_PATH
#error "SPINNING_TRIPOD_PATH must name the built example"
#endif
#ifndef ARROW_PNG_PATH
#error "ARROW_PNG_PATH must name the example's cursor image"
#endif
#ifndef MAKE_ARROW_IMAGE_PATH
#error "MAKE_ARROW_IMAGE_PATH must name the cursor image generator"
#endif

namespace {

constexpr int SCREEN_WIDTH = 1024;  // the private server's screen: the
constexpr int SCREEN_HEIGHT = 768;  // example's largest full-screen mode
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

// The example's cursor image as a cursor is meant to show it: 'X' black,
// '.' white, ' ' transparent, by the library's thresholds.
std::string expected_cursor_row(const gut::Image &image, int y) {
  std::string row;
  for (int x = 0; x < image.width; ++x) {
    const gut::Rgba p = image.at(x, y);
    row += p.a < 128 ? ' ' : (p.r >= 128 || p.g >= 128 || p.b >= 128) ? '.' : 'X';
  }
  return row;
}

// The cursor the X server shows, read with XFixes, as rows of 'X', '.', ' '
// (other colours as '?'); empty if it cannot be read.
struct ShownCursor {
  int width = 0, height = 0, hot_x = -1, hot_y = -1;
  std::vector<std::string> rows;
};
ShownCursor shown_cursor(Display *display) {
  ShownCursor shown;
  int event_base, error_base;
  if (XFixesQueryExtension(display, &event_base, &error_base)) {
    if (XFixesCursorImage *image = XFixesGetCursorImage(display)) {
      shown.width = image->width;
      shown.height = image->height;
      shown.hot_x = image->xhot;
      shown.hot_y = image->yhot;
      for (int y = 0; y < image->height; ++y) {
        std::string row;
        for (int x = 0; x < image->width; ++x) {
          const unsigned long argb = image->pixels[y * image->width + x] & 0xFFFFFFFFul;
          row += argb == 0xFF000000ul   ? 'X'
                 : argb == 0xFFFFFFFFul ? '.'
                 : (argb >> 24) == 0    ? ' '
                                        : '?';
        }
        shown.rows.push_back(row);
      }
      XFree(image);
    }
  }
  return shown;
}

struct TripodColours {
  int red = 0, green = 0, blue = 0;
};
// Counts the pixels that are clearly one axis colour.
TripodColours tripod_colours(const gut::Image &image) {
  TripodColours count;
  for (const gut::Rgba &p : image.pixels) {
    if (p.r > 150 && p.g < 90 && p.b < 90) ++count.red;
    if (p.g > 150 && p.r < 90 && p.b < 90) ++count.green;
    if (p.b > 150 && p.r < 90 && p.g < 90) ++count.blue;
  }
  return count;
}

// The example on an X server of the test's own (full screen grabs the
// keyboard), started in the test's scratch folder; it draws a turning
// picture, so every wait for a state ends with two new frames seen: the
// example has then handled every event it had.
class SpinningTripod : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gut::start_private_x(
        x_, std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) + "x24"));
    dir_ = gut::scratch_dir();
    window_ = gut::start_program(x_, example_, {SPINNING_TRIPOD_PATH}, dir_);
    ASSERT_NE(window_, 0u);
    ASSERT_NO_FATAL_FAILURE(gut::wait_for_new_frames(x_, window_, 2));
  }

  // Presses F and waits until the example shows at width x height.
  void switch_mode(int width, int height) {
    ASSERT_NO_FATAL_FAILURE(gut::press_keys("f"));
    ASSERT_NO_FATAL_FAILURE(gut::wait_for_window_size(x_, window_, width, height));
    ASSERT_NO_FATAL_FAILURE(gut::wait_for_new_frames(x_, window_, 2));
  }

  // Presses P and gives the capture it writes (a new file each time).
  gut::Image capture() {
    return gut::press_and_wait_for_image(example_, "p", dir_ + "/capture.bmp");
  }

  // Presses Escape and expects a clean exit.
  void quit_with_escape() {
    ASSERT_NO_FATAL_FAILURE(gut::press_keys("Escape"));
    EXPECT_EQ(gut::wait_for_exit(example_), 0);
    EXPECT_EQ(example_.stderr_text(), "");
  }

  gut::PrivateX x_;
  std::string dir_;
  gut::Process example_;
  gut::XWindowId window_ = 0;
};

TEST_F(SpinningTripod, DrawsTheTripodShowsTheArrowCursorAndQuitsOnEscape) {
  const gut::Image view = capture();
  ASSERT_EQ(view.width, WINDOW_WIDTH);
  ASSERT_EQ(view.height, WINDOW_HEIGHT);
  const TripodColours colours = tripod_colours(view);
  EXPECT_GE(colours.red, 20);
  EXPECT_GE(colours.green, 20);
  EXPECT_GE(colours.blue, 20);

  // The pointer over the window shows the cursor compiled in from arrow.png,
  // with its hot spot at the arrow's tip.
  const gut::CommandResult moved =
      gut::run_command({"xdotool", "mousemove", "--window", std::to_string(window_), "200", "150"});
  ASSERT_EQ(moved.status, 0) << moved.output;
  const gut::Image arrow = gut::load_image(ARROW_PNG_PATH);
  ASSERT_GT(arrow.width, 0);
  std::vector<std::string> expected_rows;
  for (int y = 0; y < arrow.height; ++y) expected_rows.push_back(expected_cursor_row(arrow, y));
  // The example sets its cursor just after its window appears: wait for it.
  ShownCursor shown;
  gut::wait_until(
      [&] {
        shown = shown_cursor(x_.display);
        return shown.rows == expected_rows;
      },
      gut::STATE_DEADLINE_MS);
  ASSERT_EQ(shown.width, arrow.width);
  ASSERT_EQ(shown.height, arrow.height);
  EXPECT_EQ(shown.hot_x, 0);
  EXPECT_EQ(shown.hot_y, 0);
  for (int y = 0; y < arrow.height; ++y)
    EXPECT_EQ(shown.rows[y], expected_rows[y]) << "cursor row " << y;

  quit_with_escape();
}

TEST_F(SpinningTripod, FSwitchesToTheLargestFullScreenModeAndBack) {
  ASSERT_NO_FATAL_FAILURE(switch_mode(SCREEN_WIDTH, SCREEN_HEIGHT));
  gut::Image view = capture();
  EXPECT_EQ(view.width, SCREEN_WIDTH);
  EXPECT_EQ(view.height, SCREEN_HEIGHT);
  TripodColours colours = tripod_colours(view);
  EXPECT_GE(colours.red, 20);
  EXPECT_GE(colours.green, 20);
  EXPECT_GE(colours.blue, 20);

  ASSERT_NO_FATAL_FAILURE(switch_mode(WINDOW_WIDTH, WINDOW_HEIGHT));
  view = capture();
  EXPECT_EQ(view.width, WINDOW_WIDTH);
  EXPECT_EQ(view.height, WINDOW_HEIGHT);
  colours = tripod_colours(view);
  EXPECT_GE(colours.red, 20);
  EXPECT_GE(colours.green, 20);
  EXPECT_GE(colours.blue, 20);

  quit_with_escape();
}

// arrow.png is committed; its generator must still make the same pixels.
TEST(SpinningTripodCursorImage, IsWhatItsGeneratorMakes) {
  const std::string made = gut::scratch_path("arrow.png");
  const gut::CommandResult made_it = gut::run_command({MAKE_ARROW_IMAGE_PATH, made});
  ASSERT_EQ(made_it.status, 0) << made_it.output;
  EXPECT_TRUE(
      gut::images_match(gut::load_image(ARROW_PNG_PATH), gut::load_image(made), 0, "arrow"));
}

}  // namespace
