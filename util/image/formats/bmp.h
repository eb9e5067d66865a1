// BMP files decoded whole into RGBA: Windows headers of 40, 52, 56, 108 and
// 124 bytes, OS/2 headers of 12, 16 and 64 bytes; 1, 2, 4 and 8 bits a pixel
// through a palette, 8- and 4-bit run-length streams, 16 and 32 bits through
// colour masks, 24 bits. Internal to the library; not installed.
//
// What the decoder gives:
// - palette colours are opaque (the palette's fourth byte is unused);
// - 16- and 32-bit pixels without bit fields are opaque (5-5-5 and 8-8-8 with
//   the spare bits unused); with bit fields, alpha comes from the alpha mask
//   where the header has one, else the pixels are opaque;
// - a channel of any width is scaled to 0..255 and rounded to the nearest
//   (a full 5-bit channel is 255, 3 of 31 is 25); a channel whose mask is 0
//   is 0;
// - pixels a run-length stream skips (by a delta, an early end of line or of
//   the bitmap) are palette colour 0, as SDL_image 1.2 gave them.
//
// What it refuses: a width of 0 or less, a height of 0, more than 32768
// pixels on a side or more than 2^31 bytes of RGBA; unknown header sizes,
// bit counts and compressions; colour masks that are not runs of bits, share
// bits or lie outside the pixel; a palette index past the palette; a
// run-length stream that runs past the image or ends before it does; a top-
// down run-length image; pixel data that starts inside the headers, more
// than 16 MiB into the file or past its end, or that the file cuts short (the
// last row may lack its padding). Fields a reader has no use for (file size,
// image size, planes, resolution, important colours) are not checked; a
// palette is read up to where the pixel data starts.
#pragma once

#include <cstddef>
#include <string>

#include "image/rows.h"

namespace gu {

// A WholeFileDecoder (image/rows.h) for BMP files.
bool decode_bmp(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// A SizeLimit (image/rows.h) for BMP files: where the pixel data starts plus
// the most bytes its claimed width, height and bit count can take (for a
// run-length stream, four bytes a pixel and a row, the most that a stream
// which moves on at every step can spend). 0 when the head is refused.
// decode_bmp reads no further either, so a file gives the same result whole
// or cut at its limit (a longer run-length stream is refused).
unsigned long long bmp_size_limit(const unsigned char *head, std::size_t size);

}  // namespace gu
