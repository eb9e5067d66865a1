// The OpenGL half of texture_from_image, for the loaders that open the
// image themselves (the batch loader decodes it on another thread first).
// Internal to the library; not installed.
#pragma once

#include <GL/gl.h>

#include "image/reader.h"

namespace gu {

// Makes the texture texture_from_image makes of the image `image` has open
// (its rows not yet read), with the same GL state set aside and the new
// texture left bound. 0 on failure, with SDL's error set to
// "<the reader's function>: ..."; then no texture is made and the binding
// is unchanged. May throw std::bad_alloc. Calls OpenGL and SDL: the thread
// that holds the context.
GLuint texture_from_reader(ImageReader &image, bool build_mipmaps);

}  // namespace gu
