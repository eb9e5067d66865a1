// The RGBA8888 pixel layout the library converts to and from, and a maker of
// surfaces in it. Internal to the library; not installed.
#pragma once

#include <SDL.h>

namespace gu {

// Masks R 0x000000FF, G 0x0000FF00, B 0x00FF0000, A 0xFF000000: bytes R, G,
// B, A in memory on a little-endian machine, which is what OpenGL reads and
// writes as GL_RGBA / GL_UNSIGNED_BYTE. Code that handles these pixels as
// 32-bit words (R in the low byte) relies on that byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA8888 bytes assume little endian");

constexpr Uint32 RGBA8888_R_MASK = 0x000000FFu;
constexpr Uint32 RGBA8888_G_MASK = 0x0000FF00u;
constexpr Uint32 RGBA8888_B_MASK = 0x00FF0000u;
constexpr Uint32 RGBA8888_A_MASK = 0xFF000000u;

// A new software surface in the RGBA8888 layout, or NULL (SDL's error set).
inline SDL_Surface *create_rgba8888_surface(int width, int height) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, RGBA8888_R_MASK, RGBA8888_G_MASK,
                              RGBA8888_B_MASK, RGBA8888_A_MASK);
}

}  // namespace gu
