// texture_from_image: an image file made into an OpenGL texture whose row 0
// is the image's bottom row.
//
// The plain path is SDL's: SDL_ConvertSurface to RGBA8888, upside_down_copy,
// then glTexImage2D of level 0 or gluBuild2DMipmaps of the whole chain. The
// fast path makes the same texels with less work and memory: the texture's
// storage is made first, a one-pass conversion reads the layouts SDL_image
// gives for ordinary JPEG, PNG, BMP, TGA and PNM files straight into strips
// of RGBA8888 rows, bottom row first, and each strip goes up with
// glTexSubImage2D and is halved into the next level's strip as it passes
// (GLU's arithmetic, for power-of-two sizes). They split twice:
// chain_matches_glu sends the mipmapped sizes whose chain is not built here
// to GLU, with the rows held whole; stream_in_one_pass (and
// convert_in_one_pass for GLU) declines the surfaces it does not read, whose
// rows SDL's conversion makes instead.
#include "texture_loader.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "image_file.h"
#include "pixel_transfer.h"
#include "rgb_rows.h"
#include "rgba8888.h"
#include "sdl_owners.h"

namespace {

// The image's own pixel format, widened to RGBA8888. The palette pointer is
// dropped: the target has no palette, and SDL_ConvertSurface refuses a target
// whose palette is all black (an all-black paletted image would not load).
SDL_PixelFormat rgba8888_format_like(const SDL_PixelFormat &image_format) {
  SDL_PixelFormat format = image_format;
  format.palette = nullptr;
  format.BitsPerPixel = 32;
  format.BytesPerPixel = 4;
  format.Rmask = gu::RGBA8888_R_MASK;
  format.Gmask = gu::RGBA8888_G_MASK;
  format.Bmask = gu::RGBA8888_B_MASK;
  format.Amask = gu::RGBA8888_A_MASK;
  return format;
}

using Bytes = std::unique_ptr<Uint8[]>;

Bytes allocate_bytes(std::size_t count) {
  return Bytes(new (std::nothrow) Uint8[count]);
}

// ---- One-pass conversion ---------------------------------------------------
//
// The layouts SDL_image gives for JPEG, PNG, BMP, TGA and PNM files, read
// straight into RGBA8888 rows, bottom row first: the bytes SDL_ConvertSurface
// followed by upside_down_copy would make, in one pass and without the two
// intermediate surfaces. Everything else (colour keys, surface alpha, 16-bit
// and other masks) takes the general way, whose rules are SDL's. Only byte
// orders compared against SDL_ConvertSurface are taken: SDL 1.2's blitter
// itself swaps green and blue for some others (bytes R, B, G, A, for one), and
// what it makes is the result to match.

enum class Layout {
  rgba,     // 32-bit, bytes R, G, B, A: copied as it is
  bgra,     // 32-bit, bytes B, G, R, A
  rgb,      // 24-bit, bytes R, G, B: alpha 255
  bgr,      // 24-bit, bytes B, G, R: alpha 255
  indexed,  // 8-bit with a palette: the palette's colour, alpha 255
  other,
};

Layout layout_of(const SDL_Surface &surface) {
  const SDL_PixelFormat &f = *surface.format;
  // A colour key makes SDL_ConvertSurface skip the keyed pixels (they stay
  // zero); a surface alpha other than opaque goes into the alpha of sources
  // without an alpha channel. Both are left to SDL.
  if ((surface.flags & SDL_SRCCOLORKEY) != 0 || f.alpha != SDL_ALPHA_OPAQUE) return Layout::other;
  if (surface.w <= 0 || surface.h <= 0 || surface.pixels == nullptr) return Layout::other;
  const bool surface_alpha = (surface.flags & SDL_SRCALPHA) != 0;
  if (f.BitsPerPixel == 8 && f.BytesPerPixel == 1)
    return f.palette != nullptr && !surface_alpha ? Layout::indexed : Layout::other;
  if (f.BitsPerPixel == 24 && f.BytesPerPixel == 3 && f.Amask == 0 && !surface_alpha) {
    if (f.Rmask == 0x0000FF && f.Gmask == 0x00FF00 && f.Bmask == 0xFF0000) return Layout::rgb;
    if (f.Rmask == 0xFF0000 && f.Gmask == 0x00FF00 && f.Bmask == 0x0000FF) return Layout::bgr;
  }
  // With a per-pixel alpha channel SDL_ConvertSurface copies alpha whether or
  // not SDL_SRCALPHA is set.
  if (f.BitsPerPixel == 32 && f.BytesPerPixel == 4 && f.Amask == 0xFF000000u &&
      f.Gmask == 0x0000FF00u) {
    if (f.Rmask == 0x000000FFu && f.Bmask == 0x00FF0000u) return Layout::rgba;
    if (f.Rmask == 0x00FF0000u && f.Bmask == 0x000000FFu) return Layout::bgra;
  }
  return Layout::other;
}

constexpr Uint32 OPAQUE = 0xFF000000u;

using gu::cpu_has_ssse3;
using gu::load_u32;
using gu::rgb_row;
using gu::rgb_row_ssse3;
using gu::store_u32;

// Pixel values below are little-endian words (see rgba8888.h): byte 0 is the
// low byte, so a word read from R, G, B, A bytes is R | G << 8 | B << 16 | A << 24.

void bgr_row(const Uint8 *s, Uint8 *d, int width) {
  for (int x = 0; x < width; ++x, s += 3, d += 4)
    store_u32(d, Uint32(s[2]) | Uint32(s[1]) << 8 | Uint32(s[0]) << 16 | OPAQUE);
}

void bgra_row(const Uint8 *s, Uint8 *d, int width) {
  for (int x = 0; x < width; ++x, s += 4, d += 4) {
    const Uint32 v = load_u32(s);
    store_u32(d, (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | ((v >> 16) & 0xFFu));
  }
}

void indexed_row(const Uint8 *s, Uint8 *d, int width, const Uint32 *colours) {
  for (int x = 0; x < width; ++x, d += 4) store_u32(d, colours[s[x]]);
}

// Converts rows of a locked surface of a layout the one-pass conversion takes
// into RGBA8888, bottom row first: texture row t is surface row h - 1 - t.
struct RowConverter {
  const SDL_Surface *surface = nullptr;
  Layout layout = Layout::other;
  Uint32 colours[256] = {};  // Layout::indexed: the palette as RGBA8888 words
  bool ssse3 = false;
};

// False (the fast way declines) for a locked surface of Layout::other, or
// one that holds what the fast way does not take after all: an index past the
// palette's colours, whose colour SDL's blitter alone defines.
bool prepare_converter(const SDL_Surface &surface, RowConverter &converter) {
  const Layout layout = layout_of(surface);
  if (layout == Layout::other) return false;
  converter.surface = &surface;
  converter.layout = layout;
  converter.ssse3 = cpu_has_ssse3();
  if (layout != Layout::indexed) return true;
  const SDL_Palette &palette = *surface.format->palette;
  const int colour_count = palette.ncolors < 256 ? palette.ncolors : 256;
  for (int i = 0; i < colour_count; ++i) {
    const SDL_Color &c = palette.colors[i];
    converter.colours[i] = Uint32(c.r) | Uint32(c.g) << 8 | Uint32(c.b) << 16 | OPAQUE;
  }
  if (colour_count == 256) return true;
  for (int y = 0; y < surface.h; ++y) {
    const Uint8 *s = static_cast<const Uint8 *>(surface.pixels) + std::size_t(y) * surface.pitch;
    for (int x = 0; x < surface.w; ++x)
      if (s[x] >= colour_count) return false;
  }
  return true;
}

// Texture rows first_row to first_row + count - 1 into `rows`, tight.
void convert_rows(const RowConverter &converter, int first_row, int count, Uint8 *rows) {
  const SDL_Surface &surface = *converter.surface;
  const int width = surface.w;
  const std::size_t row_bytes = std::size_t(width) * 4;
  for (int t = first_row; t < first_row + count; ++t, rows += row_bytes) {
    const Uint8 *s =
        static_cast<const Uint8 *>(surface.pixels) + std::size_t(surface.h - 1 - t) * surface.pitch;
    switch (converter.layout) {
      case Layout::rgba:
        std::memcpy(rows, s, row_bytes);
        break;
      case Layout::bgra:
        bgra_row(s, rows, width);
        break;
      case Layout::rgb:
        if (converter.ssse3)
          rgb_row_ssse3(s, rows, width);
        else
          rgb_row(s, rows, width);
        break;
      case Layout::bgr:
        bgr_row(s, rows, width);
        break;
      case Layout::indexed:
        indexed_row(s, rows, width, converter.colours);
        break;
      case Layout::other:
        break;
    }
  }
}

// ---- Mipmap chain --------------------------------------------------------
//
// For power-of-two images gluBuild2DMipmaps halves each level by averaging
// 2 x 2 texels, (a + b + c + d + 2) / 4 per channel, and a level one texel
// wide or high by averaging pairs, (a + b) / 2, down to 1 x 1; it uploads
// every level with glTexImage2D. The chain below makes the same texels with
// word-wide arithmetic on two channels at a time. Other sizes are rescaled by
// GLU first and stay with GLU.

constexpr Uint32 EVEN_BYTES = 0x00FF00FFu;

Uint32 average4(Uint32 a, Uint32 b, Uint32 c, Uint32 d) {
  const Uint32 low =
      (a & EVEN_BYTES) + (b & EVEN_BYTES) + (c & EVEN_BYTES) + (d & EVEN_BYTES) + 0x00020002u;
  const Uint32 high = ((a >> 8) & EVEN_BYTES) + ((b >> 8) & EVEN_BYTES) + ((c >> 8) & EVEN_BYTES) +
                      ((d >> 8) & EVEN_BYTES) + 0x00020002u;
  return ((low >> 2) & EVEN_BYTES) | ((high >> 2) & EVEN_BYTES) << 8;
}

Uint32 average2(Uint32 a, Uint32 b) {
  const Uint32 low = (a & EVEN_BYTES) + (b & EVEN_BYTES);
  const Uint32 high = ((a >> 8) & EVEN_BYTES) + ((b >> 8) & EVEN_BYTES);
  return ((low >> 1) & EVEN_BYTES) | ((high >> 1) & EVEN_BYTES) << 8;
}

// One level down from a width x height level (not both 1).
void halve(const Uint8 *src, int width, int height, Uint8 *dst) {
  if (width > 1 && height > 1) {
    const std::size_t src_row = std::size_t(width) * 4;
    for (int y = 0; y < height / 2; ++y) {
      const Uint8 *top = src + std::size_t(2 * y) * src_row, *bottom = top + src_row;
      for (int x = 0; x < width / 2; ++x, top += 8, bottom += 8, dst += 4)
        store_u32(dst, average4(load_u32(top), load_u32(top + 4), load_u32(bottom),
                                load_u32(bottom + 4)));
    }
  } else {
    const int count = (width > 1 ? width : height) / 2;
    for (int i = 0; i < count; ++i, src += 8, dst += 4)
      store_u32(dst, average2(load_u32(src), load_u32(src + 4)));
  }
}

bool is_power_of_two(int n) {
  return n > 0 && (n & (n - 1)) == 0;
}

// Whether the hand-made chain gives what gluBuild2DMipmaps gives for these
// rows: a power-of-two size that GL takes as it is (GLU asks the proxy
// texture the same question, at level 1, and shrinks the image if not). The
// rows are read as the tight array they are, since the caller's unpack state
// is set aside for every upload.
bool chain_matches_glu(int width, int height) {
  if (!is_power_of_two(width) || !is_power_of_two(height)) return false;
  const GLsizei level_one_width = width > 1 ? width / 2 : 1;
  const GLsizei level_one_height = height > 1 ? height / 2 : 1;
  glTexImage2D(GL_PROXY_TEXTURE_2D, 1, 4, level_one_width, level_one_height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  GLint proxy_width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxy_width);
  return proxy_width != 0;
}

// ---- Uploads in strips -------------------------------------------------------
//
// The texture's storage is made first, every level at once, smallest level
// first: Mesa sizes its storage from the first level it is given, and from a
// level 0 it can make that level alone, then a second storage for the whole
// chain at the first draw (at 4096^2, 9.3 bytes a pixel until then against
// 5.3). The rows then arrive bottom first, STRIP_ROWS at
// a time, and go up with glTexSubImage2D; with mipmaps each strip is halved
// into the next level's strip as it passes, so no level is ever held whole.
// Strips of every level start at an even row and hold an even number of rows
// (or the level's single row), so each 2 x 2 average of the chain sees the rows
// it would see in the whole level.

constexpr int STRIP_ROWS = 32;
constexpr int MAX_LEVELS = 32;

// Whether OpenGL holds storage for level 0 of the bound texture. A
// glTexImage2D that runs out of memory still records the level's size (Mesa
// does), so the size alone does not tell; a framebuffer with the level
// attached is complete only when the storage is there. Contexts without
// framebuffer objects (OpenGL 3.0, ARB_framebuffer_object) are not asked.
bool storage_is_there() {
  using GenFramebuffers = void (*)(GLsizei, GLuint *);
  using DeleteFramebuffers = void (*)(GLsizei, const GLuint *);
  using BindFramebuffer = void (*)(GLenum, GLuint);
  using FramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
  using CheckFramebufferStatus = GLenum (*)(GLenum);
  if (!gu::context_version_at_least(3, 0) &&
      !gu::context_has_extension("GL_ARB_framebuffer_object"))
    return true;
  const auto gen = reinterpret_cast<GenFramebuffers>(SDL_GL_GetProcAddress("glGenFramebuffers"));
  const auto bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  const auto attach =
      reinterpret_cast<FramebufferTexture2D>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
  const auto check =
      reinterpret_cast<CheckFramebufferStatus>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
  const auto remove =
      reinterpret_cast<DeleteFramebuffers>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
  if (!gen || !bind || !attach || !check || !remove) return true;

  // ---- GL state: the caller's read and draw framebuffer bindings are put
  // back before this returns. Only the read binding is changed, but
  // sdl12-compat's glBindFramebuffer (what SDL_GL_GetProcAddress gives there)
  // binds its own idea of the draw framebuffer along with it, which misses
  // bindings the caller made through OpenGL itself.
  GLint texture = 0, previous_read_framebuffer = 0, previous_draw_framebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous_read_framebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous_draw_framebuffer);
  GLuint framebuffer = 0;
  gen(1, &framebuffer);
  bind(GL_READ_FRAMEBUFFER, framebuffer);
  attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
  const GLenum status = check(GL_READ_FRAMEBUFFER);
  bind(GL_READ_FRAMEBUFFER, GLuint(previous_read_framebuffer));
  bind(GL_DRAW_FRAMEBUFFER, GLuint(previous_draw_framebuffer));
  remove(1, &framebuffer);
  return status == GL_FRAMEBUFFER_COMPLETE;
}

struct LevelStrip {
  int width = 0, height = 0;
  int capacity = 0;  // rows: STRIP_ROWS, or the level's height if smaller
  int next_row = 0;  // the level's first row not yet uploaded
  int filled = 0;    // rows waiting in `rows` (levels 1 and smaller)
  Uint8 *rows = nullptr;
};

struct StripUpload {
  int level_count = 0;
  LevelStrip levels[MAX_LEVELS];
  Bytes strips;  // every level's strip, in one block
};

int level_count_of(int width, int height, bool build_mipmaps) {
  int count = 1;
  if (build_mipmaps)
    for (int w = width, h = height; w > 1 || h > 1; ++count) {
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  return count;
}

// What became of the storage of the texture.
enum class Storage {
  made,
  refused,    // a size OpenGL does not take: the texture stays without an image
  no_memory,  // for the strips or for OpenGL's storage; SDL's error is set
};

// The strips of every level and the storage of the bound texture. OpenGL's
// own error (a size it refuses, no memory) is left for glGetError. The strips
// are one block, so that it goes back to the system as a whole when freed.
Storage begin_strip_upload(int width, int height, bool build_mipmaps, StripUpload &upload) {
  upload.level_count = level_count_of(width, height, build_mipmaps);
  std::size_t strip_bytes = 0;
  for (int n = 0, w = width, h = height; n < upload.level_count; ++n) {
    LevelStrip &level = upload.levels[n];
    level.width = w;
    level.height = h;
    level.capacity = h < STRIP_ROWS ? h : STRIP_ROWS;
    strip_bytes += std::size_t(w) * std::size_t(level.capacity) * 4;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  upload.strips = allocate_bytes(strip_bytes);
  if (!upload.strips) {
    SDL_OutOfMemory();
    return Storage::no_memory;
  }
  Uint8 *rows = upload.strips.get();
  for (int n = 0; n < upload.level_count; ++n) {
    LevelStrip &level = upload.levels[n];
    level.rows = rows;
    rows += std::size_t(level.width) * std::size_t(level.capacity) * 4;
  }
  for (int n = upload.level_count - 1; n >= 0; --n)
    glTexImage2D(GL_TEXTURE_2D, n, 4, upload.levels[n].width, upload.levels[n].height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  GLint made_width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &made_width);
  if (made_width != width) return Storage::refused;
  if (!storage_is_there()) {
    SDL_SetError("OpenGL has no memory for a %d x %d texture", width, height);
    return Storage::no_memory;
  }
  return Storage::made;
}

// Uploads `count` tight rows of level `n` at its next row, then halves them
// into level n + 1's strip, which goes up in turn once it is full.
void upload_strip(StripUpload &upload, int n, const Uint8 *rows, int count) {
  LevelStrip &level = upload.levels[n];
  glTexSubImage2D(GL_TEXTURE_2D, n, 0, level.next_row, level.width, count, GL_RGBA,
                  GL_UNSIGNED_BYTE, rows);
  level.next_row += count;
  if (n + 1 >= upload.level_count) return;
  LevelStrip &next = upload.levels[n + 1];
  const int halved_rows = level.height > 1 ? count / 2 : 1;
  halve(rows, level.width, level.height > 1 ? count : 1,
        next.rows + std::size_t(next.filled) * std::size_t(next.width) * 4);
  next.filled += halved_rows;
  if (next.filled == next.capacity) {
    upload_strip(upload, n + 1, next.rows, next.filled);
    next.filled = 0;
  }
}

// Uploads rows held whole (SDL's conversion), bottom row first, in strips.
void upload_rows_in_strips(StripUpload &upload, const Uint8 *rows) {
  const LevelStrip &level = upload.levels[0];
  const std::size_t row_bytes = std::size_t(level.width) * 4;
  for (int t = 0; t < level.height; t += level.capacity) {
    const int count = level.height - t < level.capacity ? level.height - t : level.capacity;
    upload_strip(upload, 0, rows + std::size_t(t) * row_bytes, count);
  }
}

// ---- The two ways to RGBA8888 rows ------------------------------------------

// What the one-pass conversion made of a surface.
enum class OnePass {
  done,      // the rows are made (and, streamed, uploaded)
  declined,  // the surface's layout or contents are not for it: take SDL's way
  failed,    // no memory for them; SDL's error is set
};

// The one-pass conversion straight into the texture, a strip at a time.
OnePass stream_in_one_pass(SDL_Surface *loaded, StripUpload &upload) {
  gu::SurfaceLock lock = gu::lock_surface(loaded);
  RowConverter converter;
  if (!lock || !prepare_converter(*loaded, converter)) return OnePass::declined;
  const LevelStrip &level = upload.levels[0];
  for (int t = 0; t < level.height; t += level.capacity) {
    const int count = level.height - t < level.capacity ? level.height - t : level.capacity;
    convert_rows(converter, t, count, level.rows);
    upload_strip(upload, 0, level.rows, count);
  }
  return OnePass::done;
}

// The image as RGBA8888 rows, bottom row first, held whole (for GLU).
struct BottomFirstRows {
  Bytes converted_rows;      // the one-pass conversion, or
  gu::SurfacePtr converted;  // SDL_ConvertSurface's result and
  gu::SurfacePtr flipped;    // its upside_down_copy
  const Uint8 *pixels = nullptr;

  BottomFirstRows() : converted(nullptr, &SDL_FreeSurface), flipped(nullptr, &SDL_FreeSurface) {}
};

// The one-pass conversion into rows held whole.
OnePass convert_in_one_pass(SDL_Surface *loaded, BottomFirstRows &rows) {
  gu::SurfaceLock lock = gu::lock_surface(loaded);
  RowConverter converter;
  if (!lock || !prepare_converter(*loaded, converter)) return OnePass::declined;
  Bytes converted = allocate_bytes(std::size_t(loaded->w) * std::size_t(loaded->h) * 4);
  if (!converted) {
    SDL_OutOfMemory();
    return OnePass::failed;
  }
  convert_rows(converter, 0, loaded->h, converted.get());
  rows.converted_rows = std::move(converted);
  rows.pixels = rows.converted_rows.get();
  return OnePass::done;
}

// The pixel at (x, y) of a locked surface of 1 to 4 bytes a pixel, as SDL
// stores it.
Uint32 pixel_value(const SDL_Surface &surface, int x, int y) {
  const int bpp = surface.format->BytesPerPixel;
  const Uint8 *p = static_cast<const Uint8 *>(surface.pixels) + std::size_t(y) * surface.pitch +
                   std::size_t(x) * std::size_t(bpp);
  switch (bpp) {
    case 1:
      return p[0];
    case 2: {
      Uint16 v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 3:
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
      return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
#else
      return Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | Uint32(p[2]);
#endif
    default:
      return load_u32(p);
  }
}

// Makes the keyed pixels of a colour-keyed source transparent black in its
// RGBA8888 conversion. Classic SDL's converter skips them, leaving the zeros
// of the new surface; sdl12-compat's keeps their colour under alpha 0. The
// texture is the same on both, and linear filtering bleeds no key colour
// into the edges of the opaque pixels.
void clear_keyed_pixels(SDL_Surface *source, SDL_Surface *converted) {
  if ((source->flags & SDL_SRCCOLORKEY) == 0) return;
  const int bpp = source->format->BytesPerPixel;
  if (bpp < 1 || bpp > 4) return;
  gu::SurfaceLock source_lock = gu::lock_surface(source);
  gu::SurfaceLock converted_lock = gu::lock_surface(converted);
  if (!source_lock || !converted_lock) return;
  const Uint32 key = source->format->colorkey;
  for (int y = 0; y < source->h; ++y) {
    Uint8 *row = static_cast<Uint8 *>(converted->pixels) + std::size_t(y) * converted->pitch;
    for (int x = 0; x < source->w; ++x)
      if (pixel_value(*source, x, y) == key) store_u32(row + std::size_t(x) * 4, 0);
  }
}

// SDL_ConvertSurface to RGBA8888 (keyed pixels transparent black), then
// upside_down_copy. False with SDL's error set on failure.
bool convert_with_sdl(const char *function, SDL_Surface *loaded, const char *file,
                      BottomFirstRows &rows) {
  // SDL 1.2's palette colours have no alpha, and classic SDL's converter makes
  // them opaque; sdl12-compat's takes each entry's unused byte (0 in most
  // files) as its alpha. Opaque entries give the same texture on both.
  if (SDL_Palette *palette = loaded->format->palette) {
    std::vector<SDL_Color> opaque(palette->colors, palette->colors + palette->ncolors);
    for (SDL_Color &c : opaque) c.unused = SDL_ALPHA_OPAQUE;
    if (!opaque.empty()) SDL_SetColors(loaded, opaque.data(), 0, int(opaque.size()));
  }
  SDL_PixelFormat target = rgba8888_format_like(*loaded->format);
  rows.converted = gu::own_surface(SDL_ConvertSurface(loaded, &target, SDL_SWSURFACE));
  if (!rows.converted) {
    SDL_SetError("%s: cannot convert %s to RGBA: %s", function, file, SDL_GetError());
    return false;
  }
  clear_keyed_pixels(loaded, rows.converted.get());
  rows.flipped = gu::own_surface(upside_down_copy(rows.converted.get()));
  if (!rows.flipped) {
    SDL_SetError("%s: cannot flip %s: %s", function, file, SDL_GetError());
    return false;
  }
  rows.pixels = static_cast<const Uint8 *>(rows.flipped->pixels);
  return true;
}

// Fills the bound texture from the loaded image in strips: level 0 and, with
// mipmaps (a size whose chain is built here), every smaller level. A size
// OpenGL refuses leaves the texture without an image, as glTexImage2D does.
// False with SDL's error set.
bool fill_in_strips(const char *function, SDL_Surface *loaded, const char *file,
                    bool build_mipmaps) {
  StripUpload upload;
  switch (begin_strip_upload(loaded->w, loaded->h, build_mipmaps, upload)) {
    case Storage::made:
      break;
    case Storage::refused:
      return true;
    case Storage::no_memory:
      SDL_SetError("%s: cannot make the texture of %s: %s", function, file, SDL_GetError());
      return false;
  }
  switch (stream_in_one_pass(loaded, upload)) {
    case OnePass::done:
      return true;
    case OnePass::declined:
      break;
    case OnePass::failed:
      SDL_SetError("%s: cannot convert %s to RGBA: %s", function, file, SDL_GetError());
      return false;
  }
  BottomFirstRows rows;
  if (!convert_with_sdl(function, loaded, file, rows)) return false;
  upload_rows_in_strips(upload, rows.pixels);
  return true;
}

// Fills the bound texture with the chain gluBuild2DMipmaps makes of the
// image held whole. False with SDL's error set.
bool fill_with_glu(const char *function, SDL_Surface *loaded, const char *file) {
  BottomFirstRows rows;
  switch (convert_in_one_pass(loaded, rows)) {
    case OnePass::done:
      break;
    case OnePass::declined:
      if (!convert_with_sdl(function, loaded, file, rows)) return false;
      break;
    case OnePass::failed:
      SDL_SetError("%s: cannot convert %s to RGBA: %s", function, file, SDL_GetError());
      return false;
  }
  const GLint status = gluBuild2DMipmaps(GL_TEXTURE_2D, 4, loaded->w, loaded->h, GL_RGBA,
                                         GL_UNSIGNED_BYTE, rows.pixels);
  if (status != 0) {
    SDL_SetError("%s: cannot build the mipmaps of %s: %s", function, file,
                 reinterpret_cast<const char *>(gluErrorString(GLenum(status))));
    return false;
  }
  return true;
}

}  // namespace

namespace gu {

GLuint texture_from_loaded_image(const char *function, SDL_Surface *loaded, const char *path,
                                 bool build_mipmaps) {
  const std::string file = gu::path_for_error(path);

  // ---- GL state: the previous binding is kept for the failures that can
  // happen once the texture exists. On success the new texture stays bound.
  // The caller's unpack state (pixel store and unpack buffer) is set aside
  // for every upload, GLU's included, and comes back on every path out.
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);
  gu::PixelTransferState caller_unpack_state;
  const gu::PixelTransferScope unpack_scope =
      gu::set_pixel_transfer_aside(&caller_unpack_state, gu::PixelDirection::unpack, 4);

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  build_mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const bool filled = !build_mipmaps || chain_matches_glu(loaded->w, loaded->h)
                          ? fill_in_strips(function, loaded, file.c_str(), build_mipmaps)
                          : fill_with_glu(function, loaded, file.c_str());
  if (!filled) {
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
    return 0;
  }
  return name;
}

}  // namespace gu

GLuint texture_from_image(const char *path, bool build_mipmaps) {
  // ---- Pixels: the image as SDL_image gives it, refused if it is broken,
  // unreadable for SDL's blitter or empty.
  gu::SurfacePtr loaded = gu::load_image("texture_from_image", path);
  if (!loaded) return 0;
  return gu::texture_from_loaded_image("texture_from_image", loaded.get(), path, build_mipmaps);
}
