// The OpenGL half shared by every texture maker (texture_from_image,
// texture_from_surface, texture_from_rw, textures_from_images): what they
// all refuse, and the texture made of an image the reader has open.
// Internal to the library; not installed.
#pragma once

#include <GL/gl.h>

#include "image/reader.h"

namespace gu {

// Whether a texture can be made in the current context, asked first by every
// maker, before it reads a byte or starts a thread. False while a display
// list is being compiled (GL_LIST_INDEX is not 0, GL_COMPILE or
// GL_COMPILE_AND_EXECUTE): the uploads would land in the list, not in the
// texture. Then SDL's error is "<function>: cannot make a texture while
// display list N is being compiled (between glNewList and glEndList)". Calls
// OpenGL: the thread that holds the context.
bool can_make_texture(const char *function);

// Makes the texture texture_from_image makes of the image `image` has open
// (its rows not yet read), with the same GL state set aside and the new
// texture left bound. 0 on failure, with SDL's error set to
// "<the reader's function>: ..."; then no texture is made and the binding
// is unchanged. May throw std::bad_alloc. Calls OpenGL and SDL: the thread
// that holds the context.
GLuint texture_from_reader(ImageReader &image, bool build_mipmaps);

}  // namespace gu
