// The ways of making a texture from a JPEG file that the benchmarks compare,
// shared by gu_bench (time) and gu_peak_memory (memory):
//
// - graphics_util: texture_from_image.
// - soil: SOIL_load_OGL_texture with SOIL_FLAG_INVERT_Y (and
//   SOIL_FLAG_MIPMAPS), when SOIL is there.
// - same_pixel: libjpeg-turbo decoding straight to RGBA rows, bottom row
//   first, with the decoder settings that give IMG_Load's pixels; then
//   glTexImage2D of level 0 and, with mipmaps, of every level of an exact
//   2 x 2 box chain, largest first.
// - smallest_first: the same pixels and chain, every level sent with
//   glTexImage2D from the 1 x 1 level up to level 0.
// - streamed: IMG_Load kept; storage for every level made first (smallest
//   first, no pixels), then the image converted to RGBA in strips of
//   STRIP_ROWS rows with the library's own row conversion, each strip sent
//   with glTexSubImage2D and, with mipmaps, halved into the strips of the
//   next level as it passes. No whole-image RGBA copy is ever held.
//
// - stb: stb_image's decoder (flipped as it loads, 4 channels), then the
//   same_pixel floor's upload and chain: a peer, whose JPEG pixels are its own.
//
// The same_pixel and smallest_first floors read a PNG (a name ending in
// .png) with libpng instead, bottom row first, with the transforms that give
// IMG_Load's pixels for 8-bit RGB and RGBA files.
//
// All of the floors make the same texels at every level as texture_from_image for
// the square power-of-two JPEGs the benchmarks use;
// check_same_texels says so for a given file.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Loader { graphics_util, soil, same_pixel, smallest_first, streamed, stb };

constexpr int STRIP_ROWS = 32;

// Name as used in benchmark names and on gu_peak_memory's command line.
const char *loader_name(Loader loader);
// False if `name` is no loader's name.
bool loader_from_name(const std::string &name, Loader &loader);
// Whether this build can run the loader (SOIL is optional).
bool loader_available(Loader loader);

// Memory a loader keeps from one call to the next when a caller hands the
// same one back (the benchmark loops do; the memory measure does not).
struct LoaderBuffers {
  std::vector<std::uint32_t> rgba;    // decoded image, bottom row first
  std::vector<std::uint32_t> chain;   // every level below 0
  std::vector<std::uint32_t> strips;  // one strip a level
};

// Makes a texture from `path` with `loader`, bound to GL_TEXTURE_2D with the
// filters texture_from_image sets; 0 on failure (a message on stderr for the
// bench's own loaders).
GLuint load_texture(Loader loader, const std::string &path, bool mipmaps, LoaderBuffers &buffers);

// The floors' decoding alone: the image as RGBA rows, bottom row first, in
// buffers.rgba.
bool decode_alone(const std::string &path, LoaderBuffers &buffers);

// Draws one quad over the viewport with `texture` (minified, so that the
// mipmap levels are sampled) and waits for it: a texture's first use.
void draw_with(GLuint texture);

// Chooses the libjpeg settings that reproduce IMG_Load's pixels for `path`
// and, if `say_which`, names them on stderr; false (with a message) when none
// does.
bool choose_decoder_settings(const std::string &path, bool say_which);

// Whether `loader` makes the same texels as texture_from_image at every
// level for `path`.
bool check_same_texels(Loader loader, const std::string &path, bool mipmaps);

}  // namespace bench
