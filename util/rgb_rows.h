// 24-bit R, G, B rows made into RGBA8888 rows with alpha 255: the conversion
// the texture loader runs on every JPEG. Internal to the library; not
// installed (the benchmarks' streamed floor calls it too).
#pragma once

#include <SDL.h>

#include <cstring>

namespace gu {

inline Uint32 load_u32(const Uint8 *p) {
  Uint32 v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store_u32(Uint8 *p, Uint32 v) {
  std::memcpy(p, &v, 4);
}

// Converts `width` pixels from `s` (3 bytes each) to `d` (4 bytes each).
void rgb_row(const Uint8 *s, Uint8 *d, int width);

// The same, four pixels a step with one SSSE3 byte shuffle where the
// processor has it; call it only when cpu_has_ssse3() says so.
void rgb_row_ssse3(const Uint8 *s, Uint8 *d, int width);

bool cpu_has_ssse3();

}  // namespace gu
