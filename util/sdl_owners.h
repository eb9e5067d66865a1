// Owners for SDL resources, so that every path out of a function frees what
// it made. Internal to the library; not installed.
#pragma once

#include <SDL.h>

#include <memory>

namespace gu {

// A surface freed with SDL_FreeSurface.
using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

inline SurfacePtr own_surface(SDL_Surface *surface) {
  return SurfacePtr(surface, &SDL_FreeSurface);
}

// A surface lock, released with SDL_UnlockSurface. Holds nullptr when the
// lock could not be taken.
using SurfaceLock = std::unique_ptr<SDL_Surface, decltype(&SDL_UnlockSurface)>;

inline SurfaceLock lock_surface(SDL_Surface *surface) {
  if (SDL_LockSurface(surface) != 0) return SurfaceLock(nullptr, &SDL_UnlockSurface);
  return SurfaceLock(surface, &SDL_UnlockSurface);
}

}  // namespace gu
