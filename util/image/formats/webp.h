// WEBP files decoded whole into RGBA with libwebp, from memory. Internal to
// the library; not installed.
//
// What the decoder gives: the still image (lossy or lossless), its alpha
// where the file has alpha, else opaque: the texels SDL_image 1.2 makes with
// the same library, without its loader, which keeps a copy of the whole file
// on every load.
//
// What it refuses: what libwebp refuses (a broken bitstream, a file cut
// short, an animation), a size past what its RGBA can hold.
#pragma once

#include <cstddef>
#include <string>

#include "image/rows.h"

namespace gu {

// A WholeFileDecoder (image/rows.h) for WEBP files.
bool decode_webp(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

}  // namespace gu
