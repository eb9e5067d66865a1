// The spinning_tripod example as a user runs it: a real window on a private
// Xvfb (full screen grabs the keyboard, so it must not share a display with
// other tests), real key presses through xdotool, the mouse cursor read back
// from the X server, and its capture files checked for the tripod's colours.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
constexpr Uint32 WAIT_MS = 15000;  // deadline for anything to happen
constexpr Uint32 POLL_MS = 20;

// Exit status of a shell command, or -1.
int shell(const std::string &command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a shell command printed, trailing new lines cut.
std::string shell_output(const std::string &command) {
  std::string text;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A child process, killed if the test leaves it running.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Waits for the exit; false if it did not come by the deadline.
  bool wait_exit(int *status) {
    for (Uint32 waited = 0; waited < WAIT_MS; waited += POLL_MS) {
      if (waitpid(pid, status, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      SDL_Delay(POLL_MS);
    }
    return false;
  }
};

// A private Xvfb for one test; sets DISPLAY for this process and its children.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen =
        std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) + "x24";
    server_.pid = fork();
    if (server_.pid == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  bool ok() const { return !name_.empty(); }
  const std::string &name() const { return name_; }

 private:
  Child server_;
  std::string name_;
};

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
ShownCursor shown_cursor(const std::string &display_name) {
  ShownCursor shown;
  Display *display = XOpenDisplay(display_name.c_str());
  if (!display) return shown;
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
  XCloseDisplay(display);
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

// In sanitizer builds the example's exit would report the GL driver's leaks:
// SDL_Quit unloads the driver before the leak checker runs, so they show as
// "<unknown module>", which no suppression can name. The example's own memory
// is still checked for errors; the library's leaks are checked by its own
// tests, which keep the driver loaded.
void without_leak_check_in_sanitizer_builds() {
#if defined(__SANITIZE_ADDRESS__)
  const char *options = std::getenv("ASAN_OPTIONS");
  const std::string all = std::string(options ? options : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", all.c_str(), 1);
#endif
}

class SpinningTripod : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "cannot start Xvfb";
    dir_ = gut::scratch_dir();
    example_.pid = fork();
    if (example_.pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      without_leak_check_in_sanitizer_builds();
      execl(SPINNING_TRIPOD_PATH, SPINNING_TRIPOD_PATH, static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(example_.pid, 0);
    window_ = shell_output("timeout 20 xdotool search --sync --onlyvisible --pid " +
                           std::to_string(example_.pid) + " 2>/dev/null | head -n 1");
    ASSERT_FALSE(window_.empty()) << "the example's window did not appear";
  }

  // Sends a key to the example's window.
  void press(const std::string &key) {
    ASSERT_EQ(shell("xdotool windowfocus --sync " + window_ + " key " + key), 0) << key;
  }

  // Presses P and gives the capture it writes (a new file each time).
  gut::Image capture() {
    const std::string path = dir_ + "/capture.bmp";
    std::remove(path.c_str());
    press("p");
    for (Uint32 waited = 0; waited < WAIT_MS && !gut::file_exists(path); waited += POLL_MS)
      SDL_Delay(POLL_MS);
    return gut::load_image(path);
  }

  // Presses Escape and expects a clean exit.
  void quit_with_escape() {
    press("Escape");
    int status = 0;
    ASSERT_TRUE(example_.wait_exit(&status)) << "no exit after Escape";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  PrivateDisplay display_;
  std::string dir_;
  Child example_;
  std::string window_;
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
  ASSERT_EQ(shell("xdotool mousemove --window " + window_ + " 200 150"), 0);
  const gut::Image arrow = gut::load_image(ARROW_PNG_PATH);
  ASSERT_GT(arrow.width, 0);
  std::vector<std::string> expected_rows;
  for (int y = 0; y < arrow.height; ++y) expected_rows.push_back(expected_cursor_row(arrow, y));
  // The example sets its cursor just after its window appears: wait for it.
  ShownCursor shown;
  for (Uint32 waited = 0; waited < WAIT_MS; waited += POLL_MS) {
    shown = shown_cursor(display_.name());
    if (shown.rows == expected_rows) break;
    SDL_Delay(POLL_MS);
  }
  ASSERT_EQ(shown.width, arrow.width);
  ASSERT_EQ(shown.height, arrow.height);
  EXPECT_EQ(shown.hot_x, 0);
  EXPECT_EQ(shown.hot_y, 0);
  for (int y = 0; y < arrow.height; ++y)
    EXPECT_EQ(shown.rows[y], expected_rows[y]) << "cursor row " << y;

  quit_with_escape();
}

TEST_F(SpinningTripod, FSwitchesToTheLargestFullScreenModeAndBack) {
  press("f");
  gut::Image view = capture();
  EXPECT_EQ(view.width, SCREEN_WIDTH);
  EXPECT_EQ(view.height, SCREEN_HEIGHT);
  TripodColours colours = tripod_colours(view);
  EXPECT_GE(colours.red, 20);
  EXPECT_GE(colours.green, 20);
  EXPECT_GE(colours.blue, 20);

  press("f");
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
  ASSERT_EQ(shell(std::string(MAKE_ARROW_IMAGE_PATH) + " " + made), 0);
  EXPECT_TRUE(
      gut::images_match(gut::load_image(ARROW_PNG_PATH), gut::load_image(made), 0, "arrow"));
}

}  // namespace
