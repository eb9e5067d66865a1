/*
 * Loads image files into OpenGL textures in several ways and checks their texels against those of
 * texture_from_image. load_texture picks the loader: some hand the path to a library, others
 * decode to RGBA words, bottom row first, and send the levels themselves. Of those, load_decoded
 * and load_stb share upload_with_chain, while load_streamed passes bands of rows down the levels.
 * The vectors in LoaderBuffers grow when needed and are not shrunk, so repeated loads reuse them.
 * choose_decoder_settings sets the libjpeg options that later JPEG decodes use, so it has to run
 * first where matching pixels matter.
 */
#include "floors/texture_floors.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "floors/libpng_decode.h"
#include "graphics_util.h"
#include "pixel_rows.h"
#include "stb_image.h"
#ifdef GU_BENCH_HAVE_SOIL
#include <SOIL.h>
#endif

namespace bench {

namespace {

// Red is the lowest byte of a word, and code below copies a pixel's bytes into the low end of a
// Uint32.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA words assume little endian");

// ---- Decoding with libjpeg ---------------------------------------------------

struct DecodeSettings {
  J_DCT_METHOD dct = JDCT_ISLOW;
  boolean fancy_upsampling = TRUE;
};
// Shared by every JPEG decode through decode_direct; it holds libjpeg's own defaults until
// choose_decoder_settings finds a match.
DecodeSettings decoder_settings;

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

// Decodes `path` into `rgba` as RGBA words, bottom row first.
bool decode_rgba_bottom_first(const std::string &path, const DecodeSettings &settings,
                              std::vector<std::uint32_t> &rgba, int &width, int &height) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  // Has to come after jpeg_read_header, which fills in defaults, and before jpeg_start_decompress,
  // which fixes the output. JCS_EXT_RGBA is libjpeg-turbo's four-byte format, with alpha set to
  // 255.
  info.out_color_space = JCS_EXT_RGBA;
  info.dct_method = settings.dct;
  info.do_fancy_upsampling = settings.fancy_upsampling;
  jpeg_start_decompress(&info);
  width = int(info.output_width);
  height = int(info.output_height);
  const std::size_t count = std::size_t(width) * height;
  // A vector left larger by an earlier image keeps its size, so callers must go by width and
  // height, not by size().
  if (rgba.size() < count) rgba.resize(count);
  while (info.output_scanline < info.output_height) {
    // Scanlines arrive top first: in an image 480 high, scanline 0 is written to row 479 and
    // scanline 479 to row 0.
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(&rgba[(height - 1 - std::size_t(info.output_scanline)) * width]);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// IMG_Load's pixels as RGBA words, bottom row first, for the settings check.
bool sdl_image_rgba_bottom_first(const std::string &path, std::vector<std::uint32_t> &rgba) {
  SDL_Surface *loaded = IMG_Load(path.c_str());
  if (!loaded) return false;
  const int width = loaded->w, height = loaded->h;
  rgba.assign(std::size_t(width) * height, 0);
  SDL_LockSurface(loaded);
  const int bpp = loaded->format->BytesPerPixel;
  for (int y = 0; y < height; ++y) {
    const auto *row =
        static_cast<const std::uint8_t *>(loaded->pixels) + std::size_t(y) * loaded->pitch;
    for (int x = 0; x < width; ++x) {
      Uint32 pixel = 0;
      // Copies only the pixel's own bytes, so 1 to 4 bytes a pixel all work; for a palette surface
      // the value is an index that SDL_GetRGBA looks up.
      std::memcpy(&pixel, row + x * bpp, std::size_t(bpp));
      auto *p = reinterpret_cast<std::uint8_t *>(&rgba[std::size_t(height - 1 - y) * width + x]);
      SDL_GetRGBA(pixel, loaded->format, &p[0], &p[1], &p[2], &p[3]);
    }
  }
  SDL_UnlockSurface(loaded);
  SDL_FreeSurface(loaded);
  return true;
}

// ---- The exact box chain (GLU's arithmetic for power-of-two sizes) ---------

std::uint32_t box4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  constexpr std::uint32_t m = 0x00FF00FFu;
  // Averages two channels per word in 16-bit lanes. Four bytes and the rounding 2 add up to at
  // most 1022, so no lane carries into the next. Channel values 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
  const std::uint32_t lo = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
  const std::uint32_t hi = (a >> 8 & m) + (b >> 8 & m) + (c >> 8 & m) + (d >> 8 & m) + 0x00020002u;
  return (lo >> 2 & m) | (hi >> 2 & m) << 8;
}

// Unlike box4 this adds no rounding term, so halves go down: 1 and 2 give 3 >> 1 = 1. The mask
// after the shift drops the bit that falls out of the upper lane.
std::uint32_t box2(std::uint32_t a, std::uint32_t b) {
  constexpr std::uint32_t m = 0x00FF00FFu;
  return (((a & m) + (b & m)) >> 1 & m) | (((a >> 8 & m) + (b >> 8 & m)) >> 1 & m) << 8;
}

int half(int n) {
  return n > 1 ? n / 2 : 1;
}

// `rows` rows of a level `width` wide (both even unless 1) -> the rows they
// make one level down: 2 x 2 averages, or pairs once a side is 1.
void halve_rows(const std::uint32_t *src, int width, int rows, std::uint32_t *dst) {
  if (width > 1 && rows > 1) {
    for (int y = 0; y < rows / 2; ++y) {
      const std::uint32_t *top = src + std::size_t(2 * y) * width, *bottom = top + width;
      for (int x = 0; x < width / 2; ++x)
        *dst++ = box4(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
    }
  } else if (rows > 1) {
    for (int y = 0; y < rows / 2; ++y) dst[y] = box2(src[2 * y], src[2 * y + 1]);
  } else {
    for (int x = 0; x < width / 2; ++x) dst[x] = box2(src[2 * x], src[2 * x + 1]);
  }
}

// Counts level 0 too: 8 x 2 goes on to 4 x 1, 2 x 1 and 1 x 1, which makes 4.
int level_count(int width, int height) {
  int levels = 1;
  for (; width > 1 || height > 1; ++levels) {
    width = half(width);
    height = half(height);
  }
  return levels;
}

// Every level below 0 of `level0`, one after another in `chain`; the start
// of each level (level 0 included, in `level0`) goes to `starts`.
void build_chain(const std::uint32_t *level0, int width, int height,
                 std::vector<std::uint32_t> &chain, std::vector<const std::uint32_t *> &starts) {
  std::size_t total = 0;
  for (int w = width, h = height; w > 1 || h > 1;) {
    w = half(w);
    h = half(h);
    total += std::size_t(w) * h;
  }
  // The full size is set before any level is made, because `starts` keeps pointers into the vector
  // and a later growth could move it. An 8 x 2 image needs 4 + 2 + 1 = 7 words.
  if (chain.size() < total) chain.resize(total);
  starts.assign(1, level0);
  std::uint32_t *next = chain.data();
  for (int w = width, h = height; w > 1 || h > 1;) {
    halve_rows(starts.back(), w, h, next);
    w = half(w);
    h = half(h);
    starts.push_back(next);
    next += std::size_t(w) * h;
  }
}

// Without mipmaps the minifying filter must be changed, as OpenGL's default expects a full chain
// and a texture with level 0 alone would count as incomplete.
void set_filters(bool mipmaps) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

GLuint new_bound_texture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  return name;
}

// ---- The loaders -----------------------------------------------------------

bool is_png(const std::string &path) {
  // Case matters and the name needs something before the ending; decode_direct takes every other
  // path for a JPEG.
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

// libpng straight into RGBA rows, bottom row first.
bool decode_png_bottom_first(const std::string &path, std::vector<std::uint32_t> &rgba, int &width,
                             int &height) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::string why;
  return decode_png_with_libpng(bytes.data(), bytes.size(), rgba, width, height, why);
}

bool decode_direct(const std::string &path, std::vector<std::uint32_t> &rgba, int &width,
                   int &height) {
  return is_png(path) ? decode_png_bottom_first(path, rgba, width, height)
                      : decode_rgba_bottom_first(path, decoder_settings, rgba, width, height);
}

// Level 0 from `rgba` (bottom row first) and, with mipmaps, the exact chain:
// every level sent as soon as it is made, largest first, or all of them from
// the smallest up.
GLuint upload_with_chain(const std::uint32_t *rgba, int width, int height, bool mipmaps,
                         bool smallest_first, LoaderBuffers &buffers);

GLuint load_decoded(const std::string &path, bool mipmaps, bool smallest_first,
                    LoaderBuffers &buffers) {
  int width = 0, height = 0;
  if (!decode_direct(path, buffers.rgba, width, height)) {
    std::fprintf(stderr, "gu_bench: cannot decode %s\n", path.c_str());
    return 0;
  }
  return upload_with_chain(buffers.rgba.data(), width, height, mipmaps, smallest_first, buffers);
}

// stb_image's own decoder (flipped as it loads), then the same upload.
GLuint load_stb(const std::string &path, bool mipmaps, LoaderBuffers &buffers) {
  // A global setting of stb_image that puts the bottom row first, as upload_with_chain expects.
  // The 4 passed to stbi_load asks for RGBA whatever the file holds.
  stbi_set_flip_vertically_on_load(1);
  int width = 0, height = 0, channels = 0;
  stbi_uc *pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!pixels) {
    std::fprintf(stderr, "gu_bench: stb_image %s: %s\n", path.c_str(), stbi_failure_reason());
    return 0;
  }
  const GLuint name = upload_with_chain(reinterpret_cast<const std::uint32_t *>(pixels), width,
                                        height, mipmaps, false, buffers);
  stbi_image_free(pixels);
  return name;
}

GLuint upload_with_chain(const std::uint32_t *rgba, int width, int height, bool mipmaps,
                         bool smallest_first, LoaderBuffers &buffers) {
  const GLuint name = new_bound_texture();
  if (!mipmaps) {
    // Internal format 4 is the old component count and stands for RGBA.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    set_filters(false);
    return name;
  }
  std::vector<const std::uint32_t *> starts;
  if (smallest_first) {
    build_chain(rgba, width, height, buffers.chain, starts);
    set_filters(true);
    for (int level = int(starts.size()) - 1; level >= 0; --level)
      glTexImage2D(GL_TEXTURE_2D, level, 4, std::max(1, width >> level),
                   std::max(1, height >> level), 0, GL_RGBA, GL_UNSIGNED_BYTE, starts[level]);
    return name;
  }
  // Largest first, each level sent as soon as it is made.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Makes all the lower levels in one call, after level 0 has been sent; the loop starts at 1 for
  // that reason.
  build_chain(rgba, width, height, buffers.chain, starts);
  for (int level = 1; level < int(starts.size()); ++level)
    glTexImage2D(GL_TEXTURE_2D, level, 4, std::max(1, width >> level), std::max(1, height >> level),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, starts[level]);
  set_filters(true);
  return name;
}

// One strip a level: the rows of one band of STRIP_ROWS rows (fewer for
// levels lower than that), bottom row first, as glTexSubImage2D takes them.
struct LevelStrip {
  int width, height, band_rows;
  std::uint32_t *rows;
};

// The band of `level` that starts at row `band_start` is complete: sends it
// and halves it into the next level's strip, sending that too once its own
// band is complete.
void band_complete(std::vector<LevelStrip> &levels, std::size_t level, int band_start,
                   bool mipmaps) {
  const LevelStrip &strip = levels[level];
  glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, band_start, strip.width, strip.band_rows, GL_RGBA,
                  GL_UNSIGNED_BYTE, strip.rows);
  if (!mipmaps || level + 1 == levels.size()) return;
  const LevelStrip &next = levels[level + 1];
  // Two rows make one, so the band lands at half its height in the next level; a level one row
  // high feeds row 0 and only its width halves.
  const int next_row = strip.height > 1 ? band_start / 2 : 0;
  // Rounds down to the start of the band that holds next_row. With bands of 16 rows, the band at
  // 48 gives row 24, in the band from 16, and fills its upper half from offset 8.
  const int next_band_start = next_row / next.band_rows * next.band_rows;
  halve_rows(strip.rows, strip.width, strip.band_rows,
             next.rows + std::size_t(next_row - next_band_start) * next.width);
  // Bands arrive from the highest row down, so the next band is full once its lowest rows are in:
  // after 48, the band at 32 gives row 16 and sends the next level's band from 16. The recursion
  // ends at a band still waiting or at the last level.
  if (next_row == next_band_start) band_complete(levels, level + 1, next_band_start, mipmaps);
}

GLuint load_streamed(const std::string &path, bool mipmaps, LoaderBuffers &buffers) {
  SDL_Surface *loaded = IMG_Load(path.c_str());
  if (!loaded) {
    std::fprintf(stderr, "gu_bench: IMG_Load %s: %s\n", path.c_str(), IMG_GetError());
    return 0;
  }
  const SDL_PixelFormat &f = *loaded->format;
  // On a little-endian machine these masks mean the bytes R, G, B in that order, the one layout
  // handled below.
  if (f.BytesPerPixel != 3 || f.Rmask != 0x0000FF || f.Gmask != 0x00FF00 || f.Bmask != 0xFF0000) {
    std::fprintf(stderr, "gu_bench: %s is not 24-bit RGB\n", path.c_str());
    SDL_FreeSurface(loaded);
    return 0;
  }
  const int width = loaded->w, height = loaded->h;
  const int levels = mipmaps ? level_count(width, height) : 1;
  std::vector<LevelStrip> strips;
  std::size_t strip_words = 0;
  for (int level = 0, w = width, h = height; level < levels; ++level, w = half(w), h = half(h)) {
    strips.push_back({w, h, std::min(STRIP_ROWS, h), nullptr});
    strip_words += std::size_t(w) * strips.back().band_rows;
  }
  if (buffers.strips.size() < strip_words) buffers.strips.resize(strip_words);
  std::uint32_t *next = buffers.strips.data();
  for (LevelStrip &strip : strips) {
    strip.rows = next;
    next += std::size_t(strip.width) * strip.band_rows;
  }

  const GLuint name = new_bound_texture();
  set_filters(mipmaps);
  // Gives every level its size without data, since glTexSubImage2D can only fill levels that
  // already exist.
  for (int level = levels - 1; level >= 0; --level)
    glTexImage2D(GL_TEXTURE_2D, level, 4, strips[level].width, strips[level].height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);

  SDL_LockSurface(loaded);
  const bool ssse3 = gu::cpu_has_ssse3();
  const int band_rows = strips[0].band_rows;
  for (int y = 0; y < height; ++y) {
    const int row = height - 1 - y;  // texture rows run bottom up
    const int band_start = row / band_rows * band_rows;
    const auto *s =
        static_cast<const std::uint8_t *>(loaded->pixels) + std::size_t(y) * loaded->pitch;
    auto *d =
        reinterpret_cast<std::uint8_t *>(strips[0].rows + std::size_t(row - band_start) * width);
    if (ssse3)
      gu::rgb_row_ssse3(s, d, width);
    else
      gu::rgb_row(s, d, width);
    // Rows fill a band from its top down, so its first row is written last and the strip can then
    // be sent and reused for the band below.
    if (row == band_start) band_complete(strips, 0, band_start, mipmaps);
  }
  SDL_UnlockSurface(loaded);
  SDL_FreeSurface(loaded);
  return name;
}

#ifdef GU_BENCH_HAVE_SOIL
GLuint load_soil(const std::string &path, bool mipmaps) {
  const unsigned flags =
      unsigned(SOIL_FLAG_INVERT_Y) | (mipmaps ? unsigned(SOIL_FLAG_MIPMAPS) : 0u);
  return SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, flags);
}
#endif

}  // namespace

const char *loader_name(Loader loader) {
  switch (loader) {
    case Loader::graphics_util:
      return "graphics_util";
    case Loader::soil:
      return "soil";
    case Loader::same_pixel:
      return "same_pixel";
    case Loader::smallest_first:
      return "smallest_first";
    case Loader::streamed:
      return "streamed";
    case Loader::stb:
      return "stb";
  }
  return "?";
}

// A new Loader value must be added to this list too, or its name is not found; an unknown name
// leaves `loader` unchanged.
bool loader_from_name(const std::string &name, Loader &loader) {
  for (Loader l : {Loader::graphics_util, Loader::soil, Loader::same_pixel, Loader::smallest_first,
                   Loader::streamed, Loader::stb})
    if (name == loader_name(l)) {
      loader = l;
      return true;
    }
  return false;
}

bool loader_available(Loader loader) {
#ifdef GU_BENCH_HAVE_SOIL
  (void)loader;
  return true;
#else
  return loader != Loader::soil;
#endif
}

GLuint load_texture(Loader loader, const std::string &path, bool mipmaps, LoaderBuffers &buffers) {
  switch (loader) {
    case Loader::graphics_util:
      return texture_from_image(path.c_str(), mipmaps);
    case Loader::soil:
#ifdef GU_BENCH_HAVE_SOIL
      return load_soil(path, mipmaps);
#else
      return 0;
#endif
    case Loader::same_pixel:
      return load_decoded(path, mipmaps, false, buffers);
    case Loader::smallest_first:
      return load_decoded(path, mipmaps, true, buffers);
    case Loader::streamed:
      return load_streamed(path, mipmaps, buffers);
    case Loader::stb:
      return load_stb(path, mipmaps, buffers);
  }
  return 0;
}

// Decodes by the same route as same_pixel and smallest_first but touches no texture, so it gives
// the decoding share of their work.
bool decode_alone(const std::string &path, LoaderBuffers &buffers) {
  int width = 0, height = 0;
  return decode_direct(path, buffers.rgba, width, height);
}

// Covers the viewport with one textured quad: with both matrices at identity, -1 to 1 spans it.
// The closing glFinish waits for the drawing, so texture work the driver has put off is done too.
// The matrix mode is left at GL_MODELVIEW, since the pushed attributes do not include it.
void draw_with(GLuint texture) {
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  glFinish();
}

// Tries the four settings in order, libjpeg's defaults first, and keeps the first whose decode of
// `path` equals IMG_Load's pixels word for word. Without a match, decoder_settings stays as it was
// and the result is false.
bool choose_decoder_settings(const std::string &path, bool say_which) {
  std::vector<std::uint32_t> reference, decoded;
  if (!sdl_image_rgba_bottom_first(path, reference)) return false;
  const DecodeSettings candidates[] = {
      {JDCT_ISLOW, TRUE}, {JDCT_IFAST, TRUE}, {JDCT_ISLOW, FALSE}, {JDCT_IFAST, FALSE}};
  for (const DecodeSettings &candidate : candidates) {
    int width = 0, height = 0;
    // Emptied so that the decode resizes it to exactly this image; comparing the vectors also
    // compares their sizes.
    decoded.clear();
    if (decode_rgba_bottom_first(path, candidate, decoded, width, height) && decoded == reference) {
      decoder_settings = candidate;
      if (say_which)
        std::fprintf(stderr,
                     "gu_bench: libjpeg gives IMG_Load's pixels with dct %s, %s upsampling\n",
                     candidate.dct == JDCT_ISLOW ? "islow" : "ifast",
                     candidate.fancy_upsampling ? "fancy" : "plain");
      return true;
    }
  }
  std::fprintf(stderr, "gu_bench: no libjpeg setting reproduces IMG_Load's pixels\n");
  return false;
}

bool check_same_texels(Loader loader, const std::string &path, bool mipmaps) {
  LoaderBuffers buffers;
  GLuint names[2] = {texture_from_image(path.c_str(), mipmaps), 0};
  names[1] = load_texture(loader, path, mipmaps, buffers);
  bool same = names[0] != 0 && names[1] != 0;
  std::vector<std::uint32_t> a, b;
  GLint width = 0, height = 0;
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  const int levels = mipmaps ? level_count(width, height) : 1;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (int level = 0; level < levels && same; ++level) {
    const std::size_t count =
        std::size_t(std::max(1, width >> level)) * std::max(1, height >> level);
    // Different fillings, 0 and 1, so that a read that writes nothing leaves a and b unequal.
    a.assign(count, 0);
    b.assign(count, 1);
    for (int i = 0; i < 2; ++i) {
      GLint w = 0, h = 0;
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
      // The read is skipped on a size mismatch, as a and b hold exactly `count` texels.
      if (std::size_t(w) * std::size_t(h) != count) same = false;
      if (same)
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, i ? b.data() : a.data());
    }
    same = same && a == b;
  }
  if (same && mipmaps) {
    // No level past the chain's last.
    GLint beyond = 0;
    // names[1] is still bound from the loop, so this asks the checked loader's texture; a level
    // that was never given has width 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &beyond);
    same = beyond == 0;
  }
  glPopClientAttrib();
  glDeleteTextures(2, names);
  return same;
}

}  // namespace bench
