// The streamed decoders the image reader's table names, each giving an
// ImageRows. Internal to the library; not installed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "image/byte_source.h"
#include "image/rows.h"

namespace gu {

// PNG with libpng, read from `source` a row at a time (an interlaced image
// is held whole in its own layout, then converted a row at a time). Null
// with `why` set if the header is refused.
std::unique_ptr<ImageRows> open_png(ByteSource &source, std::string &why);
unsigned long long png_size_limit(const unsigned char *head, std::size_t size);

// JPEG with libjpeg-turbo, read from `source` a strip of scanlines at a time.
std::unique_ptr<ImageRows> open_jpeg(ByteSource &source, std::string &why);
unsigned long long jpeg_size_limit(const unsigned char *head, std::size_t size);

}  // namespace gu
