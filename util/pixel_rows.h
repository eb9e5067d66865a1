// Rows of pixels converted from one layout to another: everything the image
// reader gives as RGBA8888 rows, and the capture's RGBA to B, G, R. One
// processor-feature check chooses the SSSE3 forms. Internal to the library;
// not installed (the benchmarks' streamed floor calls it too).
#pragma once

#include <SDL.h>

#include <cstring>

namespace gu {

// Four bytes as a native word, and back: for code that treats the four bytes
// alike (a byte-wise average), or SDL's pixel values.
inline Uint32 load_u32(const Uint8 *p) {
  Uint32 v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store_u32(Uint8 *p, Uint32 v) {
  std::memcpy(p, &v, 4);
}

// Four bytes as a little-endian word on every machine, and back: the word of
// the bytes R, G, B, A is R | G << 8 | B << 16 | A << 24 (rgba_le32).
inline Uint32 load_le32(const Uint8 *p) {
  const Uint32 v = load_u32(p);
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
  return __builtin_bswap32(v);
#else
  return v;
#endif
}

inline void store_le32(Uint8 *p, Uint32 v) {
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
  v = __builtin_bswap32(v);
#endif
  store_u32(p, v);
}

constexpr Uint32 rgba_le32(Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
  return r | g << 8 | b << 16 | a << 24;
}

// The pixel of `bytes` bytes (1 to 4) at `p` as SDL 1.2 reads it, the value
// its colour masks and colour key apply to: a native word, so that byte 0 is
// the low byte on a little-endian machine and the high one on a big-endian
// machine (3-byte pixels too).
inline Uint32 native_pixel(const Uint8 *p, int bytes) {
  switch (bytes) {
    case 1:
      return p[0];
    case 2: {
      Uint16 v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 3:
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
      return Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | Uint32(p[2]);
#else
      return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
#endif
    default:
      return load_u32(p);
  }
}

// One channel of pixels read through a colour mask (a run of bits): cut out
// of the pixel and scaled from its own range to 0..255, rounded to the
// nearest (a full 5-bit channel is 255, 3 of 31 is 25). A channel without a
// mask gives `absent`.
struct MaskChannel {
  unsigned shift = 0;
  Uint32 low_mask = 0;
  unsigned char scaled[256] = {};  // channels of 8 bits or fewer

  MaskChannel(Uint32 mask, unsigned char absent) {
    if (!mask) {
      scaled[0] = absent;
      return;
    }
    shift = unsigned(__builtin_ctz(mask));
    low_mask = mask >> shift;
    if (low_mask <= 255)
      for (Uint32 v = 0; v <= low_mask; ++v) scaled[v] = scale(v);
  }
  unsigned char scale(Uint32 v) const {
    return static_cast<unsigned char>((v * 255ull + low_mask / 2) / low_mask);
  }
  unsigned char operator()(Uint32 pixel) const {
    const Uint32 v = (pixel >> shift) & low_mask;
    return low_mask <= 255 ? scaled[v] : scale(v);
  }
};

// Whether the processor runs SSSE3 (asked once).
bool cpu_has_ssse3();

// `width` pixels R, G, B (3 bytes each) from `s` to R, G, B, 255 at `d`.
// rgb_row is the portable form; rgb_row_ssse3 needs cpu_has_ssse3();
// rgb_to_rgba chooses between them.
void rgb_row(const Uint8 *s, Uint8 *d, int width);
void rgb_row_ssse3(const Uint8 *s, Uint8 *d, int width);
void rgb_to_rgba(const Uint8 *s, Uint8 *d, int width);

// B, G, R (3 bytes) to R, G, B, 255.
void bgr_to_rgba(const Uint8 *s, Uint8 *d, int width);

// B, G, R, A (4 bytes) to R, G, B, A. `d` may be `s`.
void bgra_to_rgba(const Uint8 *s, Uint8 *d, int width);

// Pixels whose channels are whole bytes in one of four orders: 32 bits,
// bytes R, G, B, A or B, G, R, A; or 24 bits without alpha, bytes R, G, B or
// B, G, R. none: any other layout.
enum class ByteOrder { none, rgba, bgra, rgb, bgr };

// The byte order of a format's masks (as SDL reads pixels: native words), or
// ByteOrder::none.
ByteOrder byte_order_of(const SDL_PixelFormat &format);

// `width` pixels in byte order `order` (not none) to R, G, B, A.
void byte_order_to_rgba(ByteOrder order, const Uint8 *s, Uint8 *d, int width);

// One byte a pixel, each an index into `colours` (the little-endian words of
// bytes R, G, B, A: rgba_le32; 256 of them: the caller fills the entries past
// its palette).
void indexed_to_rgba(const Uint8 *s, Uint8 *d, int width, const Uint32 *colours);

// R, G, B, A (4 bytes) to B, G, R (3 bytes), as a BMP stores them. `d` may
// be `s` or lie before it: each group of pixels is read before its bytes are
// overwritten.
void rgba_to_bgr(const Uint8 *s, Uint8 *d, int count);

}  // namespace gu
