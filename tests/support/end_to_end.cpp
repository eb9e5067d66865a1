#include "end_to_end.h"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

// After GoogleTest (through end_to_end.h): Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

extern char **environ;

namespace gut {

namespace {

using Clock = std::chrono::steady_clock;

Uint32 ms_since(Clock::time_point start) {
  return Uint32(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string file_name_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The test's environment with `changes` applied ("NAME=VALUE" sets, "NAME"
// removes).
std::vector<std::string> environment_with(const std::vector<std::string> &changes) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) env.push_back(*e);
  for (const std::string &change : changes) {
    const size_t equals = change.find('=');
    const std::string prefix = change.substr(0, equals) + "=";
    std::vector<std::string> kept;
    for (const std::string &e : env)
      if (e.compare(0, prefix.size(), prefix) != 0) kept.push_back(e);
    if (equals != std::string::npos) kept.push_back(change);
    env = std::move(kept);
  }
  return env;
}

std::vector<char *> c_strings(std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  for (std::string &s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Forks and runs argv in the child with its stdout on `out_fd` and its
// stderr on `err_fd` (both closed in the parent afterwards), in `dir` when
// not empty. Gives the child's pid, or -1.
pid_t fork_exec(std::vector<std::string> argv, std::vector<std::string> env, int out_fd, int err_fd,
                const std::string &dir) {
  std::vector<char *> args = c_strings(argv);
  std::vector<char *> envp = c_strings(env);
  const bool is_path = argv[0].find('/') != std::string::npos;  // else a tool on PATH
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Ends with the test: a test program that is killed (ctest's timeout, a
    // crash) leaves no server, compositor or program running behind it.
    // SIGTERM, so that Xvfb removes its lock file.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(126);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    if (out_fd < 0 || err_fd < 0) _exit(126);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    if (is_path)
      execve(args[0], args.data(), envp.data());
    else
      execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0 && err_fd != out_fd) close(err_fd);
  return pid;
}

// Reads `fd` to its end, or to its first new line when `one_line`, or until
// `deadline_ms` has passed.
std::string read_until_end(int fd, Uint32 deadline_ms, bool one_line) {
  std::string text;
  const Clock::time_point start = Clock::now();
  for (;;) {
    const Uint32 spent = ms_since(start);
    if (spent >= deadline_ms) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(deadline_ms - spent)) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, one_line ? 1 : sizeof buffer);
    if (n <= 0 || (one_line && buffer[0] == '\n')) break;
    text.append(buffer, size_t(n));
  }
  return text;
}

}  // namespace

// ---- Processes ------------------------------------------------------------

Process::~Process() {
  if (pid > 0 && !ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool Process::has_ended() {
  if (!ended && pid > 0 && waitpid(pid, &status, WNOHANG) == pid) ended = true;
  return ended;
}

int Process::exit_status() const {
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Process::stdout_text() const {
  return read_file(stdout_path);
}

std::string Process::stderr_text() const {
  return read_file(stderr_path);
}

std::string sanitizer_preload() {
#if defined(__SANITIZE_ADDRESS__)
  std::string runtime;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *out) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("libasan.so") != std::string::npos) *static_cast<std::string *>(out) = name;
        return 0;
      },
      &runtime);
  if (runtime.empty()) return "";
  return runtime + ":" + KEEP_LIBRARIES_PATH;
#else
  return "";
#endif
}

namespace {

void spawn_with(Process &process, const std::vector<std::string> &argv, const std::string &dir,
                const std::vector<std::string> &changes) {
  ASSERT_FALSE(argv.empty());
  const std::string name = file_name_of(argv[0]);
  process.stdout_path = dir + "/" + name + ".stdout";
  process.stderr_path = dir + "/" + name + ".stderr";
  process.ended = false;
  process.status = 0;
  const int out_fd = open(process.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(process.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  process.pid = fork_exec(argv, environment_with(changes), out_fd, err_fd, dir);
  ASSERT_GT(process.pid, 0) << "fork: " << std::strerror(errno);
}

}  // namespace

namespace {

// LD_PRELOAD splits its list at spaces and colons: a shim whose path holds
// one (a checkout in such a folder) is named through a link in the
// program's own folder, "./<name>", which its loader finds from there.
std::string preloadable(const std::string &preload, const std::string &dir) {
  std::string result;
  std::size_t start = 0;
  while (start <= preload.size()) {
    std::size_t end = preload.find(':', start);
    if (end == std::string::npos) end = preload.size();
    std::string path = preload.substr(start, end - start);
    start = end + 1;
    if (path == KEEP_LIBRARIES_PATH &&
        std::string(KEEP_LIBRARIES_PATH).find_first_of(" :") != std::string::npos && !dir.empty()) {
      const std::string link = dir + "/" + file_name_of(path);
      unlink(link.c_str());
      if (symlink(KEEP_LIBRARIES_PATH, link.c_str()) == 0) path = "./" + file_name_of(path);
    }
    result += (result.empty() ? "" : ":") + path;
  }
  return result;
}

}  // namespace

void spawn(Process &process, const std::vector<std::string> &argv, const std::string &dir,
           const std::vector<std::string> &env) {
  std::vector<std::string> changes = env;
  const std::string preload = preloadable(sanitizer_preload(), dir);
  if (!preload.empty()) {
    changes.push_back("LD_PRELOAD=" + preload);
    changes.push_back("KEEP_LIBRARIES_HERE_ONLY=1");  // not to the programs it starts
  }
  spawn_with(process, argv, dir, changes);
}

void spawn_helper(Process &process, const std::vector<std::string> &argv, const std::string &dir,
                  const std::vector<std::string> &env) {
  std::vector<std::string> changes = env;
  changes.push_back("LD_PRELOAD");
  spawn_with(process, argv, dir, changes);
}

int wait_for_exit(Process &process, Uint32 deadline_ms) {
  if (wait_until([&] { return process.has_ended(); }, deadline_ms)) return process.exit_status();
  ADD_FAILURE() << file_name_of(process.stdout_path) << ": still running after " << deadline_ms
                << " ms; killed";
  kill(process.pid, SIGKILL);
  waitpid(process.pid, &process.status, 0);
  process.ended = true;
  return -1;
}

CommandResult run_command(const std::vector<std::string> &argv, Uint32 deadline_ms) {
  CommandResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.output = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  const int write_end = fds[1];
  const pid_t pid = fork_exec(argv, environment_with({}), write_end, write_end, "");
  if (pid < 0) {
    close(fds[0]);
    result.output = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  // To the end of the output: the command, and anything it left running,
  // closed the pipe.
  const Clock::time_point start = Clock::now();
  result.output = read_until_end(fds[0], deadline_ms, false);
  close(fds[0]);
  int status = 0;
  if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                  deadline_ms - std::min(deadline_ms, ms_since(start)))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.output += "\n(killed after " + std::to_string(deadline_ms) + " ms)";
    return result;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// ---- A private X server ---------------------------------------------------

PrivateX::~PrivateX() {
  if (display) XCloseDisplay(display);
  if (server.pid > 0 && !server.has_ended()) {
    kill(server.pid, SIGTERM);
    waitpid(server.pid, &server.status, 0);
    server.ended = true;
  }
  if (had_display)
    setenv("DISPLAY", previous_display.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

namespace {

// Xlib's default handler ends the process on any X error; a window that goes
// away between two requests (a program ending, a mode switch) is no error of
// the test's. The request's empty answer tells the caller.
int ignore_x_error(Display *, XErrorEvent *) {
  return 0;
}

}  // namespace

void start_private_x(PrivateX &x, const std::string &screen) {
  XSetErrorHandler(ignore_x_error);
  const char *old = std::getenv("DISPLAY");
  x.had_display = old != nullptr;
  if (old) x.previous_display = old;

  // Xvfb writes its display number on the pipe once it accepts connections.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0) << std::strerror(errno);
  const std::string log = scratch_path("xvfb.log");
  x.server.stdout_path = x.server.stderr_path = log;
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // -noreset: by default Xvfb resets when its last client leaves (SDL_Init's
  // probe connection does), refusing clients that connect meanwhile.
  x.server.pid = fork_exec({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                            "-nolisten", "tcp", "-noreset"},
                           environment_with({}), log_fd, log_fd < 0 ? -1 : dup(log_fd), "");
  close(fds[1]);
  ASSERT_GT(x.server.pid, 0) << "fork: " << std::strerror(errno);
  const std::string number = read_until_end(fds[0], START_DEADLINE_MS, true);
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << read_file(log);
  x.name = ":" + number;
  setenv("DISPLAY", x.name.c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // A connection is refused now and then right after another one closed.
  wait_until(
      [&] {
        x.display = XOpenDisplay(x.name.c_str());
        return x.display != nullptr;
      },
      START_DEADLINE_MS);
  ASSERT_NE(x.display, nullptr) << "Xvfb on " << x.name << " does not answer";
  fcntl(ConnectionNumber(x.display), F_SETFD, FD_CLOEXEC);  // not the programs
  x.width = DisplayWidth(x.display, DefaultScreen(x.display));
  x.height = DisplayHeight(x.display, DefaultScreen(x.display));
}

// ---- Windows and keys -------------------------------------------------------

namespace {

struct WindowState {
  bool exists = false;
  bool viewable = false;
  bool override_redirect = false;
  int x = 0, y = 0;  // on the screen
  int width = 0, height = 0;
};

WindowState window_state(Display *display, Window window) {
  WindowState state;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return state;
  state.exists = true;
  state.viewable = a.map_state == IsViewable;
  state.override_redirect = a.override_redirect;
  state.width = a.width;
  state.height = a.height;
  Window child;
  XTranslateCoordinates(display, window, a.root, 0, 0, &state.x, &state.y, &child);
  return state;
}

// Every window below `parent`, depth first.
void all_windows(Display *display, Window parent, std::vector<Window> &out) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back(children[i]);
    all_windows(display, children[i], out);
  }
  if (children) XFree(children);
}

// The process id of the client that made the window, as the X server knows
// it from the client's connection (X-Resource), or -1. Not the window's
// _NET_WM_PID, which the client writes itself: SDL 1.2 writes it wrong on a
// 64-bit big-endian machine.
long window_pid(Display *display, Window window) {
  XResClientIdSpec client{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue *values = nullptr;
  long pid = -1;
  if (XResQueryClientIds(display, 1, &client, &count, &values) == Success) {
    // (XResGetClientPid gives -1 for a value that is not a process ID.)
    for (long i = 0; i < count && pid < 0; ++i) pid = long(XResGetClientPid(&values[i]));
    XResClientIdsDestroy(count, values);
  }
  return pid;
}

// The windows that are the root's children: on the test's own server, the
// top-level windows of the programs the test started.
std::vector<Window> top_levels(Display *display) {
  std::vector<Window> windows;
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count))
    return windows;
  windows.assign(children, children + count);
  if (children) XFree(children);
  return windows;
}

}  // namespace

XWindowId wait_for_window(PrivateX &x, Process &process, Uint32 deadline_ms) {
  Window found = 0;
  wait_until(
      [&] {
        if (process.has_ended()) return true;
        std::vector<Window> windows;
        all_windows(x.display, DefaultRootWindow(x.display), windows);
        for (Window w : windows)
          if (window_pid(x.display, w) == long(process.pid) &&
              window_state(x.display, w).viewable) {
            found = w;
            return true;
          }
        return false;
      },
      deadline_ms);
  if (found == 0 && !process.has_ended())
    ADD_FAILURE() << "no window from " << file_name_of(process.stdout_path) << " after "
                  << deadline_ms << " ms";
  return found;
}

XWindowId start_program(PrivateX &x, Process &process, const std::vector<std::string> &argv,
                        const std::string &dir, const std::vector<std::string> &env) {
  constexpr int START_ATTEMPTS = 3;
  XWindowId window = 0;
  for (int attempt = 1; attempt <= START_ATTEMPTS; ++attempt) {
    spawn(process, argv, dir, env);
    if (::testing::Test::HasFatalFailure()) return 0;
    window = wait_for_window(x, process);
    if (window != 0) break;
    if (::testing::Test::HasFailure()) return 0;
    const int status = wait_for_exit(process);
    const std::string err = process.stderr_text();
    if (status == 1 && err.find("SDL_Init") != std::string::npos && attempt < START_ATTEMPTS) {
      std::fprintf(stderr, "start %d refused by X, trying again: %s", attempt, err.c_str());
      continue;
    }
    ADD_FAILURE() << argv[0] << " did not open its window (exit status " << status << "): " << err;
    return 0;
  }
  focus_window(x, window);
  return window;
}

void focus_window(PrivateX &x, XWindowId window) {
  XSetInputFocus(x.display, window, RevertToParent, CurrentTime);
  const bool focused = wait_until(
      [&] {
        Window focus;
        int revert;
        XGetInputFocus(x.display, &focus, &revert);
        return focus == window;
      },
      STATE_DEADLINE_MS);
  ASSERT_TRUE(focused) << "window " << window << " did not get the keyboard focus";
}

std::string input_state(PrivateX &x, XWindowId window) {
  Window focus = 0, root = 0, child = 0;
  int revert = 0, root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned mask = 0;
  XGetInputFocus(x.display, &focus, &revert);
  XQueryPointer(x.display, window, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  const char *where = focus == window                             ? "on the window"
                      : focus == static_cast<Window>(PointerRoot) ? "PointerRoot"
                                                                  : "on another window";
  return std::string("X focus ") + where + "; pointer at " + std::to_string(win_x) + "," +
         std::to_string(win_y) + " in the window";
}

void press_keys(const std::string &keys) {
  const CommandResult result = run_command({"xdotool", "key", keys});
  ASSERT_EQ(result.status, 0) << "xdotool key " << keys << ": " << result.output;
}

void wait_for_window_size(PrivateX &x, XWindowId window, int width, int height,
                          Uint32 deadline_ms) {
  const bool full_screen = width == x.width && height == x.height;
  WindowState last;
  const bool reached = wait_until(
      [&] {
        last = window_state(x.display, window);
        if (!last.viewable || last.width != width || last.height != height) return false;
        // Classic SDL shows full screen in a window of its own over the whole
        // screen (override-redirect), into which it moves the one it draws in:
        // while such a window is still unmapped, or mapped without a child yet,
        // the switch is under way.
        for (Window w : top_levels(x.display)) {
          const WindowState s = window_state(x.display, w);
          if (!s.override_redirect || s.width != x.width || s.height != x.height) continue;
          if (!full_screen && s.viewable) return false;  // not left yet
          if (full_screen) {
            if (!s.viewable) return false;  // not mapped yet
            std::vector<Window> inside;
            all_windows(x.display, w, inside);
            if (inside.empty()) return false;  // the drawing window not moved in yet
          }
        }
        return true;
      },
      deadline_ms);
  ASSERT_TRUE(reached) << "window " << window << " not viewable at " << width << "x" << height
                       << " after " << deadline_ms << " ms: " << (last.viewable ? "" : "not ")
                       << "viewable, " << last.width << "x" << last.height;
}

void wait_for_new_frames(PrivateX &x, XWindowId window, int frames, Uint32 deadline_ms) {
  // What the screen shows where the window is (another window of the
  // program may stand over it, as in full screen).
  const auto shown = [&]() -> std::string {
    const WindowState s = window_state(x.display, window);
    // The part on the screen: a window may reach past its edges.
    const int left = std::max(s.x, 0), top = std::max(s.y, 0);
    const int right = std::min(s.x + s.width, x.width), bottom = std::min(s.y + s.height, x.height);
    if (!s.viewable || right <= left || bottom <= top) return "";
    XImage *image = XGetImage(x.display, DefaultRootWindow(x.display), left, top,
                              unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!image) return "";
    std::string pixels(image->data, size_t(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
  };
  std::string previous = shown();
  int seen = 0;
  const bool drawn = wait_until(
      [&] {
        std::string now = shown();
        if (!now.empty() && now != previous) {
          ++seen;
          previous = std::move(now);
        }
        return seen >= frames;
      },
      deadline_ms);
  ASSERT_TRUE(drawn) << "window " << window << ": " << seen << " new frames of " << frames
                     << " after " << deadline_ms << " ms";
}

long colour_at(PrivateX &x, XWindowId window, int left, int top) {
  const WindowState s = window_state(x.display, window);
  const int at_x = s.x + left, at_y = s.y + top;
  if (!s.viewable || at_x < 0 || at_y < 0 || at_x >= x.width || at_y >= x.height) return -1;
  // From the root: what the screen shows there, whoever drew it.
  XImage *image =
      XGetImage(x.display, DefaultRootWindow(x.display), at_x, at_y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // The 24-bit TrueColor visual of the test's servers: 0xRRGGBB.
  return long(pixel & 0xffffff);
}

void close_window(PrivateX &x, XWindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  EXPECT_NE(XSendEvent(x.display, window, False, NoEventMask, &event), 0);
  XSync(x.display, False);
}

std::string window_title(PrivateX &x, XWindowId window) {
  char *name = nullptr;
  std::string title;
  if (XFetchName(x.display, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

// ---- Files the programs write ----------------------------------------------

Image press_and_wait_for_image(Process &process, const std::string &keys, const std::string &path,
                               Uint32 deadline_ms) {
  std::remove(path.c_str());
  press_keys(keys);
  if (::testing::Test::HasFatalFailure()) return Image();
  Image image;
  // The programs write the file whole under another name and rename it, but
  // a reader may still meet a file another writer is making: read until it
  // reads whole.
  wait_until(
      [&] {
        if (file_exists(path)) image = load_image(path);
        return image.width > 0 || process.has_ended();
      },
      deadline_ms);
  if (image.width == 0)
    ADD_FAILURE() << "no readable " << file_name_of(path) << " after pressing " << keys
                  << (process.has_ended() ? " (the program has ended)" : "") << " within "
                  << deadline_ms << " ms";
  return image;
}

}  // namespace gut
