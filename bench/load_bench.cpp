// Image file -> texture: texture_from_image beside SOIL's loader and beside
// the floors of texture_floors.h, at 1024^2 and 4096^2, with and without
// mipmaps; and load + first draw with mipmaps, where Mesa settles the
// texture's storage.
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "texture_floors.h"

namespace bench {

namespace {

constexpr int SIZES[] = {1024, 4096};
constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;

void load(benchmark::State &state, Loader loader, int size, bool mipmaps, bool first_draw) {
  const std::string &path = square_jpeg(size);
  LoaderBuffers buffers;
  for (auto _ : state) {
    const GLuint name = load_texture(loader, path, mipmaps, buffers);
    if (first_draw) draw_with(name);
    glFinish();
    state.PauseTiming();
    if (name == 0) state.SkipWithError("no texture made");
    glDeleteTextures(1, &name);
    state.ResumeTiming();
  }
}

// The decoding alone, the part of every load through IMG_Load that the
// library does not change.
void decode_only(benchmark::State &state, int size) {
  const std::string &path = square_jpeg(size);
  for (auto _ : state) {
    SDL_Surface *loaded = IMG_Load(path.c_str());
    if (!loaded) state.SkipWithError(IMG_GetError());
    SDL_FreeSurface(loaded);
  }
}

// The upload alone: glTexImage2D of level 0 from RGBA rows already made.
void upload_only(benchmark::State &state, int size) {
  const std::vector<std::uint32_t> rgba(std::size_t(size) * size, 0xFF336699u);
  for (auto _ : state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glFinish();
    state.PauseTiming();
    glDeleteTextures(1, &name);
    state.ResumeTiming();
  }
}

void add(const std::string &job, Loader loader, int size, bool mipmaps, bool first_draw) {
  if (!loader_available(loader)) return;
  benchmark::RegisterBenchmark((job + "/" + loader_name(loader)).c_str(), load, loader, size,
                               mipmaps, first_draw)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(MIN_TIME_S);
}

// Says, for each floor and size, whether it makes texture_from_image's texels.
void check_floors() {
  for (const int size : SIZES)
    for (const bool mipmaps : {true, false})
      for (const Loader loader : {Loader::same_pixel, Loader::smallest_first, Loader::streamed}) {
        if (loader == Loader::smallest_first && !mipmaps) continue;
        const bool same = check_same_texels(loader, square_jpeg(size), mipmaps);
        std::fprintf(stderr, "gu_bench: %s %d^2 %s: %s texture_from_image's texels%s\n",
                     loader_name(loader), size, mipmaps ? "with mipmaps" : "without mipmaps",
                     same ? "same as" : "NOT THE SAME AS", mipmaps ? " at every level" : "");
      }
}

}  // namespace

void register_load_benchmarks() {
  choose_decoder_settings(square_jpeg(256), true);
  check_floors();
  for (const int size : SIZES)
    for (const bool mipmaps : {true, false}) {
      const std::string job = "load_" + std::to_string(size) + (mipmaps ? "_mipmaps" : "_plain");
      add_job(job, ROUNDS);
      for (const Loader loader :
           {Loader::graphics_util, Loader::soil, Loader::same_pixel, Loader::streamed})
        add(job, loader, size, mipmaps, false);
      benchmark::RegisterBenchmark((job + "/img_load").c_str(), decode_only, size)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(MIN_TIME_S);
      if (!mipmaps)
        benchmark::RegisterBenchmark((job + "/upload").c_str(), upload_only, size)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(MIN_TIME_S);
    }
  for (const int size : SIZES) {
    const std::string job = "first_draw_" + std::to_string(size) + "_mipmaps";
    add_job(job, ROUNDS);
    for (const Loader loader : {Loader::graphics_util, Loader::soil, Loader::same_pixel,
                                Loader::smallest_first, Loader::streamed})
      add(job, loader, size, true, true);
  }
}

}  // namespace bench
