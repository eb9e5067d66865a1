// texture_from_surface: a caller's SDL surface made into the texture
// texture_from_image makes of the same pixels.
//
// The surface is one more source of rows for the image reader, which reads
// it as it reads a surface SDL_image gives. The caller's surface is not
// converted, and nothing of it is changed: it is locked (a lock of its own,
// which nests in one the caller holds) for as long as its pixels are read,
// and the reader takes a second surface over the same pixels, with a copy
// of the palette and the colour key. The reader may make that palette
// opaque; the caller's stays as it was.
#include <GL/gl.h>

#include <cstddef>
#include <new>
#include <string>

#include "graphics_util.h"
#include "image_reader.h"
#include "image_texture.h"
#include "sdl_owners.h"

namespace {

constexpr const char *FUNCTION = "texture_from_surface";

// A surface the reader reads in place of the locked `surface`, of the same
// format, pixels, palette (as many colours) and colour key; no surface
// alpha, which is a blit setting and no part of the pixels. Over the same
// pixels, except that pixels of 1, 2 or 4 bits are unpacked to a byte each
// (SDL 1.2's converter reads only some of those layouts). Empty with SDL's
// error set when SDL cannot make it.
gu::SurfacePtr view_of(const SDL_Surface &surface) {
  const SDL_PixelFormat &f = *surface.format;
  const bool packed = f.BitsPerPixel < 8;
  gu::SurfacePtr view = gu::own_surface(
      packed ? SDL_CreateRGBSurface(SDL_SWSURFACE, surface.w, surface.h, 8, 0, 0, 0, 0)
             : SDL_CreateRGBSurfaceFrom(surface.pixels, surface.w, surface.h, f.BitsPerPixel,
                                        surface.pitch, f.Rmask, f.Gmask, f.Bmask, f.Amask));
  if (!view) return view;
  if (packed) {
    // Most significant bits first, as SDL 1.2 stores them.
    const int bits = f.BitsPerPixel, per_byte = 8 / bits, mask = (1 << bits) - 1;
    for (int y = 0; y < surface.h; ++y) {
      const Uint8 *s = static_cast<const Uint8 *>(surface.pixels) + std::size_t(y) * surface.pitch;
      Uint8 *d = static_cast<Uint8 *>(view->pixels) + std::size_t(y) * view->pitch;
      for (int x = 0; x < surface.w; ++x)
        d[x] = Uint8(s[x / per_byte] >> (8 - bits * (x % per_byte + 1)) & mask);
    }
  }
  SDL_Palette *palette = view->format->palette;
  if (f.palette && palette) {
    const int count = f.palette->ncolors < palette->ncolors ? f.palette->ncolors : palette->ncolors;
    SDL_SetColors(view.get(), f.palette->colors, 0, count);
    // Indices past the caller's colours stay what SDL's blitter makes of
    // them in the caller's surface.
    palette->ncolors = count;
  }
  if ((surface.flags & SDL_SRCCOLORKEY) != 0)
    SDL_SetColorKey(view.get(), SDL_SRCCOLORKEY, f.colorkey);
  return view;
}

GLuint texture_of(SDL_Surface *surface, bool build_mipmaps) {
  if (surface == nullptr || surface->format == nullptr) {
    SDL_SetError("%s: no surface", FUNCTION);
    return 0;
  }
  // Checked on the caller's own format: sdl12-compat may make the view's
  // from the masks alone.
  const std::string fault = gu::surface_fault(*surface);
  if (!fault.empty()) {
    SDL_SetError("%s: cannot use the surface: %s", FUNCTION, fault.c_str());
    return 0;
  }
  const gu::SurfaceLock lock = gu::lock_surface(surface);
  if (!lock) {
    SDL_SetError("%s: cannot lock the surface: %s", FUNCTION, SDL_GetError());
    return 0;
  }
  if (surface->pixels == nullptr) {
    SDL_SetError("%s: the surface has no pixels (the video surface of an OpenGL window?)",
                 FUNCTION);
    return 0;
  }
  gu::SurfacePtr view = view_of(*surface);
  if (!view) {
    SDL_SetError("%s: cannot read the surface: %s", FUNCTION, SDL_GetError());
    return 0;
  }
  // The reader, and the view it holds, go before the lock does.
  gu::ImageReader image(FUNCTION);
  if (!image.open_surface(std::move(view), "the surface")) return 0;
  return gu::texture_from_reader(image, build_mipmaps);
}

}  // namespace

GLuint texture_from_surface(SDL_Surface *surface, bool build_mipmaps) {
  // Nothing may throw through the C interface.
  try {
    return texture_of(surface, build_mipmaps);
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: out of memory", FUNCTION);
    return 0;
  }
}
