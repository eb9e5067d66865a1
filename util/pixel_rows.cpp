#include "pixel_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GU_HAVE_SSSE3_FORMS 1
#else
#define GU_HAVE_SSSE3_FORMS 0
#endif

#include "rgba8888.h"

namespace gu {

namespace {

// Words below are little-endian (load_le32): byte 0 is the low byte, so the
// word of the bytes R, G, B, A is R | G << 8 | B << 16 | A << 24.
constexpr Uint32 OPAQUE = rgba_le32(0, 0, 0, 255);

// B, G, R of an R, G, B, A pixel word as the low three bytes.
Uint32 bgr_of(Uint32 rgba) {
  return (rgba >> 16 & 0xFFu) | (rgba & 0xFF00u) | (rgba & 0xFFu) << 16;
}

void rgba_to_bgr_plain(const Uint8 *s, Uint8 *d, int count) {
  int x = 0;
  // Four pixels into three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
  for (; x + 4 <= count; x += 4, s += 16, d += 12) {
    const Uint32 b0 = bgr_of(load_le32(s)), b1 = bgr_of(load_le32(s + 4)),
                 b2 = bgr_of(load_le32(s + 8)), b3 = bgr_of(load_le32(s + 12));
    store_le32(d, b0 | b1 << 24);
    store_le32(d + 4, b1 >> 8 | b2 << 16);
    store_le32(d + 8, b2 >> 16 | b3 << 8);
  }
  for (; x < count; ++x, s += 4, d += 3) {
    const Uint8 r = s[0], g = s[1], b = s[2];
    d[0] = b;
    d[1] = g;
    d[2] = r;
  }
}

#if GU_HAVE_SSSE3_FORMS
// Sixteen pixels (64 bytes in, 48 out) a step: each output vector gathers its
// bytes from two input vectors.
__attribute__((target("ssse3"))) void rgba_to_bgr_ssse3(const Uint8 *s, Uint8 *d, int count) {
  const __m128i first0 = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i first1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 0, 6);
  const __m128i second1 = _mm_setr_epi8(5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i second2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9);
  const __m128i third2 =
      _mm_setr_epi8(8, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i third3 = _mm_setr_epi8(-1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12);
  int x = 0;
  for (; x + 16 <= count; x += 16, s += 64, d += 48) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 32));
    const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 48));
    const __m128i w0 = _mm_or_si128(_mm_shuffle_epi8(p0, first0), _mm_shuffle_epi8(p1, first1));
    const __m128i w1 = _mm_or_si128(_mm_shuffle_epi8(p1, second1), _mm_shuffle_epi8(p2, second2));
    const __m128i w2 = _mm_or_si128(_mm_shuffle_epi8(p2, third2), _mm_shuffle_epi8(p3, third3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), w0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), w1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 32), w2);
  }
  rgba_to_bgr_plain(s, d, count - x);
}
#endif

}  // namespace

#if GU_HAVE_SSSE3_FORMS
bool cpu_has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#else
bool cpu_has_ssse3() {
  return false;
}
#endif

void rgb_row(const Uint8 *s, Uint8 *d, int width) {
  int x = 0;
  // Four pixels from three words: R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3.
  for (; x + 4 <= width; x += 4, s += 12, d += 16) {
    const Uint32 w0 = load_le32(s), w1 = load_le32(s + 4), w2 = load_le32(s + 8);
    store_le32(d, (w0 & 0x00FFFFFFu) | OPAQUE);
    store_le32(d + 4, ((w0 >> 24) | (w1 << 8)) | OPAQUE);
    store_le32(d + 8, ((w1 >> 16) | (w2 << 16)) | OPAQUE);
    store_le32(d + 12, (w2 >> 8) | OPAQUE);
  }
  for (; x < width; ++x, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

#if GU_HAVE_SSSE3_FORMS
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
#else
void rgb_row_ssse3(const Uint8 *s, Uint8 *d, int width) {
  rgb_row(s, d, width);
}
#endif

void rgb_to_rgba(const Uint8 *s, Uint8 *d, int width) {
  if (cpu_has_ssse3())
    rgb_row_ssse3(s, d, width);
  else
    rgb_row(s, d, width);
}

void bgr_to_rgba(const Uint8 *s, Uint8 *d, int width) {
  for (int x = 0; x < width; ++x, s += 3, d += 4) {
    const Uint8 b = s[0], g = s[1], r = s[2];
    d[0] = r;
    d[1] = g;
    d[2] = b;
    d[3] = 255;
  }
}

void bgra_to_rgba(const Uint8 *s, Uint8 *d, int width) {
  for (int x = 0; x < width; ++x, s += 4, d += 4) {
    const Uint32 v = load_le32(s);
    store_le32(d, (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | ((v >> 16) & 0xFFu));
  }
}

ByteOrder byte_order_of(const SDL_PixelFormat &f) {
  if (f.BitsPerPixel == 32 && f.BytesPerPixel == 4 && f.Amask == pixel_byte_mask(3, 4) &&
      f.Gmask == pixel_byte_mask(1, 4)) {
    if (f.Rmask == pixel_byte_mask(0, 4) && f.Bmask == pixel_byte_mask(2, 4))
      return ByteOrder::rgba;
    if (f.Rmask == pixel_byte_mask(2, 4) && f.Bmask == pixel_byte_mask(0, 4))
      return ByteOrder::bgra;
  }
  if (f.BitsPerPixel == 24 && f.BytesPerPixel == 3 && f.Amask == 0 &&
      f.Gmask == pixel_byte_mask(1, 3)) {
    if (f.Rmask == pixel_byte_mask(0, 3) && f.Bmask == pixel_byte_mask(2, 3)) return ByteOrder::rgb;
    if (f.Rmask == pixel_byte_mask(2, 3) && f.Bmask == pixel_byte_mask(0, 3)) return ByteOrder::bgr;
  }
  return ByteOrder::none;
}

void byte_order_to_rgba(ByteOrder order, const Uint8 *s, Uint8 *d, int width) {
  switch (order) {
    case ByteOrder::rgba:
      std::memcpy(d, s, std::size_t(width) * 4);
      break;
    case ByteOrder::bgra:
      bgra_to_rgba(s, d, width);
      break;
    case ByteOrder::rgb:
      rgb_to_rgba(s, d, width);
      break;
    case ByteOrder::bgr:
      bgr_to_rgba(s, d, width);
      break;
    case ByteOrder::none:
      break;
  }
}

void indexed_to_rgba(const Uint8 *s, Uint8 *d, int width, const Uint32 *colours) {
  for (int x = 0; x < width; ++x, d += 4) store_le32(d, colours[s[x]]);
}

void rgba_to_bgr(const Uint8 *s, Uint8 *d, int count) {
#if GU_HAVE_SSSE3_FORMS
  if (cpu_has_ssse3()) {
    rgba_to_bgr_ssse3(s, d, count);
    return;
  }
#endif
  rgba_to_bgr_plain(s, d, count);
}

}  // namespace gu
