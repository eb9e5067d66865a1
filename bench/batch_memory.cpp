// gu_batch_memory: the memory of loading the batch of batch_files.h, in a
// process of its own (gu_bench starts it under taskset).
//
// Usage: gu_batch_memory batch|loop DIR
//   batch: one textures_from_images call with mipmaps; loop: texture_from_image
//   of each file in turn. The files are those batch_files(DIR) gives (already
//   written). Both are first run once on two of the files, so that one-time
//   set-up is not counted.
//
// Prints one line: workers=N peak=B after_return=B, in bytes above the
// resident set just before the call (see peak_memory.cpp): the textures
// themselves are in after_return, so peak - after_return is what the
// decoding held beyond them at its highest. N is the workers the batch can
// start on the cores it was given.
#include <GL/gl.h>
#include <SDL.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch_files.h"
#include "graphics_util.h"
#include "process_memory.h"

namespace {

constexpr int ATTEMPTS = 20;  // X connections are refused now and then

int fail(const char *what) {
  std::fprintf(stderr, "gu_batch_memory: %s\n", what);
  return 1;
}

int load(bool batch, const std::vector<const char *> &paths, std::vector<GLuint> &textures) {
  if (batch) return textures_from_images(paths.data(), int(paths.size()), true, textures.data());
  int made = 0;
  for (std::size_t i = 0; i < paths.size(); ++i)
    made += (textures[i] = texture_from_image(paths[i], true)) != 0;
  return made;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || (std::strcmp(argv[1], "batch") != 0 && std::strcmp(argv[1], "loop") != 0))
    return fail("usage: gu_batch_memory batch|loop DIR");
  const bool batch = argv[1][0] == 'b';
  const std::vector<std::string> files = bench::batch_files(argv[2]);
  std::vector<const char *> paths;
  for (const std::string &file : files) paths.push_back(file.c_str());

  bool started = false;
  for (int attempt = 0; attempt < ATTEMPTS && !started; ++attempt) {
    if (attempt > 0) SDL_Delay(50);
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) return fail(SDL_GetError());
  std::atexit(SDL_Quit);
  if (!SDL_SetVideoMode(640, 480, 32, SDL_OPENGL)) return fail(SDL_GetError());

  {
    const std::vector<const char *> two(paths.begin(), paths.begin() + 2);
    std::vector<GLuint> textures(two.size());
    if (load(batch, two, textures) != int(two.size())) return fail("the warm-up load failed");
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glFinish();
  }

  std::vector<GLuint> textures(paths.size());
  const long long before = bench::resident_bytes();
  if (!bench::reset_peak()) return fail("cannot reset the peak through /proc/self/clear_refs");
  const int made = load(batch, paths, textures);
  glFinish();
  const long long peak = bench::status_bytes("VmHWM");
  const long long after_return = bench::resident_bytes();
  if (made != int(paths.size())) return fail("a texture was not made");
  if (before < 0 || peak < 0 || after_return < 0) return fail("cannot read /proc/self/status");
  cpu_set_t cores;
  CPU_ZERO(&cores);
  sched_getaffinity(0, sizeof cores, &cores);
  std::printf("workers=%d peak=%lld after_return=%lld\n", batch ? CPU_COUNT(&cores) - 1 : 0,
              peak - before, after_return - before);
  return 0;
}
