// The benchmark's child processes: programs started with posix_spawn (the
// benchmark has threads, so nothing of its own runs in a child between fork
// and exec), never through a shell, their standard output caught where
// asked, and reaped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// The benchmark's own environment with each NAME=VALUE of `set` in place of
// the variable of the same name.
std::vector<std::string> environment_with(const std::vector<std::string> &set);

class ChildProcess {
 public:
  // Starts the program at the path argv[0] with the arguments `argv` and the
  // environment `env` (NAME=VALUE each), in the folder `folder` ("": the
  // benchmark's own). With `catch_output`, its standard output goes to a
  // pipe that finish() reads.
  ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env,
               const std::string &folder = "", bool catch_output = false);
  // Ends a child still running (SIGTERM, then SIGKILL after 2 s) and reaps
  // it.
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Whether it still runs; once it has ended it is reaped.
  bool running();

  // Reads its standard output to the end (with catch_output) into `output`,
  // waits for it to end, and tells whether it exited with status 0.
  bool finish(std::string &output);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  int output_fd_ = -1;
};

// Runs the program at argv[0] to its end, in the benchmark's environment,
// with its standard output in `output`: true when it exited with status 0.
bool run_for_output(const std::vector<std::string> &argv, std::string &output);

}  // namespace bench
