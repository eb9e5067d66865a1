// The RGBA8888 pixel layout the library converts to and from, and a maker of
// surfaces in it. Internal to the library; not installed.
#pragma once

#include <SDL.h>

namespace gu {

// The mask of byte `index` (0 first in memory) of a pixel of `bytes` bytes
// (3 or 4), as SDL 1.2 reads such a pixel: as a native word, so that byte 0
// is the low byte on a little-endian machine and the high one on a
// big-endian machine.
constexpr Uint32 pixel_byte_mask(int index, int bytes) {
  return 0xFFu << (8 * (SDL_BYTEORDER == SDL_LIL_ENDIAN ? index : bytes - 1 - index));
}

// Bytes R, G, B, A in memory on every machine, which is what OpenGL reads
// and writes as GL_RGBA / GL_UNSIGNED_BYTE: masks R 0x000000FF ... A
// 0xFF000000 on a little-endian machine, R 0xFF000000 ... A 0x000000FF on a
// big-endian one. Code handles these pixels as bytes (p[0] = r ... p[3] =
// a), never as native words.
constexpr Uint32 RGBA8888_R_MASK = pixel_byte_mask(0, 4);
constexpr Uint32 RGBA8888_G_MASK = pixel_byte_mask(1, 4);
constexpr Uint32 RGBA8888_B_MASK = pixel_byte_mask(2, 4);
constexpr Uint32 RGBA8888_A_MASK = pixel_byte_mask(3, 4);

// A new software surface in the RGBA8888 layout, or NULL (SDL's error set).
inline SDL_Surface *create_rgba8888_surface(int width, int height) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, RGBA8888_R_MASK, RGBA8888_G_MASK,
                              RGBA8888_B_MASK, RGBA8888_A_MASK);
}

}  // namespace gu
