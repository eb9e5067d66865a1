// gu_peak_memory: the memory one texture load takes, measured in a process
// of its own so that nothing from earlier calls is in the figures.
//
// Usage: gu_peak_memory LOADER MIPMAPS JPEG WARM_UP_JPEG
//   LOADER is a name from texture_floors.h, MIPMAPS 0 or 1. The loader is
//   first run once on WARM_UP_JPEG (a small image), so that one-time set-up
//   (libraries' first use, llvmpipe's code for the upload) is not counted.
//
// Prints one line: pixels=N peak=B after_return=B after_draw=B, in bytes
// above the resident set just before the call:
//   peak          the highest resident set during the call (VmHWM, reset
//                 through /proc/self/clear_refs just before it);
//   after_return  the resident set once the call has returned;
//   after_draw    the same after the texture's first draw.
// Memory the C library keeps for reuse is handed back (malloc_trim) before
// every resident-set reading, so that the after_* figures count what is
// still in use.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floors/texture_floors.h"
#include "process_memory.h"

using bench::reset_peak;
using bench::resident_bytes;
using bench::status_bytes;

namespace {

constexpr int ATTEMPTS = 20;  // X connections are refused now and then

int fail(const char *what) {
  std::fprintf(stderr, "gu_peak_memory: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  bench::Loader loader;
  if (argc != 5 || !bench::loader_from_name(argv[1], loader) ||
      (std::strcmp(argv[2], "0") != 0 && std::strcmp(argv[2], "1") != 0))
    return fail("usage: gu_peak_memory LOADER 0|1 JPEG WARM_UP_JPEG");
  if (!bench::loader_available(loader)) return fail("this loader is not in this build");
  const bool mipmaps = argv[2][0] == '1';
  const std::string path = argv[3], warm_up = argv[4];

  bool started = false;
  for (int attempt = 0; attempt < ATTEMPTS && !started; ++attempt) {
    if (attempt > 0) SDL_Delay(50);
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) return fail(SDL_GetError());
  std::atexit(SDL_Quit);
  if (!SDL_SetVideoMode(640, 480, 32, SDL_OPENGL)) return fail(SDL_GetError());
  if ((loader == bench::Loader::same_pixel || loader == bench::Loader::smallest_first) &&
      !bench::choose_decoder_settings(warm_up, false))
    return fail("no decoder settings give IMG_Load's pixels");

  {
    bench::LoaderBuffers buffers;
    GLuint name = bench::load_texture(loader, warm_up, mipmaps, buffers);
    if (name == 0) return fail("the warm-up load failed");
    bench::draw_with(name);
    glDeleteTextures(1, &name);
    glFinish();
  }

  bench::LoaderBuffers buffers;
  const long long before = resident_bytes();
  if (!reset_peak()) return fail("cannot reset the peak through /proc/self/clear_refs");
  GLuint name = bench::load_texture(loader, path, mipmaps, buffers);
  glFinish();
  const long long peak = status_bytes("VmHWM");
  if (name == 0) return fail("the load failed");
  buffers = bench::LoaderBuffers();
  const long long after_return = resident_bytes();
  bench::draw_with(name);
  const long long after_draw = resident_bytes();
  GLint width = 0, height = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  if (before < 0 || peak < 0 || after_return < 0 || after_draw < 0)
    return fail("cannot read /proc/self/status");
  std::printf("pixels=%lld peak=%lld after_return=%lld after_draw=%lld\n",
              static_cast<long long>(width) * height, peak - before, after_return - before,
              after_draw - before);
  return 0;
}
