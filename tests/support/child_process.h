// Runs a piece of a test in a forked child process, for cases that need
// process-wide limits (setrlimit) the rest of the test must not feel.
//
// A forked child cannot use its parent's GL context or X connection: a test
// that forks must not have opened a window itself, and a child that needs GL
// opens its own (open_child_gl_window).
#pragma once

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "test_support.h"

namespace gut {

// True in builds with AddressSanitizer, which reserves far more address space
// than any RLIMIT_AS a test could set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// How a child ended: its exit status, or the signal that killed it.
struct ChildResult {
  bool exited = false;
  int status = -1;  // exit status when exited, else the signal number
  std::string describe() const {
    return exited ? "exit status " + std::to_string(status)
                  : "killed by signal " + std::to_string(status);
  }
};

// Runs `body` in a child process; its result is the child's exit status. The
// child never returns into the test framework. A child still running after
// `timeout_ms` is killed (SIGKILL).
inline ChildResult run_in_child(const std::function<int()> &body, int timeout_ms = 60000) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  bool lost = false;
  const bool ended = wait_until(
      [&] {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        lost = done < 0;
        return done == pid || lost;
      },
      unsigned(timeout_ms));
  if (lost) return {};
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

// Opens SDL video and an OpenGL window in a child process. No test-framework
// calls: returns false when it cannot be done.
inline bool open_child_gl_window(int width, int height) {
  if (!init_sdl_video()) return false;
  return SDL_SetVideoMode(width, height, 32, SDL_OPENGL) != nullptr;
}

// The process's current address-space size in bytes (from /proc/self/statm).
inline long long address_space_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// Caps the process's address space at `total_bytes` (RLIMIT_AS, soft limit:
// it may be lowered and raised again, up to the hard limit). The one
// memory-limit mechanism of the tests: run it in a child (run_in_child).
inline bool limit_address_space(long long total_bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = rlim_t(total_bytes);
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Lets the process grow by at most `extra_bytes` of address space from now on.
inline bool limit_address_space_growth(long long extra_bytes) {
  return limit_address_space(address_space_bytes() + extra_bytes);
}

// Whether an address-space limit makes a larger allocation fail here, found
// in a child: an emulator running the tests (qemu's user mode) leaves
// RLIMIT_AS to itself and lets the program grow past it.
inline bool address_space_limit_holds() {
  const ChildResult result = run_in_child([] {
    if (!limit_address_space_growth(16 << 20)) return 2;
    void *volatile block = std::malloc(std::size_t(256) << 20);
    std::free(block);
    return block == nullptr ? 0 : 1;
  });
  return result.exited && result.status == 0;
}

}  // namespace gut
