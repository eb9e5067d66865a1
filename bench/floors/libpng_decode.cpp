/*
 * Decodes a PNG held in memory to 8-bit RGBA with libpng, into a new pixel array or into the
 * caller's vector. Both public overloads go through decode, which sets up a Decode and lets run do
 * the reading, while libpng fetches its bytes from a Source. When libpng fails, on_error keeps the
 * message and jumps back into run, whose false result makes decode report it in `why`.
 */
#include "floors/libpng_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace bench {

namespace {

struct Source {
  const unsigned char *bytes;
  std::size_t size;
  // Bytes already handed over, at most `size`, so size - at cannot wrap below zero.
  std::size_t at;
};

struct Failure {
  char message[256];
};

// libpng does not allow its error handler to return, hence the jump. At most 255 characters are
// copied, and the zeroed Failure supplies the terminator.
void on_error(png_structp png, png_const_charp message) {
  Failure *failure = static_cast<Failure *>(png_get_error_ptr(png));
  std::strncpy(failure->message, message, sizeof failure->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
  Source *source = static_cast<Source *>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "file cut short");
  std::memcpy(out, source->bytes + source->at, count);
  source->at += count;
}

// Everything the decode allocates lives outside the frame that longjmp
// leaves.
struct Decode {
  Source source{};
  Failure failure{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  unsigned char *pixels = nullptr;             // rows made here, or
  std::vector<std::uint32_t> *into = nullptr;  // the caller's, bottom row first
  std::vector<png_bytep> rows;
  ~Decode() {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    // Rows still owned here are freed; decode clears `pixels` once the image has taken them, and
    // the caller's vector is left alone.
    if (!into) delete[] pixels;
  }
};

bool run(Decode &d) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_read_fn(d.png, &d.source, read_from_memory);
  png_read_info(d.png, d.info);
  png_set_expand(d.png);
  png_set_strip_16(d.png);
  png_set_gray_to_rgb(d.png);
  // Only pixels still without alpha after the expansion get the opaque byte, so every row ends up
  // at four bytes a pixel.
  png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  const png_uint_32 width = png_get_image_width(d.png, d.info);
  const png_uint_32 height = png_get_image_height(d.png, d.info);
  if (png_get_rowbytes(d.png, d.info) != std::size_t(width) * 4)
    png_error(d.png, "unexpected row size");
  if (d.into) {
    if (d.into->size() < std::size_t(width) * height) d.into->resize(std::size_t(width) * height);
    d.pixels = reinterpret_cast<unsigned char *>(d.into->data());
  } else {
    d.pixels = new (std::nothrow) unsigned char[std::size_t(width) * height * 4];
    if (!d.pixels) png_error(d.png, "out of memory");
  }
  d.rows.resize(height);
  // With `into`, the file's top row goes to the last row of the buffer: of 3 rows, y = 0 lands in
  // row 2.
  for (png_uint_32 y = 0; y < height; ++y)
    d.rows[y] = d.pixels + std::size_t(d.into ? height - 1 - y : y) * width * 4;
  // Runs all the passes of an interlaced file itself, which is why it needs every row pointer at
  // once.
  png_read_image(d.png, d.rows.data());
  return true;
}

// Decodes into the caller's words (bottom row first) when `into` is given,
// else into rows of its own, top row first, handed to `image`.
bool decode(const unsigned char *bytes, std::size_t size, std::vector<std::uint32_t> *into,
            gu::RgbaImage &image, std::string &why) {
  try {
    Decode d;
    d.source = {bytes, size, 0};
    d.into = into;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.failure, on_error, on_warning);
    if (d.png) d.info = png_create_info_struct(d.png);
    if (!d.png || !d.info) {
      why = "out of memory";
      return false;
    }
    d.rows.reserve(1);
    if (!run(d)) {
      why = std::string("PNG: ") + d.failure.message;
      return false;
    }
    image.width = int(png_get_image_width(d.png, d.info));
    image.height = int(png_get_image_height(d.png, d.info));
    if (!into) {
      image.pixels.reset(d.pixels);
      d.pixels = nullptr;
    }
    return true;
  } catch (const std::bad_alloc &) {
    why = "out of memory";
    return false;
  }
}

}  // namespace

bool decode_png_with_libpng(const unsigned char *bytes, std::size_t size, gu::RgbaImage &image,
                            std::string &why) {
  return decode(bytes, size, nullptr, image, why);
}

bool decode_png_with_libpng(const unsigned char *bytes, std::size_t size,
                            std::vector<std::uint32_t> &rgba, int &width, int &height,
                            std::string &why) {
  gu::RgbaImage sizes;
  if (!decode(bytes, size, &rgba, sizes, why)) return false;
  width = sizes.width;
  height = sizes.height;
  return true;
}

}  // namespace bench
