// Viewport -> BMP file, and the row flip.
//
// capture_viewport_to_bmp beside SOIL's screenshot writer and two floors:
// - reference: glReadPixels as GL_RGBA into a buffer kept from call to call,
//   plus a plain write (fopen "wb", fwrite, fclose) of the BMP file's bytes;
// - physical: glReadPixels as GL_BGR (pack alignment 4, so the rows come out
//   padded as BMP rows are) straight after the headers in a buffer kept from
//   call to call, plus an overwrite in place of an existing file of the same
//   size. Its file is checked to be the library's, byte for byte.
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

bool overwrite(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return close(fd) == 0 && done == bytes.size();
}

void read_rgba(Size size, std::vector<std::uint8_t> &pixels) {
  glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// The BMP headers, then the rows as GL_BGR gives them at pack alignment 4.
void read_bmp(Size size, std::vector<std::uint8_t> &bmp) {
  glReadPixels(0, 0, size.width, size.height, GL_BGR, GL_UNSIGNED_BYTE,
               bmp.data() + BMP_HEADER_BYTES);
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
  reference,  // read_rgba + write_plain
  physical,   // read_bgr + overwrite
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

void capture(benchmark::State &state, Capture what, Size size) {
  if (!select_target(size)) {
    state.SkipWithError("no framebuffer objects");
    return;
  }
  const std::vector<std::uint8_t> &library_bytes = library_file(size);
  if (library_bytes.empty()) {
    state.SkipWithError(SDL_GetError());
    restore_window_target();
    return;
  }
  const std::string path = work_path(std::string(capture_name(what)) + ".bmp");
  std::vector<std::uint8_t> rgba(std::size_t(size.width) * size.height * 4);
  std::vector<std::uint8_t> bmp(library_bytes.begin(), library_bytes.begin() + BMP_HEADER_BYTES);
  bmp.resize(library_bytes.size());
  if (what == Capture::physical || what == Capture::overwrite) write_plain(path, library_bytes);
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
        read_bmp(size, bmp);
        ok = overwrite(path, bmp);
        break;
      case Capture::read_rgba:
        read_rgba(size, rgba);
        break;
      case Capture::read_bgr:
        read_bmp(size, bmp);
        break;
      case Capture::write_plain:
        ok = write_plain(path, library_bytes);
        break;
      case Capture::overwrite:
        ok = overwrite(path, library_bytes);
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

// Says, for each size, whether the physical floor writes the library's file.
void check_physical_floor() {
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
    std::vector<std::uint8_t> bmp(library_bytes.size(), 0);
    std::copy(library_bytes.begin(), library_bytes.begin() + BMP_HEADER_BYTES, bmp.begin());
    const std::string path = work_path("physical_check.bmp");
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    read_bmp(size, bmp);
    glPopClientAttrib();
    const bool same = write_plain(path, std::vector<std::uint8_t>(bmp.size(), 0)) &&
                      overwrite(path, bmp) && file_bytes(path) == library_bytes;
    std::remove(path.c_str());
    std::fprintf(stderr, "gu_bench: capture %s: the physical floor's file is %s the library's\n",
                 size_name(size).c_str(), same ? "byte for byte" : "NOT");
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
  check_physical_floor();
  for (const Size size : SIZES) {
    const std::string job = "capture_" + size_name(size);
    add_job(job, ROUNDS);
    for (const Capture what :
         {Capture::graphics_util, Capture::soil, Capture::reference, Capture::physical,
          Capture::read_rgba, Capture::read_bgr, Capture::write_plain, Capture::overwrite}) {
#ifndef GU_BENCH_HAVE_SOIL
      if (what == Capture::soil) continue;
#endif
      add(benchmark::RegisterBenchmark((job + "/" + capture_name(what)).c_str(), capture, what,
                                       size));
    }
  }
  add_job("flip_2048x2048", ROUNDS);
  add(benchmark::RegisterBenchmark("flip_2048x2048/graphics_util", flip_with_library));
  add(benchmark::RegisterBenchmark("flip_2048x2048/floor", flip_floor));
}

}  // namespace bench
