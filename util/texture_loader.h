// The OpenGL half of texture_from_image, for the loaders that read the
// image elsewhere (the batch loader reads it on other threads). Internal to
// the library; not installed.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

namespace gu {

// Makes the texture texture_from_image makes of `loaded`, an image as
// load_image gives it (`path` only names the file in messages), with the
// same GL state set aside and the new texture left bound. 0 on failure, with
// the SDL error set to "<function>: ..."; then no texture is made and the
// binding is unchanged. Calls OpenGL and SDL: the thread that holds the
// context, and no other thread in SDL meanwhile.
GLuint texture_from_loaded_image(const char *function, SDL_Surface *loaded, const char *path,
                                 bool build_mipmaps);

}  // namespace gu
