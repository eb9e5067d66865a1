// texture_from_rw: an image read from an SDL_RWops (memory, a file, any
// stream) made into a texture, through the same reader and checks as an
// image file.
#include <GL/gl.h>

#include <memory>
#include <new>

#include "graphics_util.h"
#include "image/reader.h"
#include "texture/upload.h"

namespace {

constexpr const char *FUNCTION = "texture_from_rw";

struct CloseStream {
  void operator()(SDL_RWops *rw) const { SDL_RWclose(rw); }
};

}  // namespace

GLuint texture_from_rw(SDL_RWops *src, int freesrc, bool build_mipmaps) {
  // SDL's convention: with freesrc, the stream is closed on every path out,
  // refusals and failures included, once the reader is done with it.
  const std::unique_ptr<SDL_RWops, CloseStream> owned(freesrc && src ? src : nullptr);
  // Refused first, before a byte of the stream is read.
  if (!gu::can_make_texture(FUNCTION)) return 0;
  // Nothing may throw through the C interface.
  try {
    gu::ImageReader image(FUNCTION);
    if (!image.open_rw(src, false, nullptr, "the stream")) return 0;
    return gu::texture_from_reader(image, build_mipmaps);
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: out of memory", FUNCTION);
    return 0;
  }
}
