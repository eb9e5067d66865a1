// texture_from_rw and texture_from_rw_with: an image read from an SDL_RWops
// (memory, a file, any stream) made into a texture, through the same reader
// and checks as an image file.
#include <GL/gl.h>

#include <memory>
#include <new>

#include "graphics_util.h"
#include "image/reader.h"
#include "texture/upload.h"

namespace {

struct CloseStream {
  void operator()(SDL_RWops *rw) const { SDL_RWclose(rw); }
};

GLuint texture_of_stream(const char *function, SDL_RWops *src, const gu::TextureSettings &settings,
                         gu::TextureMade &made) {
  // Nothing may throw through the C interface.
  try {
    gu::ImageReader image(function);
    if (!image.open_rw(src, false, nullptr, "the stream")) return 0;
    const GLuint name = gu::texture_from_reader(image, settings, &made);
    if (name == 0) made = gu::TextureMade();
    return name;
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: out of memory", function);
    made = gu::TextureMade();
    return 0;
  }
}

}  // namespace

GLuint texture_from_rw(SDL_RWops *src, int freesrc, bool build_mipmaps) {
  constexpr const char *FUNCTION = "texture_from_rw";
  // SDL's convention: with freesrc, the stream is closed on every path out,
  // refusals and failures included, once the reader is done with it.
  const std::unique_ptr<SDL_RWops, CloseStream> owned(freesrc && src ? src : nullptr);
  // Refused first, before a byte of the stream is read.
  if (!gu::can_make_texture(FUNCTION)) return 0;
  gu::TextureMade made;
  return texture_of_stream(FUNCTION, src, gu::plain_settings(build_mipmaps), made);
}

GLuint texture_from_rw_with(SDL_RWops *src, int freesrc,
                            const graphics_util_texture_options *options,
                            graphics_util_texture_info *info) {
  constexpr const char *FUNCTION = "texture_from_rw_with";
  const std::unique_ptr<SDL_RWops, CloseStream> owned(freesrc && src ? src : nullptr);
  gu::TextureSettings settings;
  if (!gu::begin_texture_with(FUNCTION, options, info, settings)) return 0;
  gu::TextureMade made;
  const GLuint name = texture_of_stream(FUNCTION, src, settings, made);
  gu::write_texture_info(info, made);
  return name;
}
