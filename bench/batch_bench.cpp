// Many files at once: textures_from_images of a batch of 1024^2 images (JPEG
// and PNG in turn, with mipmaps) beside the one-by-one loop of
// texture_from_image, on 1, 2 and 4 cores; and the memory the batch holds
// beyond the loop's, each in a fresh process under taskset.
//
// The cores of a timed job are set for the benchmark's own thread with
// sched_setaffinity (the first N of those the process may use), so that the
// workers it starts inherit them and the library counts them, as it counts
// taskset's.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch_files.h"
#include "bench_common.h"
#include "graphics_util.h"
#include "subprocess.h"
#if GU_BENCH_HAVE_BATCH_TIMES
#include "texture/batch_times.h"
#endif

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 5;
constexpr int MEMORY_RUNS = 3;

const std::vector<std::string> &files() {
  static const std::vector<std::string> list = batch_files(work_dir());
  return list;
}

// The cores the process started with, in order.
const std::vector<int> &process_cores() {
  static const std::vector<int> cores = [] {
    std::vector<int> list;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) list.push_back(cpu);
    return list;
  }();
  return cores;
}

// Keeps the calling thread on the first `count` of the process's cores
// while it lives.
class OnCores {
 public:
  explicit OnCores(int count) {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < count && i < int(process_cores().size()); ++i)
      CPU_SET(process_cores()[std::size_t(i)], &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  ~OnCores() { sched_setaffinity(0, sizeof before_, &before_); }

 private:
  cpu_set_t before_;
};

void load_all(benchmark::State &state, int cores, bool batch) {
  const OnCores on(cores);
  const std::vector<std::string> &list = files();
  std::vector<const char *> paths;
  for (const std::string &file : list) paths.push_back(file.c_str());
  std::vector<GLuint> textures(list.size());
  double waiting = 0, from_workers = 0, decoding_here = 0, files_here = 0;
  for (auto _ : state) {
    int made = 0;
    if (batch) {
      made = textures_from_images(paths.data(), int(paths.size()), true, textures.data());
#if GU_BENCH_HAVE_BATCH_TIMES
      const gu::BatchTimes times = gu::last_batch_times();
      waiting += times.waiting_ms;
      from_workers += times.from_workers_ms;
      decoding_here += times.decoding_here_ms;
      files_here += times.files_decoded_here;
#endif
    } else {
      for (std::size_t i = 0; i < paths.size(); ++i)
        made += (textures[i] = texture_from_image(paths[i], true)) != 0;
    }
    glFinish();
    state.PauseTiming();
    if (made != int(paths.size())) state.SkipWithError("a texture was not made");
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glFinish();
    state.ResumeTiming();
  }
  if (batch) {
    // Where the calling thread's time went, a call's worth.
    const auto per_call = benchmark::Counter::kAvgIterations;
    state.counters["waiting_ms"] = benchmark::Counter(waiting, per_call);
    state.counters["from_workers_ms"] = benchmark::Counter(from_workers, per_call);
    state.counters["decoding_here_ms"] = benchmark::Counter(decoding_here, per_call);
    state.counters["files_here"] = benchmark::Counter(files_here, per_call);
  }
}

// One run of gu_batch_memory on the first `cores` cores.
bool memory_once(const char *mode, int cores, BatchMemory &out) {
  std::string cpu_list;
  for (int i = 0; i < cores; ++i)
    cpu_list += (i ? "," : "") + std::to_string(process_cores()[std::size_t(i)]);
  std::string output;
  if (!run_for_output({"/usr/bin/taskset", "-c", cpu_list, GU_BENCH_BATCH_MEMORY, mode, work_dir()},
                      output))
    return false;
  long long peak = 0, after = 0, workers = 0;
  if (std::sscanf(output.c_str(), "workers=%lld peak=%lld after_return=%lld", &workers, &peak,
                  &after) != 3)
    return false;
  out.workers = int(workers);
  out.peak_mib = double(peak) / (1 << 20);
  out.held_mib = double(after) / (1 << 20);
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

const std::vector<int> &batch_core_counts() {
  static const std::vector<int> counts = [] {
    std::vector<int> list;
    for (const int n : {1, 2, 4})
      if (n <= int(process_cores().size())) list.push_back(n);
    return list;
  }();
  return counts;
}

void register_batch_benchmarks() {
  for (const int cores : batch_core_counts()) {
    const std::string job = "batch_" + std::to_string(cores) + "_cores";
    add_job(job, ROUNDS);
    benchmark::RegisterBenchmark((job + "/graphics_util").c_str(), load_all, cores, true)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(MIN_TIME_S);
    benchmark::RegisterBenchmark((job + "/loop").c_str(), load_all, cores, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(MIN_TIME_S);
  }
}

std::vector<BatchMemory> measure_batch_memory() {
  files();
  std::vector<BatchMemory> cases;
  const auto measure = [&cases](const char *mode, int cores) {
    std::vector<double> peak, held;
    BatchMemory m;
    for (int run = 0; run < MEMORY_RUNS; ++run)
      if (memory_once(mode, cores, m)) {
        peak.push_back(m.peak_mib);
        held.push_back(m.held_mib);
      }
    m.mode = mode;
    m.cores = cores;
    m.runs = int(peak.size());
    m.peak_mib = median(peak);
    m.held_mib = median(held);
    std::fprintf(stderr, "gu_bench: batch memory %s on %d cores: %d of %d runs, peak %.1f MiB\n",
                 mode, cores, m.runs, MEMORY_RUNS, m.peak_mib);
    cases.push_back(m);
  };
  measure("loop", 1);
  for (const int cores : batch_core_counts()) measure("batch", cores);
  return cases;
}

}  // namespace bench
