#include "rgb_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "rgba8888.h"

namespace gu {

namespace {
constexpr Uint32 OPAQUE = RGBA8888_A_MASK;
}  // namespace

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

}  // namespace gu
