#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "file_replace.h"
#include "graphics_util.h"
#include "rgba8888.h"
#include "sdl_owners.h"

namespace {

// SDL 1.2 writes every surface without a palette as a 24-bit BMP: a 14-byte
// file header, a 40-byte information header, then the rows, each padded to a
// multiple of 4 bytes.
constexpr std::size_t BMP_HEADER_BYTES = 14 + 40;
constexpr std::size_t BMP_BYTES_PER_PIXEL = 3;

std::size_t bmp_file_size(int width, int height) {
  const std::size_t row_bytes = (std::size_t(width) * BMP_BYTES_PER_PIXEL + 3) / 4 * 4;
  return BMP_HEADER_BYTES + row_bytes * std::size_t(height);
}

// The BMP file SDL's writer makes for `surface`, in memory. Empty when SDL
// fails or does not write exactly the expected number of bytes (SDL does not
// report every short write itself, so the byte count is checked here; the
// buffer has one spare byte so that an overlong file shows too).
std::vector<Uint8> encode_bmp(SDL_Surface *surface) {
  const std::size_t size = bmp_file_size(surface->w, surface->h);
  if (size + 1 > std::size_t(INT_MAX)) {
    SDL_SetError("a %dx%d BMP file is too large", surface->w, surface->h);
    return {};
  }
  std::vector<Uint8> bmp(size + 1);
  SDL_RWops *stream = SDL_RWFromMem(bmp.data(), int(bmp.size()));
  if (stream == nullptr) return {};
  const int status = SDL_SaveBMP_RW(surface, stream, 0);
  const int written = SDL_RWtell(stream);
  SDL_RWclose(stream);
  if (status != 0) return {};
  if (written != int(size)) {
    SDL_SetError("SDL's BMP writer made %d bytes instead of %d", written, int(size));
    return {};
  }
  bmp.pop_back();
  return bmp;
}

// ---- The BMP written directly ----------------------------------------------
//
// For a 32-bit surface SDL's writer converts to 24 bits and writes the file
// header, a BITMAPINFOHEADER (no resolution, no palette, image size filled
// in) and the rows bottom row first, B, G, R, each row padded with zeros to a
// multiple of 4 bytes. glReadPixels already gives the bottom row first, so
// the file is the read-back rows with alpha dropped: no flip, no second
// image, no SDL conversion.

void put_le16(Uint8 *p, Uint32 v) {
  p[0] = Uint8(v);
  p[1] = Uint8(v >> 8);
}

void put_le32(Uint8 *p, Uint32 v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}

void write_bmp_headers(Uint8 *p, int width, int height, std::size_t file_size) {
  const std::size_t image_size = file_size - BMP_HEADER_BYTES;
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
  put_le32(p + 34, Uint32(image_size));
}

// B, G, R of an RGBA pixel word as the low three bytes.
Uint32 bgr_of(Uint32 rgba) {
  return (rgba >> 16 & 0xFFu) | (rgba & 0xFF00u) | (rgba & 0xFFu) << 16;
}

// Turns `height` RGBA rows of `width` pixels, starting at `bytes`, into BMP
// rows in the same buffer: every output byte lies at or before the input
// bytes it comes from, and each group of pixels is read before it is
// overwritten.
void rgba_rows_to_bmp_rows(Uint8 *bytes, int width, int height, std::size_t bmp_row_bytes) {
  const std::size_t rgba_row_bytes = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    const Uint8 *s = bytes + std::size_t(y) * rgba_row_bytes;
    Uint8 *d = bytes + std::size_t(y) * bmp_row_bytes;
    int x = 0;
    // Four pixels into three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
    for (; x + 4 <= width; x += 4, s += 16, d += 12) {
      Uint32 p[4];
      std::memcpy(p, s, 16);
      const Uint32 b0 = bgr_of(p[0]), b1 = bgr_of(p[1]), b2 = bgr_of(p[2]), b3 = bgr_of(p[3]);
      const Uint32 w[3] = {b0 | b1 << 24, b1 >> 8 | b2 << 16, b2 >> 16 | b3 << 8};
      std::memcpy(d, w, 12);
    }
    for (; x < width; ++x, s += 4, d += 3) {
      Uint32 p;
      std::memcpy(&p, s, 4);
      d[0] = Uint8(p >> 16);
      d[1] = Uint8(p >> 8);
      d[2] = Uint8(p);
    }
    const std::size_t pad = bmp_row_bytes - std::size_t(width) * 3;
    std::memset(d, 0, pad);
  }
}

// Where glReadPixels, with the caller's pack state, puts a width x height
// RGBA read-back relative to a tight buffer of width * height * 4 bytes.
enum class PackFit {
  tight,     // exactly the tight rows
  inside,    // other places, all inside the buffer (or into a pack buffer object)
  overruns,  // past the end of the buffer
};

PackFit pack_fit(GLint width, GLint height) {
  GLint row_length = 0, skip_rows = 0, skip_pixels = 0, alignment = 1, pack_buffer = 0;
  glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
  glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  if (pack_buffer != 0) return PackFit::inside;
  if (alignment < 1) alignment = 1;
  const std::size_t row_pixels = std::size_t(row_length > 0 ? row_length : width);
  const std::size_t stride = (row_pixels * 4 + std::size_t(alignment) - 1) /
                             std::size_t(alignment) * std::size_t(alignment);
  const std::size_t tight_row = std::size_t(width) * 4;
  if (stride == tight_row && skip_rows == 0 && skip_pixels == 0) return PackFit::tight;
  const std::size_t end = std::size_t(skip_rows) * stride + std::size_t(skip_pixels) * 4 +
                          std::size_t(height - 1) * stride + tight_row;
  return end <= tight_row * std::size_t(height) ? PackFit::inside : PackFit::overruns;
}

// The whole capture in one buffer: read back, converted in place, written.
// -1 with SDL's error set on failure.
int capture_directly(const std::string &path, GLint x, GLint y, GLint width, GLint height,
                     bool tight_pack_state) {
  const std::size_t file_size = bmp_file_size(width, height);
  const std::size_t bmp_row_bytes = (file_size - BMP_HEADER_BYTES) / std::size_t(height);
  const std::size_t rgba_bytes = std::size_t(width) * std::size_t(height) * 4;
  // Zero-filled like a new surface, so that pixels glReadPixels does not
  // write (outside the window, or no read buffer) come out black as before.
  const std::size_t row_area = std::max(rgba_bytes, file_size - BMP_HEADER_BYTES);
  std::unique_ptr<Uint8[]> buffer(new (std::nothrow) Uint8[BMP_HEADER_BYTES + row_area]());
  if (!buffer) {
    SDL_OutOfMemory();
    SDL_SetError("capture_viewport_to_bmp: cannot hold a %dx%d capture: %s", int(width),
                 int(height), SDL_GetError());
    return -1;
  }
  Uint8 *rows = buffer.get() + BMP_HEADER_BYTES;
  // ---- GL state: a pack state that would write past the buffer is set
  // aside for the read, and comes back afterwards.
  if (tight_pack_state) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  }
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  if (tight_pack_state) glPopClientAttrib();
  rgba_rows_to_bmp_rows(rows, width, height, bmp_row_bytes);
  write_bmp_headers(buffer.get(), width, height, file_size);
  return gu::replace_file("capture_viewport_to_bmp", path.c_str(), buffer.get(), file_size) ? 0
                                                                                            : -1;
}

// Reverses the row order of a locked surface in place.
bool reverse_rows(SDL_Surface *surface) {
  const std::size_t pitch = surface->pitch;
  std::unique_ptr<Uint8[]> spare(new (std::nothrow) Uint8[pitch > 0 ? pitch : 1]);
  if (!spare) {
    SDL_OutOfMemory();
    return false;
  }
  auto *pixels = static_cast<Uint8 *>(surface->pixels);
  for (int top = 0, bottom = surface->h - 1; top < bottom; ++top, --bottom) {
    Uint8 *a = pixels + std::size_t(top) * pitch, *b = pixels + std::size_t(bottom) * pitch;
    std::memcpy(spare.get(), a, pitch);
    std::memcpy(a, b, pitch);
    std::memcpy(b, spare.get(), pitch);
  }
  return true;
}

}  // namespace

int capture_viewport_to_bmp(const char *path) {
  if (path == nullptr) {
    SDL_SetError("capture_viewport_to_bmp: no file name");
    return -1;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLint x = viewport[0], y = viewport[1], width = viewport[2], height = viewport[3];

  // The common case: a 24-bit BMP written straight from the read-back rows.
  // The file is byte for byte what SDL's writer makes of the flipped surface.
  // A pack state under which glReadPixels would write past the capture (an
  // alignment of 8 for an odd width, rows skipped) is not used for the read.
  const PackFit fit = width > 0 && height > 0 ? pack_fit(width, height) : PackFit::inside;
  if (width > 0 && height > 0 && bmp_file_size(width, height) <= UINT32_MAX &&
      fit != PackFit::inside)
    return capture_directly(path, x, y, width, height, fit == PackFit::overruns);

  // Otherwise SDL's writer, with the capture surface flipped in place (the
  // file wants the top row first, glReadPixels gives the bottom row first).
  gu::SurfacePtr capture = gu::own_surface(gu::create_rgba8888_surface(width, height));
  if (!capture) {
    SDL_SetError("capture_viewport_to_bmp: cannot make a %dx%d surface: %s", int(width),
                 int(height), SDL_GetError());
    return -1;
  }
  {
    gu::SurfaceLock lock = gu::lock_surface(capture.get());
    if (!lock) {
      SDL_SetError("capture_viewport_to_bmp: cannot lock the capture: %s", SDL_GetError());
      return -1;
    }
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, capture->pixels);
    if (!reverse_rows(capture.get())) {
      SDL_SetError("capture_viewport_to_bmp: cannot flip the capture: %s", SDL_GetError());
      return -1;
    }
  }

  const std::vector<Uint8> bmp = encode_bmp(capture.get());
  if (bmp.empty()) {
    SDL_SetError("capture_viewport_to_bmp: cannot encode the capture: %s", SDL_GetError());
    return -1;
  }
  return gu::replace_file("capture_viewport_to_bmp", path, bmp.data(), bmp.size()) ? 0 : -1;
}
