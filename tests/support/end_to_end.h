// The harness of the end-to-end tests: programs run as a user runs them, on
// an X server of the test's own, driven with real key presses and window
// events, their files read back.
//
// Every wait is for a state (a window mapped, a window at a size, a file
// written whole, a process ended), polled with wait_until (test_support.h)
// until a deadline; a deadline that passes fails the test and says what did
// not happen.
//
// Xlib's macros (None, Bool, Status...) would break GoogleTest's headers: this
// header names X types only by their struct tags, and a test that needs Xlib
// itself includes it after this header.
#pragma once

#include <SDL.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "test_support.h"

struct _XDisplay;

namespace gut {

// How long a wait may take. Generous: the suite runs at one test per core on
// machines of 2 cores and more, and the sanitizer build is slower still.
constexpr Uint32 START_DEADLINE_MS = 30000;  // a server or a window to appear
constexpr Uint32 STATE_DEADLINE_MS = 30000;  // a window, a file or an exit to come
constexpr Uint32 TOOL_DEADLINE_MS = 20000;   // a helper command (xdotool) to end

// ---- Processes ------------------------------------------------------------

// A program started by the test. Killed (SIGKILL) and reaped when it goes out
// of scope still running, so that no test leaves a process behind.
struct Process {
  pid_t pid = -1;
  bool ended = false;
  int status = 0;  // waitpid status, once ended
  std::string stdout_path, stderr_path;

  Process() = default;
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;
  ~Process();

  // True once the process has ended (reaped without blocking).
  bool has_ended();
  // Its exit status, or -1 when a signal ended it; only once ended.
  int exit_status() const;
  std::string stdout_text() const;
  std::string stderr_text() const;
};

// Starts `argv` (argv[0] a path, or a tool found on PATH) in the folder `dir`, with its stdout and
// stderr in dir/<name>.stdout and dir/<name>.stderr, <name> being the
// program's file name. `env` changes the test's own environment for it:
// "NAME=VALUE" sets NAME, a bare "NAME" removes it. In sanitizer builds the
// child also gets the preload that keeps its libraries mapped until the leak
// check (sanitizer_preload). Fails the test (fatal) when it cannot fork.
void spawn(Process &process, const std::vector<std::string> &argv, const std::string &dir,
           const std::vector<std::string> &env = {});

// As spawn, for a helper the test needs beside the program under test (a
// compositor, say): never given the sanitizer preload, whatever the build.
void spawn_helper(Process &process, const std::vector<std::string> &argv, const std::string &dir,
                  const std::vector<std::string> &env = {});

// Waits for the process to end and gives its exit status; -1 when a signal
// ended it. Past `deadline_ms` the test fails, the process is killed and the
// result is -1.
int wait_for_exit(Process &process, Uint32 deadline_ms = STATE_DEADLINE_MS);

// A helper command run to its end: exit status (-1 after a signal or the
// deadline) and what it wrote on stdout and stderr together.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult run_command(const std::vector<std::string> &argv,
                          Uint32 deadline_ms = TOOL_DEADLINE_MS);

// The LD_PRELOAD value a program started by a sanitizer-built test needs so
// that the leak checker can name the OpenGL driver's leaks, which
// tests/lsan.supp suppresses: the sanitizer runtime (it must come first) and
// the keep_libraries shim (dlclose does nothing, so SDL_Quit cannot unload the
// driver before the report). Empty in other builds. The program's own leaks
// are still reported. spawn also asks the shim to take LD_PRELOAD out of the
// program's environment as it loads: the programs it starts in turn (a
// sandbox launcher of the desktop's image loader, say) run without the
// sanitizer runtime.
std::string sanitizer_preload();

// ---- A private X server ---------------------------------------------------

// An Xvfb of the test's own (Mesa's software OpenGL), so that key presses,
// focus and full-screen grabs reach this test's programs and nothing else,
// however many tests share the machine. While it lives, DISPLAY names it and
// LIBGL_ALWAYS_SOFTWARE=1, for this process and the programs it starts; the
// harness keeps one connection of its own open to it.
struct PrivateX {
  Process server;
  std::string name;  // ":N"
  _XDisplay *display = nullptr;
  int width = 0, height = 0;  // the screen's size
  bool had_display = false;
  std::string previous_display;

  PrivateX() = default;
  PrivateX(const PrivateX &) = delete;
  PrivateX &operator=(const PrivateX &) = delete;
  ~PrivateX();
};

// Starts the server with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") and
// waits until it answers. Fails the test (fatal) when it does not.
void start_private_x(PrivateX &x, const std::string &screen);

// ---- Windows and keys -------------------------------------------------------

using XWindowId = unsigned long;

// Waits for a viewable window of `process` (by the client the X server knows
// made it). 0 when the
// process ended first; past the deadline the test fails and the result is 0.
XWindowId wait_for_window(PrivateX &x, Process &process, Uint32 deadline_ms = START_DEADLINE_MS);

// Starts a program and waits for its window, then gives that window the
// keyboard focus. A start that ends before any window with status 1 and a
// message naming SDL_Init (X refuses a connection now and then right after
// another one closed) is tried again, up to three starts; any other failure
// fails the test (fatal). Gives the window.
XWindowId start_program(PrivateX &x, Process &process, const std::vector<std::string> &argv,
                        const std::string &dir, const std::vector<std::string> &env = {});

// Gives `window` the keyboard focus and waits until the server reports it
// there. Fails the test (fatal) past the deadline.
void focus_window(PrivateX &x, XWindowId window);

// Presses keys through XTEST (xdotool key: "p", "shift+p", "Escape"); they go
// to the window that has the focus. Fails the test (fatal) if xdotool fails.
void press_keys(const std::string &keys);

// Where the keyboard focus and the pointer are, for a failure's message:
// "X focus on the window; pointer at 12,34 in the window" (or "PointerRoot",
// or "on another window").
std::string input_state(PrivateX &x, XWindowId window);

// Waits until `window` is viewable at width x height, as a mode switch
// leaves it; for the screen's size, until the program's full-screen window
// (classic SDL makes one) is mapped with its content moved in, and for any
// other size until it is gone. Fails the test (fatal) past the deadline,
// naming the state the window was in.
void wait_for_window_size(PrivateX &x, XWindowId window, int width, int height,
                          Uint32 deadline_ms = STATE_DEADLINE_MS);

// Waits until the screen, where `window` stands, has shown `frames` new
// frames: a program that draws a changing picture has then been through its
// loop that often, handling the events it had, since the call. Fails the test
// (fatal) past the deadline.
void wait_for_new_frames(PrivateX &x, XWindowId window, int frames,
                         Uint32 deadline_ms = STATE_DEADLINE_MS);

// The colour (0xRRGGBB) the screen shows at (`left`, `top`) of `window`, or -1
// when the window is not viewable or that point is off the screen.
long colour_at(PrivateX &x, XWindowId window, int left, int top);

// Asks the window to close the way a window manager does: a WM_PROTOCOLS
// client message carrying WM_DELETE_WINDOW.
void close_window(PrivateX &x, XWindowId window);

// The window's title (WM_NAME); empty when it has none.
std::string window_title(PrivateX &x, XWindowId window);

// ---- Files the programs write ----------------------------------------------

// Removes `path`, presses `keys`, and waits until `path` holds an image that
// can be read whole; gives it, top row first. Fails the test (and gives an
// empty image) when the process ends first or the deadline passes.
Image press_and_wait_for_image(Process &process, const std::string &keys, const std::string &path,
                               Uint32 deadline_ms = STATE_DEADLINE_MS);

}  // namespace gut
