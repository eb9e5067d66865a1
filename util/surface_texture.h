// The texture loader's way from an SDL surface to a texture, shared by the
// functions that make textures. Internal to the library; not installed.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

namespace gu {

// Makes a new texture of `surface` as texture_from_image makes one of the
// surface SDL_image gives it: RGBA, bottom row first, the same mipmap chain,
// the caller's unpack state set aside and restored, the new texture bound.
// The surface must have passed the checks of a loaded image (usable by SDL's
// blitter, colour masks that are runs of bits, at least one pixel). The
// surface's palette entries may be made opaque and it is locked for reading
// on the way; nothing else of it changes. 0 with SDL's error set to
// "<function>: ... <name> ..." on failure (`name` stands for the image in
// messages).
GLuint texture_from_loaded_surface(const char *function, SDL_Surface *surface, const char *name,
                                   bool build_mipmaps);

}  // namespace gu
