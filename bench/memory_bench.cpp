// Memory of one texture load, each measured by gu_peak_memory in a fresh
// process (see peak_memory.cpp for what is counted).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "floors/texture_floors.h"
#include "subprocess.h"

namespace bench {

namespace {

constexpr int MEMORY_SIZE = 4096;
constexpr int WARM_UP_SIZE = 64;
constexpr int RUNS = 3;

// One run of gu_peak_memory; false if it fails or prints something else.
bool run_once(Loader loader, bool mipmaps, MemoryFigures &out) {
  std::string output;
  // The order must match gu_peak_memory's own argument check: loader, mipmaps as 0 or 1, measured
  // image, then warm-up image.
  if (!run_for_output({GU_BENCH_PEAK_MEMORY, loader_name(loader), mipmaps ? "1" : "0",
                       square_jpeg(MEMORY_SIZE), square_jpeg(WARM_UP_SIZE)},
                      output))
    return false;
  long long pixels = 0, peak = 0, after_return = 0, after_draw = 0;
  // All four fields must parse, so this format has to change together with the printf in
  // peak_memory.cpp; a pixel count of zero is refused because it divides the figures below.
  if (std::sscanf(output.c_str(), "pixels=%lld peak=%lld after_return=%lld after_draw=%lld",
                  &pixels, &peak, &after_return, &after_draw) != 4 ||
      pixels <= 0)
    return false;
  // Bytes become bytes per pixel: 67108864 bytes over 4096 x 4096 = 16777216 pixels gives 4.0.
  out.peak = double(peak) / double(pixels);
  out.after_return = double(after_return) / double(pixels);
  out.after_draw = double(after_draw) / double(pixels);
  return true;
}

// Takes its own copy to sort. `v` must not be empty: for n = 0 the index n / 2 - 1 would wrap
// around.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::vector<MemoryCase> measure_memory() {
  std::vector<MemoryCase> cases;
  for (const bool mipmaps : {false, true})
    for (const Loader loader : {Loader::graphics_util, Loader::soil, Loader::same_pixel,
                                Loader::smallest_first, Loader::streamed}) {
      // Without mipmaps there is only level 0, so smallest_first would have no order of levels to
      // show.
      if (!loader_available(loader) || (loader == Loader::smallest_first && !mipmaps)) continue;
      MemoryCase c{loader_name(loader), mipmaps, MEMORY_SIZE, {}, 0};
      std::vector<double> peak, after_return, after_draw;
      for (int run = 0; run < RUNS; ++run) {
        MemoryFigures figures;
        // A failed run adds to none of the three vectors, so they stay equally long and
        // peak.size() counts the good runs.
        if (!run_once(loader, mipmaps, figures)) continue;
        peak.push_back(figures.peak);
        after_return.push_back(figures.after_return);
        after_draw.push_back(figures.after_draw);
      }
      c.runs = int(peak.size());
      // With two good runs out of three, each median is the mean of both.
      if (c.runs > 0) c.figures = {median(peak), median(after_return), median(after_draw)};
      std::fprintf(stderr, "gu_bench: memory %s %s: %d of %d runs, peak %.2f B/px\n",
                   c.loader.c_str(), mipmaps ? "mipmaps" : "plain", c.runs, RUNS, c.figures.peak);
      // A case with no good run is still added, so readers must check `runs` before using its
      // figures.
      cases.push_back(c);
    }
  return cases;
}

}  // namespace bench
