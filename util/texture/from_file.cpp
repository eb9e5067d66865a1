// texture_from_image: an image file made into an OpenGL texture whose row 0
// is the image's bottom row, through the image reader and the shared upload
// (texture/upload.h).
#include <GL/gl.h>

#include <new>

#include "graphics_util.h"
#include "image/reader.h"
#include "texture/upload.h"

GLuint texture_from_image(const char *path, bool build_mipmaps) {
  // ---- Display lists: while one is being compiled the uploads would go into
  // the list rather than into the texture, and the queries that check them
  // would see another texture; no texture is made then.
  GLint list = 0;
  glGetIntegerv(GL_LIST_INDEX, &list);
  if (list != 0) {
    SDL_SetError(
        "texture_from_image: cannot make a texture while display list %d is being "
        "compiled (between glNewList and glEndList)",
        int(list));
    return 0;
  }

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
