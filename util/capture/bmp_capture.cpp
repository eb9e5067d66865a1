// capture_viewport_to_bmp: the viewport, read back, as a 24-bit BMP file.
//
// The file has the layout SDL 1.2 writes for a surface without a palette: a
// 14-byte file header, a 40-byte BITMAPINFOHEADER, then the rows bottom row
// first, each pixel B, G, R, each row padded with zeros to a multiple of 4
// bytes. glReadPixels gives the bottom row first too, so the bands are read
// from the bottom up, rows go to the file in the order they are read, and
// none is reversed.
//
// The rows are read as GL_RGBA (which every context reads, and llvmpipe
// reads faster than GL_BGR) into the buffer that then holds the file's rows,
// and repacked to B, G, R in place by gu::rgba_to_bgr (util/pixel_rows: SSSE3's
// byte shuffle where the processor has it, portable code elsewhere). The
// headers sit in front of the band's rows and go to the file with the first
// band. The file's size is known before the read, so its blocks are reserved
// before the first byte is written. The steps every capture shares (the
// checks, the read in bands, the file) are capture_viewport's
// (viewport_read.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "capture/viewport_read.h"
#include "file_replace.h"
#include "graphics_util.h"
#include "pixel_rows.h"

namespace {

constexpr std::size_t BMP_HEADER_BYTES = 14 + 40;
constexpr std::size_t BMP_BYTES_PER_PIXEL = 3;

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

class BmpFormat final : public gu::CaptureFormat {
 public:
  bool lay_out(const char *function, const gu::ViewportArea &area,
               gu::CaptureLayout *layout) override {
    width_ = area.width;
    height_ = area.height;
    row_bytes_ = bmp_row_bytes(width_);
    file_size_ = BMP_HEADER_BYTES + row_bytes_ * std::size_t(height_);
    if (file_size_ > UINT32_MAX) {
      SDL_SetError("%s: a %dx%d capture is too large for a BMP file", function, width_, height_);
      return false;
    }
    layout->image_bytes = file_size_ - BMP_HEADER_BYTES;
    // Room for a row as RGBA, before it is repacked.
    layout->row_capacity = std::max(row_bytes_, std::size_t(width_) * 4);
    layout->header_bytes = BMP_HEADER_BYTES;
    layout->file_size = file_size_;
    layout->order = gu::BandOrder::bottom_up;
    return true;
  }

  bool begin(const char *, gu::FileReplacement *file, const gu::CaptureBand &band) override {
    file_ = file;
    write_bmp_headers(band.header, width_, height_, file_size_);
    return true;
  }

  // Each band becomes BMP rows in place and goes to the file, the headers in
  // front of the first.
  bool take_band(const gu::CaptureBand &band, int first, int count) override {
    rgba_rows_to_bmp_rows(band.rows, width_, count, row_bytes_);
    const Uint8 *from = first == 0 ? band.header : band.rows;
    const std::size_t bytes = (first == 0 ? BMP_HEADER_BYTES : 0) + row_bytes_ * std::size_t(count);
    return gu::append_to_file_replacement(file_, from, bytes);
  }

  bool end() override { return true; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t row_bytes_ = 0;
  std::size_t file_size_ = 0;
  gu::FileReplacement *file_ = nullptr;
};

}  // namespace

int capture_viewport_to_bmp(const char *path) {
  BmpFormat bmp;
  return gu::capture_viewport("capture_viewport_to_bmp", path, &bmp);
}
