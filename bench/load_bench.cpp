// Image file -> texture: texture_from_image beside SOIL's loader, stb_image's
// and the floors of texture_floors.h, for JPEGs of 1024^2 to 8192^2 and PNGs
// of 1024^2 and 4096^2, with and without mipmaps; the decoding alone, through
// IMG_Load and directly; and load + first draw with mipmaps, where Mesa
// settles the texture's storage.
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "floors/texture_floors.h"

namespace bench {

namespace {

// The images of the load jobs: JPEG or PNG (RGB or RGBA), a size, and
// whether the slow peers (SOIL, stb_image) run there too.
struct LoadImage {
  const char *kind;  // "jpeg", "png_rgb", "png_rgba"
  int size;
  bool mipmaps;
  bool peers;
};
constexpr LoadImage LOAD_IMAGES[] = {
    {"jpeg", 1024, true, true},      {"jpeg", 1024, false, true},
    {"jpeg", 4096, true, true},      {"jpeg", 4096, false, true},
    {"jpeg", 8192, true, false},     {"png_rgb", 1024, true, true},
    {"png_rgb", 1024, false, true},  {"png_rgba", 1024, true, true},
    {"png_rgba", 1024, false, true}, {"png_rgb", 4096, true, true},
    {"png_rgb", 4096, false, true},  {"png_rgba", 4096, true, true},
    {"png_rgba", 4096, false, true},
};

const std::string &image_path(const LoadImage &image) {
  const std::string kind = image.kind;
  return kind == "jpeg" ? square_jpeg(image.size) : square_png(image.size, kind == "png_rgba");
}

constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;

void load(benchmark::State &state, Loader loader, const std::string *path_of_image, bool mipmaps,
          bool first_draw) {
  const std::string &path = *path_of_image;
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

// The decoding alone through IMG_Load.
void decode_only(benchmark::State &state, const std::string *path_of_image) {
  const std::string &path = *path_of_image;
  for (auto _ : state) {
    SDL_Surface *loaded = IMG_Load(path.c_str());
    if (!loaded) state.SkipWithError(IMG_GetError());
    SDL_FreeSurface(loaded);
  }
}

// The floors' direct decoding alone (libjpeg-turbo or libpng into RGBA rows).
void direct_decode_only(benchmark::State &state, const std::string *path_of_image) {
  LoaderBuffers buffers;
  for (auto _ : state)
    if (!decode_alone(*path_of_image, buffers)) state.SkipWithError("cannot decode");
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

void add(const std::string &job, Loader loader, const std::string &path, bool mipmaps,
         bool first_draw) {
  if (!loader_available(loader)) return;
  benchmark::RegisterBenchmark((job + "/" + loader_name(loader)).c_str(), load, loader, &path,
                               mipmaps, first_draw)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(MIN_TIME_S);
}

// Says, for each floor and image, whether it makes texture_from_image's
// texels.
void check_floors() {
  for (const LoadImage &image : LOAD_IMAGES)
    for (const Loader loader : {Loader::same_pixel, Loader::smallest_first, Loader::streamed}) {
      if (loader == Loader::smallest_first && !image.mipmaps) continue;
      if (loader == Loader::streamed && std::string(image.kind) == "png_rgba") continue;
      const bool same = check_same_texels(loader, image_path(image), image.mipmaps);
      std::fprintf(stderr, "gu_bench: %s %d^2 %s %s: %s texture_from_image's texels%s\n",
                   loader_name(loader), image.size, image.kind,
                   image.mipmaps ? "with mipmaps" : "without mipmaps",
                   same ? "same as" : "NOT THE SAME AS", image.mipmaps ? " at every level" : "");
    }
}

}  // namespace

std::string load_job_name(const char *kind, int size, bool mipmaps) {
  const std::string prefix =
      std::string(kind) == "jpeg" ? "load_" : std::string("load_") + kind + "_";
  return prefix + std::to_string(size) + (mipmaps ? "_mipmaps" : "_plain");
}

void register_load_benchmarks() {
  choose_decoder_settings(square_jpeg(256), true);
  check_floors();
  for (const LoadImage &image : LOAD_IMAGES) {
    const std::string job = load_job_name(image.kind, image.size, image.mipmaps);
    const std::string &path = image_path(image);
    add_job(job, ROUNDS);
    std::vector<Loader> loaders{Loader::graphics_util, Loader::same_pixel};
    if (image.peers) loaders.insert(loaders.end(), {Loader::soil, Loader::stb});
    if (std::string(image.kind) != "png_rgba") loaders.push_back(Loader::streamed);
    for (const Loader loader : loaders) add(job, loader, path, image.mipmaps, false);
    benchmark::RegisterBenchmark((job + "/img_load").c_str(), decode_only, &path)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(MIN_TIME_S);
    benchmark::RegisterBenchmark((job + "/direct_decode").c_str(), direct_decode_only, &path)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(MIN_TIME_S);
    if (!image.mipmaps && std::string(image.kind) == "jpeg")
      benchmark::RegisterBenchmark((job + "/upload").c_str(), upload_only, image.size)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(MIN_TIME_S);
  }
  for (const int size : {1024, 4096}) {
    const std::string job = "first_draw_" + std::to_string(size) + "_mipmaps";
    add_job(job, ROUNDS);
    for (const Loader loader : {Loader::graphics_util, Loader::soil, Loader::same_pixel,
                                Loader::smallest_first, Loader::streamed})
      add(job, loader, square_jpeg(size), true, true);
  }
}

}  // namespace bench
