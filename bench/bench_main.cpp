// gu_bench: runs every benchmark in one process (its own OpenGL window under
// the current display) and prints one table of medians and ratios: the
// library beside SOIL and beside the floor of each job.
//
// Usage: gu_bench [--table=FILE] [Google Benchmark flags...]
// Benchmarks are named JOB/VARIANT; repetitions are interleaved at random so
// that a neighbour's load falls on every column alike.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

struct Median {
  double ms = NAN;
  std::map<std::string, double> counters;
};

// Keeps the median of every benchmark as the console shows it.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, Median> medians;  // by "JOB/VARIANT"
  std::map<std::string, std::string> errors;

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const std::string &name = run.run_name.function_name;
      if (run.error_occurred) errors[name] = run.error_message;
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      Median &m = medians[name];
      m.ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      for (const auto &counter : run.counters) m.counters[counter.first] = counter.second.value;
    }
  }
};

std::string format_ms(double ms) {
  if (std::isnan(ms)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : "%.1f ms", ms);
  return text;
}

std::string format_ratio(double r) {
  if (std::isnan(r)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", r);
  return text;
}

std::string format_number(double v, const char *unit) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%s", v, unit);
  return text;
}

class Table {
 public:
  explicit Table(const MedianCollector &c) : c_(c) {}

  double ms(const std::string &name) const {
    auto found = c_.medians.find(name);
    return found == c_.medians.end() ? NAN : found->second.ms;
  }
  double counter(const std::string &name, const std::string &key) const {
    auto found = c_.medians.find(name);
    if (found == c_.medians.end()) return NAN;
    auto value = found->second.counters.find(key);
    return value == found->second.counters.end() ? NAN : value->second;
  }

  // A job with the library, SOIL and floor columns; targets as ratios
  // (NAN: none).
  void timed_row(const std::string &label, const std::string &job, double soil_target,
                 double floor_target) {
    const double ours = ms(job + "/graphics_util");
    const double soil = ms(job + "/soil");
    double floor = ms(job + "/floor");
    std::string floor_note;
    const double glu = ms(job + "/floor_glu"), box = ms(job + "/floor_box");
    if (std::isnan(floor) && !(std::isnan(glu) && std::isnan(box))) {
      floor = std::isnan(box) || glu <= box ? glu : box;
      floor_note = glu <= box ? " (GLU)" : " (box)";
    }
    std::string target, met;
    bool all_met = true, any = false;
    if (!std::isnan(soil_target)) {
      target += "<= " + format_ratio(soil_target) + " SOIL";
      any = true;
      all_met = all_met && ours / soil <= soil_target;
    }
    if (!std::isnan(floor_target)) {
      target +=
          std::string(target.empty() ? "" : ", ") + "<= " + format_ratio(floor_target) + " floor";
      any = true;
      all_met = all_met && ours / floor <= floor_target;
    }
    if (any && !std::isnan(ours)) met = all_met ? "yes" : "no";
    rows_.push_back({label, format_ms(ours), format_ms(soil), format_ms(floor) + floor_note,
                     format_ratio(ours / soil), format_ratio(ours / floor), target, met});
  }

  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

  std::string markdown() const {
    std::string out =
        "| job | graphics_util | SOIL | floor | vs SOIL | vs floor | target | met |\n"
        "| --- | ---: | ---: | ---: | ---: | ---: | --- | --- |\n";
    for (const auto &r : rows_) {
      out += "|";
      for (const auto &cell : r) out += " " + cell + " |";
      out += "\n";
    }
    return out;
  }

 private:
  const MedianCollector &c_;
  std::vector<std::vector<std::string>> rows_;
};

std::string build_table(const MedianCollector &collected) {
  Table t(collected);
  const double none = NAN;
  t.timed_row("load 256^2 JPEG, mipmaps", "load_256_mipmaps", none, none);
  t.timed_row("load 1024^2 JPEG, mipmaps", "load_1024_mipmaps", 1.0 / 3, 1.2);
  t.timed_row("load 2048^2 JPEG, mipmaps", "load_2048_mipmaps", none, none);
  t.timed_row("load 256^2 JPEG, no mipmaps", "load_256_plain", none, none);
  t.timed_row("load 1024^2 JPEG, no mipmaps", "load_1024_plain", 1.0 / 3, 1.3);
  t.timed_row("load 2048^2 JPEG, no mipmaps", "load_2048_plain", none, none);
  t.timed_row("capture 640x480 to BMP", "capture_640x480", 0.25, 2.5);
  t.timed_row("flip 2048^2 RGBA into a new surface", "flip_2048x2048", none, none);

  const double frame = t.ms("frame/graphics_util"), empty = t.ms("frame/floor");
  t.row({"one frame of the scene (floor: clear + swap)", format_ms(frame), "-", format_ms(empty),
         "-", format_ratio(frame / empty),
         "share of 20 ms: " + format_number(100 * frame / 20, " %"), ""});

  const double viewer_start = t.ms("start_up/graphics_util");
  const double minimal_start = t.ms("start_up/minimal_window");
  const double start_ratio = viewer_start / minimal_start;
  t.row({"start-up to first frame (floor: minimal SDL GL window)", format_ms(viewer_start), "-",
         format_ms(minimal_start), "-", format_ratio(start_ratio), "<= 1.20x floor",
         std::isnan(start_ratio) ? ""
         : start_ratio <= 1.2    ? "yes"
                                 : "no"});

  const double fps = t.counter("viewer_loop/graphics_util", "fps");
  const double ref_fps = t.counter("viewer_loop/reference_loop", "fps");
  const double cpu = t.counter("viewer_loop/graphics_util", "cpu_pct");
  const double ref_cpu = t.counter("viewer_loop/reference_loop", "cpu_pct");
  t.row({"viewer frame rate (floor: straightforward loop)", format_number(fps, " fps"), "-",
         format_number(ref_fps, " fps"), "-", format_ratio(fps / ref_fps), "49-50 fps",
         std::isnan(fps)            ? ""
         : fps >= 49 && fps <= 50.5 ? "yes"
                                    : "no"});
  t.row({"viewer CPU, % of one core (floor: straightforward loop)", format_number(cpu, " %"), "-",
         format_number(ref_cpu, " %"), "-", format_ratio(cpu / ref_cpu),
         "<= the loop's (+5 % noise)",
         std::isnan(cpu)         ? ""
         : cpu / ref_cpu <= 1.05 ? "yes"
                                 : "no"});

  std::string out = t.markdown();
  out += "\nMedians of the repetitions; ratios are graphics_util / column, from the same run.\n";
  out +=
      "Load floors: libjpeg-turbo straight to RGBA rows, bottom row first, then the upload;"
      " with mipmaps the faster of gluBuild2DMipmaps (GLU) and a hand 2x2 box chain (box):"
      " GLU " +
      format_ms(t.ms("load_1024_mipmaps/floor_glu")) + ", box " +
      format_ms(t.ms("load_1024_mipmaps/floor_box")) + " at 1024^2.\n";
  out += "Capture floor: glReadPixels alone (" + format_ms(t.ms("capture_640x480/floor_read")) +
         ") plus writing 921,654 bytes alone (" + format_ms(t.ms("capture_640x480/floor_write")) +
         "). Flip floor: malloc + memcpy + free of the same bytes.\n";
  for (const auto &error : collected.errors)
    out += "Error in " + error.first + ": " + error.second + "\n";
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::string table_path;
  std::vector<char *> args{argv[0]};
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  args.push_back(interleave);
  args.push_back(aggregates);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--table=", 8) == 0)
      table_path = argv[i] + 8;
    else
      args.push_back(argv[i]);
  }
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  if (!bench::open_window()) return 1;
  bench::register_load_benchmarks();
  bench::register_capture_benchmarks();
  bench::register_frame_benchmarks();
  bench::register_process_benchmarks();

  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const std::string table = build_table(collector);
  std::printf("\n%s", table.c_str());
  if (!table_path.empty()) {
    FILE *file = std::fopen(table_path.c_str(), "w");
    if (!file || std::fputs(table.c_str(), file) < 0 || std::fclose(file) != 0) {
      std::fprintf(stderr, "gu_bench: cannot write %s\n", table_path.c_str());
      return 1;
    }
  }
  return 0;
}
