// WEBP files decoded whole into RGBA with libwebp, from memory, after the
// check here.
//
// Gives: the still image (lossy, lossless or extended), its alpha where the
// file has alpha, else opaque: the texels SDL_image 1.2 makes with the same
// library, without its loader, which keeps a copy of the whole file on
// every load.
//
// Refuses: a file whose first chunk is no VP8, VP8L or VP8X frame, or whose
// frame is larger than an SDL 1.2 surface (the check, which keeps the bound
// of SDL_image's decoder); what libwebp refuses (a broken bitstream, a file
// cut short, an animation).
#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace {

constexpr std::size_t RIFF_HEADER = 12;

const char *status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "WEBP of a kind libwebp's still-image decoder does not read (an animation?)";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WEBP file cut short";
    default:
      return "WEBP data libwebp finds corrupt";
  }
}

}  // namespace

namespace gu {

// Any WEBP libwebp reads: lossy, lossless and extended (SDL_image 1.2 knows
// the first alone).
bool webp_signature(const unsigned char *head, std::size_t size, const char *) {
  return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

// A RIFF file of type WEBP: "RIFF", its length less 8, "WEBP", then chunks.
// The check bounds the picture by the frame size of the first chunk.
std::string webp_check(const unsigned char *bytes, std::size_t size) {
  if (size < RIFF_HEADER + 8 || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WEBP", 4) != 0)
    return "not a WEBP file (no RIFF WEBP header)";
  const unsigned char *chunk = bytes + RIFF_HEADER, *data = chunk + 8;
  const std::size_t left = size - RIFF_HEADER - 8;
  long width = -1, height = -1;
  if (std::memcmp(chunk, "VP8 ", 4) == 0 && left >= 10 && data[3] == 0x9D && data[4] == 0x01 &&
      data[5] == 0x2A) {
    width = long(le16(data + 6) & 0x3FFF), height = long(le16(data + 8) & 0x3FFF);
  } else if (std::memcmp(chunk, "VP8L", 4) == 0 && left >= 5 && data[0] == 0x2F) {
    const std::uint32_t bits = le32(data + 1);
    width = long(bits & 0x3FFF) + 1, height = long((bits >> 14) & 0x3FFF) + 1;
  } else if (std::memcmp(chunk, "VP8X", 4) == 0 && left >= 10) {
    width = le24(data + 4) + 1, height = le24(data + 7) + 1;
  } else {
    return "WEBP file of no frame SDL_image reads (no VP8, VP8L or VP8X chunk first)";
  }
  return surface_size_fault("WEBP", width, height);
}

unsigned long long webp_size_limit(const unsigned char *head, std::size_t size) {
  if (size < RIFF_HEADER || std::memcmp(head, "RIFF", 4) != 0) return 0;
  return Limit(8) + le32(head + 4) + 1;  // and a pad byte after an odd length
}

bool webp_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes, size, &features);
  if (status != VP8_STATUS_OK) {
    why = status_text(status);
    return false;
  }
  if (features.has_animation) {
    why = status_text(VP8_STATUS_UNSUPPORTED_FEATURE);
    return false;
  }
  if (features.width <= 0 || features.height <= 0 ||
      !picture_fits(PictureBound::int_rows, (unsigned long long)features.width,
                    (unsigned long long)features.height)) {
    why = "WEBP image of no usable size";
    return false;
  }
  const std::size_t row_bytes = std::size_t(features.width) * 4;
  const std::size_t bytes_needed = row_bytes * std::size_t(features.height);
  image.pixels.reset(new (std::nothrow) unsigned char[bytes_needed]);
  if (!image.pixels) {
    why = "out of memory";
    return false;
  }
  if (!WebPDecodeRGBAInto(bytes, size, image.pixels.get(), bytes_needed, int(row_bytes))) {
    image.pixels.reset();
    why = status_text(VP8_STATUS_BITSTREAM_ERROR);
    return false;
  }
  image.width = features.width;
  image.height = features.height;
  return true;
}

}  // namespace gu
