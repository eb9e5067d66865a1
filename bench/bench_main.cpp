// gu_bench: runs every benchmark in one process (its own OpenGL window under
// the current display) and prints tables of medians and ratios: the library
// beside SOIL and beside the floors of each job, then the memory of one load.
//
// Usage: gu_bench [--table=FILE] [--jobs=REGEX] [--rounds=N] [Google Benchmark flags...]
//   --jobs    runs only the jobs whose name matches (e.g. load, capture_640,
//             memory, start_up|viewer_loop);
//   --rounds  at most N rounds a job (a quicker, noisier run).
// Benchmarks are named JOB/VARIANT. Each round runs the variants of one job
// back to back in a fresh random order; a ratio is the median of the ratios
// of the rounds, so that a neighbour's load falls on both sides of it alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "batch_files.h"
#include "bench_common.h"
#include "png_bench.h"

namespace bench {

namespace {
// The function-local static is built on the first call, so the list is ready however early add_job
// is called. Both add_job and jobs go through it, and its order is the order in which main runs
// the jobs of a round.
std::vector<Job> &job_list() {
  static std::vector<Job> list;
  return list;
}
}  // namespace

// Nothing checks for a repeated name. A job added twice would run twice in each round, and the
// collector would keep only the later figure, since it files figures by benchmark name and round.
void add_job(const std::string &name, int rounds) {
  job_list().push_back({name, rounds});
}

// This is the live list and not a copy: add_job may reallocate it, so no job may be added while a
// caller walks it. Main registers everything first and reads it afterwards.
const std::vector<Job> &jobs() {
  return job_list();
}

}  // namespace bench

namespace {

// Takes a copy, since it erases and sorts. NANs go first because they compare false with
// everything, which would break the ordering std::sort relies on. An odd count gives the middle
// value, an even one the mean of the middle two: 1, 2, 4, 10 gives 3. With nothing left the result
// is NAN, which format later prints as "-".
double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Why a run failed, or "": Google Benchmark before 1.8 (Debian 12) says it
// with error_occurred and error_message, later ones (Debian 13) with skipped
// and skip_message.
template <typename R>
auto run_error(const R &run, int) -> decltype(run.error_message, std::string()) {
  return run.error_occurred ? run.error_message : "";
}
// The caller passes the int 0, so the overload taking int is the better match whenever
// error_message exists. Where that member is gone, its decltype fails, the overload drops out and
// 0 converts to long for this one. The comma inside decltype only checks that the member exists;
// the type it yields is std::string.
template <typename R>
auto run_error(const R &run, long) -> decltype(run.skip_message, std::string()) {
  return run.skipped ? run.skip_message : "";
}

// A benchmark's figure in every round: time in ms and its counters.
struct Rounds {
  // Keyed by round number and not kept as a plain list: a round that failed leaves a gap, and
  // ratio can still pair the figures of the same round.
  std::map<int, double> ms;
  // Counter name first, then round, with the same gaps as the times.
  std::map<std::string, std::map<int, double>> counters;
};

// Keeps every round's figure of every benchmark and prints one line each.
class RoundCollector : public benchmark::BenchmarkReporter {
 public:
  // Main sets this before each run of a job. ReportRuns files figures under it, so a stale value
  // would overwrite those of another round.
  int round = 0;
  std::map<std::string, Rounds> results;  // by "JOB/VARIANT"
  // By "JOB/VARIANT" like the results; a later error of the same benchmark replaces the earlier
  // one. Main prints these under the tables.
  std::map<std::string, std::string> errors;

  // Returning true lets Google Benchmark go on to run the benchmarks; false would stop it. The
  // context itself is not printed.
  bool ReportContext(const Context &) override { return true; }

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // Skips the aggregates (mean, median and so on) that Google Benchmark reports when
      // repetitions are asked for. They carry the same function name, so they would overwrite the
      // measured figure of the round.
      if (run.run_type != Run::RT_Iteration) continue;
      // The name as registered, without the suffixes the full name gets, such as one for the
      // minimum time. The tables look results up by exactly this "JOB/VARIANT" text.
      const std::string &name = run.run_name.function_name;
      const std::string error = run_error(run, 0);
      if (!error.empty()) {
        errors[name] = error;
        std::fprintf(stderr, "round %2d  %-40s error: %s\n", round, name.c_str(), error.c_str());
        // A failed run leaves no entry for its round, so the medians pass over it and ratio drops
        // that round for both sides.
        continue;
      }
      // The adjusted time is per iteration in the benchmark's own unit, and the multiplier is how
      // many of those units make a second. The quotient is therefore seconds, and 1e3 turns it
      // into milliseconds: 2500 microseconds / 1e6 * 1e3 = 2.5 ms.
      const double ms =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      Rounds &r = results[name];
      r.ms[round] = ms;
      for (const auto &counter : run.counters) r.counters[counter.first][round] = counter.second;
      std::fprintf(stderr, "round %2d  %-40s %10.3f ms\n", round, name.c_str(), ms);
    }
  }

  // Median over the rounds of the figure (NAN when there is none).
  double ms(const std::string &name) const { return median(series(name, "")); }
  // Gives NAN both when the benchmark has no results and when it never reported this counter, so
  // the tables can ask for any name without testing first.
  double counter(const std::string &name, const std::string &key) const {
    return median(series(name, key));
  }
  // Median over the rounds of a / b (both times, or both the same counter).
  double ratio(const std::string &a, const std::string &b, const std::string &key = "") const {
    // Divides round by round before taking the median. If a takes 10 ms and b 20 ms in a quiet
    // round, then 30 ms and 60 ms in a busy one, both ratios are 0.5 and the load cancels out;
    // medians taken separately would not guarantee that.
    const std::map<int, double> *x = find(a, key), *y = find(b, key);
    if (!x || !y) return NAN;
    std::vector<double> ratios;
    for (const auto &entry : *x) {
      auto other = y->find(entry.first);
      // Only rounds in which both sides have a figure count. A divisor of 0, such as a counter
      // that stayed at zero, is left out so that no infinity reaches the median.
      if (other != y->end() && other->second > 0) ratios.push_back(entry.second / other->second);
    }
    return median(ratios);
  }

 private:
  // An empty key selects the times, so times and counters share one lookup. Nothing is inserted
  // for an unknown name, which matters because several tables use results.count to tell whether a
  // job ran. The pointer leads into results and holds while that entry stays.
  const std::map<int, double> *find(const std::string &name, const std::string &key) const {
    auto found = results.find(name);
    if (found == results.end()) return nullptr;
    if (key.empty()) return &found->second.ms;
    auto counter = found->second.counters.find(key);
    return counter == found->second.counters.end() ? nullptr : &counter->second;
  }
  // Empty when there is nothing under the name and key, which median turns into NAN.
  std::vector<double> series(const std::string &name, const std::string &key) const {
    std::vector<double> v;
    if (const std::map<int, double> *values = find(name, key))
      for (const auto &entry : *values) v.push_back(entry.second);
    return v;
  }
};

// The pattern must take exactly one double. NAN stands for "not measured" throughout the tables
// and becomes "-" here, so callers can format a missing figure without a test. Text beyond 63
// characters would be cut.
std::string format(const char *pattern, double value) {
  if (std::isnan(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Two decimals below 10 ms and one from there on: 9.5 gives "9.50 ms", 12.34 gives "12.3 ms". A
// NAN fails the comparison, takes the second pattern and still comes out as "-".
std::string format_ms(double ms) {
  return format(ms < 10 ? "%.2f ms" : "%.1f ms", ms);
}

std::string format_ratio(double r) {
  return format("%.2fx", r);
}

// The first column and the last `text_columns` are left-aligned, the
// figures between them right-aligned.
std::string markdown(const std::vector<std::string> &header,
                     const std::vector<std::vector<std::string>> &rows, std::size_t text_columns) {
  // Cells are written as they are, so a "|" inside one would split it. Rows are not checked
  // against the header; each caller must give as many cells as there are columns.
  std::string out = "|";
  std::string rule = "|";
  for (std::size_t i = 0; i < header.size(); ++i) {
    out += " " + header[i] + " |";
    // With 5 columns and text_columns 2, columns 0, 3 and 4 are left-aligned and 1 and 2
    // right-aligned. Adding on the left instead of subtracting from the size keeps the unsigned
    // arithmetic from wrapping when text_columns is larger than the header.
    rule += i == 0 || i + text_columns >= header.size() ? " --- |" : " ---: |";
  }
  out += "\n" + rule + "\n";
  for (const auto &row : rows) {
    out += "|";
    for (const auto &cell : row) out += " " + cell + " |";
    out += "\n";
  }
  return out;
}

// A ratio the library must stay at or under.
struct Target {
  std::string variant;  // the column it is a ratio to
  // Highest ratio that still passes; the limit itself counts as met.
  double limit;
  // Shown in the table only. The verdict uses limit, so the two must be changed together.
  std::string text;
};

// Timed jobs: the library's median time, then for each other column its
// median time and, in brackets, the median per-round ratio library / column.
// Columns are (variant, header) pairs.
using Columns = std::vector<std::pair<std::string, std::string>>;

// The job is the part of the benchmark name before the slash; timed_table adds the variant. With
// no targets the row's last two cells stay empty.
struct TimedRow {
  std::string label, job;
  std::vector<Target> targets;
};

// Each row looks up JOB/graphics_util, then JOB/VARIANT for each column. The bracketed ratio is
// not the quotient of the two medians shown: it is the median of the per-round ratios and can
// differ from it slightly.
std::string timed_table(const RoundCollector &c, const Columns &columns,
                        const std::vector<TimedRow> &rows) {
  std::vector<std::string> header{"job", "graphics_util"};
  for (const auto &column : columns) header.push_back(column.second);
  header.push_back("target");
  header.push_back("met");
  std::vector<std::vector<std::string>> cells;
  for (const TimedRow &row : rows) {
    const std::string ours = row.job + "/graphics_util";
    std::vector<std::string> line{row.label, format_ms(c.ms(ours))};
    for (const auto &column : columns) {
      const std::string other = row.job + "/" + column.first;
      const double ms = c.ms(other);
      // A column without a figure shows a bare "-". When only the library's own figure is missing,
      // the column's time still appears, with "-" in the brackets.
      line.push_back(
          std::isnan(ms) ? "-" : format_ms(ms) + " (" + format_ratio(c.ratio(ours, other)) + ")");
    }
    std::string target_text;
    bool all = true, any = false;
    // All the targets that can be judged must hold: with 0.20 against a limit of 0.25 and 1.07
    // against one of 1.05, the row says "no". The texts are joined whether or not their benchmark
    // ran.
    for (const Target &t : row.targets) {
      target_text += (target_text.empty() ? "" : ", ") + t.text;
      const double r = c.ratio(ours, row.job + "/" + t.variant);
      // A target whose ratio could not be taken counts neither for nor against the row.
      if (std::isnan(r)) continue;
      any = true;
      all = all && r <= t.limit;
    }
    line.push_back(target_text);
    // Blank when no target had a ratio, so that a job left out of this run does not read as a pass
    // or a failure.
    line.push_back(any ? (all ? "yes" : "no") : "");
    cells.push_back(line);
  }
  return markdown(header, cells, 2);
}

// The ratio is library / SOIL, so 0.25 means at most a quarter of SOIL's time.
const Target SOIL_QUARTER{"soil", 0.25, "<= 1/4 SOIL"};

// Builds the load table, the two lines of notes and the first-draw table. It does not test whether
// the jobs ran: a table for a partial run keeps all its rows, with "-" for what is missing.
std::string texture_tables(const RoundCollector &c) {
  struct Case {
    const char *label, *kind;
    int size;
    bool mipmaps;
  };
  const Case cases[] = {
      {"JPEG 1024^2, mipmaps", "jpeg", 1024, true},
      {"JPEG 1024^2, no mipmaps", "jpeg", 1024, false},
      {"JPEG 4096^2, mipmaps", "jpeg", 4096, true},
      {"JPEG 4096^2, no mipmaps", "jpeg", 4096, false},
      {"JPEG 8192^2, mipmaps", "jpeg", 8192, true},
      {"PNG RGB 1024^2, mipmaps", "png_rgb", 1024, true},
      {"PNG RGB 1024^2, no mipmaps", "png_rgb", 1024, false},
      {"PNG RGBA 1024^2, mipmaps", "png_rgba", 1024, true},
      {"PNG RGBA 1024^2, no mipmaps", "png_rgba", 1024, false},
      {"PNG RGB 4096^2, mipmaps", "png_rgb", 4096, true},
      {"PNG RGB 4096^2, no mipmaps", "png_rgb", 4096, false},
      {"PNG RGBA 4096^2, mipmaps", "png_rgba", 4096, true},
      {"PNG RGBA 4096^2, no mipmaps", "png_rgba", 4096, false},
  };
  std::vector<TimedRow> rows;
  for (const Case &k : cases) {
    const bool jpeg = std::strcmp(k.kind, "jpeg") == 0;
    // The same-pixel and stb_image limits hold for both formats, while the SOIL limit depends on
    // the format: 0.25 for JPEG and 0.6 for PNG. The variants named here must be among the
    // variants the load jobs register, or the target is silently left unjudged.
    std::vector<Target> targets{{"same_pixel", 1.05, "<= 1.05x direct load"},
                                jpeg ? SOIL_QUARTER : Target{"soil", 0.6, "<= 0.6x SOIL"},
                                {"stb", 1.0, "<= 1.00x stb_image"}};
    // Without mipmaps a PNG's load is against libpng's decoding alone.
    if (!jpeg && !k.mipmaps) targets.push_back({"direct_decode", 0.75, "<= 0.75x libpng decode"});
    rows.push_back({k.label, bench::load_job_name(k.kind, k.size, k.mipmaps), targets});
  }
  const std::string loads = timed_table(c,
                                        {{"soil", "SOIL"},
                                         {"stb", "stb_image + upload (+ exact chain)"},
                                         {"same_pixel", "direct load (decode + upload + chain)"},
                                         {"direct_decode", "direct decode alone"},
                                         {"img_load", "IMG_Load alone"},
                                         {"streamed", "streamed floor"}},
                                        rows);
  const std::string draws = timed_table(c,
                                        {{"soil", "SOIL"},
                                         {"same_pixel", "same-pixel floor"},
                                         {"smallest_first", "smallest-first floor"},
                                         {"streamed", "streamed floor"}},
                                        {{"1024^2 JPEG, mipmaps",
                                          "first_draw_1024_mipmaps",
                                          {{"smallest_first", 1.2, "<= 1.20x smallest-first"}}},
                                         {"4096^2 JPEG, mipmaps", "first_draw_4096_mipmaps", {}}});

  const std::pair<const char *, const char *> plain_jobs[] = {{"load_1024_plain", "1024^2"},
                                                              {"load_4096_plain", "4096^2"}};
  std::string notes = "\nIMG_Load alone / SOIL's load without mipmaps:";
  // The library has no part in this ratio; it sets one yardstick against the other. Comparing the
  // name pointers works because job refers to the elements of plain_jobs itself. It puts a comma
  // after the first entry and a full stop after any other, so the sentence fits a list of exactly
  // two.
  for (const auto &job : plain_jobs)
    notes += std::string(" ") + job.second + " " +
             format_ratio(
                 c.ratio(std::string(job.first) + "/img_load", std::string(job.first) + "/soil")) +
             (job.first == plain_jobs[0].first ? "," : ".");
  notes += " glTexImage2D alone of RGBA rows already made:";
  for (const auto &job : plain_jobs)
    notes += std::string(" ") + job.second + " " +
             format_ms(c.ms(std::string(job.first) + "/upload")) +
             (job.first == plain_jobs[0].first ? "," : ".");
  return "Texture from an image file (texture_from_image):\n\n" + loads + notes + "\n" +
         "\nLoad + first draw of the texture:\n\n" + draws;
}

// The library's PNG decoder against libpng, libspng, stb_image and the
// inflate alone, decoding alone, with the verdicts of the pixel checks made
// at start.
std::string png_table(const RoundCollector &c) {
  // The presence of this one result decides whether the section is printed at all. Without it the
  // result is empty and main leaves the section out.
  if (c.results.count("png_suite/spng") == 0) return "";
  const std::pair<const char *, const char *> jobs[] = {
      {"png_suite", "PNG suite (every file once)"},
      {"png_1024_rgb", "1024^2 RGB"},
      {"png_1024_rgba", "1024^2 RGBA"},
      {"png_4096_rgb", "4096^2 RGB"},
      {"png_4096_rgba", "4096^2 RGBA"}};
  std::vector<std::vector<std::string>> rows;
  for (const auto &[job, label] : jobs) {
    const std::string j = job, gu = j + "/graphics_util", libpng = j + "/libpng";
    const bool suite = j == "png_suite";
    const double ratio = c.ratio(gu, libpng);
    // Time of one rival decoder with the library's ratio to it, or "-" when that variant has no
    // result for these images.
    auto beside = [&](const std::string &variant) {
      const std::string name = j + "/" + variant;
      if (c.results.count(name) == 0) return std::string("-");
      return format_ms(c.ms(name)) + " (" + format_ratio(c.ratio(gu, name)) + ")";
    };
    // The suite row has no target, so its last two cells are blank; the other rows are held to
    // 0.75 of libpng's time.
    rows.push_back({label, format_ms(c.ms(gu)), beside("libpng"), beside("spng"), beside("stb"),
                    beside("inflate"), suite ? "" : "<= 0.75x libpng",
                    suite ? "" : (ratio <= 0.75 ? "yes" : "no")});
  }
  std::string notes;
  const std::pair<const char *, const bench::PngVerdict *> verdicts[] = {
      {"graphics_util", &bench::png_library_verdict()}, {"libspng", &bench::png_verdict()}};
  for (const auto &[name, verdict] : verdicts) {
    // The count of equal files is the total less the entries in differing, which takes one entry
    // per file: 100 files with 2 entries gives "98 of 100". Those entries are then listed below
    // it.
    notes += std::string("\nPixels, ") + name +
             " against libpng: " + std::to_string(verdict->files - int(verdict->differing.size())) +
             " of " + std::to_string(verdict->files) +
             " files the same (same RGBA bytes, or both refuse).";
    for (const std::string &difference : verdict->differing) notes += "\n- " + difference;
  }
  return "PNG decoding alone, to 8-bit RGBA (a bracket is graphics_util / that column):\n\n" +
         markdown({"images", "graphics_util", "libpng", "libspng", "stb_image",
                   "libdeflate inflate alone (floor)", "target", "met"},
                  rows, 2) +
         notes + "\n";
}

// The batch against the one-by-one loop on each core count, then the memory
// each holds beyond its textures.
std::string batch_tables(const RoundCollector &c, const std::vector<bench::BatchMemory> &memory) {
  std::string out;
  std::vector<TimedRow> rows;
  for (const int cores : bench::batch_core_counts()) {
    // A core count without a timed result gets no row, so a run of the memory cases alone has no
    // timing table.
    if (c.results.count("batch_" + std::to_string(cores) + "_cores/graphics_util") == 0) continue;
    TimedRow row{std::to_string(cores) + (cores == 1 ? " core" : " cores"),
                 "batch_" + std::to_string(cores) + "_cores",
                 {}};
    // Targets exist for 2 and 4 cores only; the row for 1 core shows its ratio with nothing to
    // meet.
    if (cores == 2) row.targets.push_back({"loop", 0.60, "<= 0.60x loop"});
    if (cores == 4) row.targets.push_back({"loop", 0.35, "<= 0.35x loop"});
    rows.push_back(row);
  }
  if (!rows.empty()) {
    out +=
        "Batch of 64 images of 1024^2, JPEG and PNG in turn, with mipmaps "
        "(textures_from_images against the one-by-one loop of texture_from_image):\n\n" +
        timed_table(c, {{"loop", "one-by-one loop"}}, rows);
  }
  if (!memory.empty()) {
    // One image's share: its RGBA rows, as a worker holds them.
    const double share = double(bench::BATCH_SIZE) * bench::BATCH_SIZE * 4 / (1 << 20);
    std::vector<std::vector<std::string>> rows;
    for (const bench::BatchMemory &m : memory) {
      // The textures stay resident after the call, so taking them off leaves what the loading held
      // for a while. A peak of 350 MiB with 338 MiB held leaves 12 MiB, which is 3 shares of 4
      // MiB; with 3 workers the limit is 4 shares, so it passes.
      const double beyond = m.peak_mib - m.held_mib;
      const bool batch = m.mode == "batch";
      // The test on runs is needed because the medians of a case with no successful run come out
      // as 0, which would otherwise pass as a load that used no memory.
      const bool judged = batch && m.workers > 0 && m.runs > 0;  // with none it is the loop
      rows.push_back({(batch ? "batch, " : "loop, ") + std::to_string(m.cores) +
                          (m.cores == 1 ? " core" : " cores"),
                      batch ? std::to_string(m.workers) : "-", format("%.1f MiB", m.peak_mib),
                      format("%.1f MiB", m.held_mib), format("%.1f MiB", beyond),
                      format("%.2f", beyond / share),
                      judged ? "<= " + std::to_string(m.workers + 1) : "",
                      judged ? (beyond / share <= m.workers + 1 ? "yes" : "no") : ""});
    }
    // The blank line separates this from the timing table and is left out when that table was not
    // printed.
    out += std::string(out.empty() ? "" : "\n") +
           "Memory of the batch (fresh process each, under taskset; resident set above the one "
           "before the call, median of the runs; one image's share is its RGBA rows, 4 MiB at "
           "1024^2):\n\n" +
           markdown({"load", "workers", "peak", "after return (the textures)",
                     "peak beyond the textures", "images' shares", "target", "met"},
                    rows, 2);
  }
  return out;
}

std::string capture_tables(const RoundCollector &c) {
  const std::string captures = timed_table(
      c,
      {{"soil", "SOIL"},
       {"reference", "reference (RGBA read + plain write)"},
       {"physical", "physical floor (BGR read + overwrite)"},
       {"physical_rgba", "physical floor, RGBA read (+ repack + overwrite)"}},
      {{"640x480", "capture_640x480", {SOIL_QUARTER, {"reference", 0.95, "<= 0.95x reference"}}},
       {"1920x1080",
        "capture_1920x1080",
        {SOIL_QUARTER, {"reference", 0.95, "<= 0.95x reference"}}},
       {"4096x4096",
        "capture_4096x4096",
        {SOIL_QUARTER, {"reference", 1.0, "<= 1.00x reference"}}}});

  // These are plain times without ratios, so markdown gets 0 text columns and only the first
  // column is left-aligned. They show how much of a capture is reading pixels and how much is
  // writing the file.
  std::vector<std::vector<std::string>> parts;
  for (const char *size : {"640x480", "1920x1080", "4096x4096"}) {
    const std::string job = std::string("capture_") + size + "/";
    parts.push_back({size, format_ms(c.ms(job + "read_rgba")), format_ms(c.ms(job + "read_bgr")),
                     format_ms(c.ms(job + "write_plain")), format_ms(c.ms(job + "overwrite"))});
  }
  const std::string flip = timed_table(c, {{"floor", "floor (new surface + one memcpy)"}},
                                       {{"2048^2 RGBA surface", "flip_2048x2048", {}}});
  return "Viewport to BMP file (capture_viewport_to_bmp):\n\n" + captures +
         "\nThe floors' parts, each alone:\n\n" +
         markdown(
             {"capture", "glReadPixels GL_RGBA", "glReadPixels GL_BGR", "plain write", "overwrite"},
             parts, 0) +
         "\nRow flip into a new surface (upside_down_copy):\n\n" + flip;
}

std::string source_tables(const RoundCollector &c) {
  const std::string surfaces =
      timed_table(c,
                  {{"by_hand", "SDL_ConvertSurface + glTexImage2D by hand"},
                   {"from_file", "texture_from_image of the same pixels"}},
                  {{"1024^2 32-bit ARGB (SDL_ttf Blended)",
                    "surface_argb32_1024",
                    {{"by_hand", 1.1, "<= 1.10x by hand"}}},
                   {"1024^2 8-bit paletted (SDL_ttf Shaded)",
                    "surface_palette8_1024",
                    {{"by_hand", 1.1, "<= 1.10x by hand"}}}});
  const std::string streams = timed_table(c, {{"from_file", "texture_from_image of the same file"}},
                                          {{"1024^2 JPEG from memory", "rw_jpeg_1024", {}},
                                           {"1024^2 PNG from memory", "rw_png_1024", {}}});
  std::vector<std::vector<std::string>> rows;
  for (const char *size : {"640x480", "1920x1080"}) {
    const std::string job = std::string("png_capture_") + size + "/";
    // Both ratios are paired by round: the first uses the times, the second the "bytes" counter,
    // which both variants must report for a size verdict.
    const double time = c.ratio(job + "graphics_util", job + "stb");
    const double bytes = c.ratio(job + "graphics_util", job + "stb", "bytes");
    // Both conditions must hold, strictly for the time but not for the size: 0.80x the time at
    // 1.01x the bytes is "no", and equal sizes pass. If either ratio is missing the verdict is
    // blank.
    rows.push_back(
        {size, format_ms(c.ms(job + "graphics_util")), format_ms(c.ms(job + "stb")),
         format_ratio(time), format("%.0f", c.counter(job + "graphics_util", "bytes")),
         format("%.0f", c.counter(job + "stb", "bytes")), format_ratio(bytes),
         "time < 1x, size <= 1x",
         std::isnan(time) || std::isnan(bytes) ? "" : (time < 1 && bytes <= 1 ? "yes" : "no")});
  }
  return "Texture from an SDL surface (texture_from_surface, no mipmaps):\n\n" + surfaces +
         "\nTexture from a stream in memory (texture_from_rw, SDL_RWFromConstMem, no "
         "mipmaps):\n\n" +
         streams +
         "\nThe viewer's scene to a PNG file (capture_viewport_to_png) beside "
         "stb_image_write:\n\n" +
         markdown({"capture", "graphics_util", "stb_image_write", "time ratio", "bytes",
                   "stb bytes", "size ratio", "target", "met"},
                  rows, 2);
}

// The rows mix times, frame rates and CPU shares, so they are put together by hand instead of
// through timed_table, which handles times alone.
std::string viewer_table(const RoundCollector &c) {
  std::vector<std::vector<std::string>> rows;
  // The value is passed only for the NAN test. A comparison with NAN is false, so without that
  // test a measure that was not taken would read "no".
  const auto verdict = [](double v, bool ok) { return std::isnan(v) ? "" : ok ? "yes" : "no"; };

  const double frame = c.ms("frame/graphics_util");
  // The 20 ms is the frame period the viewer keeps (FRAME_PERIOD_MS in frame_pacing.h), written
  // out again here; a change there has to be repeated here. A frame of 1.5 ms gives 7.5 %.
  rows.push_back({"one frame of the scene (yardstick: clear + swap)", format_ms(frame),
                  format_ms(c.ms("frame/floor")),
                  format_ratio(c.ratio("frame/graphics_util", "frame/floor")),
                  "share of 20 ms: " + format("%.1f %%", 100 * frame / 20), ""});

  const double start = c.ratio("start_up/graphics_util", "start_up/minimal_window");
  rows.push_back({"start-up to the first frame (yardstick: minimal SDL GL window)",
                  format_ms(c.ms("start_up/graphics_util")),
                  format_ms(c.ms("start_up/minimal_window")), format_ratio(start), "<= 1.20x",
                  verdict(start, start <= 1.2)});

  const double fps = c.counter("viewer_loop/graphics_util", "fps");
  // A period of 20 ms allows at most 1000 / 20 = 50 frames a second, so the verdict has an upper
  // bound too: a higher rate would mean that the loop is not keeping its period. Here a higher
  // ratio is the better one, unlike in the rows of times.
  rows.push_back(
      {"viewer frame rate (yardstick: straightforward loop)", format("%.1f fps", fps),
       format("%.1f fps", c.counter("viewer_loop/reference_loop", "fps")),
       format_ratio(c.ratio("viewer_loop/graphics_util", "viewer_loop/reference_loop", "fps")),
       "49.5-50 fps", verdict(fps, fps >= 49.5 && fps <= 50.0)});

  const double cpu = c.ratio("viewer_loop/graphics_util", "viewer_loop/reference_loop", "cpu_pct");
  rows.push_back({"viewer CPU, % of one core (yardstick: straightforward loop)",
                  format("%.1f %%", c.counter("viewer_loop/graphics_util", "cpu_pct")),
                  format("%.1f %%", c.counter("viewer_loop/reference_loop", "cpu_pct")),
                  format_ratio(cpu), "<= 1.10x", verdict(cpu, cpu <= 1.1)});
  return "The viewer:\n\n" +
         markdown({"measure", "rocket_viewer", "yardstick", "ratio", "target", "met"}, rows, 2);
}

// The viewer on classic SDL 1.2 and on sdl12-compat, side by side in this run;
// the target is for sdl12-compat as the viewer starts it.
std::string sdl_table(const RoundCollector &c) {
  // Classic SDL is the yardstick of every row, so without its result there is nothing to compare
  // and the section is dropped.
  if (c.results.count("viewer_sdl/classic") == 0) return "";
  std::vector<std::vector<std::string>> rows;
  const std::pair<const char *, const char *> variants[] = {
      {"classic", "classic SDL 1.2"},
      {"sdl12_compat", "sdl12-compat, as the viewer starts it"},
      {"sdl12_compat_scaling", "sdl12-compat, SDL12COMPAT_OPENGL_SCALING=1"}};
  for (const auto &[variant, label] : variants) {
    const std::string name = std::string("viewer_sdl/") + variant;
    const double cpu = c.ratio(name, "viewer_sdl/classic", "cpu_pct");
    // Only the row for sdl12-compat as the viewer starts it is judged. The classic row is compared
    // with itself and the scaling row is there for information.
    const bool judged = std::strcmp(variant, "sdl12_compat") == 0 && !std::isnan(cpu);
    rows.push_back({label, format("%.1f fps", c.counter(name, "fps")),
                    format("%.1f %%", c.counter(name, "cpu_pct")), format_ratio(cpu),
                    judged ? "<= 1.30x" : "", judged ? (cpu <= 1.3 ? "yes" : "no") : ""});
  }
  return "The viewer on each SDL 1.2 (CPU in % of one core):\n\n" +
         markdown({"SDL 1.2", "frame rate", "CPU", "CPU / classic", "target", "met"}, rows, 2);
}

std::string memory_table(const std::vector<bench::MemoryCase> &cases) {
  if (cases.empty()) return "";
  // Cases in which no run succeeded are treated as absent. The pointer leads into the caller's
  // vector, which outlives its use here.
  const auto find = [&cases](const char *loader, bool mipmaps) -> const bench::MemoryCase * {
    for (const auto &c : cases)
      if (c.loader == loader && c.mipmaps == mipmaps && c.runs > 0) return &c;
    return nullptr;
  };
  // The pointer to member picks which of the three figures to show, so one lambda serves every
  // column.
  const auto cell = [](const bench::MemoryCase *c, double bench::MemoryFigures::*field) {
    return c ? format("%.2f", c->figures.*field) : std::string("-");
  };
  std::vector<std::vector<std::string>> rows;
  for (const char *loader : {"graphics_util", "soil", "same_pixel", "smallest_first", "streamed"}) {
    const bench::MemoryCase *plain = find(loader, false), *mip = find(loader, true);
    // A loader is left out only when both of its cases are missing; with one of them the other's
    // cells show "-".
    if (!plain && !mip) continue;
    rows.push_back({loader, cell(plain, &bench::MemoryFigures::peak),
                    cell(mip, &bench::MemoryFigures::peak),
                    cell(mip, &bench::MemoryFigures::after_return),
                    cell(mip, &bench::MemoryFigures::after_draw)});
  }
  const bench::MemoryCase *plain = find("graphics_util", false), *mip = find("graphics_util", true);
  const auto met = [](const bench::MemoryCase *c, double bench::MemoryFigures::*field,
                      double limit) {
    return !c ? std::string("-") : c->figures.*field <= limit ? "yes" : "no";
  };
  // The limits stand here as text and again as numbers in the next row; change both together.
  rows.push_back({"target for graphics_util", "<= 7.1", "<= 8.6", "<= 5.4", ""});
  rows.push_back({"met", met(plain, &bench::MemoryFigures::peak, 7.1),
                  met(mip, &bench::MemoryFigures::peak, 8.6),
                  met(mip, &bench::MemoryFigures::after_return, 5.4), ""});
  // The caption gives the size of the first case for the whole table, so all the cases must share
  // one size. The early return above guarantees that there is a first one.
  const int size = cases.front().size;
  return "Memory of one load of a " + std::to_string(size) + "^2 JPEG, bytes per pixel (" +
         "resident set above the one before the call; fresh process each, median of " +
         "the runs):\n\n" +
         markdown({"loader", "peak, no mipmaps", "peak, mipmaps", "after return, mipmapped",
                   "after first draw, mipmapped"},
                  rows, 0);
}

}  // namespace

// DDS files with their chain: the library's load beside SOIL's direct load
// of the same file and beside the same picture as a PNG; and the GPU bytes
// of each texture.
std::string dds_table(const RoundCollector &c) {
  std::vector<TimedRow> rows;
  std::vector<std::vector<std::string>> memory;
  for (const char *kind : {"dxt1", "dxt5"})
    for (const int size : {1024, 4096}) {
      const std::string job = std::string("dds_") + kind + "_" + std::to_string(size);
      if (c.results.count(job + "/graphics_util") == 0) continue;
      // No targets are set, so the target and met cells stay empty for DDS.
      rows.push_back({std::string(kind) + " " + std::to_string(size) + "², mipmaps", job, {}});
      // Filled in step with the timed rows, so both tables list the same files in the same order.
      memory.push_back({std::string(kind) + " " + std::to_string(size) + "²",
                        format("%.0f", c.counter(job + "/graphics_util", "gpu_bytes")),
                        format("%.0f", c.counter(job + "/soil", "gpu_bytes")),
                        format("%.0f", c.counter(job + "/png", "gpu_bytes"))});
    }
  if (rows.empty()) return "";
  return timed_table(c, {{"soil", "SOIL, DDS direct"}, {"png", "the picture as PNG"}}, rows) +
         "\n" + markdown({"DDS file", "GPU bytes", "SOIL's", "PNG's"}, memory, 0);
}

// The order is: options, window, registration, timed rounds, memory runs, tables. It returns 2 for
// an unknown option and 1 when the window cannot be opened or the table file cannot be written. A
// benchmark that reports an error does not change the exit code; it is listed under the tables.
int main(int argc, char **argv) {
  std::string table_path, job_filter;
  // 0 means no cap. Text that atoi cannot read also gives 0, and a negative number is treated the
  // same way.
  int max_rounds = 0;
  std::vector<char *> args{argv[0]};
  // Google Benchmark takes its arguments as modifiable char pointers, hence an array and not a
  // string literal. The flag goes in ahead of the user's arguments, so the same flag given on the
  // command line is parsed later and wins.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave);
  for (int i = 1; i < argc; ++i) {
    // The numbers 8, 7 and 9 are the lengths of the three prefixes, used both to compare and to
    // step over them. Anything else is passed on to Google Benchmark.
    if (std::strncmp(argv[i], "--table=", 8) == 0)
      table_path = argv[i] + 8;
    else if (std::strncmp(argv[i], "--jobs=", 7) == 0)
      job_filter = argv[i] + 7;
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      max_rounds = std::atoi(argv[i] + 9);
    else
      args.push_back(argv[i]);
  }
  int count = int(args.size());
  // Removes the flags it knows from args and lowers count, so what remains past the program name
  // is what the next line reports as unknown.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  // The pattern may match anywhere in a name, so "load" selects every job with load in it. With no
  // filter "." matches every name that is not empty.
  const std::regex selected(job_filter.empty() ? "." : job_filter);
  const auto wanted = [&selected](const std::string &job) {
    return std::regex_search(job, selected);
  };

  // Comes before registration and every run, as the benchmarks' OpenGL calls need a current
  // context.
  if (!bench::open_window()) return 1;
  bench::register_load_benchmarks();
  bench::register_source_benchmarks();
  if (wanted("png")) bench::register_png_benchmarks();
  bench::register_batch_benchmarks();
  bench::register_capture_benchmarks();
  bench::register_frame_benchmarks();
  bench::register_process_benchmarks();
  if (wanted("dds")) bench::register_dds_benchmarks();

  RoundCollector collector;
  int rounds = 0;
  // The largest number of rounds among all the registered jobs, selected or not, each cut to the
  // cap: jobs of 5 and 9 rounds give 9, or 3 with --rounds=3. The closing note of the report
  // quotes it as "at most".
  for (const bench::Job &job : bench::jobs())
    rounds = std::max(rounds, max_rounds > 0 ? std::min(max_rounds, job.rounds) : job.rounds);
  // Rounds are the outer loop, so the rounds of one job are spread over the whole run and a
  // passing load on the machine touches few of them.
  for (int round = 0; round < rounds; ++round)
    for (const bench::Job &job : bench::jobs()) {
      const int job_rounds = max_rounds > 0 ? std::min(max_rounds, job.rounds) : job.rounds;
      if (round >= job_rounds || !wanted(job.name)) continue;
      collector.round = round;
      // The anchor and the slash make the match exact. Without "^", "capture_640x480/" would also
      // run the png_capture_640x480 benchmarks; without "/", a job would also run any whose name
      // starts with its own.
      benchmark::RunSpecifiedBenchmarks(&collector, "^" + job.name + "/");
    }
  // The memory measurements are not in the job list, so the filter is tried on these fixed names.
  // "memory" selects both this one and the batch's; "batch" selects the batch's along with the
  // timed batch jobs.
  const std::vector<bench::MemoryCase> memory =
      wanted("memory") ? bench::measure_memory() : std::vector<bench::MemoryCase>{};
  const std::vector<bench::BatchMemory> batch_memory =
      wanted("batch_memory") ? bench::measure_batch_memory() : std::vector<bench::BatchMemory>{};
  benchmark::Shutdown();

  std::string table = texture_tables(collector) + "\n" + source_tables(collector) + "\n";
  // This table and the batch, DDS and SDL ones come back empty when their jobs gave nothing, and
  // are then left out with their blank line.
  const std::string png = png_table(collector);
  if (!png.empty()) table += png + "\n";
  const std::string batch = batch_tables(collector, batch_memory);
  if (!batch.empty()) table += batch + "\n";
  table += capture_tables(collector) + "\n" + memory_table(memory) + "\n" + viewer_table(collector);
  const std::string dds = dds_table(collector);
  if (!dds.empty()) table += "\n" + dds;
  const std::string on_each_sdl = sdl_table(collector);
  if (!on_each_sdl.empty()) table += "\n" + on_each_sdl;
  table +=
      "\nTimes are medians over the rounds; a bracket is graphics_util / that column, the median"
      " of the rounds' ratios (" +
      std::to_string(rounds) + " rounds at most, all in this one run).\n";
  for (const auto &error : collector.errors)
    table += "Error in " + error.first + ": " + error.second + "\n";
  // The report goes to stdout while the progress lines go to stderr, so stdout can be redirected
  // on its own.
  std::printf("\n%s", table.c_str());
  if (!table_path.empty()) {
    FILE *file = std::fopen(table_path.c_str(), "w");
    // fclose is part of the test because buffered text may reach the disk only then, and a full
    // disk can show up no earlier.
    if (!file || std::fputs(table.c_str(), file) < 0 || std::fclose(file) != 0) {
      std::fprintf(stderr, "gu_bench: cannot write %s\n", table_path.c_str());
      return 1;
    }
  }
  return 0;
}
