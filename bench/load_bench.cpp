// Image file -> texture: texture_from_image beside SOIL's loader and beside
// the floor, the least work that gives the same texture: libjpeg-turbo
// decoding straight to RGBA rows, bottom row first, then the upload (and the
// mipmap chain).
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_common.h"
#include "graphics_util.h"
#ifdef GU_BENCH_HAVE_SOIL
#include <SOIL.h>
#endif

namespace bench {

namespace {

constexpr int SIZES[] = {256, 1024, 2048};
constexpr double MIN_TIME_S = 0.2;
constexpr int REPETITIONS = 9;

// Decoder settings of the floor; chosen once to be the ones that reproduce
// IMG_Load's pixels, so the floor makes the same texture as the library.
struct DecodeSettings {
  J_DCT_METHOD dct = JDCT_ISLOW;
  boolean fancy_upsampling = TRUE;
};
DecodeSettings floor_settings;

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // RGBA bytes, bottom row first
};

bool decode_rgba_bottom_first(const std::string &path, const DecodeSettings &settings,
                              RgbaImage &out) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  info.dct_method = settings.dct;
  info.do_fancy_upsampling = settings.fancy_upsampling;
  jpeg_start_decompress(&info);
  out.width = int(info.output_width);
  out.height = int(info.output_height);
  const std::size_t count = std::size_t(out.width) * out.height;
  if (out.pixels.size() != count) out.pixels.resize(count);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        &out.pixels[(out.height - 1 - std::size_t(info.output_scanline)) * out.width]);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// IMG_Load's pixels as RGBA rows, bottom row first, for the settings check.
bool sdl_image_rgba_bottom_first(const std::string &path, RgbaImage &out) {
  SDL_Surface *loaded = IMG_Load(path.c_str());
  if (!loaded) return false;
  out.width = loaded->w;
  out.height = loaded->h;
  out.pixels.assign(std::size_t(out.width) * out.height, 0);
  SDL_LockSurface(loaded);
  const int bpp = loaded->format->BytesPerPixel;
  for (int y = 0; y < out.height; ++y) {
    const auto *row =
        static_cast<const std::uint8_t *>(loaded->pixels) + std::size_t(y) * loaded->pitch;
    for (int x = 0; x < out.width; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel, row + x * bpp, std::size_t(bpp));
      auto *p = reinterpret_cast<std::uint8_t *>(
          &out.pixels[std::size_t(out.height - 1 - y) * out.width + x]);
      SDL_GetRGBA(pixel, loaded->format, &p[0], &p[1], &p[2], &p[3]);
    }
  }
  SDL_UnlockSurface(loaded);
  SDL_FreeSurface(loaded);
  return true;
}

// A mipmap chain by 2 x 2 box filtering with rounding (pairs, truncated, once
// a level is one texel wide or high), as GLU makes it for power-of-two sizes;
// two channels at a time in 32-bit words, each level uploaded as it is made.
std::uint32_t box4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  constexpr std::uint32_t m = 0x00FF00FFu;
  const std::uint32_t lo = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
  const std::uint32_t hi = (a >> 8 & m) + (b >> 8 & m) + (c >> 8 & m) + (d >> 8 & m) + 0x00020002u;
  return (lo >> 2 & m) | (hi >> 2 & m) << 8;
}

std::uint32_t box2(std::uint32_t a, std::uint32_t b) {
  constexpr std::uint32_t m = 0x00FF00FFu;
  return (((a & m) + (b & m)) >> 1 & m) | (((a >> 8 & m) + (b >> 8 & m)) >> 1 & m) << 8;
}

void upload_box_mipmaps(const RgbaImage &image, std::vector<std::uint32_t> &scratch) {
  int w = image.width, h = image.height;
  glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  scratch.resize(std::size_t(w) * h + 2);  // every smaller level, any shape
  const std::uint32_t *src = image.pixels.data();
  std::uint32_t *dst = scratch.data();
  for (int level = 1; w > 1 || h > 1; ++level) {
    const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    if (w > 1 && h > 1) {
      for (int y = 0; y < nh; ++y) {
        const std::uint32_t *top = src + std::size_t(2 * y) * w, *bottom = top + w;
        for (int x = 0; x < nw; ++x)
          dst[std::size_t(y) * nw + x] =
              box4(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
      }
    } else {
      for (int i = 0; i < nw * nh; ++i) dst[i] = box2(src[2 * i], src[2 * i + 1]);
    }
    glTexImage2D(GL_TEXTURE_2D, level, 4, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst);
    src = dst;
    dst += std::size_t(nw) * nh;
    w = nw;
    h = nh;
  }
}

enum class FloorMipmaps { none, glu, box };

void finish_and_delete(benchmark::State &state, GLuint name) {
  glFinish();
  state.PauseTiming();
  if (name == 0) state.SkipWithError("no texture made");
  glDeleteTextures(1, &name);
  state.ResumeTiming();
}

void load_with_library(benchmark::State &state, int size, bool mipmaps) {
  const std::string &path = square_jpeg(size);
  for (auto _ : state) finish_and_delete(state, texture_from_image(path.c_str(), mipmaps));
}

#ifdef GU_BENCH_HAVE_SOIL
void load_with_soil(benchmark::State &state, int size, bool mipmaps) {
  const std::string &path = square_jpeg(size);
  const unsigned flags =
      unsigned(SOIL_FLAG_INVERT_Y) | (mipmaps ? unsigned(SOIL_FLAG_MIPMAPS) : 0u);
  for (auto _ : state)
    finish_and_delete(
        state, SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, flags));
}
#endif

void load_floor(benchmark::State &state, int size, FloorMipmaps mipmaps) {
  const std::string &path = square_jpeg(size);
  RgbaImage image;
  std::vector<std::uint32_t> scratch;
  for (auto _ : state) {
    if (!decode_rgba_bottom_first(path, floor_settings, image))
      state.SkipWithError("decode failed");
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    switch (mipmaps) {
      case FloorMipmaps::none:
        glTexImage2D(GL_TEXTURE_2D, 0, 4, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        break;
      case FloorMipmaps::glu:
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                          image.pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        break;
      case FloorMipmaps::box:
        upload_box_mipmaps(image, scratch);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    finish_and_delete(state, name);
  }
}

// Picks the decoder settings that give IMG_Load's pixels, and says which.
void choose_floor_settings() {
  const std::string &path = square_jpeg(256);
  RgbaImage reference, decoded;
  if (!sdl_image_rgba_bottom_first(path, reference)) return;
  const DecodeSettings candidates[] = {
      {JDCT_ISLOW, TRUE}, {JDCT_IFAST, TRUE}, {JDCT_ISLOW, FALSE}, {JDCT_IFAST, FALSE}};
  for (const DecodeSettings &candidate : candidates) {
    if (decode_rgba_bottom_first(path, candidate, decoded) && decoded.pixels == reference.pixels) {
      floor_settings = candidate;
      std::fprintf(stderr, "gu_bench: floor decoder matches IMG_Load with dct %s, %s upsampling\n",
                   candidate.dct == JDCT_ISLOW ? "islow" : "ifast",
                   candidate.fancy_upsampling ? "fancy" : "plain");
      return;
    }
  }
  std::fprintf(stderr,
               "gu_bench: no floor decoder setting reproduces IMG_Load; using the defaults\n");
}

// Says whether the floor's box chain holds GLU's texels at every level.
void check_floor_chain() {
  RgbaImage image;
  if (!decode_rgba_bottom_first(square_jpeg(256), floor_settings, image)) return;
  std::vector<std::uint32_t> scratch;
  GLuint names[2] = {};
  glGenTextures(2, names);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
  glBindTexture(GL_TEXTURE_2D, names[1]);
  upload_box_mipmaps(image, scratch);
  bool same = true;
  std::vector<std::uint32_t> a(image.pixels.size()), b(image.pixels.size());
  for (int level = 0, size = image.width; size >= 1 && same; ++level, size /= 2) {
    glBindTexture(GL_TEXTURE_2D, names[0]);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, a.data());
    glBindTexture(GL_TEXTURE_2D, names[1]);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
    same = std::equal(a.begin(), a.begin() + std::size_t(size) * size, b.begin());
  }
  glDeleteTextures(2, names);
  std::fprintf(stderr, "gu_bench: floor box mipmaps %s gluBuild2DMipmaps at every level\n",
               same ? "equal" : "DIFFER FROM");
}

std::string size_name(int size) {
  return std::to_string(size);
}

void add(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->MinTime(MIN_TIME_S)->Repetitions(REPETITIONS);
}

}  // namespace

void register_load_benchmarks() {
  choose_floor_settings();
  check_floor_chain();
  for (const bool mipmaps : {true, false}) {
    for (const int size : SIZES) {
      const std::string job = "load_" + size_name(size) + (mipmaps ? "_mipmaps" : "_plain");
      add(benchmark::RegisterBenchmark((job + "/graphics_util").c_str(), load_with_library, size,
                                       mipmaps));
#ifdef GU_BENCH_HAVE_SOIL
      add(benchmark::RegisterBenchmark((job + "/soil").c_str(), load_with_soil, size, mipmaps));
#endif
      if (mipmaps) {
        add(benchmark::RegisterBenchmark((job + "/floor_glu").c_str(), load_floor, size,
                                         FloorMipmaps::glu));
        add(benchmark::RegisterBenchmark((job + "/floor_box").c_str(), load_floor, size,
                                         FloorMipmaps::box));
      } else {
        add(benchmark::RegisterBenchmark((job + "/floor").c_str(), load_floor, size,
                                         FloorMipmaps::none));
      }
    }
  }
}

}  // namespace bench
