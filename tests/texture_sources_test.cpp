// Textures from other sources than a file name.
// texture_from_surface: every kind of surface SDL 1.2 blits gives, level by
// level, the texture texture_from_image makes of a file of the same pixels;
// the caller's surface is left as it was (pixels, palette, key, flags, lock
// count), locked by the caller or not; the caller's unpack state and binding
// come back; surfaces without usable pixels are refused.
// texture_from_rw: the bytes of a file of every format the reader takes
// from a stream give, from memory and from a file stream, the texture of the
// file; reads never ask past a stream's end; SDL's freesrc convention on
// every path (a stream cut short: bad_inputs_test's table of image files).
// Every maker, these two and the file ones: refused while a display list is
// being compiled, before anything is read. Real window, real files.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "test_support.h"
#include "watched_stream.h"

#ifndef FORMATS_DIR
#error "FORMATS_DIR must name the folder of the format fixtures"
#endif

namespace {

using gut::Image;
using gut::Rgba;
using gut::watched_stream;
using gut::WatchedStream;

// Every level of two textures agrees, texel for texel, and the minifying
// filter is the one the mipmap flag asks for.
::testing::AssertionResult same_textures(GLuint expected, GLuint actual, bool mipmaps,
                                         const std::string &name) {
  if (expected == 0 || actual == 0) return ::testing::AssertionFailure() << "no texture";
  const gut::TextureContents got = gut::read_texture(actual);
  auto result = gut::same_texture(gut::read_texture(expected), got);
  if (!result) return result << " (" << name << ")";
  if (got.parameters[0] != (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR))
    return ::testing::AssertionFailure() << "minifying filter " << got.parameters[0];
  return ::testing::AssertionSuccess();
}

// ---- Surfaces and the files of their pixels ------------------------------

// A pixel value for (x, y) that differs along rows and columns; `bits` wide.
Uint32 pattern_value(int x, int y, int bits) {
  const Uint32 v = Uint32(x * 2654435761u) ^ Uint32((y + 1) * 40503u) ^ Uint32(x * y * 7919u);
  return bits >= 32 ? v : v & ((Uint32(1) << bits) - 1);
}

void put_pixel(SDL_Surface *s, int x, int y, Uint32 value) {
  Uint8 *row = static_cast<Uint8 *>(s->pixels) + std::size_t(y) * s->pitch;
  const int bits = s->format->BitsPerPixel;
  if (bits < 8) {
    // Packed most significant bits first, as SDL 1.2 reads them.
    const int per_byte = 8 / bits, shift = 8 - bits * (x % per_byte + 1);
    Uint8 &byte = row[x / per_byte];
    byte = Uint8((byte & ~(((1 << bits) - 1) << shift)) | (value << shift));
    return;
  }
  gut::write_pixel_value(row + std::size_t(x) * s->format->BytesPerPixel, s->format->BytesPerPixel,
                         value);
}

Uint32 get_pixel(const SDL_Surface *s, int x, int y) {
  const Uint8 *row = static_cast<const Uint8 *>(s->pixels) + std::size_t(y) * s->pitch;
  const int bits = s->format->BitsPerPixel;
  if (bits < 8) {
    const int per_byte = 8 / bits, shift = 8 - bits * (x % per_byte + 1);
    return (row[x / per_byte] >> shift) & ((1 << bits) - 1);
  }
  return gut::read_pixel_value(row + std::size_t(x) * s->format->BytesPerPixel,
                               s->format->BytesPerPixel);
}

struct SurfaceKind {
  const char *name;
  int bits;
  Uint32 masks[4];  // R, G, B, A; 0 for a palette
  enum Extra { none, colour_key, colour_key_rle, surface_alpha } extra;
};

void PrintTo(const SurfaceKind &k, std::ostream *os) {
  *os << k.name;
}

// SDL_ttf's three: Solid is 8-bit with a colour key on index 0, Shaded
// 8-bit without one, Blended 32-bit ARGB (A 0xFF000000, R 0x00FF0000).
const SurfaceKind SURFACE_KINDS[] = {
    {"palette_8", 8, {}, SurfaceKind::none},
    {"palette_4", 4, {}, SurfaceKind::none},
    {"palette_2", 2, {}, SurfaceKind::none},
    {"palette_1", 1, {}, SurfaceKind::none},
    {"palette_8_colour_key", 8, {}, SurfaceKind::colour_key},
    {"palette_8_colour_key_rle", 8, {}, SurfaceKind::colour_key_rle},
    {"palette_8_surface_alpha", 8, {}, SurfaceKind::surface_alpha},
    {"rgb_555", 15, {0x7C00, 0x03E0, 0x001F, 0}, SurfaceKind::none},
    {"rgb_565", 16, {0xF800, 0x07E0, 0x001F, 0}, SurfaceKind::none},
    {"bgr_24", 24, {0xFF0000, 0x00FF00, 0x0000FF, 0}, SurfaceKind::none},
    {"rgb_24", 24, {0x0000FF, 0x00FF00, 0xFF0000, 0}, SurfaceKind::none},
    {"bgr_24_colour_key", 24, {0xFF0000, 0x00FF00, 0x0000FF, 0}, SurfaceKind::colour_key},
    {"bgr_24_surface_alpha", 24, {0xFF0000, 0x00FF00, 0x0000FF, 0}, SurfaceKind::surface_alpha},
    {"xrgb_32", 32, {0xFF0000, 0x00FF00, 0x0000FF, 0}, SurfaceKind::none},
    {"argb_32", 32, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u}, SurfaceKind::none},
    {"abgr_32", 32, {0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000u}, SurfaceKind::none},
    {"rgba_32", 32, {0xFF000000u, 0xFF0000, 0xFF00, 0xFF}, SurfaceKind::none},
    {"argb_32_surface_alpha",
     32,
     {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u},
     SurfaceKind::surface_alpha},
    {"xrgb_32_colour_key", 32, {0xFF0000, 0x00FF00, 0x0000FF, 0}, SurfaceKind::colour_key},
};

const SurfaceKind &kind_named(const std::string &name) {
  for (const SurfaceKind &k : SURFACE_KINDS)
    if (name == k.name) return k;
  return SURFACE_KINDS[0];
}

// A software surface of the kind, width x height, patterned; a palette of
// distinct colours whose unused bytes are not 255. The key is the value of
// pixel (1, 0); the surface alpha 96.
SDL_Surface *make_surface(const SurfaceKind &k, int width, int height) {
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, k.bits, k.masks[0],
                                        k.masks[1], k.masks[2], k.masks[3]);
  if (!s) return nullptr;
  if (s->format->palette) {
    std::vector<SDL_Color> colours(std::size_t(1) << k.bits);
    for (std::size_t i = 0; i < colours.size(); ++i)
      colours[i] = SDL_Color{Uint8(i * 37 + 5), Uint8(255 - i * 11), Uint8(i * i + 3), Uint8(i)};
    SDL_SetColors(s, colours.data(), 0, int(colours.size()));
  }
  const int value_bits = k.bits == 15 ? 16 : k.bits;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put_pixel(s, x, y, pattern_value(x, y, value_bits));
  if (k.extra == SurfaceKind::colour_key || k.extra == SurfaceKind::colour_key_rle) {
    const Uint32 flags =
        SDL_SRCCOLORKEY | (k.extra == SurfaceKind::colour_key_rle ? SDL_RLEACCEL : 0);
    SDL_SetColorKey(s, flags, get_pixel(s, 1, 0));
  }
  if (k.extra == SurfaceKind::surface_alpha) SDL_SetAlpha(s, SDL_SRCALPHA, 96);
  if (k.extra == SurfaceKind::colour_key_rle) {
    // One blit encodes the surface's runs.
    SDL_Surface *target =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    SDL_BlitSurface(s, nullptr, target, nullptr);
    SDL_FreeSurface(target);
  }
  return s;
}

// A 16-bit BMP of the surface's pixels, with its colour masks (BI_BITFIELDS),
// which SDL_image loads as a surface of the same format.
void write_bmp_16(const std::string &path, SDL_Surface *s) {
  const std::size_t row_bytes = (std::size_t(s->w) * 2 + 3) / 4 * 4;
  std::string file(14 + 40 + 12 + row_bytes * std::size_t(s->h), '\0');
  const auto put32 = [&file](std::size_t at, Uint32 v) {
    for (int i = 0; i < 4; ++i) file[at + i] = char(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, Uint32(file.size()));
  put32(10, 14 + 40 + 12);
  put32(14, 40);
  put32(18, Uint32(s->w));
  put32(22, Uint32(s->h));
  put32(26, 1 | 16 << 16);  // planes, bits per pixel
  put32(30, 3);             // BI_BITFIELDS
  put32(54, s->format->Rmask);
  put32(58, s->format->Gmask);
  put32(62, s->format->Bmask);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Uint32 v = get_pixel(s, x, s->h - 1 - y);
      file[66 + std::size_t(y) * row_bytes + std::size_t(x) * 2] = char(v);
      file[66 + std::size_t(y) * row_bytes + std::size_t(x) * 2 + 1] = char(v >> 8);
    }
  gut::write_file(path, file);
}

// Writes a file of the surface's pixels for texture_from_image: an 8-bit
// BMP with the palette for a paletted surface without a key, a 16-bit BMP of
// the same format for a 15/16-bit one, else an RGBA PNG of the colours SDL
// reads, keyed pixels transparent black, as texture_from_image makes them.
// The surface alpha is a blit setting, not pixel content: it is not in the
// file.
// The extension of that file.
std::string file_extension(const SDL_Surface *s) {
  const bool keyed = (s->flags & SDL_SRCCOLORKEY) != 0;
  return (s->format->palette && !keyed) || s->format->BytesPerPixel == 2 ? ".bmp" : ".png";
}

void write_file_of_pixels(SDL_Surface *s, const std::string &path) {
  const bool keyed = (s->flags & SDL_SRCCOLORKEY) != 0;
  ASSERT_EQ(SDL_LockSurface(s), 0);
  const SDL_PixelFormat &f = *s->format;
  if (f.palette && !keyed) {
    std::vector<Rgba> palette;
    for (int i = 0; i < f.palette->ncolors; ++i) {
      const SDL_Color c = f.palette->colors[i];
      palette.push_back(Rgba{c.r, c.g, c.b, 255});
    }
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) indices.push_back(Uint8(get_pixel(s, x, y)));
    SDL_UnlockSurface(s);
    gut::write_bmp_palette(path, s->w, s->h, palette, indices);
    return;
  }
  if (f.BytesPerPixel == 2) {
    write_bmp_16(path, s);
    SDL_UnlockSurface(s);
    return;
  }
  Image image(s->w, s->h);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Uint32 v = get_pixel(s, x, y);
      Rgba &p = image.at(x, y);
      if (keyed && v == f.colorkey) {
        p = Rgba{0, 0, 0, 0};
      } else if (f.palette) {
        const SDL_Color c = f.palette->colors[v];
        p = Rgba{c.r, c.g, c.b, 255};
      } else {
        SDL_GetRGBA(v, s->format, &p.r, &p.g, &p.b, &p.a);
        if (f.Amask == 0) p.a = 255;
      }
    }
  SDL_UnlockSurface(s);
  gut::write_png_rgba(path, image);
}

// What a caller can see of a surface, to show that it is left as it was.
struct SurfaceState {
  Uint32 flags;
  Uint32 locked;
  Uint32 colorkey;
  Uint8 alpha;
  std::vector<SDL_Color> palette;
  std::vector<Uint32> pixels;

  bool operator==(const SurfaceState &o) const {
    return flags == o.flags && locked == o.locked && colorkey == o.colorkey && alpha == o.alpha &&
           pixels == o.pixels && palette.size() == o.palette.size() &&
           (palette.empty() ||
            std::memcmp(palette.data(), o.palette.data(), palette.size() * sizeof(SDL_Color)) == 0);
  }
};

SurfaceState state_of(SDL_Surface *s) {
  SurfaceState state{s->flags, s->locked, s->format->colorkey, s->format->alpha, {}, {}};
  if (s->format->palette)
    state.palette.assign(s->format->palette->colors,
                         s->format->palette->colors + s->format->palette->ncolors);
  const bool lock = s->locked == 0;
  if (lock) SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) state.pixels.push_back(get_pixel(s, x, y));
  if (lock) SDL_UnlockSurface(s);
  return state;
}

// Whether SDL blits from the surface, which it refuses while the surface is
// locked (a lock the 1.2 structure's `locked` count does not show on
// sdl12-compat).
bool blits(SDL_Surface *s) {
  SDL_Surface *target =
      SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  const bool blitted = target && SDL_BlitSurface(s, nullptr, target, nullptr) == 0;
  if (target) SDL_FreeSurface(target);
  return blitted;
}

class TextureFromSurface : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(gut::open_gl_window(32, 32), nullptr); }
};

// ---- Every kind of surface --------------------------------------------------

struct SizeAndMipmaps {
  int width, height;
  bool mipmaps;
};

// Power-of-two sizes take the loader's own mipmap chain, the others GLU's.
const SizeAndMipmaps SIZES[] = {{16, 8, true}, {13, 7, true}, {13, 7, false}};

class SurfaceKinds : public TextureFromSurface,
                     public ::testing::WithParamInterface<SurfaceKind> {};

TEST_P(SurfaceKinds, GiveTheTextureOfTheSameImageFileAndLeaveTheSurfaceAsItWas) {
  const SurfaceKind &kind = GetParam();
  for (const SizeAndMipmaps &size : SIZES) {
    const std::string name = std::string(kind.name) + "_" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + (size.mipmaps ? "_mipmapped" : "");
    SCOPED_TRACE(name);
    SDL_Surface *surface = make_surface(kind, size.width, size.height);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    const std::string path = gut::scratch_path(name + file_extension(surface));
    write_file_of_pixels(surface, path);
    const SurfaceState before = state_of(surface);
    // (Classic SDL blits no surface of 2 or 4 bits a pixel.)
    const bool blitted_before = blits(surface);

    const GLuint expected = texture_from_image(path.c_str(), size.mipmaps);
    ASSERT_NE(expected, 0u) << SDL_GetError();
    const GLuint actual = texture_from_surface(surface, size.mipmaps);
    ASSERT_NE(actual, 0u) << SDL_GetError();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), actual) << "the new texture is not bound";
    EXPECT_TRUE(same_textures(expected, actual, size.mipmaps, name));
    EXPECT_TRUE(state_of(surface) == before) << "the surface changed";
    EXPECT_EQ(blits(surface), blitted_before) << "the surface was left locked";
    glDeleteTextures(1, &expected);
    glDeleteTextures(1, &actual);
    SDL_FreeSurface(surface);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SurfaceKinds, ::testing::ValuesIn(SURFACE_KINDS),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The caller's lock, unpack state and binding --------------------------------

TEST_F(TextureFromSurface, SurfaceTheCallerLockedIsReadAndStaysLocked) {
  const SurfaceKind kind = kind_named("palette_8");
  SDL_Surface *surface = make_surface(kind, 13, 7);
  ASSERT_NE(surface, nullptr);
  const GLuint unlocked = texture_from_surface(surface, true);
  ASSERT_EQ(SDL_LockSurface(surface), 0);
  const GLuint locked = texture_from_surface(surface, true);
  EXPECT_FALSE(blits(surface)) << "the caller's lock was not kept";
  SDL_UnlockSurface(surface);
  EXPECT_TRUE(blits(surface)) << "the surface was left locked";
  EXPECT_TRUE(same_textures(unlocked, locked, true, "locked"));
  glDeleteTextures(1, &unlocked);
  glDeleteTextures(1, &locked);
  SDL_FreeSurface(surface);
}

TEST_F(TextureFromSurface, CallersUnpackStateAndBindingAreSetAsideAndRestored) {
  SDL_Surface *surface = make_surface(kind_named("argb_32"), 13, 7);
  ASSERT_NE(surface, nullptr);
  const GLuint plain = texture_from_surface(surface, false);
  ASSERT_NE(plain, 0u);
  GLuint sentinel = 0;
  glGenTextures(1, &sentinel);
  glBindTexture(GL_TEXTURE_2D, sentinel);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  const GLuint under_state = texture_from_surface(surface, false);
  GLint alignment = 0, row_length = 0, skip_rows = 0, swap = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
  glGetIntegerv(GL_UNPACK_SWAP_BYTES, &swap);
  EXPECT_EQ(alignment, 8);
  EXPECT_EQ(row_length, 5);
  EXPECT_EQ(skip_rows, 2);
  EXPECT_EQ(swap, GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  EXPECT_TRUE(same_textures(plain, under_state, false, "unpack_state"));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // A refusal leaves the caller's binding.
  glBindTexture(GL_TEXTURE_2D, sentinel);
  EXPECT_EQ(texture_from_surface(nullptr, false), 0u);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), sentinel);
  const GLuint names[] = {plain, under_state, sentinel};
  glDeleteTextures(3, names);
  SDL_FreeSurface(surface);
}

// ---- Refusals --------------------------------------------------------------------

TEST_F(TextureFromSurface, SurfacesWithoutUsablePixelsAreRefusedWithAMessage) {
  SDL_Surface *empty = SDL_CreateRGBSurface(SDL_SWSURFACE, 0, 5, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  // (Made with ordinary masks, then changed: sdl12-compat replaces such
  // masks with its own when it makes a surface.)
  SDL_Surface *scattered_mask =
      SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
  if (scattered_mask) scattered_mask->format->Rmask = 0x00FF00FF;
  std::vector<Uint8> pixels_15(17 * 3, 0x5A), pixels_444(12 * 3, 0xA5);
  SDL_Surface *short_15 =
      SDL_CreateRGBSurfaceFrom(pixels_15.data(), 9, 3, 15, 17, 0x7C00, 0x03E0, 0x001F, 0);
  SDL_Surface *short_444 =
      SDL_CreateRGBSurfaceFrom(pixels_444.data(), 8, 3, 12, 12, 0x0F00, 0x00F0, 0x000F, 0);
  struct Case {
    const char *name;
    SDL_Surface *surface;
  } cases[] = {
      {"null", nullptr},
      {"the OpenGL window's own surface", SDL_GetVideoSurface()},
      {"0 pixels wide", empty},
      {"a colour mask of scattered bits", scattered_mask},
      // Rows whose pixels do not fit the pitch: SDL stores whole bytes a
      // pixel (2 for 15 and 12 bits), so 9 pixels of 15 bits take 18 bytes
      // and 8 of RGB 444 take 16. Classic SDL 1.2 makes such surfaces;
      // sdl12-compat refuses to (NULL, refused too). The pixels are exactly
      // pitch x height bytes, so a read past a row's end leaves the block.
      {"15-bit rows of 18 bytes in a pitch of 17", short_15},
      {"RGB 444 rows of 16 bytes in a pitch of 12", short_444},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SDL_ClearError();
    EXPECT_EQ(texture_from_surface(c.surface, true), 0u);
    EXPECT_EQ(std::string(SDL_GetError()).rfind("texture_from_surface: ", 0), 0u) << SDL_GetError();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  if (empty) SDL_FreeSurface(empty);
  if (short_15) SDL_FreeSurface(short_15);
  if (short_444) SDL_FreeSurface(short_444);
  if (scattered_mask) {
    scattered_mask->format->Rmask = 0x00FF0000;
    SDL_FreeSurface(scattered_mask);
  }
}

// ---- texture_from_rw ---------------------------------------------------------

// One picture in every format the reader reads from a stream (TGA, known by
// its name alone, is not among them).
const char *const FORMAT_FILES[] = {"image.png", "image.jpg",  "image.bmp", "image.gif",
                                    "image.ico", "image.pcx",  "image.pgm", "image.ppm",
                                    "image.tif", "image.webp", "image.xpm", "image.xv"};

std::string format_file(const char *name) {
  return std::string(FORMATS_DIR) + "/" + name;
}

class TextureFromRw : public TextureFromSurface,
                      public ::testing::WithParamInterface<const char *> {};

TEST_P(TextureFromRw, MemoryAndFileStreamsGiveTheTextureOfTheFile) {
  const std::string path = format_file(GetParam());
  const std::string bytes = gut::read_file(path);
  ASSERT_FALSE(bytes.empty());
  for (const bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "mipmapped" : "level 0 only");
    const GLuint from_file = texture_from_image(path.c_str(), mipmaps);
    ASSERT_NE(from_file, 0u) << SDL_GetError();
    const GLuint from_memory =
        texture_from_rw(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, mipmaps);
    ASSERT_NE(from_memory, 0u) << SDL_GetError();
    EXPECT_TRUE(
        same_textures(from_file, from_memory, mipmaps, std::string(GetParam()) + "_memory"));
    const GLuint from_stream = texture_from_rw(SDL_RWFromFile(path.c_str(), "rb"), 1, mipmaps);
    ASSERT_NE(from_stream, 0u) << SDL_GetError();
    EXPECT_TRUE(
        same_textures(from_file, from_stream, mipmaps, std::string(GetParam()) + "_stream"));
    const GLuint names[] = {from_file, from_memory, from_stream};
    glDeleteTextures(3, names);
  }
}

TEST_P(TextureFromRw, ReadsNoFurtherThanTheStreamHoldsFromWhereItStands) {
  const std::string bytes = gut::read_file(format_file(GetParam()));
  const GLuint expected =
      texture_from_rw(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, false);
  ASSERT_NE(expected, 0u) << SDL_GetError();
  // The image after 13 bytes of something else, the stream standing at it.
  WatchedStream w;
  w.bytes = std::string(13, 'z') + bytes;
  SDL_RWops *rw = watched_stream(w);
  ASSERT_NE(rw, nullptr);
  ASSERT_EQ(SDL_RWseek(rw, 13, RW_SEEK_SET), 13);
  const GLuint actual = texture_from_rw(rw, 0, false);
  ASSERT_NE(actual, 0u) << SDL_GetError();
  EXPECT_TRUE(same_textures(expected, actual, false, GetParam()));
  EXPECT_FALSE(w.asked_past_end) << "a read asked for bytes past the end of the stream";
  EXPECT_EQ(w.closes, 0) << "closed without freesrc";
  SDL_RWclose(rw);
  EXPECT_EQ(w.closes, 1);
  const GLuint names[] = {expected, actual};
  glDeleteTextures(2, names);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureFromRw, ::testing::ValuesIn(FORMAT_FILES),
                         [](const auto &info) {
                           std::string name = info.param;
                           return name.substr(name.find('.') + 1);
                         });

// freesrc on the other paths: a stream of no image, an empty one, and none.
TEST_F(TextureFromSurface, TextureFromRwFreesTheStreamOnEveryPathWithFreesrc) {
  for (const char *contents : {"not an image at all", ""}) {
    for (const int freesrc : {0, 1}) {
      SCOPED_TRACE(std::string("\"") + contents + "\", freesrc " + std::to_string(freesrc));
      WatchedStream w;
      w.bytes = contents;
      SDL_RWops *rw = watched_stream(w);
      ASSERT_NE(rw, nullptr);
      SDL_ClearError();
      EXPECT_EQ(texture_from_rw(rw, freesrc, false), 0u);
      EXPECT_EQ(std::string(SDL_GetError()).rfind("texture_from_rw: ", 0), 0u) << SDL_GetError();
      EXPECT_EQ(w.closes, freesrc);
      if (!freesrc) SDL_RWclose(rw);
    }
  }
  SDL_ClearError();
  EXPECT_EQ(texture_from_rw(nullptr, 1, false), 0u);
  EXPECT_EQ(std::string(SDL_GetError()).rfind("texture_from_rw: ", 0), 0u) << SDL_GetError();
}

// A stream is input like a file's bytes: a read that reports more than it
// was asked for, or a negative count, is a failed read, never bytes.
TEST_F(TextureFromSurface, TextureFromRwRefusesStreamsWhoseReadsMiscount) {
  const struct {
    const char *name;
    int count_shift;
    const char *says;
  } cases[] = {
      {"more than asked", 5000, "were asked"},
      {"one more than asked", 1, "were asked"},
      {"a negative count", -100000, ""},
  };
  for (const char *file : {"image.png", "image.bmp"}) {
    const std::string bytes = gut::read_file(format_file(file));
    ASSERT_FALSE(bytes.empty()) << file;
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(file) + ", " + c.name);
      WatchedStream w;
      w.bytes = bytes;
      w.count_shift = c.count_shift;
      SDL_RWops *rw = watched_stream(w);
      ASSERT_NE(rw, nullptr);
      SDL_ClearError();
      EXPECT_EQ(texture_from_rw(rw, 1, false), 0u);
      const std::string error = SDL_GetError();
      EXPECT_EQ(error.rfind("texture_from_rw: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_EQ(w.closes, 1);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
}

// ---- Every maker, while a display list is being compiled ---------------------

class TextureMakers : public TextureFromSurface {};

// Inside glNewList ... glEndList the uploads would be compiled into the list
// instead of filling the texture. Every maker refuses before it reads
// anything, in either list mode: 0 (-1 for the batch, whose names are all
// set to 0, however few files it is given), the message naming the maker
// and the list, no texture name taken, the binding as it was, nothing left
// in the list; a stream given with freesrc is closed all the same. Outside
// the list the same calls make their textures, so the refusal is the list's.
TEST_F(TextureMakers, RefuseWhileADisplayListIsCompiled) {
  const std::string path = gut::scratch_path("image.png");
  gut::write_png_rgba(path, Image(8, 4, gut::GREEN));
  const std::string bytes = gut::read_file(path);
  SDL_Surface *surface = make_surface(kind_named("argb_32"), 8, 4);
  ASSERT_NE(surface, nullptr);
  const char *const paths[] = {path.c_str(), path.c_str(), path.c_str()};

  // One call of a maker: its result, and the names it gave in `made`.
  using Call = std::function<long(bool mipmaps, std::vector<GLuint> &made)>;
  struct Maker {
    const char *name;
    const char *function;
    long refused;  // what it gives when it refuses
    bool batch;    // gives a count of textures rather than a name
    Call call;
  };
  const Maker makers[] = {
      {"texture_from_image", "texture_from_image", 0, false,
       [&](bool mipmaps, std::vector<GLuint> &made) {
         made = {texture_from_image(path.c_str(), mipmaps)};
         return long(made[0]);
       }},
      {"texture_from_surface", "texture_from_surface", 0, false,
       [&](bool mipmaps, std::vector<GLuint> &made) {
         made = {texture_from_surface(surface, mipmaps)};
         return long(made[0]);
       }},
      {"texture_from_rw", "texture_from_rw", 0, false,
       [&](bool mipmaps, std::vector<GLuint> &made) {
         WatchedStream w;
         w.bytes = bytes;
         SDL_RWops *rw = watched_stream(w);
         EXPECT_NE(rw, nullptr);
         made = {texture_from_rw(rw, 1, mipmaps)};
         EXPECT_EQ(w.closes, 1) << "freesrc: the stream must be closed once";
         if (made[0] == 0) {
           EXPECT_EQ(w.at, 0u) << "refused after reading from the stream";
         }
         return long(made[0]);
       }},
      {"textures_from_images", "textures_from_images", -1, true,
       [&](bool mipmaps, std::vector<GLuint> &made) {
         made.assign(3, 777u);  // no names: each must be set
         return long(textures_from_images(paths, 3, mipmaps, made.data()));
       }},
      {"textures_from_images_of_no_files", "textures_from_images", -1, true,
       [&](bool mipmaps, std::vector<GLuint> &made) {
         made.clear();
         return long(textures_from_images(paths, 0, mipmaps, nullptr));
       }},
  };

  const GLuint sentinel = gut::bind_sentinel_texture();
  for (const Maker &maker : makers)
    for (const GLenum mode : {GLenum(GL_COMPILE), GLenum(GL_COMPILE_AND_EXECUTE)})
      for (const bool mipmaps : {false, true}) {
        SCOPED_TRACE(std::string(maker.name) +
                     (mode == GL_COMPILE ? ", GL_COMPILE" : ", GL_COMPILE_AND_EXECUTE") +
                     (mipmaps ? ", with mipmaps" : ", without mipmaps"));
        // The names glGenTextures would give next (a few, for the batch).
        GLuint next = 0;
        glGenTextures(1, &next);
        glDeleteTextures(1, &next);
        const GLuint list = glGenLists(1);
        ASSERT_NE(list, 0u);
        SDL_ClearError();
        glNewList(list, mode);
        std::vector<GLuint> made;
        const long result = maker.call(mipmaps, made);
        const std::string message = SDL_GetError();
        glEndList();
        glCallList(list);  // runs whatever a maker left in the list
        EXPECT_EQ(result, maker.refused);
        EXPECT_EQ(made, std::vector<GLuint>(made.size(), 0u));
        EXPECT_EQ(message, std::string(maker.function) +
                               ": cannot make a texture while display list " +
                               std::to_string(list) +
                               " is being compiled (between glNewList and glEndList)");
        for (GLuint name = next; name < next + 4; ++name)
          EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " was made";
        EXPECT_EQ(gut::bound_texture(), GLint(sentinel));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteLists(list, 1);
      }

  for (const Maker &maker : makers) {
    SCOPED_TRACE(std::string(maker.name) + " outside a list");
    std::vector<GLuint> made;
    const long result = maker.call(true, made);
    EXPECT_EQ(result, maker.batch ? long(made.size()) : long(made[0])) << SDL_GetError();
    for (const GLuint name : made) EXPECT_NE(name, 0u) << SDL_GetError();
    if (!made.empty()) glDeleteTextures(GLsizei(made.size()), made.data());
  }
  glDeleteTextures(1, &sentinel);
  SDL_FreeSurface(surface);
}

}  // namespace
