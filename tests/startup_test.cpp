// The viewer and the example when video cannot start: with no display at all,
// a display that nothing answers, or a video driver without OpenGL, each
// program stops before drawing anything, with exit status 1, one line on
// stderr and nothing on stdout, whichever SDL 1.2 is loaded (classic SDL falls
// back by itself to a terminal driver that writes on stdout, sdl12-compat to an
// invisible window that runs for ever).

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end.h"
#include "test_support.h"

#ifndef ROCKET_VIEWER_PATH
#error "ROCKET_VIEWER_PATH must name the built viewer"
#endif
#ifndef SPINNING_TRIPOD_PATH
#error "SPINNING_TRIPOD_PATH must name the built example"
#endif

namespace {

constexpr int EXIT_DEADLINE_MS = 20000;  // against a program that never ends

// NAME=VALUE sets a variable for the program; NAME alone removes it.
using Environment = std::vector<std::string>;

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct Outcome {
  int status = -1;  // exit status; -1 after a signal or the deadline
  std::string out, err;
};

// Runs `program` in `dir` with the test's environment changed by `env`, and
// gives how it ended and what it printed.
Outcome run_program(const char *program, const std::string &dir, const Environment &env) {
  gut::Process process;
  gut::spawn(process, {program}, dir, env);
  Outcome run;
  run.status = gut::wait_for_exit(process, EXIT_DEADLINE_MS);
  run.out = process.stdout_text();
  run.err = process.stderr_text();
  return run;
}

TEST(ProgramStartup, WithoutUsableVideoFailsWithOneLineAndStatusOne) {
  // A display number with no server behind it.
  int free_display = 4000;
  while (gut::file_exists("/tmp/.X11-unix/X" + std::to_string(free_display))) ++free_display;
  const std::string dead_x = "DISPLAY=:" + std::to_string(free_display);
  const std::string runtime_dir = gut::scratch_path("runtime");
  ASSERT_EQ(mkdir(runtime_dir.c_str(), 0700), 0) << runtime_dir;

  struct Case {
    const char *name;
    Environment env;
    const char *names;  // what the line must mention, or nullptr
    const char *never;  // what it must not say, or nullptr
  };
  const Case cases[] = {
      {"no display at all", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "DISPLAY", nullptr},
      {"a Wayland name with no compositor behind it, no X display",
       {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY=no-compositor-here",
        "XDG_RUNTIME_DIR=" + runtime_dir},
       nullptr,
       nullptr},
      {"a display with no X server",
       {dead_x, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       nullptr,
       nullptr},
      {"x11 asked for, no X server",
       {dead_x, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"},
       nullptr,
       nullptr},
      // The driver asked for is used even with no display; it has no OpenGL.
      {"a driver without OpenGL",
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"},
       nullptr,
       "no display"},
  };
  const std::pair<const char *, const char *> programs[] = {
      {ROCKET_VIEWER_PATH, "rocket_viewer: "},
      {SPINNING_TRIPOD_PATH, "spinning_tripod: "},
  };
  for (const auto &[program, prefix] : programs) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(prefix) + c.name);
      const std::string dir =
          gut::scratch_path(std::string(prefix).substr(0, 5) + "_" + std::to_string(&c - cases));
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
      const Outcome run = run_program(program, dir, c.env);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.out, "");
      const std::vector<std::string> lines = lines_of(run.err);
      ASSERT_EQ(lines.size(), 1u) << run.err;
      EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
      EXPECT_GT(lines[0].size(), std::string(prefix).size() + 10) << "no reason given";
      if (c.names) {
        EXPECT_NE(lines[0].find(c.names), std::string::npos) << lines[0];
      }
      if (c.never) {
        EXPECT_EQ(lines[0].find(c.never), std::string::npos) << lines[0];
      }
    }
  }
}

}  // namespace
