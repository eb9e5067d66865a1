#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL_image.h>

#include "graphics_util.h"
#include "sdl_owners.h"

namespace {

// The image's own pixel format, widened to RGBA8888. The palette pointer is
// dropped: the target has no palette, and SDL_ConvertSurface refuses a target
// whose palette is all black (an all-black paletted image would not load).
SDL_PixelFormat rgba8888_format_like(const SDL_PixelFormat &image_format) {
  SDL_PixelFormat format = image_format;
  format.palette = nullptr;
  format.BitsPerPixel = 32;
  format.BytesPerPixel = 4;
  format.Rmask = gu::RGBA8888_R_MASK;
  format.Gmask = gu::RGBA8888_G_MASK;
  format.Bmask = gu::RGBA8888_B_MASK;
  format.Amask = gu::RGBA8888_A_MASK;
  return format;
}

}  // namespace

GLuint texture_from_image(const char *path, bool build_mipmaps) {
  if (path == nullptr) {
    SDL_SetError("texture_from_image: no file name");
    return 0;
  }

  // ---- Pixels: the image as RGBA8888, bottom row first.
  gu::SurfacePtr loaded = gu::own_surface(IMG_Load(path));
  if (!loaded) {
    SDL_SetError("texture_from_image: cannot load %s: %s", path, IMG_GetError());
    return 0;
  }
  SDL_PixelFormat target = rgba8888_format_like(*loaded->format);
  gu::SurfacePtr converted =
      gu::own_surface(SDL_ConvertSurface(loaded.get(), &target, SDL_SWSURFACE));
  if (!converted) {
    SDL_SetError("texture_from_image: cannot convert %s to RGBA: %s", path, SDL_GetError());
    return 0;
  }
  gu::SurfacePtr flipped = gu::own_surface(upside_down_copy(converted.get()));
  if (!flipped) {
    SDL_SetError("texture_from_image: cannot flip %s: %s", path, SDL_GetError());
    return 0;
  }

  // ---- GL state: the previous binding is kept for the one failure that can
  // happen once the texture exists (GLU running out of memory). On success
  // the new texture stays bound.
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (build_mipmaps) {
    const GLint status = gluBuild2DMipmaps(GL_TEXTURE_2D, 4, flipped->w, flipped->h, GL_RGBA,
                                           GL_UNSIGNED_BYTE, flipped->pixels);
    if (status != 0) {
      glDeleteTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
      SDL_SetError("texture_from_image: cannot build the mipmaps of %s: %s", path,
                   reinterpret_cast<const char *>(gluErrorString(GLenum(status))));
      return 0;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, 4, flipped->w, flipped->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 flipped->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // The surfaces go flipped, converted, loaded: the reverse of their making.
  return name;
}
