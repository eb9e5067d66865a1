// The texture loader's way from an opened image to a texture, shared by the
// functions that make textures. Internal to the library; not installed.
#pragma once

#include <GL/gl.h>

#include "image_reader.h"

namespace gu {

// Makes a new texture of the image `image` has opened, reading all its rows:
// RGBA, bottom row first, level 0 and with mipmaps the chain
// gluBuild2DMipmaps makes; the caller's unpack state set aside and restored;
// the new texture bound. 0 with SDL's error set (the reader's function name
// first) when its rows cannot be read or memory or the mipmaps fail; the
// binding is then as it was. May throw std::bad_alloc, which the public
// function turns into an error.
GLuint texture_from_reader(ImageReader &image, bool build_mipmaps);

}  // namespace gu
