// texture_from_image: an image file made into an OpenGL texture whose row 0
// is the image's bottom row.
//
// The plain path is SDL's: SDL_ConvertSurface to RGBA8888, upside_down_copy,
// then glTexImage2D of level 0 or gluBuild2DMipmaps of the whole chain. The
// fast path makes the same texels with less work: a one-pass conversion reads
// the layouts SDL_image gives for ordinary JPEG, PNG, BMP, TGA and PNM files
// straight into RGBA8888 rows, bottom row first, and for power-of-two sizes a
// chain built here replaces GLU's. They split twice: convert_in_one_pass
// declines every other surface (to SDL's conversion), and chain_matches_glu
// sends every other size to GLU.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "graphics_util.h"
#include "pixel_transfer.h"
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

Uint32 load_u32(const Uint8 *p) {
  Uint32 v;
  std::memcpy(&v, p, 4);
  return v;
}

void store_u32(Uint8 *p, Uint32 v) {
  std::memcpy(p, &v, 4);
}

// Pixel values below are little-endian words (see rgba8888.h): byte 0 is the
// low byte, so a word read from R, G, B, A bytes is R | G << 8 | B << 16 | A << 24.

void rgb_row(const Uint8 *s, Uint8 *d, int width) {
  int x = 0;
  // Four pixels from three words: R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3.
  for (; x + 4 <= width; x += 4, s += 12, d += 16) {
    const Uint32 w0 = load_u32(s), w1 = load_u32(s + 4), w2 = load_u32(s + 8);
    store_u32(d, (w0 & 0x00FFFFFFu) | OPAQUE);
    store_u32(d + 4, ((w0 >> 24) | (w1 << 8)) | OPAQUE);
    store_u32(d + 8, ((w1 >> 16) | (w2 << 16)) | OPAQUE);
    store_u32(d + 12, (w2 >> 8) | OPAQUE);
  }
  for (; x < width; ++x, s += 3, d += 4)
    store_u32(d, Uint32(s[0]) | Uint32(s[1]) << 8 | Uint32(s[2]) << 16 | OPAQUE);
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step with one SSSE3 byte shuffle: about three times the pace
// of the word loop above. A step reads 16 bytes for the 12 it uses, so it
// stops while a sixth pixel is still there to read into.
__attribute__((target("ssse3"))) void rgb_row_ssse3(const Uint8 *s, Uint8 *d, int width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(int(OPAQUE));
  int x = 0;
  for (; x + 6 <= width; x += 4, s += 12, d += 16) {
    const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                     _mm_or_si128(_mm_shuffle_epi8(rgb, spread), opaque));
  }
  rgb_row(s, d, width - x);
}

bool cpu_has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#else
void rgb_row_ssse3(const Uint8 *s, Uint8 *d, int width) {
  rgb_row(s, d, width);
}
bool cpu_has_ssse3() {
  return false;
}
#endif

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

// False when an index lies past the palette's colours: SDL's result for
// those is not defined by anything we could copy, so the general way decides.
bool indexed_row(const Uint8 *s, Uint8 *d, int width, const Uint32 *colours, int colour_count) {
  for (int x = 0; x < width; ++x, d += 4) {
    const int index = s[x];
    if (index >= colour_count) return false;
    store_u32(d, colours[index]);
  }
  return true;
}

// Fills `rows` (width * height * 4 bytes) from a locked surface of a layout
// other than Layout::other. False if the surface holds what the fast way does
// not take after all.
bool convert_bottom_first(const SDL_Surface &surface, Layout layout, Uint8 *rows) {
  const int width = surface.w, height = surface.h;
  const std::size_t row_bytes = std::size_t(width) * 4;
  Uint32 colours[256] = {};
  int colour_count = 0;
  if (layout == Layout::indexed) {
    const SDL_Palette &palette = *surface.format->palette;
    colour_count = palette.ncolors < 256 ? palette.ncolors : 256;
    for (int i = 0; i < colour_count; ++i) {
      const SDL_Color &c = palette.colors[i];
      colours[i] = Uint32(c.r) | Uint32(c.g) << 8 | Uint32(c.b) << 16 | OPAQUE;
    }
  }
  const bool ssse3 = cpu_has_ssse3();
  for (int y = 0; y < height; ++y) {
    const Uint8 *s = static_cast<const Uint8 *>(surface.pixels) + std::size_t(y) * surface.pitch;
    Uint8 *d = rows + std::size_t(height - 1 - y) * row_bytes;
    switch (layout) {
      case Layout::rgba:
        std::memcpy(d, s, row_bytes);
        break;
      case Layout::bgra:
        bgra_row(s, d, width);
        break;
      case Layout::rgb:
        if (ssse3)
          rgb_row_ssse3(s, d, width);
        else
          rgb_row(s, d, width);
        break;
      case Layout::bgr:
        bgr_row(s, d, width);
        break;
      case Layout::indexed:
        if (!indexed_row(s, d, width, colours, colour_count)) return false;
        break;
      case Layout::other:
        return false;
    }
  }
  return true;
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

// Uploads `rows` as level 0 of the bound texture and every smaller level
// down to 1 x 1. False (nothing uploaded) if the scratch memory cannot be had.
bool upload_mipmap_chain(const Uint8 *rows, int width, int height) {
  std::size_t scratch_bytes = 0;
  for (int w = width, h = height; w > 1 || h > 1;) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    scratch_bytes += std::size_t(w) * std::size_t(h) * 4;
  }
  Bytes scratch = allocate_bytes(scratch_bytes > 0 ? scratch_bytes : 1);
  if (!scratch) return false;

  glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  const Uint8 *level = rows;
  Uint8 *next = scratch.get();
  for (int n = 1, w = width, h = height; w > 1 || h > 1; ++n) {
    halve(level, w, h, next);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    glTexImage2D(GL_TEXTURE_2D, n, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, next);
    level = next;
    next += std::size_t(w) * std::size_t(h) * 4;
  }
  return true;
}

// The image as RGBA8888 rows, bottom row first, in whichever store made them.
struct BottomFirstRows {
  Bytes converted_rows;      // the one-pass conversion, or
  gu::SurfacePtr converted;  // SDL_ConvertSurface's result and
  gu::SurfacePtr flipped;    // its upside_down_copy
  const Uint8 *pixels = nullptr;
  int width = 0, height = 0;

  BottomFirstRows() : converted(nullptr, &SDL_FreeSurface), flipped(nullptr, &SDL_FreeSurface) {}
};

// What the one-pass conversion made of a surface.
enum class OnePass {
  done,      // rows holds the image
  declined,  // the surface's layout or contents are not for it: take SDL's way
  failed,    // no memory for the rows; SDL's error is set
};

OnePass convert_in_one_pass(SDL_Surface *loaded, BottomFirstRows &rows) {
  const Layout layout = layout_of(*loaded);
  if (layout == Layout::other) return OnePass::declined;
  const std::size_t bytes = std::size_t(loaded->w) * std::size_t(loaded->h) * 4;
  Bytes converted = allocate_bytes(bytes);
  if (!converted) {
    SDL_OutOfMemory();
    return OnePass::failed;
  }
  gu::SurfaceLock lock = gu::lock_surface(loaded);
  if (!lock || !convert_bottom_first(*loaded, layout, converted.get())) return OnePass::declined;
  rows.converted_rows = std::move(converted);
  rows.pixels = rows.converted_rows.get();
  rows.width = loaded->w;
  rows.height = loaded->h;
  return OnePass::done;
}

// SDL_ConvertSurface to RGBA8888, then upside_down_copy. False with SDL's
// error set on failure.
bool convert_with_sdl(SDL_Surface *loaded, const char *path, BottomFirstRows &rows) {
  SDL_PixelFormat target = rgba8888_format_like(*loaded->format);
  rows.converted = gu::own_surface(SDL_ConvertSurface(loaded, &target, SDL_SWSURFACE));
  if (!rows.converted) {
    SDL_SetError("texture_from_image: cannot convert %s to RGBA: %s", path, SDL_GetError());
    return false;
  }
  rows.flipped = gu::own_surface(upside_down_copy(rows.converted.get()));
  if (!rows.flipped) {
    SDL_SetError("texture_from_image: cannot flip %s: %s", path, SDL_GetError());
    return false;
  }
  rows.pixels = static_cast<const Uint8 *>(rows.flipped->pixels);
  rows.width = rows.flipped->w;
  rows.height = rows.flipped->h;
  return true;
}

}  // namespace

GLuint texture_from_image(const char *path, bool build_mipmaps) {
  if (path == nullptr) {
    SDL_SetError("texture_from_image: no file name");
    return 0;
  }

  // ---- Pixels: the image as RGBA8888, bottom row first.
  gu::SurfacePtr loaded = gu::own_surface(IMG_Load(path));
  if (!loaded) {
    SDL_SetError("texture_from_image: cannot load %s: %s", path, IMG_GetError());
    return 0;
  }
  // From a BMP header with a nonsense bit count SDL_image can make a surface
  // SDL's blitter cannot read: bytes a pixel that do not match the bits (0, or
  // 227 with rows of 0 bytes), or a paletted one without a palette. Converting
  // it would crash or read far past the pixels.
  const SDL_PixelFormat &format = *loaded->format;
  const int bits = format.BitsPerPixel, bytes = format.BytesPerPixel;
  if (bytes < 1 || bytes > 4 || bytes != (bits + 7) / 8 ||
      loaded->pitch < (long(loaded->w) * bits + 7) / 8 || (bits <= 8 && !format.palette)) {
    SDL_SetError(
        "texture_from_image: cannot convert %s to RGBA: unusable pixel format (%d bits, "
        "%d bytes a pixel)",
        path, bits, bytes);
    return 0;
  }
  if (loaded->w <= 0 || loaded->h <= 0) {
    SDL_SetError("texture_from_image: %s is an empty image (%d x %d pixels)", path, loaded->w,
                 loaded->h);
    return 0;
  }
  BottomFirstRows rows;
  switch (convert_in_one_pass(loaded.get(), rows)) {
    case OnePass::done:
      break;
    case OnePass::declined:
      if (!convert_with_sdl(loaded.get(), path, rows)) return 0;
      break;
    case OnePass::failed:
      SDL_SetError("texture_from_image: cannot convert %s to RGBA: %s", path, SDL_GetError());
      return 0;
  }

  // ---- GL state: the previous binding is kept for the failures that can
  // happen once the texture exists (no memory for the mipmaps). On success
  // the new texture stays bound. The caller's unpack state (pixel store and
  // unpack buffer) is set aside for every upload, GLU's included, and comes
  // back on every path out.
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);
  gu::PixelTransferState caller_unpack_state;
  const gu::PixelTransferScope unpack_scope =
      gu::set_pixel_transfer_aside(&caller_unpack_state, gu::PixelDirection::unpack, 4);

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (build_mipmaps) {
    if (chain_matches_glu(rows.width, rows.height)) {
      if (!upload_mipmap_chain(rows.pixels, rows.width, rows.height)) {
        glDeleteTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
        SDL_SetError("texture_from_image: cannot build the mipmaps of %s: out of memory", path);
        return 0;
      }
    } else {
      const GLint status = gluBuild2DMipmaps(GL_TEXTURE_2D, 4, rows.width, rows.height, GL_RGBA,
                                             GL_UNSIGNED_BYTE, rows.pixels);
      if (status != 0) {
        glDeleteTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
        SDL_SetError("texture_from_image: cannot build the mipmaps of %s: %s", path,
                     reinterpret_cast<const char *>(gluErrorString(GLenum(status))));
        return 0;
      }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, 4, rows.width, rows.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // Freed in reverse order of making: the rows (flipped, converted), then
  // the loaded surface.
  return name;
}
