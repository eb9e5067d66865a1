// Whole programs, measured from outside: the viewer's frame rate and CPU
// share over a few seconds of its real loop, beside a straightforward loop
// of the same frame; and the time from starting a program to its first
// presented frame, the viewer's beside the smallest SDL OpenGL window's.
// Frames are counted by the swap_counter shim (LD_PRELOAD, tests/support/),
// CPU time is read from /proc/PID/stat.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "subprocess.h"
#include "swap_record.h"

namespace bench {

namespace {

constexpr int START_ROUNDS = 21;
constexpr int LOOP_ROUNDS = 5;
constexpr double WARM_UP_S = 1.0;
constexpr double LOOP_WINDOW_S = 3.0;
constexpr double FIRST_FRAME_TIMEOUT_S = 20.0;

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleep_s(double seconds) {
  timespec t{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
  while (nanosleep(&t, &t) != 0) {
  }
}

// A program started with the shim, and the record it fills.
class Program {
 public:
  // `extra_env` (NAME=VALUE) is added to the benchmark's own environment.
  Program(const std::string &exe, const std::string &cwd,
          const std::vector<std::string> &extra_env = {}) {
    static int serial = 0;
    const std::string record_path = work_path("swaps_" + std::to_string(serial++));
    const int fd = open(record_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(swap_record)) != 0) {
      if (fd >= 0) close(fd);
      return;
    }
    void *map = mmap(nullptr, sizeof(swap_record), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    record_ = static_cast<swap_record *>(map);

    std::vector<std::string> env = extra_env;
    env.push_back(std::string("LD_PRELOAD=") + GU_BENCH_SHIM);
    env.push_back(std::string(SWAP_RECORD_ENV) + "=" + record_path);
    env = environment_with(env);
    start_ns_ = now_ns();
    child_.emplace(std::vector<std::string>{exe}, env, cwd);
  }

  ~Program() {
    child_.reset();
    if (record_) munmap(record_, sizeof(swap_record));
  }

  bool started() const { return child_ && child_->started() && record_; }
  bool running() { return child_ && child_->running(); }

  // Seconds from the start to the first presented frame, or < 0 if the
  // program ended or took too long.
  double seconds_to_first_frame() {
    const std::int64_t give_up = start_ns_ + std::int64_t(FIRST_FRAME_TIMEOUT_S * 1e9);
    for (;;) {
      // The ring holds the first swap's time until it comes round again.
      const std::uint64_t swaps = __atomic_load_n(&record_->swaps, __ATOMIC_ACQUIRE);
      if (swaps > SWAP_RING_SLOTS) return -1;
      if (swaps > 0)
        return double(std::int64_t(__atomic_load_n(&record_->times_ns[0], __ATOMIC_RELAXED)) -
                      start_ns_) /
               1e9;
      if (now_ns() > give_up || !running()) return -1;
      sleep_s(0.0002);
    }
  }

  struct Sample {
    std::uint64_t swaps;
    std::int64_t latest_swap_ns;
    std::int64_t wall_ns;
    double cpu_s;
  };

  bool sample(Sample &out) {
    out.swaps = __atomic_load_n(&record_->swaps, __ATOMIC_ACQUIRE);
    out.latest_swap_ns =
        out.swaps == 0
            ? 0
            : std::int64_t(__atomic_load_n(&record_->times_ns[(out.swaps - 1) % SWAP_RING_SLOTS],
                                           __ATOMIC_RELAXED));
    out.wall_ns = now_ns();
    std::ifstream stat("/proc/" + std::to_string(child_->pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return false;
    std::istringstream fields(text.substr(end_of_name + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields from the third (state) on; utime and stime are the 14th and 15th.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index == 14) utime = std::stoull(field);
      if (index == 15) stime = std::stoull(field);
    }
    out.cpu_s = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return true;
  }

 private:
  swap_record *record_ = nullptr;
  std::int64_t start_ns_ = 0;
  std::optional<ChildProcess> child_;
};

void time_to_first_frame(benchmark::State &state, const char *exe) {
  for (auto _ : state) {
    Program program(exe, GU_BENCH_DATA_DIR);
    if (!program.started()) {
      state.SkipWithError("cannot start the program");
      break;
    }
    const double seconds = program.seconds_to_first_frame();
    if (seconds < 0) {
      state.SkipWithError("no frame presented");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void loop_share(benchmark::State &state, const char *exe, const std::vector<std::string> &env) {
  for (auto _ : state) {
    Program program(exe, GU_BENCH_DATA_DIR, env);
    Program::Sample a{}, b{};
    if (!program.started() || program.seconds_to_first_frame() < 0) {
      state.SkipWithError("no frame presented");
      break;
    }
    sleep_s(WARM_UP_S);
    if (!program.sample(a)) state.SkipWithError("cannot read /proc/PID/stat");
    sleep_s(LOOP_WINDOW_S);
    if (!program.running() || !program.sample(b)) {
      state.SkipWithError("the program stopped");
      break;
    }
    const double frame_span_s = double(b.latest_swap_ns - a.latest_swap_ns) / 1e9;
    const double wall_s = double(b.wall_ns - a.wall_ns) / 1e9;
    state.counters["fps"] = frame_span_s > 0 ? double(b.swaps - a.swaps) / frame_span_s : 0;
    state.counters["cpu_pct"] = 100 * (b.cpu_s - a.cpu_s) / wall_s;
    state.SetIterationTime(wall_s);
  }
}

// One start of the program a round.
void add(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

}  // namespace

void register_process_benchmarks() {
  add_job("start_up", START_ROUNDS);
  add_job("viewer_loop", LOOP_ROUNDS);
  add(benchmark::RegisterBenchmark("start_up/graphics_util", time_to_first_frame, GU_BENCH_VIEWER));
  add(benchmark::RegisterBenchmark("start_up/minimal_window", time_to_first_frame,
                                   GU_BENCH_MINIMAL_WINDOW));
  add(benchmark::RegisterBenchmark("viewer_loop/graphics_util", loop_share, GU_BENCH_VIEWER,
                                   std::vector<std::string>{}));
  add(benchmark::RegisterBenchmark("viewer_loop/reference_loop", loop_share,
                                   GU_BENCH_REFERENCE_LOOP, std::vector<std::string>{}));

  // The viewer on classic SDL 1.2 beside sdl12-compat, which Debian 12 installs
  // beside it (libsdl1.2-compat); with the viewer's default, and with the
  // OpenGL scaling copy that the viewer turns off unless the user asks for it.
  const std::string compat = GU_BENCH_SDL12_COMPAT_DIR;
  if (!compat.empty() && SDL_Linked_Version()->patch < 50) {
    add_job("viewer_sdl", LOOP_ROUNDS);
    const std::vector<std::string> on_compat{"LD_LIBRARY_PATH=" + compat};
    std::vector<std::string> scaling = on_compat;
    scaling.push_back("SDL12COMPAT_OPENGL_SCALING=1");
    add(benchmark::RegisterBenchmark("viewer_sdl/classic", loop_share, GU_BENCH_VIEWER,
                                     std::vector<std::string>{}));
    add(benchmark::RegisterBenchmark("viewer_sdl/sdl12_compat", loop_share, GU_BENCH_VIEWER,
                                     on_compat));
    add(benchmark::RegisterBenchmark("viewer_sdl/sdl12_compat_scaling", loop_share, GU_BENCH_VIEWER,
                                     scaling));
  }
}

}  // namespace bench
