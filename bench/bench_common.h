// Shared pieces of the benchmark program: its scratch folder, its OpenGL
// window, and the JPEG files it makes for the loaders to read.
#pragma once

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

// Linear registration helpers, one per source file, called from main in the
// order the table shows them.
void register_load_benchmarks();
void register_capture_benchmarks();
void register_frame_benchmarks();
void register_process_benchmarks();

}  // namespace bench
