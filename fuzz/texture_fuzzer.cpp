// Image bytes -> a file -> texture_from_image, in a real OpenGL context (one
// small window opened once per process; the fuzz script provides the X
// display). The selector's variant bit asks for mipmaps.
//
// A texture made without mipmaps must hold the image's rows as the image
// reader gives them, bottom row first; with mipmaps it must have the mipmap
// filter. A failure must leave the binding as it was and an SDL error. The
// same bytes from memory through texture_from_rw must give the same answer
// (a TGA, known by its name alone, aside) and the same level 0.
// texture_from_image_with, its options drawn from the selector's top bits
// (premultiplied alpha, the top row first, powers of two; clamped and
// nearest with the first), must make a texture exactly when the plain call
// does, with an info that matches what OpenGL holds and, unscaled, the plain
// texels premultiplied and flipped as asked.
// A DDS file goes to cube_map_from_image too.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "graphics_util.h"
#include "image/reader.h"

#ifndef GL_TEXTURE_BINDING_CUBE_MAP
#define GL_TEXTURE_BINDING_CUBE_MAP 0x8514
#define GL_TEXTURE_CUBE_MAP 0x8513
#endif
#ifndef GL_TEXTURE_COMPRESSED
#define GL_TEXTURE_COMPRESSED 0x86A1
#endif

namespace {

GLuint sentinel = 0;  // bound before every call; a failed call must leave it bound
GLint max_texture_size = 0;

GLint bound_texture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}

GLint texture_parameter(GLenum which) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
  return value;
}

GLint level0(GLenum which) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
  return value;
}

// Compares the bound texture's level 0 with the rows the image reader gives
// for the same file (unless the image is larger than OpenGL takes): row t of
// the texture is row h - 1 - t of the image. The decoders' own results are
// checked against the image suites; this checks the way from rows to texels.
void check_pixels(const std::string &path) {
  gu::ImageReader reader("fuzz");
  if (!reader.open_file(path.c_str()))
    fuzz::fail("a texture was made from a file the reader refuses");
  const int w = reader.width(), h = reader.height();
  // The size is handed to OpenGL as it is, and OpenGL refuses it.
  if (w > max_texture_size || h > max_texture_size) return;
  if (level0(GL_TEXTURE_WIDTH) != w || level0(GL_TEXTURE_HEIGHT) != h)
    fuzz::fail("texture is " + std::to_string(level0(GL_TEXTURE_WIDTH)) + "x" +
               std::to_string(level0(GL_TEXTURE_HEIGHT)) + ", image " + std::to_string(w) + "x" +
               std::to_string(h));
  const std::size_t row_bytes = std::size_t(w) * 4;
  std::vector<Uint8> rows(row_bytes * std::size_t(h));
  if (!reader.read_rows(rows.data(), std::ptrdiff_t(row_bytes), h))
    fuzz::fail(std::string("a texture was made from rows the reader cannot decode: ") +
               SDL_GetError());
  std::vector<Uint8> texels(rows.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // S3TC blocks that went up as they are: llvmpipe interpolates in its own
  // fixed point where the library truncates exact fractions, 2 apart at most
  // (an alpha of 232 x 1/7 + 23 x 6/7 is 52 here, 54 there).
  const int tolerance = level0(GL_TEXTURE_COMPRESSED) ? 2 : 0;
  for (int y = 0; y < h; ++y) {
    const Uint8 *texel = texels.data() + std::size_t(h - 1 - y) * row_bytes;
    const Uint8 *row = rows.data() + std::size_t(y) * row_bytes;
    for (std::size_t i = 0; i < row_bytes; ++i)
      if (std::abs(int(texel[i]) - int(row[i])) > tolerance)
        fuzz::fail("texture row " + std::to_string(h - 1 - y) + " is not image row " +
                   std::to_string(y));
  }
}

// A cube map of the same file: made only of a file the reader takes, and a
// failure leaves the cube-map binding as it was and an SDL error.
void check_cube_map(const std::string &path, bool mipmaps) {
  GLint before = 0, after = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &before);
  SDL_ClearError();
  const GLuint cube = cube_map_from_image(path.c_str(), mipmaps);
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &after);
  if (cube == 0) {
    if (after != before) fuzz::fail("a failed cube map changed the binding");
    if (SDL_GetError()[0] == '\0') fuzz::fail("a failed cube map left no SDL error");
    return;
  }
  if (after != GLint(cube)) fuzz::fail("the new cube map is not the one bound");
  gu::ImageReader reader("fuzz");
  if (!reader.open_file(path.c_str()))
    fuzz::fail("a cube map was made from a file the reader refuses");
  glDeleteTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(before));
}

// texture_from_rw of the same bytes from memory: a texture exactly when the
// file gave one, with the same level 0.
void check_same_from_memory(GLuint from_file, const std::uint8_t *bytes, std::size_t size,
                            bool mipmaps) {
  const GLuint from_memory = texture_from_rw(SDL_RWFromConstMem(bytes, int(size)), 1, mipmaps);
  if ((from_memory != 0) != (from_file != 0))
    fuzz::fail(from_file ? "the file gave a texture, the same bytes from memory none"
                         : "the bytes from memory gave a texture, the file none");
  if (from_memory == 0) return;
  std::vector<Uint8> texels[2];
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, i == 0 ? from_file : from_memory);
    texels[i].resize(std::size_t(level0(GL_TEXTURE_WIDTH)) *
                     std::size_t(level0(GL_TEXTURE_HEIGHT)) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i].data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  if (texels[0] != texels[1]) fuzz::fail("the file and the same bytes from memory differ");
  glDeleteTextures(1, &from_memory);
}

std::vector<Uint8> level0_texels() {
  std::vector<Uint8> texels(std::size_t(level0(GL_TEXTURE_WIDTH)) *
                            std::size_t(level0(GL_TEXTURE_HEIGHT)) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return texels;
}

void check_with_options(const std::string &path, GLuint plain, std::uint8_t selector,
                        bool mipmaps) {
  graphics_util_texture_options options;
  std::memset(&options, 0, sizeof options);
  options.size = sizeof options;
  options.build_mipmaps = mipmaps;
  options.premultiply_alpha = (selector & 0x20) != 0;
  options.top_row_first = (selector & 0x40) != 0;
  options.power_of_two = (selector & 0x80) != 0;
  if (options.premultiply_alpha) {
    options.wrap = GL_CLAMP_TO_EDGE;
    options.mag_filter = GL_NEAREST;
    options.min_filter = mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
  }
  graphics_util_texture_info info;
  std::memset(&info, 0x5A, sizeof info);
  info.size = sizeof info;
  glBindTexture(GL_TEXTURE_2D, sentinel);
  const GLuint name = texture_from_image_with(path.c_str(), &options, &info);
  if ((name != 0) != (plain != 0))
    fuzz::fail(plain ? "the plain call gave a texture, the one with options none"
                     : "the call with options gave a texture, the plain one none");
  if (name == 0) {
    if (bound_texture() != GLint(sentinel)) fuzz::fail("a failed load changed the binding");
    if (info.image_width != 0 || info.format != nullptr) fuzz::fail("a failed load left an info");
    return;
  }
  if (info.texture_width != level0(GL_TEXTURE_WIDTH) ||
      info.texture_height != level0(GL_TEXTURE_HEIGHT) || info.levels < 1 || !info.format)
    fuzz::fail("the info does not match the texture");
  if (info.texture_width < 1 || info.texture_width > max_texture_size)
    fuzz::fail("a texture with options of no usable size");
  const std::vector<Uint8> texels = level0_texels();
  bool below = false;
  for (std::size_t i = 3; i < texels.size(); i += 4) below = below || texels[i] != 255;
  if (below != info.has_transparency) fuzz::fail("has_transparency does not match the texels");
  const bool scaled =
      info.texture_width != info.image_width || info.texture_height != info.image_height;
  if (!mipmaps && !scaled) {
    const bool compressed_with = level0(GL_TEXTURE_COMPRESSED) != 0;
    glBindTexture(GL_TEXTURE_2D, plain);
    const std::vector<Uint8> plain_texels = level0_texels();
    // S3TC blocks decoded by OpenGL on one side and by the library on the
    // other differ by 2, and by 3 once premultiplied.
    const int tolerance = compressed_with || level0(GL_TEXTURE_COMPRESSED) != 0
                              ? (options.premultiply_alpha ? 3 : 2)
                              : 0;
    const std::size_t row = std::size_t(info.image_width) * 4;
    for (int t = 0; t < info.image_height; ++t) {
      const int from = options.top_row_first ? info.image_height - 1 - t : t;
      for (std::size_t i = 0; i < row; ++i) {
        Uint8 want = plain_texels[std::size_t(from) * row + i];
        const Uint8 alpha = plain_texels[std::size_t(from) * row + (i | 3)];
        if (options.premultiply_alpha && i % 4 != 3) want = Uint8((want * alpha + 127) / 255);
        if (std::abs(int(texels[std::size_t(t) * row + i]) - int(want)) > tolerance)
          fuzz::fail("the texels with options are not the plain ones as asked");
      }
    }
  }
  glDeleteTextures(1, &name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_video_or_die();
  if (!SDL_SetVideoMode(64, 64, 32, SDL_OPENGL)) {
    std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
    std::abort();
  }
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
  glGenTextures(1, &sentinel);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = fuzz::write_image_input(data, size);
  const bool mipmaps = fuzz::variant_flag(data, size);

  glBindTexture(GL_TEXTURE_2D, sentinel);
  SDL_ClearError();
  const GLuint name = texture_from_image(path.c_str(), mipmaps);
  if (name == 0) {
    if (bound_texture() != GLint(sentinel)) fuzz::fail("a failed load changed the binding");
    if (SDL_GetError()[0] == '\0') fuzz::fail("a failed load left no SDL error");
  } else {
    if (name == sentinel || bound_texture() != GLint(name))
      fuzz::fail("the new texture is not the one bound");
    const GLint wanted_min = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    if (texture_parameter(GL_TEXTURE_MIN_FILTER) != wanted_min ||
        texture_parameter(GL_TEXTURE_MAG_FILTER) != GL_LINEAR)
      fuzz::fail("wrong filters");
    if (mipmaps) {
      if (level0(GL_TEXTURE_WIDTH) < 1 || level0(GL_TEXTURE_WIDTH) > max_texture_size)
        fuzz::fail("mipmapped texture has no usable level 0");
    } else {
      check_pixels(path);
    }
  }
  check_with_options(path, name, size > 0 ? data[0] : 0, mipmaps);
  if (size > 5 && std::memcmp(data + 1, "DDS ", 4) == 0) check_cube_map(path, mipmaps);
  const bool tga = path.size() > 4 && SDL_strcasecmp(path.c_str() + path.size() - 4, ".tga") == 0;
  if (size > 0 && !tga) check_same_from_memory(name, data + 1, size - 1, mipmaps);
  if (name != 0) glDeleteTextures(1, &name);
  while (glGetError() != GL_NO_ERROR) {
  }
  std::remove(path.c_str());
  return 0;
}
