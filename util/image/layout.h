// What the formats' files share in the way they are read: numbers stored in
// their bytes, signatures, the saturating arithmetic of the size limits, and
// the one rule for the largest picture the reader takes. Internal to the
// library; not installed.
#pragma once

#include <SDL.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace gu {

// ---- Numbers in a file's bytes ---------------------------------------------

inline std::uint32_t le16(const unsigned char *p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
inline std::uint32_t le24(const unsigned char *p) {
  return le16(p) | std::uint32_t(p[2]) << 16;
}
inline std::uint32_t le32(const unsigned char *p) {
  return le16(p) | le16(p + 2) << 16;
}
inline std::uint32_t be16(const unsigned char *p) {
  return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]);
}
inline std::uint32_t be32(const unsigned char *p) {
  return be16(p) << 16 | be16(p + 2);
}

// ---- Signatures -------------------------------------------------------------

// Whether the head's first bytes are `magic` (a C string).
inline bool starts_with(const unsigned char *head, std::size_t size, const char *magic) {
  const std::size_t length = std::strlen(magic);
  return size >= length && std::memcmp(head, magic, length) == 0;
}

// Whether SDL_image's own test of a format (IMG_isPCX...) takes the head for
// a file of that format.
bool sdl_image_says(int (*is)(SDL_RWops *), const unsigned char *head, std::size_t size);

// ---- Size limits ------------------------------------------------------------

// A size limit's arithmetic: byte counts that saturate at the largest value
// instead of wrapping, so that a header's claims never make a small limit.
using Limit = unsigned long long;

inline Limit add_sat(Limit a, Limit b) {
  return a > ~Limit(0) - b ? ~Limit(0) : a + b;
}
inline Limit mul_sat(Limit a, Limit b) {
  if (a != 0 && b > ~Limit(0) / a) return ~Limit(0);
  return a * b;
}

// Room after the picture for the blocks a format allows there (a TGA's
// extension and developer areas, an XPM's comments, a TIFF's tags).
constexpr Limit TRAILER_ALLOWANCE = 64 * 1024;

// ---- The largest picture ----------------------------------------------------
//
// The rule: a picture the reader takes is one that an SDL 1.2 surface can
// hold on every SDL 1.2, at most 16383 pixels wide and 65535 high (classic
// SDL refuses more, and sdl12-compat's 16-bit row pitch cannot hold more).
// The formats that SDL_image decodes are held to it by their checks, since
// their pictures become such surfaces; so is WEBP, decoded by libwebp, whose
// check keeps the bound it had when SDL_image decoded it, so that the same
// files are read.
//
// Two kinds of decoder make no surface and have bounds of their own:
// - whole_rgba: the library's decoders into an RgbaImage (BMP, GIF, TGA,
//   PCX, PNM) hold the picture whole as RGBA: at most 32768 pixels a side, as large as
//   OpenGL implementations make textures, and 2^31 bytes of RGBA;
// - int_rows: the streamed decoders (PNG, JPEG) hold no RGBA picture whole
//   (a PNG's filtered rows are held as its file stores them), and libwebp
//   decodes into rows it is given: only the row arithmetic bounds
//   them, a row's RGBA bytes (width * 4) and the count of rows within an
//   int. (libpng and libjpeg refuse smaller pictures first: more than
//   1,000,000 and 65,500 pixels a side.)
// Each format's refusal says so in its own words.

enum class PictureBound { sdl_surface, whole_rgba, int_rows };

constexpr long SURFACE_MAX_WIDTH = 16383;
constexpr long SURFACE_MAX_HEIGHT = 65535;
constexpr unsigned long long WHOLE_RGBA_MAX_SIDE = 32768;
constexpr unsigned long long WHOLE_RGBA_MAX_BYTES = 1ull << 31;

// Whether a picture of `width` x `height` pixels (neither 0) lies within
// `bound`.
constexpr bool picture_fits(PictureBound bound, unsigned long long width,
                            unsigned long long height) {
  switch (bound) {
    case PictureBound::sdl_surface:
      return width <= (unsigned long long)SURFACE_MAX_WIDTH &&
             height <= (unsigned long long)SURFACE_MAX_HEIGHT;
    case PictureBound::whole_rgba:
      return width <= WHOLE_RGBA_MAX_SIDE && height <= WHOLE_RGBA_MAX_SIDE &&
             4 * width * height <= WHOLE_RGBA_MAX_BYTES;
    case PictureBound::int_rows:
      return width <= INT_MAX / 4 && height <= INT_MAX;
  }
  return false;
}

// The checks' refusal of the size their header claims: empty when
// `width` x `height` is a picture of at least one pixel within sdl_surface;
// else why not, the format named as `format`.
std::string surface_size_fault(const char *format, long long width, long long height);

}  // namespace gu
