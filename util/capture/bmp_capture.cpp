// capture_viewport_to_bmp: the viewport, read back, as a 24-bit BMP file.
//
// The file has the layout SDL 1.2 writes for a surface without a palette: a
// 14-byte file header, a 40-byte BITMAPINFOHEADER, then the rows bottom row
// first, each pixel B, G, R, each row padded with zeros to a multiple of 4
// bytes. glReadPixels gives the bottom row first too, so rows go to the file
// in the order they are read, and none is reversed.
//
// The rows are read as GL_RGBA (which every context reads, and llvmpipe
// reads faster than GL_BGR) into the buffer that then holds the file's rows,
// and repacked to B, G, R in place by gu::rgba_to_bgr (util/pixel_rows: SSSE3's
// byte shuffle where the processor has it, portable code elsewhere). The
// reading itself, with its checks of the framebuffer, is
// read_viewport_in_bands (viewport_read.h). A capture above
// BANDED_ABOVE_BYTES is read and written in bands of BAND_ROWS rows, so that
// no buffer of the whole image is held; the file's blocks are reserved at its
// final size before the first byte is written, and it replaces the final name
// only when complete.
#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file_replace.h"
#include "graphics_util.h"
#include "pixel_rows.h"
#include "rgba8888.h"
#include "capture/viewport_read.h"

namespace {

constexpr const char *FUNCTION = "capture_viewport_to_bmp";

constexpr std::size_t BMP_HEADER_BYTES = 14 + 40;
constexpr std::size_t BMP_BYTES_PER_PIXEL = 3;

// Captures whose rows take more than this are read and written in bands.
constexpr std::size_t BANDED_ABOVE_BYTES = std::size_t(4) << 20;
constexpr int BAND_ROWS = 64;

std::size_t bmp_row_bytes(int width) {
  return (std::size_t(width) * BMP_BYTES_PER_PIXEL + 3) / 4 * 4;
}

void put_le16(Uint8 *p, Uint32 v) {
  p[0] = Uint8(v);
  p[1] = Uint8(v >> 8);
}

void put_le32(Uint8 *p, Uint32 v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}

// The file header and BITMAPINFOHEADER as SDL writes them: no compression,
// no resolution, no palette, the image size filled in.
void write_bmp_headers(Uint8 *p, int width, int height, std::size_t file_size) {
  std::memset(p, 0, BMP_HEADER_BYTES);
  p[0] = 'B';
  p[1] = 'M';
  put_le32(p + 2, Uint32(file_size));
  put_le32(p + 10, Uint32(BMP_HEADER_BYTES));  // where the pixels start
  put_le32(p + 14, 40);                        // BITMAPINFOHEADER
  put_le32(p + 18, Uint32(width));
  put_le32(p + 22, Uint32(height));
  put_le16(p + 26, 1);   // planes
  put_le16(p + 28, 24);  // bits per pixel; compression 0 (none)
  put_le32(p + 34, Uint32(file_size - BMP_HEADER_BYTES));
}

// Turns `height` tight RGBA rows of `width` pixels, starting at `bytes`, into
// BMP rows of `row_bytes` in the same buffer: every output byte lies at or
// before the input bytes it comes from.
void rgba_rows_to_bmp_rows(Uint8 *bytes, int width, int height, std::size_t row_bytes) {
  const std::size_t rgba_row_bytes = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    const Uint8 *s = bytes + std::size_t(y) * rgba_row_bytes;
    Uint8 *d = bytes + std::size_t(y) * row_bytes;
    gu::rgba_to_bgr(s, d, width);
    std::memset(d + std::size_t(width) * 3, 0, row_bytes - std::size_t(width) * 3);
  }
}

struct FreeBytes {
  void operator()(Uint8 *p) const { std::free(p); }
};

}  // namespace

int capture_viewport_to_bmp(const char *path) {
  if (path == nullptr) {
    SDL_SetError("%s: no file name", FUNCTION);
    return -1;
  }
  gu::ViewportArea r{};
  if (!gu::current_viewport(FUNCTION, &r)) return -1;
  const std::size_t row_bytes = bmp_row_bytes(r.width);
  const std::size_t file_size = BMP_HEADER_BYTES + row_bytes * std::size_t(r.height);
  if (file_size > UINT32_MAX) {
    SDL_SetError("%s: a %dx%d capture is too large for a BMP file", FUNCTION, int(r.width),
                 int(r.height));
    return -1;
  }

  const int band_rows =
      file_size - BMP_HEADER_BYTES > BANDED_ABOVE_BYTES ? BAND_ROWS : int(r.height);
  // Room for a band as RGBA rows, before they are repacked.
  const std::size_t band_row_bytes = std::max(row_bytes, std::size_t(r.width) * 4);
  const std::size_t band_bytes = band_row_bytes * std::size_t(band_rows);
  std::unique_ptr<Uint8, FreeBytes> buffer(
      static_cast<Uint8 *>(std::malloc(BMP_HEADER_BYTES + band_bytes)));
  if (!buffer) {
    SDL_SetError("%s: out of memory for %d rows of %d pixels", FUNCTION, band_rows, int(r.width));
    return -1;
  }
  Uint8 *const rows = buffer.get() + BMP_HEADER_BYTES;
  write_bmp_headers(buffer.get(), r.width, r.height, file_size);

  gu::FileReplacementPtr file = gu::begin_file_replacement(FUNCTION, path, file_size);
  if (!file) return -1;

  // Each band read becomes BMP rows in place and goes to the file, the
  // headers in front of the first.
  const bool read = gu::read_viewport_in_bands(
      FUNCTION, r, band_rows, rows, band_row_bytes, [&](int first, int count) {
        rgba_rows_to_bmp_rows(rows, r.width, count, row_bytes);
        const Uint8 *from = first == 0 ? buffer.get() : rows;
        const std::size_t bytes =
            (first == 0 ? BMP_HEADER_BYTES : 0) + row_bytes * std::size_t(count);
        return gu::append_to_file_replacement(file.get(), from, bytes);
      });
  if (!read) return -1;
  return gu::commit_file_replacement(std::move(file)) ? 0 : -1;
}
