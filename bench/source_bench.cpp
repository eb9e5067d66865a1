// Textures from other sources than a file name, and the PNG capture, beside
// what a program would write or pick instead:
// - texture_from_surface beside SDL_ConvertSurface to RGBA + glTexImage2D by
//   hand (what programs write for SDL_ttf's surfaces, rows left upside
//   down), and beside texture_from_image of a file of the same pixels;
//   surfaces of 1024 x 1024, 32-bit ARGB (SDL_ttf's Blended) and 8-bit
//   paletted (Shaded), no mipmaps;
// - texture_from_rw from memory (SDL_RWFromConstMem) beside texture_from_image
//   of the same file, a 1024^2 JPEG and PNG;
// - capture_viewport_to_png beside stb_image_write's PNG writer at its
//   defaults (glReadPixels GL_RGB, rows flipped on write, stbi_write_png),
//   time and file size, of the viewer's scene at 640 x 480 (the window) and
//   1920 x 1080 (a GL_RGB8 renderbuffer).
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_common.h"
#include "graphics_util.h"
#include "rgba8888.h"
#include "rocket_scene.h"

#ifdef GU_BENCH_HAVE_STB
extern "C" {
// Declared by hand, so these must match the signatures that stb_image_write is built with: C
// linkage leaves the types out of the symbol, and the linker would not notice a difference.
int stbi_write_png(char const *filename, int w, int h, int comp, const void *data,
                   int stride_in_bytes);
void stbi_flip_vertically_on_write(int flip_boolean);
}
#endif

#ifndef GU_BENCH_DATA_DIR
#error "GU_BENCH_DATA_DIR must name the folder with the rocket images"
#endif

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;
// The job names and the name square_1024.png spell this size out as text, so a change here has to
// be made there too.
constexpr int SURFACE_SIZE = 1024;

// ---- Surfaces ------------------------------------------------------------

enum class SurfaceKind { argb32, palette8 };

const char *kind_name(SurfaceKind k) {
  return k == SurfaceKind::argb32 ? "argb32" : "palette8";
}

// A photo-like picture in the kind's layout, made once.
SDL_Surface *bench_surface(SurfaceKind kind) {
  // One slot a kind, indexed by the enumerator's value, so SurfaceKind has to stay at 0 and 1 or
  // the array grow with it. The surfaces are kept until the program ends. A failed creation leaves
  // its slot null, and the next call tries again.
  static SDL_Surface *made[2] = {nullptr, nullptr};
  SDL_Surface *&s = made[int(kind)];
  if (s) return s;
  const std::vector<std::uint8_t> rgb = photo_like_rgb(SURFACE_SIZE, SURFACE_SIZE, 5);
  if (kind == SurfaceKind::argb32) {
    s = SDL_CreateRGBSurface(SDL_SWSURFACE, SURFACE_SIZE, SURFACE_SIZE, 32, 0x00FF0000, 0x0000FF00,
                             0x000000FF, 0xFF000000u);
    if (!s) return nullptr;
    for (int y = 0; y < SURFACE_SIZE; ++y) {
      // The pitch counts bytes and may include padding, so the row is found in bytes first and
      // cast to 32-bit pixels afterwards.
      auto *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch);
      for (int x = 0; x < SURFACE_SIZE; ++x) {
        const std::uint8_t *p = &rgb[(std::size_t(y) * SURFACE_SIZE + x) * 3];
        // Packed to the masks above: alpha on top, then red, green and blue. RGB 10, 20, 30 at x =
        // 5, y = 3 gets alpha 5 ^ 3 = 6 and becomes 0x060A141E. The alpha pattern covers 0 to 255,
        // so the surface is not plainly opaque.
        row[x] = Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | p[2] | Uint32((x ^ y) & 0xFF) << 24;
      }
    }
  } else {
    s = SDL_CreateRGBSurface(SDL_SWSURFACE, SURFACE_SIZE, SURFACE_SIZE, 8, 0, 0, 0, 0);
    if (!s) return nullptr;
    SDL_Color colours[256];
    // Entry i is (i, 255 - i, i / 2), so entry 200 is (200, 55, 100). Red alone makes all 256
    // entries different.
    for (int i = 0; i < 256; ++i) colours[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i / 2), 0};
    SDL_SetColors(s, colours, 0, 256);
    // The picture's red byte serves as the palette index; its green and blue are left out. The 256
    // entries cover every value a byte can have.
    for (int y = 0; y < SURFACE_SIZE; ++y)
      for (int x = 0; x < SURFACE_SIZE; ++x)
        static_cast<Uint8 *>(s->pixels)[y * s->pitch + x] =
            rgb[(std::size_t(y) * SURFACE_SIZE + x) * 3];
  }
  return s;
}

// An RGBA PNG of width x height pixels (R, G, B, A bytes, top row first).
bool write_png(const std::string &path, int width, int height, const std::vector<Uint8> &rgba) {
  // Zeroed first because libpng's simplified API expects the fields not set here, its opaque
  // pointer among them, to be null.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are packed tight, as they are in the vector; rgba
  // must hold width * height * 4 bytes.
  return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// A file of the surface's pixels for texture_from_image: SDL's 8-bit BMP of
// the paletted one, an RGBA PNG of the other.
const std::string &surface_file(SurfaceKind kind) {
  // An empty path means "not made": the file is written on the first successful call, and after a
  // failure the path is empty again, which tells the caller and lets a later call retry.
  static std::string paths[2];
  std::string &path = paths[int(kind)];
  if (!path.empty()) return path;
  SDL_Surface *s = bench_surface(kind);
  if (!s) return path;
  if (kind == SurfaceKind::palette8) {
    path = work_path("surface_palette8.bmp");
    if (SDL_SaveBMP(s, path.c_str()) != 0) path.clear();
    return path;
  }
  std::vector<Uint8> rgba(std::size_t(s->w) * s->h * 4);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Uint32 v =
          reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(s->pixels) + y * s->pitch)[x];
      Uint8 *d = &rgba[(std::size_t(y) * s->w + x) * 4];
      // The reverse of the packing in bench_surface: 0x060A141E gives the bytes 10, 20, 30, 6.
      // Shifting the value, not copying its bytes, keeps the result independent of the machine's
      // byte order.
      d[0] = Uint8(v >> 16), d[1] = Uint8(v >> 8), d[2] = Uint8(v), d[3] = Uint8(v >> 24);
    }
  path = work_path("surface_argb32.png");
  if (!write_png(path, s->w, s->h, rgba)) path.clear();
  return path;
}

enum class SurfaceWay { graphics_util, by_hand, from_file };

// SDL_ConvertSurface to RGBA8888 bytes, then glTexImage2D: the usual
// hand-written upload.
GLuint upload_by_hand(SDL_Surface *surface) {
  // Works on a copy, so the surface's own format stays as it is. The palette pointer is cleared
  // because the target has 32-bit pixels, even when the source is the paletted surface.
  SDL_PixelFormat rgba = *surface->format;
  rgba.palette = nullptr;
  rgba.BitsPerPixel = 32;
  rgba.BytesPerPixel = 4;
  rgba.Rmask = gu::RGBA8888_R_MASK, rgba.Gmask = gu::RGBA8888_G_MASK;
  rgba.Bmask = gu::RGBA8888_B_MASK, rgba.Amask = gu::RGBA8888_A_MASK;
  // The shift is the number of zero bits below the mask, so a mask of 0x0000FF00 gives 8. The
  // count is undefined for a zero mask, so all four masks must have bits set. Each channel keeps
  // its full eight bits, hence no loss below.
  rgba.Rshift = Uint8(__builtin_ctz(rgba.Rmask)), rgba.Gshift = Uint8(__builtin_ctz(rgba.Gmask));
  rgba.Bshift = Uint8(__builtin_ctz(rgba.Bmask)), rgba.Ashift = Uint8(__builtin_ctz(rgba.Amask));
  rgba.Rloss = rgba.Gloss = rgba.Bloss = rgba.Aloss = 0;
  SDL_Surface *converted = SDL_ConvertSurface(surface, &rgba, SDL_SWSURFACE);
  if (!converted) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // OpenGL's default minifying filter reads mipmaps, and with only level 0 uploaded the texture
  // would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // The pitch is not passed to OpenGL, so the rows must be tight. At four bytes a pixel they are a
  // multiple of four long already: 1024 pixels make 4096 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, converted->w, converted->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               converted->pixels);
  // glTexImage2D has copied the pixels by the time it returns, so the surface can go at once.
  SDL_FreeSurface(converted);
  return name;
}

// Surface and file are both made before the loop, whichever way is measured, so that making them
// is never timed. The surface is reused by every iteration; the texture is new each time.
void surface_to_texture(benchmark::State &state, SurfaceKind kind, SurfaceWay way) {
  SDL_Surface *surface = bench_surface(kind);
  const std::string &file = surface_file(kind);
  if (!surface || file.empty()) {
    state.SkipWithError("no surface");
    return;
  }
  for (auto _ : state) {
    const GLuint name = way == SurfaceWay::graphics_util ? texture_from_surface(surface, false)
                        : way == SurfaceWay::by_hand     ? upload_by_hand(surface)
                                                         : texture_from_image(file.c_str(), false);
    // Waits for the upload inside the timed stretch; otherwise work the driver had put off could
    // escape the measurement or fall into the next iteration.
    glFinish();
    state.PauseTiming();
    if (name == 0) state.SkipWithError(SDL_GetError());
    // Deleted with the clock stopped, so textures don't pile up and their removal isn't counted.
    // OpenGL ignores the name 0, so a failed upload needs no case of its own.
    glDeleteTextures(1, &name);
    state.ResumeTiming();
  }
}

// ---- Streams ---------------------------------------------------------------

std::string file_bytes(const std::string &path) {
  // A file that cannot be opened reads as an empty string, which stream_to_texture reports as "no
  // file".
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 1024^2 PNG of the JPEG's photo-like pixels, opaque.
const std::string &square_png() {
  static std::string path;
  if (!path.empty()) return path;
  const std::vector<std::uint8_t> rgb = photo_like_rgb(SURFACE_SIZE, SURFACE_SIZE, 7);
  // Filled with 255 so that alpha is opaque already, as the loop writes three channels only: for i
  // = 2, rgb[6..8] go to rgba[8..10] and rgba[11] stays 255.
  std::vector<Uint8> rgba(std::size_t(SURFACE_SIZE) * SURFACE_SIZE * 4, 255);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i)
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = rgb[i * 3 + c];
  path = work_path("square_1024.png");
  if (!write_png(path, SURFACE_SIZE, SURFACE_SIZE, rgba)) path.clear();
  return path;
}

enum class StreamWay { from_memory, from_file };

void stream_to_texture(benchmark::State &state, bool png, StreamWay way) {
  const std::string path = png ? square_png() : square_jpeg(SURFACE_SIZE);
  // Read before the loop, so the from_memory way is timed without file access. The string has to
  // outlive the loop, because SDL_RWFromConstMem reads from it without copying.
  const std::string bytes = path.empty() ? std::string() : file_bytes(path);
  if (bytes.empty()) {
    state.SkipWithError("no file");
    return;
  }
  for (auto _ : state) {
    const GLuint name =
        way == StreamWay::from_memory
            ? texture_from_rw(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, false)
            : texture_from_image(path.c_str(), false);
    glFinish();
    state.PauseTiming();
    if (name == 0) state.SkipWithError(SDL_GetError());
    glDeleteTextures(1, &name);
    state.ResumeTiming();
  }
}

// ---- PNG capture ---------------------------------------------------------------

struct Size {
  int width, height;
};
// draw_scene_at knows the window by its width alone and keeps a single framebuffer for anything
// else, so a third size here would need a framebuffer of its own there.
constexpr Size CAPTURE_SIZES[] = {{640, 480}, {1920, 1080}};

std::string size_name(Size s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// The viewer's scene without the swap, into the window (640 x 480) or a
// GL_RGB8 renderbuffer of the size, which stays bound for the capture.
bool draw_scene_at(Size size) {
  // Made on the first call for the larger size and kept, with storage of that call's size. It
  // stays 0 until every entry point has been found.
  static GLuint framebuffer_1080 = 0;
  const PFNGLBINDFRAMEBUFFERPROC bind_framebuffer =
      reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  // The window needs no framebuffer objects: without glBindFramebuffer nothing else can have been
  // bound through it, so the scene goes to the window anyway.
  if (size.width == WINDOW_WIDTH) {
    if (bind_framebuffer) bind_framebuffer(GL_FRAMEBUFFER, 0);
  } else {
    if (!bind_framebuffer) return false;
    if (framebuffer_1080 == 0) {
      const auto gen_framebuffers =
          reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
      const auto gen_renderbuffers =
          reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
      const auto bind_renderbuffer =
          reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
      const auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(
          SDL_GL_GetProcAddress("glRenderbufferStorage"));
      const auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(
          SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
      // Checked before any object is made, so a failure leaves nothing half built and the window
      // still bound.
      if (!gen_framebuffers || !gen_renderbuffers || !bind_renderbuffer || !storage || !attach)
        return false;
      GLuint colour = 0, depth = 0;
      gen_renderbuffers(1, &colour);
      // Storage is given to whichever renderbuffer is bound, so each is bound before its own
      // storage call.
      bind_renderbuffer(GL_RENDERBUFFER, colour);
      storage(GL_RENDERBUFFER, GL_RGB8, size.width, size.height);
      gen_renderbuffers(1, &depth);
      bind_renderbuffer(GL_RENDERBUFFER, depth);
      storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.width, size.height);
      gen_framebuffers(1, &framebuffer_1080);
      bind_framebuffer(GL_FRAMEBUFFER, framebuffer_1080);
      attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
      attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    // Needed on later calls, which skip the creation above, since restore_window has bound the
    // window again after the previous capture.
    bind_framebuffer(GL_FRAMEBUFFER, framebuffer_1080);
  }
  if (top_texture == 0) {
    GLuint *slots[] = {&top_texture, &middle_texture, &bottom_texture, &motor_texture};
    const char *names[] = {"rocket_top.jpg", "rocket_middle.jpg", "rocket_bottom.jpg",
                           "rocket_motor.jpg"};
    for (int i = 0; i < 4; ++i)
      *slots[i] =
          texture_from_image((std::string(GU_BENCH_DATA_DIR) + "/" + names[i]).c_str(), true);
  }
  glViewport(0, 0, size.width, size.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The cast comes before the division: 1920 / 1080 has to give about 1.78, where integers would
  // give 1 and distort the scene.
  gluPerspective(70, double(size.width) / size.height, 1, 1000);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(3, 4, 2, 0, 0, 0, 0, 0, 1);
  draw_rocket();
  // Both calls multiply onto the current matrix, so the rocket's points are turned about x first
  // and then moved two units along x.
  glTranslated(2, 0, 0);
  glRotated(90, 1, 0, 0);
  draw_rocket();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  // Ends the drawing before png_capture starts its clock; the first glReadPixels would otherwise
  // wait for it and count it.
  glFinish();
  return true;
}

void restore_window() {
  if (const auto bind =
          reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer")))
    bind(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
}

enum class CaptureWay { graphics_util, stb };

#ifdef GU_BENCH_HAVE_STB
// What a program writes with stb_image_write: the rows read as GL_RGB, tight,
// into a buffer kept from call to call, written flipped.
bool capture_with_stb(Size size, std::vector<std::uint8_t> &rgb, const std::string &path) {
  // Rows of three-byte pixels are packed tight only at alignment 1. Both present widths would fit
  // 4 as well (640 * 3 = 1920), but a width of 641 makes 1923 bytes, padded to 1924, which would
  // overrun the buffer. OpenGL's default of 4 is put back afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // glReadPixels delivers the bottom row first and PNG stores the top row first. The setting is
  // global to stb_image_write.
  stbi_flip_vertically_on_write(1);
  return stbi_write_png(path.c_str(), size.width, size.height, 3, rgb.data(), size.width * 3) != 0;
}
#endif

// The scene is drawn once, before the loop; each iteration captures the same pixels and overwrites
// the same file, so only reading back, encoding and writing are timed.
void png_capture(benchmark::State &state, Size size, CaptureWay way) {
  if (!draw_scene_at(size)) {
    state.SkipWithError("no framebuffer objects");
    return;
  }
  const std::string path = work_path(std::string("png_capture_") +
                                     (way == CaptureWay::stb ? "stb" : "graphics_util") + ".png");
  std::vector<std::uint8_t> rgb(std::size_t(size.width) * size.height * 3);
  bool ok = true;
  for (auto _ : state) {
#ifdef GU_BENCH_HAVE_STB
    ok = way == CaptureWay::graphics_util ? capture_viewport_to_png(path.c_str()) == 0
                                          : capture_with_stb(size, rgb, path);
#else
    ok = capture_viewport_to_png(path.c_str()) == 0;
#endif
    if (!ok) {
      state.SkipWithError("the capture failed");
      break;
    }
  }
  // The size is that of the last file written, and is reported only if that capture succeeded.
  struct stat info {};
  if (ok && stat(path.c_str(), &info) == 0) state.counters["bytes"] = double(info.st_size);
  // Reached after a failed capture too, as the break leaves only the loop. The early return above
  // needs no restoring, because draw_scene_at fails before it binds anything.
  restore_window();
}

void add(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->MinTime(MIN_TIME_S);
}

}  // namespace

// Each benchmark is named by its job, a slash and the way, as in surface_argb32_1024/by_hand, with
// the same job string handed to add_job first.
void register_source_benchmarks() {
  for (const SurfaceKind kind : {SurfaceKind::argb32, SurfaceKind::palette8}) {
    const std::string job = std::string("surface_") + kind_name(kind) + "_1024";
    add_job(job, ROUNDS);
    const std::pair<SurfaceWay, const char *> ways[] = {
        {SurfaceWay::graphics_util, "graphics_util"},
        {SurfaceWay::by_hand, "by_hand"},
        {SurfaceWay::from_file, "from_file"}};
    for (const auto &[way, name] : ways)
      add(benchmark::RegisterBenchmark((job + "/" + name).c_str(), surface_to_texture, kind, way));
  }
  for (const bool png : {false, true}) {
    const std::string job = std::string("rw_") + (png ? "png" : "jpeg") + "_1024";
    add_job(job, ROUNDS);
    add(benchmark::RegisterBenchmark((job + "/graphics_util").c_str(), stream_to_texture, png,
                                     StreamWay::from_memory));
    add(benchmark::RegisterBenchmark((job + "/from_file").c_str(), stream_to_texture, png,
                                     StreamWay::from_file));
  }
  for (const Size size : CAPTURE_SIZES) {
    const std::string job = "png_capture_" + size_name(size);
    add_job(job, ROUNDS);
    add(benchmark::RegisterBenchmark((job + "/graphics_util").c_str(), png_capture, size,
                                     CaptureWay::graphics_util));
#ifdef GU_BENCH_HAVE_STB
    // Registered only when stb_image_write is built in: without it png_capture ignores the way and
    // would time the library's own capture under stb's name.
    add(benchmark::RegisterBenchmark((job + "/stb").c_str(), png_capture, size, CaptureWay::stb));
#endif
  }
}

}  // namespace bench
