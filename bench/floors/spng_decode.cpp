// PNG through libspng, decoded from memory straight into the whole RGBA
// image.
#include "floors/spng_decode.h"

#include <spng.h>

#include <cstdint>
#include <memory>
#include <new>

namespace gu {

namespace {

// The largest image libpng takes by default, and a chunk size no image of a
// sane file needs (image data may span any number of chunks).
constexpr std::uint32_t MAX_SIDE = 1000000;
constexpr std::size_t MAX_CHUNK_BYTES = std::size_t(64) << 20;
constexpr std::size_t MAX_CACHED_CHUNK_BYTES = std::size_t(64) << 20;

struct ContextDeleter {
  void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

bool refuse(int error, std::string &why) {
  why = error == SPNG_EMEM ? "out of memory" : std::string("PNG: ") + spng_strerror(error);
  return false;
}

}  // namespace

bool decode_png_with_spng(const unsigned char *bytes, std::size_t size, RgbaImage &image,
                          std::string &why) {
  Context context(spng_ctx_new(0));
  if (!context) {
    why = "out of memory";
    return false;
  }
  spng_ctx *ctx = context.get();
  int error = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (!error) error = spng_set_image_limits(ctx, MAX_SIDE, MAX_SIDE);
  if (!error) error = spng_set_chunk_limits(ctx, MAX_CHUNK_BYTES, MAX_CACHED_CHUNK_BYTES);
  if (!error) error = spng_set_png_buffer(ctx, bytes, size);
  spng_ihdr header{};
  if (!error) error = spng_get_ihdr(ctx, &header);
  std::size_t image_bytes = 0;
  if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &image_bytes);
  if (error) return refuse(error, why);
  if (header.width == 0 || header.height == 0 ||
      image_bytes != std::size_t(header.width) * header.height * 4) {
    why = "PNG: unexpected decoded size";
    return false;
  }
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[image_bytes]);
  if (!pixels) {
    why = "out of memory";
    return false;
  }
  error = spng_decode_image(ctx, pixels.get(), image_bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (error) return refuse(error, why);
  image.width = int(header.width);
  image.height = int(header.height);
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace gu
