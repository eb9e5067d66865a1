#include <algorithm>
#include <cstddef>
#include <cstring>

#include "graphics_util.h"
#include "sdl_owners.h"

SDL_Surface *upside_down_copy(SDL_Surface *source) {
  if (source == nullptr) {
    SDL_SetError("upside_down_copy: no source surface");
    return nullptr;
  }
  const SDL_PixelFormat *format = source->format;
  gu::SurfacePtr destination = gu::own_surface(
      SDL_CreateRGBSurface(SDL_SWSURFACE, source->w, source->h, format->BitsPerPixel, format->Rmask,
                           format->Gmask, format->Bmask, format->Amask));
  if (!destination) {
    SDL_SetError("upside_down_copy: cannot make a %dx%d surface: %s", source->w, source->h,
                 SDL_GetError());
    return nullptr;
  }

  // Source first, then destination; released in the reverse order.
  gu::SurfaceLock source_lock = gu::lock_surface(source);
  if (!source_lock) {
    SDL_SetError("upside_down_copy: cannot lock the source: %s", SDL_GetError());
    return nullptr;
  }
  // An OpenGL window's video surface has no pixels, locked or not.
  if (source->pixels == nullptr) {
    SDL_SetError("upside_down_copy: the source surface has no pixels");
    return nullptr;
  }
  gu::SurfaceLock destination_lock = gu::lock_surface(destination.get());
  if (!destination_lock) {
    SDL_SetError("upside_down_copy: cannot lock the copy: %s", SDL_GetError());
    return nullptr;
  }

  // Both surfaces have the same width and format, so a surface made by SDL has
  // the same row length as the copy. One whose rows were laid out by its owner
  // (SDL_CreateRGBSurfaceFrom) may have longer ones: copy what fits.
  const std::size_t row_bytes = std::min(source->pitch, destination->pitch);
  const auto *from = static_cast<const Uint8 *>(source->pixels);
  auto *to = static_cast<Uint8 *>(destination->pixels);
  if (row_bytes > 0) {
    for (int i = 0; i < source->h; ++i) {
      const std::size_t from_row = std::size_t(source->h - 1 - i) * source->pitch;
      std::memcpy(to + std::size_t(i) * destination->pitch, from + from_row, row_bytes);
    }
  }

  destination_lock.reset();
  source_lock.reset();
  return destination.release();
}
