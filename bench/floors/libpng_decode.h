// PNG decoded from memory with libpng into 8-bit RGBA, with the transforms
// of gu::decode_png_with_spng (16-bit samples to their high byte, grey and
// palette expanded, tRNS to alpha, no gamma): the yardstick libspng is
// measured against, and the reference its pixels are checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/rows.h"

namespace bench {

bool decode_png_with_libpng(const unsigned char *bytes, std::size_t size, gu::RgbaImage &image,
                            std::string &why);

// The same into RGBA words, bottom row first (as a texture's rows run),
// `rgba` grown when it is too small.
bool decode_png_with_libpng(const unsigned char *bytes, std::size_t size,
                            std::vector<std::uint32_t> &rgba, int &width, int &height,
                            std::string &why);

}  // namespace bench
