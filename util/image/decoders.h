// The decoders the image reader's table names, each giving an ImageRows.
// Internal to the library; not installed.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "image/byte_source.h"
#include "image/reader.h"
#include "image/rows.h"
#include "sdl_owners.h"

namespace gu {

// A streamed decoder's rows, made without throwing and opened on `source`
// (Rows::open(source, why)); null with `why` set.
template <class Rows>
std::unique_ptr<ImageRows> open_streamed(ByteSource &source, std::string &why) {
  std::unique_ptr<Rows> rows(new (std::nothrow) Rows);
  if (!rows) {
    why = "out of memory";
    return nullptr;
  }
  if (!rows->open(source, why)) return nullptr;
  return rows;
}

// PNG with libpng, read from `source` a row at a time (an interlaced image
// is held whole in its own layout, then converted a row at a time). Null
// with `why` set if the header is refused.
std::unique_ptr<ImageRows> open_png(ByteSource &source, std::string &why);
unsigned long long png_size_limit(const unsigned char *head, std::size_t size);

// JPEG with libjpeg-turbo, read from `source` a strip of scanlines at a time.
std::unique_ptr<ImageRows> open_jpeg(ByteSource &source, std::string &why);
unsigned long long jpeg_size_limit(const unsigned char *head, std::size_t size);

// The rows of a whole decoded image (BMP, GIF), which they take over.
std::unique_ptr<ImageRows> rows_of_rgba_image(RgbaImage &image, std::string &why);

// The rows of a surface SDL_image made, which they take over: colour-keyed
// pixels transparent black, palette colours opaque, everything else as SDL's
// conversion to RGBA8888 gives it. Null with `why` set if SDL's blitter
// cannot read the surface.
std::unique_ptr<ImageRows> rows_of_surface(SurfacePtr surface, std::string &why);

}  // namespace gu
