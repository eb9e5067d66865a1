// Viewport -> BMP file, and the row flip.
//
// capture_viewport_to_bmp beside SOIL's screenshot writer and three floors:
// - reference: glReadPixels as GL_RGBA into a buffer kept from call to call,
//   plus a plain write (fopen "wb", fwrite, fclose) of the BMP file's bytes;
// - physical: glReadPixels as GL_BGR (pack alignment 4, so the rows come out
//   padded as BMP rows are) straight after the headers in a buffer kept from
//   call to call, plus an overwrite in place of an existing file of the same
//   size;
// - physical_rgba: the same with the rows read as GL_RGBA (which llvmpipe
//   reads at twice GL_BGR's pace from a surface without alpha) and repacked
//   to B, G, R in place with SSSE3 byte shuffles, sixteen pixels a step.
// The physical floors' files are checked to be the library's, byte for byte.
// The parts (each read alone, each write alone) show where the time goes.
// 640 x 480 is read from the window's back buffer; the larger sizes from a
// GL_RGB8 renderbuffer, which llvmpipe reads at the window's pace (both have
// no alpha).
//
// upside_down_copy beside a new surface filled with one memcpy.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tmmintrin.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"
#include "graphics_util.h"
#ifdef GU_BENCH_HAVE_SOIL
#include <SOIL.h>
#endif

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;
constexpr int FLIP_SIZE = 2048;
constexpr std::size_t BMP_HEADER_BYTES = 54;

struct Size {
  int width, height;
};
constexpr Size SIZES[] = {{640, 480}, {1920, 1080}, {4096, 4096}};

std::string size_name(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// ---- Where the capture reads from ------------------------------------------

struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
};

const FramebufferCalls *framebuffer_calls() {
  static FramebufferCalls calls{};
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    calls.gen_framebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
    calls.bind_framebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    calls.gen_renderbuffers =
        reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
    calls.bind_renderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
    calls.renderbuffer_storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(
        SDL_GL_GetProcAddress("glRenderbufferStorage"));
    calls.framebuffer_renderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(
        SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
    calls.check_framebuffer_status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(
        SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
  }
  const bool all = calls.gen_framebuffers && calls.bind_framebuffer && calls.gen_renderbuffers &&
                   calls.bind_renderbuffer && calls.renderbuffer_storage &&
                   calls.framebuffer_renderbuffer && calls.check_framebuffer_status;
  return all ? &calls : nullptr;
}

// Something other than a flat colour to read back.
void draw_something(Size size) {
  glViewport(0, 0, size.width, size.height);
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

// Binds what a capture of `size` reads (the window for the window's size, a
// renderbuffer made once per size otherwise), draws into it and sets the
// viewport to all of it. False if there is no framebuffer object support.
bool select_target(Size size) {
  static std::map<int, GLuint> framebuffers;  // by width
  const FramebufferCalls *gl = framebuffer_calls();
  if (size.width == WINDOW_WIDTH && size.height == WINDOW_HEIGHT) {
    if (gl) gl->bind_framebuffer(GL_FRAMEBUFFER, 0);
  } else {
    if (!gl) return false;
    GLuint &framebuffer = framebuffers[size.width];
    if (framebuffer == 0) {
      GLuint renderbuffer = 0;
      gl->gen_renderbuffers(1, &renderbuffer);
      gl->bind_renderbuffer(GL_RENDERBUFFER, renderbuffer);
      gl->renderbuffer_storage(GL_RENDERBUFFER, GL_RGB8, size.width, size.height);
      gl->gen_framebuffers(1, &framebuffer);
      gl->bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
      gl->framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   renderbuffer);
      if (gl->check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    gl->bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
  }
  draw_something(size);
  return true;
}

void restore_window_target() {
  if (const FramebufferCalls *gl = framebuffer_calls()) gl->bind_framebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
}

// ---- The capture and its floors ----------------------------------------------

std::vector<std::uint8_t> file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

bool write_plain(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool overwrite(const std::string &path, const std::uint8_t *bytes, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return close(fd) == 0 && done == size;
}

void read_rgba(Size size, std::vector<std::uint8_t> &pixels) {
  glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// A BMP file in memory for the physical floors: the library's headers, then
// room for the rows, or for the RGBA read-back they are repacked from.
struct BmpBuffer {
  std::vector<std::uint8_t> bytes;
  std::size_t file_size = 0;
  std::uint8_t *rows() { return bytes.data() + BMP_HEADER_BYTES; }
};

BmpBuffer bmp_buffer(Size size, const std::vector<std::uint8_t> &library_bytes) {
  BmpBuffer bmp;
  bmp.file_size = library_bytes.size();
  bmp.bytes.assign(std::max(bmp.file_size, BMP_HEADER_BYTES + std::size_t(size.width) *
                                                                  std::size_t(size.height) * 4),
                   0);
  std::copy(library_bytes.begin(), library_bytes.begin() + BMP_HEADER_BYTES, bmp.bytes.begin());
  return bmp;
}

// The rows as GL_BGR gives them at pack alignment 4: BMP rows as they are.
void read_bgr(Size size, BmpBuffer &bmp) {
  glReadPixels(0, 0, size.width, size.height, GL_BGR, GL_UNSIGNED_BYTE, bmp.rows());
}

// RGBA rows repacked to BMP rows in place, sixteen pixels a step: every
// output byte lies at or before the input bytes it comes from, and a step
// reads its 64 bytes before it writes 48.
__attribute__((target("ssse3"))) void repack_rgba_to_bmp_rows(std::uint8_t *rows, Size size) {
  const std::size_t rgba_row = std::size_t(size.width) * 4;
  const std::size_t bmp_row = (std::size_t(size.width) * 3 + 3) / 4 * 4;
  const __m128i to_bgr = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t *s = rows + std::size_t(y) * rgba_row;
    std::uint8_t *d = rows + std::size_t(y) * bmp_row;
    int x = 0;
    for (; x + 16 <= size.width; x += 16, s += 64, d += 48) {
      const __m128i *in = reinterpret_cast<const __m128i *>(s);
      const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), to_bgr);
      const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), to_bgr);
      const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), to_bgr);
      const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), to_bgr);
      __m128i *out = reinterpret_cast<__m128i *>(d);
      _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
      _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
      _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
    }
    for (; x < size.width; ++x, s += 4, d += 3) {
      const std::uint8_t r = s[0], g = s[1], b = s[2];
      d[0] = b;
      d[1] = g;
      d[2] = r;
    }
    std::memset(d, 0, bmp_row - std::size_t(size.width) * 3);
  }
}

bool cpu_has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// The library's capture of `size`, made once: the bytes the floors write.
const std::vector<std::uint8_t> &library_file(Size size) {
  static std::map<int, std::vector<std::uint8_t>> made;
  std::vector<std::uint8_t> &bytes = made[size.width];
  if (bytes.empty()) {
    const std::string path = work_path("library_" + size_name(size) + ".bmp");
    if (capture_viewport_to_bmp(path.c_str()) == 0) bytes = file_bytes(path);
    std::remove(path.c_str());
  }
  return bytes;
}

enum class Capture {
  graphics_util,
  soil,
  reference,      // read_rgba + write_plain
  physical,       // read_bgr + overwrite
  physical_rgba,  // read_rgba, repacked in place + overwrite
  read_rgba,
  read_bgr,
  write_plain,
  overwrite,
};

const char *capture_name(Capture c) {
  switch (c) {
    case Capture::graphics_util:
      return "graphics_util";
    case Capture::soil:
      return "soil";
    case Capture::reference:
      return "reference";
    case Capture::physical:
      return "physical";
    case Capture::physical_rgba:
      return "physical_rgba";
    case Capture::read_rgba:
      return "read_rgba";
    case Capture::read_bgr:
      return "read_bgr";
    case Capture::write_plain:
      return "write_plain";
    case Capture::overwrite:
      return "overwrite";
  }
  return "?";
}

// One call of a physical floor: the file at `path` must exist at its size.
bool physical_floor(Capture what, Size size, BmpBuffer &bmp, const std::string &path) {
  if (what == Capture::physical) {
    read_bgr(size, bmp);
  } else {
    glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, bmp.rows());
    repack_rgba_to_bmp_rows(bmp.rows(), size);
  }
  return overwrite(path, bmp.bytes.data(), bmp.file_size);
}

void capture(benchmark::State &state, Capture what, Size size) {
  if (!select_target(size)) {
    state.SkipWithError("no framebuffer objects");
    return;
  }
  const std::vector<std::uint8_t> &library_bytes = library_file(size);
  if (library_bytes.size() < BMP_HEADER_BYTES) {
    state.SkipWithError(SDL_GetError());
    restore_window_target();
    return;
  }
  const std::string path = work_path(std::string(capture_name(what)) + ".bmp");
  std::vector<std::uint8_t> rgba(std::size_t(size.width) * size.height * 4);
  BmpBuffer bmp = bmp_buffer(size, library_bytes);
  if (what == Capture::physical || what == Capture::physical_rgba || what == Capture::overwrite)
    write_plain(path, library_bytes);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  bool ok = true;
  for (auto _ : state) {
    switch (what) {
      case Capture::graphics_util:
        ok = capture_viewport_to_bmp(path.c_str()) == 0;
        break;
      case Capture::soil:
#ifdef GU_BENCH_HAVE_SOIL
        ok = SOIL_save_screenshot(path.c_str(), SOIL_SAVE_TYPE_BMP, 0, 0, size.width,
                                  size.height) != 0;
#endif
        break;
      case Capture::reference:
        read_rgba(size, rgba);
        ok = write_plain(path, library_bytes);
        break;
      case Capture::physical:
      case Capture::physical_rgba:
        ok = physical_floor(what, size, bmp, path);
        break;
      case Capture::read_rgba:
        read_rgba(size, rgba);
        break;
      case Capture::read_bgr:
        read_bgr(size, bmp);
        break;
      case Capture::write_plain:
        ok = write_plain(path, library_bytes);
        break;
      case Capture::overwrite:
        ok = overwrite(path, library_bytes.data(), library_bytes.size());
        break;
    }
    if (!ok) {
      state.SkipWithError("the capture failed");
      break;
    }
  }
  glPopClientAttrib();
  restore_window_target();
}

// Says, for each size, whether the physical floors write the library's file.
void check_physical_floors() {
  for (const Size size : SIZES) {
    if (!select_target(size)) {
      std::fprintf(stderr, "gu_bench: no framebuffer objects: no %s captures\n",
                   size_name(size).c_str());
      continue;
    }
    const std::vector<std::uint8_t> &library_bytes = library_file(size);
    if (library_bytes.size() < BMP_HEADER_BYTES) {
      std::fprintf(stderr, "gu_bench: capture %s: the library made no file: %s\n",
                   size_name(size).c_str(), SDL_GetError());
      restore_window_target();
      continue;
    }
    for (const Capture what : {Capture::physical, Capture::physical_rgba}) {
      if (what == Capture::physical_rgba && !cpu_has_ssse3()) continue;
      BmpBuffer bmp = bmp_buffer(size, library_bytes);
      const std::string path = work_path("physical_check.bmp");
      glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      const bool same = write_plain(path, std::vector<std::uint8_t>(library_bytes.size(), 0)) &&
                        physical_floor(what, size, bmp, path) && file_bytes(path) == library_bytes;
      glPopClientAttrib();
      std::remove(path.c_str());
      std::fprintf(stderr, "gu_bench: capture %s: the %s floor's file is %s the library's\n",
                   size_name(size).c_str(), capture_name(what), same ? "byte for byte" : "NOT");
    }
    restore_window_target();
  }
}

// ---- The row flip --------------------------------------------------------------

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

// A new surface of the same format holding the same bytes in one copy: what
// upside_down_copy does less the row reversal.
void flip_floor(benchmark::State &state) {
  SDL_Surface *source = patterned_surface(FLIP_SIZE);
  const std::size_t bytes = std::size_t(source->pitch) * source->h;
  for (auto _ : state) {
    SDL_Surface *copy =
        SDL_CreateRGBSurface(SDL_SWSURFACE, source->w, source->h, 32, source->format->Rmask,
                             source->format->Gmask, source->format->Bmask, source->format->Amask);
    if (!copy) state.SkipWithError(SDL_GetError());
    std::memcpy(copy->pixels, source->pixels, bytes);
    benchmark::DoNotOptimize(copy->pixels);
    SDL_FreeSurface(copy);
  }
  SDL_FreeSurface(source);
}

void add(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->MinTime(MIN_TIME_S);
}

}  // namespace

void register_capture_benchmarks() {
  check_physical_floors();
  for (const Size size : SIZES) {
    const std::string job = "capture_" + size_name(size);
    add_job(job, ROUNDS);
    for (const Capture what : {Capture::graphics_util, Capture::soil, Capture::reference,
                               Capture::physical, Capture::physical_rgba, Capture::read_rgba,
                               Capture::read_bgr, Capture::write_plain, Capture::overwrite}) {
#ifndef GU_BENCH_HAVE_SOIL
      if (what == Capture::soil) continue;
#endif
      if (what == Capture::physical_rgba && !cpu_has_ssse3()) continue;
      add(benchmark::RegisterBenchmark((job + "/" + capture_name(what)).c_str(), capture, what,
                                       size));
    }
  }
  add_job("flip_2048x2048", ROUNDS);
  add(benchmark::RegisterBenchmark("flip_2048x2048/graphics_util", flip_with_library));
  add(benchmark::RegisterBenchmark("flip_2048x2048/floor", flip_floor));
}

}  // namespace bench
