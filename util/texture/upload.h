// The OpenGL half shared by every texture maker (texture_from_image,
// texture_from_surface, texture_from_rw, textures_from_images and their
// `_with` forms): what they all refuse, the options they all take, and the
// texture made of an image the reader has open.
// Internal to the library; not installed.
#pragma once

#include <GL/gl.h>

#include "graphics_util.h"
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

// What a maker is asked to make: a caller's graphics_util_texture_options
// read and checked, 0 members given their meaning.
struct TextureSettings {
  bool build_mipmaps = false;
  GLint wrap = 0;  // 0: left at OpenGL's default
  GLint min_filter = GL_LINEAR;
  GLint mag_filter = GL_LINEAR;
  bool premultiply_alpha = false;
  bool top_row_first = false;
  bool power_of_two = false;
  // Scale the image down to a size the context takes where it cannot take
  // its own (the `_with` forms); the plain forms hand the size to OpenGL as
  // it is.
  bool fit_to_context = false;
};

// The settings of the plain forms: texture_from_image(path, build_mipmaps).
TextureSettings plain_settings(bool build_mipmaps);

// Reads `options` (NULL: the defaults) into `settings`, for a `_with` form.
// False with SDL's error set to "<function>: ..." when its size or a member
// is refused. Calls no OpenGL.
bool read_texture_options(const char *function, const graphics_util_texture_options *options,
                          TextureSettings &settings);

// Whether `info` (NULL passes) has a size the library writes into; false
// with SDL's error set to "<function>: ..." if not.
bool check_texture_info(const char *function, const graphics_util_texture_info *info,
                        const char *which = "info");

// What a texture maker made, for graphics_util_texture_info.
struct TextureMade {
  int image_width = 0, image_height = 0;
  int texture_width = 0, texture_height = 0;
  int levels = 0;
  bool has_transparency = false;
  const char *format = nullptr;
};

// What a `_with` form asks first, in this order: can_make_texture, then
// read_texture_options and check_texture_info. False with SDL's error set;
// then a usable `info` is written as for no texture.
bool begin_texture_with(const char *function, const graphics_util_texture_options *options,
                        graphics_util_texture_info *info, TextureSettings &settings);

// Writes `made` into the members `info` covers (nothing for NULL) and sets
// the bytes past the ones the library knows to 0. `info` has passed
// check_texture_info.
void write_texture_info(graphics_util_texture_info *info, const TextureMade &made);

// Makes the texture `settings` ask for of the image `image` has open (its
// rows not yet read), with the same GL state set aside and the new texture
// left bound; `made`, when not null, is filled in. 0 on failure, with SDL's
// error set to "<the reader's function>: ..."; then no texture is made and
// the binding is unchanged. May throw std::bad_alloc. Calls OpenGL and SDL:
// the thread that holds the context.
GLuint texture_from_reader(ImageReader &image, const TextureSettings &settings,
                           TextureMade *made = nullptr);

}  // namespace gu
