/*
 * Builds the argument and environment arrays for posix_spawn, then follows the child until waitpid
 * has collected it. run_for_output shows the whole path: environment_with, the constructor, then
 * finish. A failed start leaves pid_ at -1, and reaped_ records that the pid was collected, so
 * running, finish and the destructor do not wait for or signal a number the system may have
 * reused.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace bench {

namespace {

// The pointers borrow the strings' buffers, so the strings must stay alive and unchanged while the
// array is in use; the null entry ends it.
std::vector<char *> pointers_to(std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  for (std::string &s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string> &set) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string &s : set) {
      // The comparison includes the '=': for "PATH=/x" it covers 5 characters, so an inherited
      // "PATHEXT=..." is kept.
      const std::size_t name_end = s.find('=');
      replaced = replaced ||
                 (name_end != std::string::npos && std::strncmp(*e, s.c_str(), name_end + 1) == 0);
    }
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv,
                           const std::vector<std::string> &env, const std::string &folder,
                           bool catch_output) {
  std::vector<std::string> args = argv, envs = env;
  const std::vector<char *> arg_pointers = pointers_to(args), env_pointers = pointers_to(envs);
  int pipe_fds[2] = {-1, -1};
  if (catch_output && pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard output does not inherit close-on-exec, so it survives the exec while
  // both original pipe ends close.
  if (catch_output) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(),
                                  env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (catch_output) {
    // While the parent held a write end, finish would never read end of file.
    close(pipe_fds[1]);
    if (spawned == 0)
      output_fd_ = pipe_fds[0];
    else
      close(pipe_fds[0]);
  }
  if (spawned == 0) pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (output_fd_ >= 0) close(output_fd_);
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGTERM);
  // 200 pauses of 10 ms give the 2 s; running also reaps, ending the loop early.
  for (int i = 0; i < 200 && running(); ++i) {
    timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
  return !reaped_;
}

bool ChildProcess::finish(std::string &output) {
  output.clear();
  if (output_fd_ >= 0) {
    char chunk[256];
    for (;;) {
      const ssize_t n = read(output_fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output.append(chunk, std::size_t(n));
    }
    close(output_fd_);
    output_fd_ = -1;
  }
  if (pid_ <= 0) return false;
  // Waiting comes after draining the pipe, since a child blocked on a full pipe would never exit.
  if (!reaped_) reaped_ = waitpid(pid_, &status_, 0) == pid_;
  return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

bool run_for_output(const std::vector<std::string> &argv, std::string &output) {
  ChildProcess child(argv, environment_with({}), "", true);
  return child.finish(output);
}

}  // namespace bench
