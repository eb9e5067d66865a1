// Viewport -> BMP file and the row flip: capture_viewport_to_bmp beside
// SOIL's screenshot writer and beside the floor (glReadPixels alone plus
// writing a file of the BMP's size alone); upside_down_copy beside malloc +
// memcpy of the same bytes.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "graphics_util.h"
#ifdef GU_BENCH_HAVE_SOIL
#include <SOIL.h>
#endif

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.2;
constexpr int REPETITIONS = 9;
// A 24-bit BMP of the window: 54 bytes of headers and 3 bytes a pixel.
constexpr std::size_t BMP_BYTES = 54 + std::size_t(WINDOW_WIDTH) * WINDOW_HEIGHT * 3;
constexpr int FLIP_SIZE = 2048;

// Something other than a flat colour in the back buffer to read back.
void draw_something() {
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
  glClearColor(0.2f, 0.3f, 0.4f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0);
  glVertex2f(-0.9f, -0.9f);
  glColor3f(0, 1, 0);
  glVertex2f(0.9f, -0.7f);
  glColor3f(0, 0, 1);
  glVertex2f(0.1f, 0.9f);
  glEnd();
  glFinish();
}

void capture_with_library(benchmark::State &state) {
  draw_something();
  const std::string path = work_path("capture.bmp");
  for (auto _ : state)
    if (capture_viewport_to_bmp(path.c_str()) != 0) state.SkipWithError(SDL_GetError());
}

#ifdef GU_BENCH_HAVE_SOIL
void capture_with_soil(benchmark::State &state) {
  draw_something();
  const std::string path = work_path("soil.bmp");
  for (auto _ : state)
    if (!SOIL_save_screenshot(path.c_str(), SOIL_SAVE_TYPE_BMP, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT))
      state.SkipWithError("SOIL_save_screenshot failed");
}
#endif

bool write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// parts: 1 = read back only, 2 = write only, 3 = both.
void capture_floor(benchmark::State &state, int parts) {
  draw_something();
  std::vector<std::uint8_t> pixels(std::size_t(WINDOW_WIDTH) * WINDOW_HEIGHT * 4);
  std::vector<std::uint8_t> file_bytes(BMP_BYTES, 0x5a);
  const std::string path = work_path("floor.bmp");
  for (auto _ : state) {
    if (parts & 1)
      glReadPixels(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if ((parts & 2) && !write_bytes(path, file_bytes)) state.SkipWithError("write failed");
  }
}

SDL_Surface *patterned_surface(int size) {
  SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x000000FF, 0x0000FF00,
                                              0x00FF0000, 0xFF000000);
  if (!surface) return nullptr;
  auto *p = static_cast<Uint32 *>(surface->pixels);
  for (std::size_t i = 0; i < std::size_t(size) * size; ++i) p[i] = Uint32(i * 2654435761u);
  return surface;
}

void flip_with_library(benchmark::State &state) {
  SDL_Surface *source = patterned_surface(FLIP_SIZE);
  for (auto _ : state) {
    SDL_Surface *copy = upside_down_copy(source);
    if (!copy) state.SkipWithError(SDL_GetError());
    SDL_FreeSurface(copy);
  }
  SDL_FreeSurface(source);
}

void flip_floor(benchmark::State &state) {
  SDL_Surface *source = patterned_surface(FLIP_SIZE);
  const std::size_t bytes = std::size_t(source->pitch) * source->h;
  for (auto _ : state) {
    void *copy = std::malloc(bytes);
    std::memcpy(copy, source->pixels, bytes);
    benchmark::DoNotOptimize(copy);
    std::free(copy);
  }
  SDL_FreeSurface(source);
}

void add(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->MinTime(MIN_TIME_S)->Repetitions(REPETITIONS);
}

}  // namespace

void register_capture_benchmarks() {
  add(benchmark::RegisterBenchmark("capture_640x480/graphics_util", capture_with_library));
#ifdef GU_BENCH_HAVE_SOIL
  add(benchmark::RegisterBenchmark("capture_640x480/soil", capture_with_soil));
#endif
  add(benchmark::RegisterBenchmark("capture_640x480/floor", capture_floor, 3));
  add(benchmark::RegisterBenchmark("capture_640x480/floor_read", capture_floor, 1));
  add(benchmark::RegisterBenchmark("capture_640x480/floor_write", capture_floor, 2));
  add(benchmark::RegisterBenchmark("flip_2048x2048/graphics_util", flip_with_library));
  add(benchmark::RegisterBenchmark("flip_2048x2048/floor", flip_floor));
}

}  // namespace bench
