// PNG files decoded with libspng into 8-bit RGBA: the candidate the PNG
// benchmarks measure against libpng, in the shape of the image reader's
// decoders (gu::WholeFileDecoder), so that the reader can take it as the
// decoder of its PNG row if it ever decodes faster with the same pixels.
#pragma once

#include <cstddef>
#include <string>

#include "image/rows.h"

namespace gu {

// A gu::WholeFileDecoder for PNG. The pixels are the file's samples as 8-bit
// RGBA: 16-bit samples give their high byte, grey and palette indices are
// expanded, a tRNS colour or palette alpha becomes alpha, everything else is
// opaque; gamma and colour chunks are not applied. Interlaced files give the
// full image. A critical chunk with a bad CRC refuses the file, an ancillary
// one is dropped (as libpng does by default). Images wider or higher than
// 1,000,000 pixels, and chunks over 64 MiB, are refused.
bool decode_png_with_spng(const unsigned char *bytes, std::size_t size, RgbaImage &image,
                          std::string &why);

}  // namespace gu
