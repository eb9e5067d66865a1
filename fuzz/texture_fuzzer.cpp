// Image bytes -> a file -> texture_from_image, in a real OpenGL context (one
// small window opened once per process; the fuzz script provides the X
// display). The selector's variant bit asks for mipmaps.
//
// A texture made without mipmaps must hold the image as SDL_image decodes it,
// bottom row first; with mipmaps it must have the mipmap filter. A failure
// must leave the binding as it was and an SDL error. The same bytes from
// memory through texture_from_rw must give the same answer (a TGA, known by
// its name alone, aside) and the same level 0.
#include <GL/gl.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "graphics_util.h"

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

int channel_difference(Uint8 a, Uint8 b) {
  return a > b ? a - b : b - a;
}

// Compares the bound texture's level 0 with the image as SDL_image loads it
// (unless the image is larger than OpenGL takes):
// row t of the texture is row h - 1 - t of the image. A colour-keyed pixel is
// transparent black; a channel of fewer than 8 bits may come out a step
// apart.
void check_pixels(const std::string &path) {
  SDL_Surface *image = IMG_Load(path.c_str());
  if (!image) fuzz::fail("a texture was made from a file SDL_image cannot load");
  const int w = image->w, h = image->h;
  // The size is handed to OpenGL as it is, and OpenGL refuses it. A surface
  // of a depth SDL has no pixel layout for (SDL's BMP reader makes them from
  // headers with nonsense bit counts: 0 or 227 bytes a pixel) has no pixels
  // to compare with.
  const int bytes_per_pixel = image->format->BytesPerPixel;
  if (w > max_texture_size || h > max_texture_size || bytes_per_pixel < 1 || bytes_per_pixel > 4 ||
      image->pitch < w * bytes_per_pixel) {
    SDL_FreeSurface(image);
    return;
  }
  if (level0(GL_TEXTURE_WIDTH) != w || level0(GL_TEXTURE_HEIGHT) != h)
    fuzz::fail("texture is " + std::to_string(level0(GL_TEXTURE_WIDTH)) + "x" +
               std::to_string(level0(GL_TEXTURE_HEIGHT)) + ", image " + std::to_string(w) + "x" +
               std::to_string(h));
  // A channel mask wider than 8 bits (a BMP's bit fields may say so) leaves
  // SDL's own conversions shifting by a negative loss: there is no colour to
  // compare with.
  const SDL_PixelFormat &masks = *image->format;
  if (masks.Rloss > 8 || masks.Gloss > 8 || masks.Bloss > 8 || masks.Aloss > 8) {
    SDL_FreeSurface(image);
    return;
  }
  std::vector<Uint8> texels(std::size_t(w) * std::size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);

  const SDL_PixelFormat *format = image->format;
  const int bpp = format->BytesPerPixel;
  const bool keyed = (image->flags & SDL_SRCCOLORKEY) != 0;
  // A channel of fewer than 8 bits: SDL_GetRGBA scales it to 0-255, SDL's
  // blitter shifts it; the two differ by less than one step of the channel.
  const int tolerance[4] = {
      bpp > 1 ? (1 << format->Rloss) - 1 : 0, bpp > 1 ? (1 << format->Gloss) - 1 : 0,
      bpp > 1 ? (1 << format->Bloss) - 1 : 0, format->Amask ? (1 << format->Aloss) - 1 : 0};
  SDL_LockSurface(image);
  for (int y = 0; y < h; ++y) {
    const Uint8 *row = static_cast<const Uint8 *>(image->pixels) + std::size_t(y) * image->pitch;
    const Uint8 *texel_row = texels.data() + std::size_t(h - 1 - y) * std::size_t(w) * 4;
    for (int x = 0; x < w; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel, row + std::size_t(x) * bpp, std::size_t(bpp));
      if (bpp < 4) pixel &= (Uint32(1) << (8 * bpp)) - 1;
      // An index past the palette's colours has no colour of its own:
      // classic SDL reads past the palette, sdl12-compat gives zeros or what
      // its blitter's map holds.
      if (bpp == 1 && format->palette && pixel >= Uint32(format->palette->ncolors)) continue;
      Uint8 want[4];
      SDL_GetRGBA(pixel, image->format, &want[0], &want[1], &want[2], &want[3]);
      // SDL 1.2's palette colours have no alpha; sdl12-compat's SDL_GetRGBA
      // gives the entry's unused byte instead of opaque.
      if (bpp == 1) want[3] = SDL_ALPHA_OPAQUE;
      if (keyed && pixel == format->colorkey) std::memset(want, 0, sizeof want);
      const Uint8 *got = texel_row + std::size_t(x) * 4;
      for (int c = 0; c < 4; ++c)
        if (channel_difference(got[c], want[c]) > tolerance[c]) {
          SDL_UnlockSurface(image);
          SDL_FreeSurface(image);
          fuzz::fail("texel (" + std::to_string(x) + ", " + std::to_string(h - 1 - y) +
                     ") channel " + std::to_string(c) + " is " + std::to_string(got[c]) +
                     ", image pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has " +
                     std::to_string(want[c]));
        }
    }
  }
  SDL_UnlockSurface(image);
  SDL_FreeSurface(image);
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
  const bool tga = path.size() > 4 && SDL_strcasecmp(path.c_str() + path.size() - 4, ".tga") == 0;
  if (size > 0 && !tga) check_same_from_memory(name, data + 1, size - 1, mipmaps);
  if (name != 0) glDeleteTextures(1, &name);
  while (glGetError() != GL_NO_ERROR) {
  }
  std::remove(path.c_str());
  return 0;
}
