// Shared pieces of the benchmark program: its scratch folder, its OpenGL
// window, and the JPEG and PNG files it makes for the loaders to read.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Size of the benchmark's own window and of every capture.
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

// Fresh folder for this run's images and captures; removed at exit.
const std::string &work_dir();
std::string work_path(const std::string &name);

// Opens the 640 x 480 OpenGL window once; false (with a message on stderr)
// if SDL or the window cannot be had.
bool open_window();

// An RGB image with the look of a photograph (soft gradients, textured
// detail at several scales, hard edges, grain), top row first, 3 bytes a
// pixel.
std::vector<std::uint8_t> photo_like_rgb(int width, int height, unsigned seed);

// Writes an RGB image as a baseline JPEG (4:2:0 chroma, as cameras write).
// False if the file cannot be written.
bool write_jpeg(const std::string &path, int width, int height,
                const std::vector<std::uint8_t> &rgb, int quality);

// Path of a size x size photo-like JPEG in the work folder, written the first
// time it is asked for.
const std::string &square_jpeg(int size);

// Writes 8-bit RGB (3 channels) or RGBA (4) rows, top row first, as a PNG
// with libpng's default compression and filters. False if it cannot.
bool write_png(const std::string &path, int width, int height, int channels,
               const std::vector<std::uint8_t> &pixels);

// Path of a size x size photo-like PNG in the work folder, RGB or (with
// `alpha`) RGBA with soft-edged transparency, written the first time it is
// asked for.
const std::string &square_png(int size, bool alpha);

// Name of the load job of an image: load_SIZE_MIPMAPS for a JPEG,
// load_KIND_SIZE_MIPMAPS for a PNG (kind png_rgb, png_rgba).
std::string load_job_name(const char *kind, int size, bool mipmaps);

// Jobs and rounds. A benchmark is named JOB/VARIANT and runs once a round
// (for its minimum time, so a round's figure is a mean over many calls where
// a call is short). Each round runs every variant of a job back to back, in
// a fresh random order, so that the variants share the machine's load of the
// moment; ratios are then taken round by round and their median reported.
struct Job {
  std::string name;
  int rounds;
};
void add_job(const std::string &name, int rounds);
const std::vector<Job> &jobs();

// Memory of one texture load in bytes per pixel of the image, each case
// measured by gu_peak_memory in fresh processes (median of the runs).
struct MemoryFigures {
  double peak = NAN;          // highest resident set during the call
  double after_return = NAN;  // resident once the call has returned
  double after_draw = NAN;    // resident after the texture's first draw
};
struct MemoryCase {
  std::string loader;
  bool mipmaps;
  int size;
  MemoryFigures figures;
  int runs;  // that succeeded
};
std::vector<MemoryCase> measure_memory();

// Memory of loading the batch (batch_files.h) in a fresh process on the
// first `cores` cores, MiB above the resident set before the call (median
// of the runs).
struct BatchMemory {
  std::string mode;  // "batch" or "loop"
  int cores = 0;
  int workers = 0;        // the batch's, on those cores
  double peak_mib = NAN;  // highest resident set during the call
  double held_mib = NAN;  // resident once it returned: the textures
  int runs = 0;           // that succeeded
};
std::vector<BatchMemory> measure_batch_memory();
// The core counts the batch jobs run on (1, 2 and 4, as far as the process
// has them).
const std::vector<int> &batch_core_counts();

// Registration, one function per source file, called from main in the order
// the tables show them.
void register_load_benchmarks();
void register_png_benchmarks();
void register_batch_benchmarks();
void register_capture_benchmarks();
void register_source_benchmarks();
void register_frame_benchmarks();
void register_process_benchmarks();
void register_dds_benchmarks();

}  // namespace bench
