// The options every texture maker's `_with` form takes, and the info it
// gives back: the callers' structures read and written by their `size`, so
// that a program built with an older or newer header gets what its
// structures hold room for.
#include <GL/gl.h>
#include <SDL.h>

#include <cstddef>
#include <cstring>

#include "graphics_util.h"
#include "texture/upload.h"

#ifndef GL_MIRRORED_REPEAT
#define GL_MIRRORED_REPEAT 0x8370
#endif
#ifndef GL_CLAMP_TO_BORDER
#define GL_CLAMP_TO_BORDER 0x812D
#endif

namespace {

// Larger is not a structure of any version: a size left unset, most likely.
constexpr unsigned MAX_STRUCT_SIZE = 4096;

// Whether member [offset, offset + bytes) lies within `size` bytes.
constexpr bool covers(unsigned size, std::size_t offset, std::size_t bytes) {
  // The whole member must fit: 4 bytes at offset 8 need a size of 12 or more, so with a size of 10
  // the member counts as absent and is not half read or written.
  return offset + bytes <= size;
}
// The null pointer is never followed, since sizeof does not evaluate its operand.
#define GU_COVERS(size, type, member) \
  covers(size, offsetof(type, member), sizeof(static_cast<type *>(nullptr)->member))

bool size_is_usable(const char *function, const char *which, unsigned size) {
  // The lower bound is room for the size member itself. The upper one bounds how far past the
  // known structure the byte scan and the memset below can run.
  if (size >= sizeof(unsigned) && size <= MAX_STRUCT_SIZE) return true;
  SDL_SetError("%s: %s size %u is not the size of a structure (set it to sizeof the structure)",
               function, which, size);
  return false;
}

bool is_wrap(GLint v) {
  return v == GL_REPEAT || v == GL_CLAMP_TO_EDGE || v == GL_CLAMP || v == GL_CLAMP_TO_BORDER ||
         v == GL_MIRRORED_REPEAT;
}

bool is_mipmap_filter(GLint v) {
  return v == GL_NEAREST_MIPMAP_NEAREST || v == GL_LINEAR_MIPMAP_NEAREST ||
         v == GL_NEAREST_MIPMAP_LINEAR || v == GL_LINEAR_MIPMAP_LINEAR;
}

bool is_plain_filter(GLint v) {
  return v == GL_NEAREST || v == GL_LINEAR;
}

}  // namespace

namespace gu {

// The minifying filter follows the mipmaps because OpenGL's own default samples mipmaps, which
// leaves a texture with level 0 alone incomplete.
TextureSettings plain_settings(bool build_mipmaps) {
  TextureSettings settings;
  settings.build_mipmaps = build_mipmaps;
  settings.min_filter = build_mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
  return settings;
}

// Works on a zeroed copy and writes `settings` only once every check has passed, so a false return
// leaves it as it was, with SDL's error set. Null options count as all zeros.
bool read_texture_options(const char *function, const graphics_util_texture_options *options,
                          TextureSettings &settings) {
  using Options = graphics_util_texture_options;
  Options o;
  // Zero stands for "not asked": members past the caller's size keep it, and no wrap or filter
  // accepted below has that value.
  std::memset(&o, 0, sizeof o);
  if (options) {
    const unsigned size = options->size;
    if (!size_is_usable(function, "options", size)) return false;
    if (size > sizeof(Options)) {
      // A newer header's options: taken when the ones this library does not
      // know are all 0.
      const unsigned char *bytes = reinterpret_cast<const unsigned char *>(options);
      // Compared as bytes, since the layout past the known members is unknown. Were the known size
      // 32 and the caller's 40, bytes 32 to 39 would have to be 0.
      for (unsigned i = sizeof(Options); i < size; ++i)
        if (bytes[i] != 0) {
          SDL_SetError(
              "%s: options of %u bytes ask for something past the %u bytes this library knows",
              function, size, unsigned(sizeof(Options)));
          return false;
        }
    }
    // Each member is tested before it is read, so nothing past the caller's structure is touched.
    if (GU_COVERS(size, Options, build_mipmaps)) o.build_mipmaps = options->build_mipmaps;
    if (GU_COVERS(size, Options, wrap)) o.wrap = options->wrap;
    if (GU_COVERS(size, Options, min_filter)) o.min_filter = options->min_filter;
    if (GU_COVERS(size, Options, mag_filter)) o.mag_filter = options->mag_filter;
    if (GU_COVERS(size, Options, premultiply_alpha))
      o.premultiply_alpha = options->premultiply_alpha;
    if (GU_COVERS(size, Options, top_row_first)) o.top_row_first = options->top_row_first;
    if (GU_COVERS(size, Options, power_of_two)) o.power_of_two = options->power_of_two;
  }
  if (o.wrap != 0 && !is_wrap(o.wrap)) {
    SDL_SetError(
        "%s: wrap 0x%04X is not GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP, GL_CLAMP_TO_BORDER or "
        "GL_MIRRORED_REPEAT",
        function, unsigned(o.wrap));
    return false;
  }
  if (o.min_filter != 0 && !is_plain_filter(o.min_filter) && !is_mipmap_filter(o.min_filter)) {
    SDL_SetError("%s: min_filter 0x%04X is not a minifying filter", function,
                 unsigned(o.min_filter));
    return false;
  }
  // A mipmap filter over a single level would make the texture incomplete. The reverse passes:
  // mipmaps may be built and GL_LINEAR asked for.
  if (is_mipmap_filter(o.min_filter) && !o.build_mipmaps) {
    SDL_SetError(
        "%s: min_filter 0x%04X needs mipmaps (set build_mipmaps, or use GL_NEAREST or GL_LINEAR)",
        function, unsigned(o.min_filter));
    return false;
  }
  if (o.mag_filter != 0 && !is_plain_filter(o.mag_filter)) {
    SDL_SetError("%s: mag_filter 0x%04X is not GL_NEAREST or GL_LINEAR", function,
                 unsigned(o.mag_filter));
    return false;
  }
  // The defaults come first because this replaces the whole structure. With mipmaps, min_filter 0
  // then keeps GL_LINEAR_MIPMAP_LINEAR, while GL_NEAREST overrides it.
  settings = plain_settings(o.build_mipmaps);
  // A wrap of 0 is passed on as it is; set_parameters then leaves the texture's wrap alone.
  settings.wrap = o.wrap;
  if (o.min_filter != 0) settings.min_filter = o.min_filter;
  if (o.mag_filter != 0) settings.mag_filter = o.mag_filter;
  settings.premultiply_alpha = o.premultiply_alpha;
  settings.top_row_first = o.top_row_first;
  settings.power_of_two = o.power_of_two;
  // Set even for null options, unlike in plain_settings: texture_size then shrinks an image too
  // large for the context.
  settings.fit_to_context = true;
  return true;
}

bool check_texture_info(const char *function, const graphics_util_texture_info *info,
                        const char *which) {
  return !info || size_is_usable(function, which, info->size);
}

// The info's size is checked first because write_texture_info relies on it; when that check fails,
// the info is not written at all.
bool begin_texture_with(const char *function, const graphics_util_texture_options *options,
                        graphics_util_texture_info *info, TextureSettings &settings) {
  if (!check_texture_info(function, info)) return false;
  if (can_make_texture(function) && read_texture_options(function, options, settings)) return true;
  // The caller finds a default TextureMade after a failure, not values left from an earlier call.
  write_texture_info(info, TextureMade());
  return false;
}

// Does not check the size itself, so check_texture_info must have passed before. The size member
// is left as the caller set it.
void write_texture_info(graphics_util_texture_info *info, const TextureMade &made) {
  using Info = graphics_util_texture_info;
  if (!info) return;
  const unsigned size = info->size;
  // Members only a newer header knows read as 0. The test also keeps the unsigned subtraction from
  // wrapping round for a smaller structure.
  if (size > sizeof(Info))
    std::memset(reinterpret_cast<unsigned char *>(info) + sizeof(Info), 0, size - sizeof(Info));
  if (GU_COVERS(size, Info, image_width)) info->image_width = made.image_width;
  if (GU_COVERS(size, Info, image_height)) info->image_height = made.image_height;
  if (GU_COVERS(size, Info, texture_width)) info->texture_width = made.texture_width;
  if (GU_COVERS(size, Info, texture_height)) info->texture_height = made.texture_height;
  if (GU_COVERS(size, Info, levels)) info->levels = made.levels;
  if (GU_COVERS(size, Info, has_transparency)) info->has_transparency = made.has_transparency;
  if (GU_COVERS(size, Info, format)) info->format = made.format;
}

}  // namespace gu
