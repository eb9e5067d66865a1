// The real rocket_viewer program under X: started in a scratch folder, driven
// with real key presses (XTEST, through xdotool) and a window manager's close
// request, its capture files read back and checked against the camera's view
// of the scene worked out in the test. Also on Wayland: in a weston compositor
// nested in the test's X server.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "rocket_geometry.h"
#include "test_support.h"

#ifndef ROCKET_VIEWER_PATH
#error "ROCKET_VIEWER_PATH must name the built viewer"
#endif
#ifndef SDL12_COMPAT_DIR
#error "SDL12_COMPAT_DIR must name sdl12-compat's folder beside classic SDL, or be empty"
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

// ---- On Wayland ----------------------------------------------------------------

// A folder of the test's own for the compositor's socket (XDG_RUNTIME_DIR):
// under the temporary folder, as a socket path must stay short; removed with
// what is in it.
struct RuntimeDir {
  std::string path;
  RuntimeDir() {
    std::string name = (std::filesystem::temp_directory_path() / "gu-wayland-XXXXXX").string();
    if (mkdtemp(name.data())) path = name;
  }
  RuntimeDir(const RuntimeDir &) = delete;
  RuntimeDir &operator=(const RuntimeDir &) = delete;
  ~RuntimeDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// True when a Wayland client can connect to the compositor's socket at `path`
// (it is bound and listening).
bool accepts_clients(const std::string &path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// What a test that waited in vain for the viewer on Wayland reports: the
// viewer's process state, who has the X keyboard focus and where the pointer
// is, and the colours along the output's middle row and column, so that a
// failure shows which of the steps did not happen.
std::string wayland_state(gut::PrivateX &x, gut::XWindowId output, const gut::Process &viewer,
                          int width, int height, int presses, int failed_presses) {
  std::string state = "\nstate: " + std::to_string(presses) + " presses of P sent (" +
                      std::to_string(failed_presses) + " failed); viewer ";
  const std::string stat = gut::read_file("/proc/" + std::to_string(viewer.pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  state += paren != std::string::npos && paren + 2 < stat.size()
               ? std::string("in state ") + stat[paren + 2] + ", waiting in \"" +
                     gut::read_file("/proc/" + std::to_string(viewer.pid) + "/wchan") + "\""
               : std::string("gone");
  state += "; " + gut::input_state(x, output) + "\nmiddle row:";
  char colour[16];
  for (int left = 20; left < width; left += 80) {
    std::snprintf(colour, sizeof colour, " %06lx", gut::colour_at(x, output, left, height / 2));
    state += colour;
  }
  state += "\nmiddle column:";
  for (int top = 20; top < height; top += 60) {
    std::snprintf(colour, sizeof colour, " %06lx", gut::colour_at(x, output, width / 2, top));
    state += colour;
  }
  return state + "\n";
}

// The desktop's background in the compositor's output, set in its
// configuration: once the output shows it, the shell is up and has presented
// a frame.
constexpr long WESTON_BACKGROUND = 0x2080c0;

// The viewer on a Wayland desktop: weston nested in the test's X server (its
// x11 backend, pixman rendering, no panel), the viewer started with both
// WAYLAND_DISPLAY and DISPLAY set and no driver named, on sdl12-compat (where
// the build's SDL is classic SDL 1.2, which has no Wayland driver, sdl12-compat
// is loaded beside it). The viewer chooses Wayland: its window is a surface in
// weston, not an X window. Weston gives it the keyboard as it maps the window
// (placed somewhere in the output, always over its centre), P saves the scene
// and Escape quits.
TEST_F(ViewerEndToEnd, OnWaylandDrawsInTheCompositorCapturesTheSceneAndQuitsOnEscape) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER"};
  if (SDL_Linked_Version()->patch < 50) {  // classic SDL 1.2
    if (std::string(SDL12_COMPAT_DIR).empty())
      GTEST_SKIP() << "no sdl12-compat beside classic SDL 1.2 (scripts/setup installs it)";
    env.push_back(std::string("LD_LIBRARY_PATH=") + SDL12_COMPAT_DIR);
  }
  if (gut::run_command({"weston", "--version"}).status != 0)
    GTEST_SKIP() << "no weston (scripts/setup installs it)";

  RuntimeDir runtime;
  ASSERT_FALSE(runtime.path.empty()) << "cannot make a runtime folder";
  const std::string config = runtime.path + "/weston.ini";
  char background[32];
  std::snprintf(background, sizeof background, "0xff%06lx", WESTON_BACKGROUND);
  gut::write_file(
      config, std::string("[shell]\npanel-position=none\nbackground-color=") + background + "\n");
  const std::string socket = "gu-wayland";
  constexpr int OUTPUT_WIDTH = 760, OUTPUT_HEIGHT = 560;
  gut::Process weston;
  ASSERT_NO_FATAL_FAILURE(gut::spawn_helper(
      weston,
      {"weston", "--backend=x11-backend.so", "--config=" + config, "--socket=" + socket,
       "--idle-time=0", "--use-pixman", "--width=" + std::to_string(OUTPUT_WIDTH),
       "--height=" + std::to_string(OUTPUT_HEIGHT)},
      dir_, {"XDG_RUNTIME_DIR=" + runtime.path, "WAYLAND_DISPLAY"}));

  // Ready for input: its socket takes clients, and its X window is mapped and
  // shows the shell's background. Input before that can find the shell
  // without its surfaces (weston 16 crashes on a click then).
  ASSERT_TRUE(
      gut::wait_until(
          [&] { return accepts_clients(runtime.path + "/" + socket) || weston.has_ended(); },
          gut::START_DEADLINE_MS) &&
      !weston.has_ended())
      << "weston did not start: " << weston.stderr_text();
  gut::XWindowId output_window = 0;
  ASSERT_TRUE(gut::wait_until(
                  [&] {
                    const std::string found =
                        gut::run_command(
                            {"xdotool", "search", "--onlyvisible", "--class", "weston"})
                            .output;
                    output_window = std::strtoul(found.c_str(), nullptr, 10);
                    return output_window != 0 || weston.has_ended();
                  },
                  gut::START_DEADLINE_MS) &&
              !weston.has_ended())
      << "weston's window did not appear: " << weston.stderr_text();
  const int centre_x = OUTPUT_WIDTH / 2, centre_y = OUTPUT_HEIGHT / 2;
  long shown = -1;
  ASSERT_TRUE(gut::wait_until(
                  [&] {
                    shown = gut::colour_at(x_, output_window, centre_x, centre_y);
                    return shown == WESTON_BACKGROUND || weston.has_ended();
                  },
                  gut::START_DEADLINE_MS) &&
              !weston.has_ended())
      << "weston's output never showed its background (last colour " << shown
      << "): " << weston.stderr_text();

  // Weston's seat gets the keys that X delivers to weston's window, and its
  // shell gives the keyboard to a window as it maps it. A change of the X
  // focus after that makes weston take the keyboard away and give it back,
  // and now and then the giving back is lost: the viewer then never sees a
  // key, and clicks do not bring it back (the pointer never enters its
  // surface). So the X focus is never set: it stays PointerRoot, and with the
  // pointer in weston's window from before the viewer starts, the keys go
  // there and weston is only ever told that it has the focus.
  ASSERT_EQ(gut::run_command({"xdotool", "mousemove", "--window", std::to_string(output_window),
                              std::to_string(centre_x), std::to_string(centre_y)})
                .status,
            0);

  write_section_images(dir_);
  env.push_back("WAYLAND_DISPLAY=" + socket);
  env.push_back("XDG_RUNTIME_DIR=" + runtime.path);
  ASSERT_NO_FATAL_FAILURE(gut::spawn(viewer_, {ROCKET_VIEWER_PATH}, dir_, env));
  // The viewer's window is placed somewhere in the output, always over its
  // centre: once the centre shows something other than the background, its
  // surface has been presented.
  ASSERT_TRUE(gut::wait_until(
                  [&] {
                    shown = gut::colour_at(x_, output_window, centre_x, centre_y);
                    return (shown != WESTON_BACKGROUND && shown != -1) || viewer_.has_ended() ||
                           weston.has_ended();
                  },
                  gut::STATE_DEADLINE_MS) &&
              !viewer_.has_ended() && !weston.has_ended())
      << "the viewer's window did not appear in weston: " << viewer_.stderr_text()
      << weston.stderr_text();
  EXPECT_EQ(gut::run_command({"xdotool", "search", "--pid", std::to_string(viewer_.pid)}).output,
            "")
      << "the viewer has an X window: it did not choose Wayland";

  // The viewer has the keyboard once it has mapped its window, but it may
  // read its first keys a little later: P is pressed again until a capture
  // appears.
  const std::string capture_path = dir_ + "/test.bmp";
  std::remove(capture_path.c_str());
  int presses = 0, failed_presses = 0;
  ASSERT_TRUE(gut::wait_until(
                  [&] {
                    const gut::CommandResult press = gut::run_command({"xdotool", "key", "p"});
                    ++presses;
                    if (press.status != 0) ++failed_presses;
                    return (press.status == 0 && gut::file_exists(capture_path)) ||
                           viewer_.has_ended() || weston.has_ended();
                  },
                  gut::STATE_DEADLINE_MS) &&
              !viewer_.has_ended() && !weston.has_ended())
      << "no capture after pressing P in weston"
      << (viewer_.has_ended() ? " (the viewer has ended)" : "")
      << (weston.has_ended() ? " (weston has ended)" : "") << ": "
      << wayland_state(x_, output_window, viewer_, OUTPUT_WIDTH, OUTPUT_HEIGHT, presses,
                       failed_presses)
      << viewer_.stderr_text() << weston.stderr_text();

  settle();
  const gut::Image frame = capture("p");
  EXPECT_TRUE(rocket_geometry::frame_matches_scene(frame, rocket_geometry::SECTION_COLOURS, 12,
                                                   "wayland_capture"));

  gut::press_keys("Escape");
  EXPECT_EQ(gut::wait_for_exit(viewer_), 0);
  EXPECT_EQ(viewer_.stdout_text(), "");
  EXPECT_EQ(viewer_.stderr_text(), "");
  kill(weston.pid, SIGTERM);
  gut::wait_for_exit(weston);
}

}  // namespace
