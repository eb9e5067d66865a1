// texture_from_image: an image file made into an OpenGL texture whose row 0
// is the image's bottom row, through the image reader and the shared upload
// (texture/upload.h).
#include <GL/gl.h>

#include <new>

#include "graphics_util.h"
#include "image/reader.h"
#include "texture/upload.h"

GLuint texture_from_image(const char *path, bool build_mipmaps) {
  // Refused first, before the file is opened: while a display list is being
  // compiled, for one.
  if (!gu::can_make_texture("texture_from_image")) return 0;

  // Nothing may throw through the C interface: memory that runs out in a
  // message or a name is "out of memory" too.
  try {
    // ---- Pixels: the image opened by the reader, refused if it is broken,
    // of no format it reads, or empty.
    gu::ImageReader image("texture_from_image");
    if (!image.open_file(path)) return 0;
    return gu::texture_from_reader(image, build_mipmaps);
  } catch (const std::bad_alloc &) {
    SDL_SetError("texture_from_image: cannot load %s: out of memory", path);
    return 0;
  }
}
