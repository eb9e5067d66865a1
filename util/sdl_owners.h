// Owners for SDL resources, so that every path out of a function frees what
// it made. Internal to the library; not installed.
#pragma once

#include <SDL.h>

#include <cstdio>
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

// The RGBA8888 layout: bytes R, G, B, A in memory on a little-endian machine,
// which is what OpenGL reads and writes as GL_RGBA / GL_UNSIGNED_BYTE.
constexpr Uint32 RGBA8888_R_MASK = 0x000000FFu;
constexpr Uint32 RGBA8888_G_MASK = 0x0000FF00u;
constexpr Uint32 RGBA8888_B_MASK = 0x00FF0000u;
constexpr Uint32 RGBA8888_A_MASK = 0xFF000000u;

inline SDL_Surface *create_rgba8888_surface(int width, int height) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, RGBA8888_R_MASK, RGBA8888_G_MASK,
                              RGBA8888_B_MASK, RGBA8888_A_MASK);
}

}  // namespace gu
