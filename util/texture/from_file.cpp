// texture_from_image and texture_from_image_with: an image file made into an
// OpenGL texture, through the image reader and the shared upload
// (texture/upload.h).
#include <GL/gl.h>

#include <new>

#include "graphics_util.h"
#include "image/reader.h"
#include "texture/upload.h"

namespace {

// The texture, and what was made of it in `made` (0s when none is).
GLuint texture_of_file(const char *function, const char *path, const gu::TextureSettings &settings,
                       gu::TextureMade &made) {
  // Nothing may throw through the C interface: memory that runs out in a
  // message or a name is "out of memory" too.
  try {
    // ---- Pixels: the image opened by the reader, refused if it is broken,
    // of no format it reads, or empty.
    gu::ImageReader image(function);
    if (!image.open_file(path)) return 0;
    const GLuint name = gu::texture_from_reader(image, settings, &made);
    if (name == 0) made = gu::TextureMade();
    return name;
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: cannot load %s: out of memory", function, path);
    made = gu::TextureMade();
    return 0;
  }
}

}  // namespace

GLuint texture_from_image(const char *path, bool build_mipmaps) {
  // Refused first, before the file is opened: while a display list is being
  // compiled, for one.
  constexpr const char *FUNCTION = "texture_from_image";
  if (!gu::can_make_texture(FUNCTION)) return 0;
  gu::TextureMade made;
  return texture_of_file(FUNCTION, path, gu::plain_settings(build_mipmaps), made);
}

GLuint texture_from_image_with(const char *path, const graphics_util_texture_options *options,
                               graphics_util_texture_info *info) {
  constexpr const char *FUNCTION = "texture_from_image_with";
  gu::TextureSettings settings;
  if (!gu::begin_texture_with(FUNCTION, options, info, settings)) return 0;
  gu::TextureMade made;
  const GLuint name = texture_of_file(FUNCTION, path, settings, made);
  gu::write_texture_info(info, made);
  return name;
}
