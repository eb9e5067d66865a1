// GIF files decoded whole into RGBA with giflib, from memory. Internal to
// the library; not installed.
//
// What the decoder gives: the file's first image alone, at its own size (not
// placed on the logical screen: the screen's size, the frame's offset and the
// background colour are not used), de-interlaced, through its local colour
// map or else the global one; pixels of the transparent index named by the
// graphic control extension before it are transparent black, 0, 0, 0, 0, all
// others opaque. Later images and extensions after the first image are not
// read.
//
// What it refuses: a logical screen or an image of 0 pixels on a side, more
// than 32768 on a side or more than 2^31 bytes of RGBA; an image that does
// not lie inside the logical screen; an image without a colour map; an index
// past its colour map; image data that giflib finds corrupt or that the file
// cuts short; a file without an image.
#pragma once

#include <cstddef>
#include <string>

#include "image/rows.h"

namespace gu {

// A WholeFileDecoder (image/rows.h) for GIF files.
bool decode_gif(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// A SizeLimit (image/rows.h) for GIF files: the headers, both colour maps,
// 1 MiB of extensions before the first image, and that image's data at 3
// bytes a pixel of the logical screen (a clear code and a 12-bit code for
// every pixel) with its block lengths. 0 when the head is refused.
// decode_gif reads no further either, so a file gives the same result whole
// or cut at its limit.
unsigned long long gif_size_limit(const unsigned char *head, std::size_t size);

}  // namespace gu
