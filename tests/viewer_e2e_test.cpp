// The real rocket_viewer program under X: started in a scratch folder, driven
// with real key presses (XTEST, through xdotool) and a window manager's close
// request, its capture files read back and checked against the camera's view
// of the scene worked out in the test.

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rocket_geometry.h"
#include "test_support.h"

#ifndef ROCKET_VIEWER_PATH
#error "ROCKET_VIEWER_PATH must name the built viewer"
#endif
#ifndef WM_CLOSE_WINDOW_PATH
#error "WM_CLOSE_WINDOW_PATH must name the window-close helper"
#endif

extern char **environ;

namespace {

constexpr int START_ATTEMPTS = 3;
constexpr Uint32 WINDOW_WAIT_MS = 15000;
constexpr Uint32 CAPTURE_WAIT_MS = 10000;
constexpr Uint32 EXIT_WAIT_MS = 10000;
constexpr Uint32 POLL_MS = 25;

// Runs a shell command; gives its exit status and what it printed (stdout and
// stderr together).
struct Output {
  int status;
  std::string text;
};
Output run(const std::string &command) {
  Output out{-1, ""};
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

#ifdef __SANITIZE_ADDRESS__
// SDL_Quit closes the display and Mesa then unloads its software driver,
// before the leak check at exit. The driver's own allocations are then reported
// from an unknown module, which the system-library suppressions cannot name.
// Preloading the driver (after the ASan runtime, which must come first) keeps
// it mapped until the report, where its suppression applies. The viewer's own
// leaks are still reported.
std::string sanitizer_preload() {
  std::string asan;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *out) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("libasan.so") != std::string::npos) *static_cast<std::string *>(out) = name;
        return 0;
      },
      &asan);
  for (const char *driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
    if (!asan.empty() && gut::file_exists(driver)) return asan + ":" + driver;
  return "";
}
#endif

// One run of the viewer, in its own folder, with its output kept in files
// there. The process is killed if a test leaves it running.
class Viewer {
 public:
  explicit Viewer(std::string dir) : dir_(std::move(dir)) {}
  Viewer(const Viewer &) = delete;
  Viewer &operator=(const Viewer &) = delete;
  ~Viewer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the process with `env` (NAME=VALUE) added to the test's own
  // environment. Does not wait for anything.
  void spawn(std::vector<std::string> env = {}) {
#ifdef __SANITIZE_ADDRESS__
    const std::string preload = sanitizer_preload();
    if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
#endif
    std::vector<std::string> strings;
    for (char **e = environ; *e; ++e) strings.push_back(*e);
    for (const std::string &e : env) {
      const std::string name = e.substr(0, e.find('=') + 1);
      for (std::string &s : strings)
        if (s.compare(0, name.size(), name) == 0) s = e;
      bool present = false;
      for (const std::string &s : strings) present = present || s == e;
      if (!present) strings.push_back(e);
    }
    std::vector<char *> envp;
    for (std::string &s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string out = dir_ + "/viewer.stdout", err = dir_ + "/viewer.stderr";
    char *argv[] = {const_cast<char *>(ROCKET_VIEWER_PATH), nullptr};

    pid_ = fork();
    if (pid_ == 0) {
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(dir_.c_str()) != 0 || out_fd < 0 || err_fd < 0) _exit(127);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    ASSERT_GT(pid_, 0) << "fork: " << std::strerror(errno);
  }

  // Starts the viewer and waits until its window is mapped, then gives it the
  // keyboard focus. A start that fails because X refused SDL_Init's connection
  // (which happens now and then right after another connection closed) is
  // tried again; any other failure fails the test.
  void start() {
    for (int attempt = 1; attempt <= START_ATTEMPTS; ++attempt) {
      spawn();
      if (::testing::Test::HasFatalFailure()) return;
      if (wait_for_window()) break;
      if (::testing::Test::HasFatalFailure()) return;
      const int status = wait_for_exit();
      const std::string err = stderr_text();
      if (status == 1 && err.find("SDL_Init") != std::string::npos && attempt < START_ATTEMPTS) {
        std::fprintf(stderr, "viewer start %d refused by X, trying again: %s", attempt,
                     err.c_str());
        continue;
      }
      FAIL() << "viewer did not open its window (exit status " << status << "): " << err;
    }
    const Output focus = run("timeout 10 xdotool windowfocus --sync " + window_);
    ASSERT_EQ(focus.status, 0) << "xdotool windowfocus: " << focus.text;
  }

  // Sends key presses through XTEST to the focused window ("p", "shift+p",
  // "Escape").
  void press(const std::string &keys) {
    const Output out = run("timeout 10 xdotool key " + keys);
    ASSERT_EQ(out.status, 0) << "xdotool key " << keys << ": " << out.text;
  }

  // Presses `keys` and waits for the viewer to write test.bmp anew; returns
  // the image, top row first.
  gut::Image capture(const std::string &keys) {
    const std::string path = dir_ + "/test.bmp";
    std::remove(path.c_str());
    press(keys);
    if (::testing::Test::HasFatalFailure()) return gut::Image();
    for (Uint32 waited = 0; waited < CAPTURE_WAIT_MS; waited += POLL_MS) {
      if (gut::file_exists(path)) {
        gut::Image image = gut::load_image(path);
        if (image.width > 0) return image;
      }
      if (exited()) break;
      SDL_Delay(POLL_MS);
    }
    ADD_FAILURE() << "no readable test.bmp after pressing " << keys
                  << (exited_ ? " (the viewer has exited)" : "");
    return gut::Image();
  }

  // Waits for the process to end; its exit status, or -1 when it was killed by
  // a signal or had to be killed after the wait.
  int wait_for_exit() {
    for (Uint32 waited = 0; waited < EXIT_WAIT_MS && !exited(); waited += POLL_MS)
      SDL_Delay(POLL_MS);
    if (!exited()) {
      ADD_FAILURE() << "viewer still running after " << EXIT_WAIT_MS << " ms; killed";
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  const std::string &window() const {
    return window_;
  }
  std::string stdout_text() const {
    return gut::read_file(dir_ + "/viewer.stdout");
  }
  std::string stderr_text() const {
    return gut::read_file(dir_ + "/viewer.stderr");
  }

 private:
  bool exited() {
    if (exited_) return true;
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      pid_ = -1;
    }
    return exited_;
  }

  // Polls for a visible window of the process; false when the process ended
  // first.
  bool wait_for_window() {
    exited_ = false;
    for (Uint32 waited = 0; waited < WINDOW_WAIT_MS; waited += POLL_MS) {
      if (exited()) return false;
      const Output found =
          run("timeout 10 xdotool search --onlyvisible --pid " + std::to_string(pid_));
      for (const std::string &line : lines_of(found.text))
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          window_ = line;
          return true;
        }
      SDL_Delay(POLL_MS);
    }
    ADD_FAILURE() << "no window from the viewer after " << WINDOW_WAIT_MS << " ms";
    return false;
  }

  std::string dir_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string window_;
};

// An X server of the test's own (Xvfb, Mesa's software OpenGL), so that key
// presses and focus changes reach this test's viewer and nothing else, however
// many tests share the machine's display. DISPLAY points at it while the test
// runs, for the viewer and the X tools alike.
class ViewerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *old = std::getenv("DISPLAY");
    had_display_ = old != nullptr;
    if (old) old_display_ = old;

    int fds[2];
    ASSERT_EQ(pipe(fds), 0) << std::strerror(errno);
    const std::string fd_text = std::to_string(fds[1]);
    const std::string log = gut::scratch_path("xvfb.log");
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log_fd >= 0) {
        dup2(log_fd, 1);
        dup2(log_fd, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    ASSERT_GT(xvfb_, 0) << "fork: " << std::strerror(errno);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << gut::read_file(log);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    for (Uint32 waited = 0; run("xdpyinfo").status != 0; waited += POLL_MS) {
      ASSERT_LT(waited, WINDOW_WAIT_MS) << "Xvfb on :" << number << " does not answer";
      SDL_Delay(POLL_MS);
    }
  }

  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (had_display_)
      setenv("DISPLAY", old_display_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

 private:
  pid_t xvfb_ = -1;
  bool had_display_ = false;
  std::string old_display_;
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

// The first capture may come before the first frame is drawn; after it has
// been written, the viewer has finished a loop turn and drawn a frame, so the
// next capture shows the scene.
void settle(Viewer &viewer) {
  viewer.capture("p");
}

TEST_F(ViewerEndToEnd, CapturesTheSceneOnPAndShiftPAndQuitsOnEscape) {
  const std::string dir = gut::scratch_dir();
  write_section_images(dir);
  Viewer viewer(dir);
  ASSERT_NO_FATAL_FAILURE(viewer.start());
  EXPECT_EQ(trimmed(run("timeout 10 xdotool getwindowname " + viewer.window()).text),
            "SDL GL Application");

  settle(viewer);
  const gut::Image frame = viewer.capture("p");
  EXPECT_TRUE(
      rocket_geometry::frame_matches_scene(frame, rocket_geometry::SECTION_COLOURS, 12, "capture"));
  const gut::Image shifted = viewer.capture("shift+p");
  EXPECT_TRUE(gut::images_match(frame, shifted, 0, "shift_capture"));

  viewer.press("Escape");
  EXPECT_EQ(viewer.wait_for_exit(), 0);
  EXPECT_EQ(viewer.stdout_text(), "");
  EXPECT_EQ(viewer.stderr_text(), "");
}

TEST_F(ViewerEndToEnd, WithoutImagesDrawsWhiteSilhouettesAndQuitsWhenTheWindowIsClosed) {
  const std::string dir = gut::scratch_dir();
  Viewer viewer(dir);
  ASSERT_NO_FATAL_FAILURE(viewer.start());

  settle(viewer);
  const gut::Image frame = viewer.capture("p");
  EXPECT_TRUE(
      rocket_geometry::frame_matches_scene(frame, rocket_geometry::ALL_WHITE, 0, "silhouettes"));

  const Output close =
      run(std::string("timeout 10 ") + WM_CLOSE_WINDOW_PATH + " " + viewer.window());
  ASSERT_EQ(close.status, 0) << close.text;
  EXPECT_EQ(viewer.wait_for_exit(), 0);
  EXPECT_EQ(viewer.stdout_text(), "");
  EXPECT_EQ(viewer.stderr_text(), "");
}

}  // namespace
