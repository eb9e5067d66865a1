// DDS file -> texture: texture_from_image of a DXT1 and a DXT5 file with
// their mipmap chain beside SOIL's direct DDS load (SOIL_FLAG_DDS_LOAD_DIRECT,
// the blocks uploaded as they are) and beside texture_from_image of the same
// picture as a PNG (decoded, its chain made), at 1024^2 and 4096^2. Each
// variant also gives the GPU memory of its texture as OpenGL reports it
// (GL_TEXTURE_COMPRESSED_IMAGE_SIZE of every level, or 4 bytes a texel of
// an uncompressed one), in the counter "gpu_bytes".
//
// The DDS files hold blocks of the photo-like picture's colours, made here:
// each 4 x 4 block's end colours its darkest and lightest texel, every index
// the nearest of the four colours (a plain encoder; the speed of loading
// does not depend on how good the blocks are). The PNG holds what the
// library decodes of the DDS file's level 0.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench_common.h"
#include "graphics_util.h"
#ifdef GU_BENCH_HAVE_SOIL
#include <SOIL.h>
#endif

#ifndef GL_TEXTURE_COMPRESSED
#define GL_TEXTURE_COMPRESSED 0x86A1
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE 0x86A0
#endif

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint16_t to565(const std::uint8_t *rgb) {
  return std::uint16_t((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | (rgb[2] >> 3));
}

// One DXT1 colour block of the 4 x 4 texels at `rgb` (row length `stride`).
void colour_block(const std::uint8_t *rgb, std::size_t stride, std::vector<std::uint8_t> &out) {
  int low = 0, high = 0, low_sum = 1 << 30, high_sum = -1;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t *p = rgb + std::size_t(i / 4) * stride + std::size_t(i % 4) * 3;
    const int sum = p[0] + p[1] + p[2];
    if (sum < low_sum) low_sum = sum, low = i;
    if (sum > high_sum) high_sum = sum, high = i;
  }
  const std::uint8_t *lo = rgb + std::size_t(low / 4) * stride + std::size_t(low % 4) * 3;
  const std::uint8_t *hi = rgb + std::size_t(high / 4) * stride + std::size_t(high % 4) * 3;
  std::uint16_t c0 = to565(hi), c1 = to565(lo);
  if (c0 < c1) std::swap(c0, c1);  // a four-colour block
  if (c0 == c1 && c0 < 0xFFFF) ++c0;
  out.push_back(std::uint8_t(c0));
  out.push_back(std::uint8_t(c0 >> 8));
  out.push_back(std::uint8_t(c1));
  out.push_back(std::uint8_t(c1 >> 8));
  const int span = high_sum - low_sum > 0 ? high_sum - low_sum : 1;
  static const int ORDER[4] = {1, 3, 2, 0};  // c1, (c0 + 2 c1) / 3, (2 c0 + c1) / 3, c0
  for (int y = 0; y < 4; ++y) {
    std::uint8_t row = 0;
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t *p = rgb + std::size_t(y) * stride + std::size_t(x) * 3;
      const int step = ((p[0] + p[1] + p[2] - low_sum) * 3 + span / 2) / span;
      row = std::uint8_t(row | ORDER[step > 3 ? 3 : step] << (2 * x));
    }
    out.push_back(row);
  }
}

// A DDS file of the picture's blocks, DXT1 or DXT5 (opaque alpha), with
// every level of its chain (each level the picture's top-left corner of
// that size: the picture's look, not its scaled copy).
std::string write_dds(int size, bool dxt5) {
  const std::string path =
      work_path("dds_" + std::to_string(size) + (dxt5 ? "_dxt5" : "_dxt1") + ".dds");
  const std::vector<std::uint8_t> rgb = photo_like_rgb(size, size, 11);
  int levels = 1;
  while ((size >> (levels - 1)) > 1) ++levels;
  std::vector<std::uint8_t> out = {'D', 'D', 'S', ' '};
  put32(out, 124);
  put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
  put32(out, std::uint32_t(size));
  put32(out, std::uint32_t(size));
  put32(out, 0);
  put32(out, 0);
  put32(out, std::uint32_t(levels));
  for (int i = 0; i < 11; ++i) put32(out, 0);
  put32(out, 32);
  put32(out, 0x4);
  out.insert(out.end(), {'D', 'X', 'T', dxt5 ? std::uint8_t('5') : std::uint8_t('1')});
  for (int i = 0; i < 5; ++i) put32(out, 0);
  put32(out, 0x1000 | 0x8 | 0x400000);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  const std::size_t stride = std::size_t(size) * 3;
  for (int n = 0; n < levels; ++n) {
    const int side = size >> n;
    for (int by = 0; by < (side + 3) / 4; ++by)
      for (int bx = 0; bx < (side + 3) / 4; ++bx) {
        if (dxt5) out.insert(out.end(), {255, 255, 0, 0, 0, 0, 0, 0});
        colour_block(rgb.data() + std::size_t(4 * by) * stride + std::size_t(12 * bx), stride, out);
      }
  }
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0)
    std::fprintf(stderr, "gu_bench: cannot write %s\n", path.c_str());
  return path;
}

// The PNG of the DDS file's level 0, as the library decodes it.
std::string write_png_of(const std::string &dds, int size) {
  const std::string path = dds + ".png";
  const GLuint texture = texture_from_image(dds.c_str(), false);
  std::vector<std::uint8_t> rgba(std::size_t(size) * std::size_t(size) * 4), top_first(rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glDeleteTextures(1, &texture);
  const std::size_t row = std::size_t(size) * 4;
  for (int y = 0; y < size; ++y)
    std::copy(rgba.begin() + std::ptrdiff_t(std::size_t(size - 1 - y) * row),
              rgba.begin() + std::ptrdiff_t(std::size_t(size - y) * row),
              top_first.begin() + std::ptrdiff_t(std::size_t(y) * row));
  if (!write_png(path, size, size, 4, top_first))
    std::fprintf(stderr, "gu_bench: cannot write %s\n", path.c_str());
  return path;
}

// GPU bytes of the bound texture's levels.
double gpu_bytes() {
  double total = 0;
  for (int n = 0;; ++n) {
    GLint width = 0, height = 0, compressed = 0, bytes = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, n, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, n, GL_TEXTURE_HEIGHT, &height);
    if (width == 0) break;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, n, GL_TEXTURE_COMPRESSED, &compressed);
    if (compressed)
      glGetTexLevelParameteriv(GL_TEXTURE_2D, n, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
    total += compressed ? double(bytes) : double(width) * double(height) * 4;
  }
  return total;
}

enum class Way { graphics_util, soil, png };

GLuint make(Way way, const std::string &dds, const std::string &png) {
  switch (way) {
    case Way::graphics_util:
      return texture_from_image(dds.c_str(), true);
    case Way::png:
      return texture_from_image(png.c_str(), true);
    case Way::soil:
#ifdef GU_BENCH_HAVE_SOIL
      return SOIL_load_OGL_texture(dds.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID,
                                   SOIL_FLAG_DDS_LOAD_DIRECT | SOIL_FLAG_MIPMAPS);
#else
      return 0;
#endif
  }
  return 0;
}

void load(benchmark::State &state, Way way, std::string dds, std::string png) {
  double bytes = 0;
  for (auto _ : state) {
    const GLuint name = make(way, dds, png);
    glFinish();
    state.PauseTiming();
    if (name == 0) state.SkipWithError("no texture made");
    glBindTexture(GL_TEXTURE_2D, name);
    bytes = gpu_bytes();
    glDeleteTextures(1, &name);
    state.ResumeTiming();
  }
  state.counters["gpu_bytes"] = bytes;
}

}  // namespace

void register_dds_benchmarks() {
  for (const int size : {1024, 4096})
    for (const bool dxt5 : {false, true}) {
      const std::string dds = write_dds(size, dxt5);
      const std::string png = write_png_of(dds, size);
      const std::string job =
          std::string("dds_") + (dxt5 ? "dxt5_" : "dxt1_") + std::to_string(size);
      add_job(job, ROUNDS);
      for (const Way way : {Way::graphics_util, Way::soil, Way::png}) {
#ifndef GU_BENCH_HAVE_SOIL
        if (way == Way::soil) continue;
#endif
        const char *name = way == Way::graphics_util ? "graphics_util"
                           : way == Way::soil        ? "soil"
                                                     : "png";
        benchmark::RegisterBenchmark((job + "/" + name).c_str(), load, way, dds, png)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(MIN_TIME_S);
      }
    }
}

}  // namespace bench
