// PCX files decoded whole into RGBA: versions 0, 2, 3, 4 and 5, run-length
// encoded or stored as they are; 1 bit a pixel in 1 to 4 planes, 2 or 4 bits
// packed in one plane, 8 bits in one plane (through the 256-colour palette at
// the end) or in three (red, green, blue).
//
// Gives:
// - 1 bit in one plane: 0 black, 1 white (the header's palette is for
//   16-colour pictures);
// - 1 bit in 2 to 4 planes (plane 0 the lowest bit of the index), and 2 or 4
//   bits packed: the header's 16-colour palette, or the default EGA palette
//   when the header's is all 0, as writers of version 3 leave it;
// - 8 bits in one plane: the 256-colour palette of the file's last 769
//   bytes when they start with the byte 12, else grey levels;
// - every pixel opaque; the first pixel of a byte its top bits;
// - each row is its planes in turn, bytes-per-line bytes each; what lies
//   past the width in them (padding bytes, the last byte's spare bits) is
//   never shown; run-length runs may run on from one plane or row into the
//   next.
//
// Refuses: no PCX signature (the byte 10, a known version, encoding 0 or
// 1); other bits and planes; a picture whose last column or row lies before
// its first, more than 32768 pixels on a side or more than 2^31 bytes of
// RGBA; rows of bytes-per-line too short for the width; pixel data that the
// file cuts short, or run-length data shorter than its rows need at the
// most a byte pair can give (63 bytes). The header's resolution, palette type and screen size are
// not used.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

// A 128-byte header, the rows, and for 8 bits in one plane the byte 12 and
// a 256-colour palette at the end.
constexpr std::size_t HEADER_BYTES = 128;
constexpr std::size_t VGA_PALETTE_BYTES = 1 + 768;
constexpr unsigned char VGA_PALETTE_MARKER = 12;
constexpr std::size_t HEADER_PALETTE_AT = 16;

// The EGA palette that a header without one stands for.
constexpr unsigned char DEFAULT_PALETTE[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

enum class Layout { MONO, PLANES, PACKED, INDEXED8, RGB };

// The pixel layouts, by bits a pixel and planes.
struct PixelKind {
  unsigned bits, planes;
  Layout layout;
};
constexpr PixelKind PIXEL_KINDS[] = {
    {1, 1, Layout::MONO},     {1, 2, Layout::PLANES}, {1, 3, Layout::PLANES},
    {1, 4, Layout::PLANES},   {2, 1, Layout::PACKED}, {4, 1, Layout::PACKED},
    {8, 1, Layout::INDEXED8}, {8, 3, Layout::RGB},
};

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

struct Pcx {
  const PixelKind *pixels = nullptr;
  bool run_length = false;
  std::size_t width = 0, height = 0;
  std::size_t bytes_per_line = 0;  // a plane's part of a row
};

bool parse_header(const unsigned char *h, std::size_t size, Pcx &pcx, std::string &why) {
  if (size < HEADER_BYTES) return refuse(why, "PCX file cut short inside its 128-byte header");
  const unsigned version = h[1], encoding = h[2], bits = h[3], planes = h[65];
  if (h[0] != 10 || (version != 0 && version != 2 && version != 3 && version != 4 && version != 5))
    return refuse(why, "no PCX signature");
  if (encoding > 1) return refuse(why, "PCX encoding " + std::to_string(encoding) + " is unknown");
  pcx.run_length = encoding == 1;
  for (const PixelKind &p : PIXEL_KINDS)
    if (p.bits == bits && p.planes == planes) pcx.pixels = &p;
  if (!pcx.pixels)
    return refuse(why, "PCX of " + std::to_string(bits) + " bits a pixel in " +
                           std::to_string(planes) + " planes is not read");
  const long x_min = long(le16(h + 4)), y_min = long(le16(h + 6));
  const long x_max = long(le16(h + 8)), y_max = long(le16(h + 10));
  if (x_max < x_min || y_max < y_min)
    return refuse(why, "PCX picture from column " + std::to_string(x_min) + " to " +
                           std::to_string(x_max) + ", row " + std::to_string(y_min) + " to " +
                           std::to_string(y_max));
  pcx.width = std::size_t(x_max - x_min + 1);
  pcx.height = std::size_t(y_max - y_min + 1);
  if (!picture_fits(PictureBound::whole_rgba, pcx.width, pcx.height))
    return refuse(why, "PCX image of " + std::to_string(pcx.width) + " x " +
                           std::to_string(pcx.height) + " pixels: too large");
  pcx.bytes_per_line = le16(h + 66);
  const std::size_t needed = (pcx.width * bits + 7) / 8;
  if (pcx.bytes_per_line < needed)
    return refuse(why, "PCX rows of " + std::to_string(pcx.bytes_per_line) +
                           " bytes a plane are too short for " + std::to_string(pcx.width) +
                           " pixels");
  return true;
}

std::size_t line_bytes(const Pcx &pcx) {
  return pcx.bytes_per_line * pcx.pixels->planes;
}

// The header, the rows (run-length encoded, two bytes a byte at worst) and
// the 256-colour palette.
unsigned long long size_limit(const Pcx &pcx) {
  const Limit rows = mul_sat(Limit(line_bytes(pcx)) * (pcx.run_length ? 2 : 1), pcx.height);
  return add_sat(HEADER_BYTES + VGA_PALETTE_BYTES, rows);
}

// The rows' bytes in turn, from a run-length stream or stored as they are.
struct RowReader {
  const unsigned char *bytes;
  std::size_t size, at;
  bool run_length;
  unsigned run = 0;  // what is left of a run, which may go on into the next row
  unsigned char value = 0;

  bool read(unsigned char *line, std::size_t length) {
    if (!run_length) {
      if (size - at < length) return false;
      std::memcpy(line, bytes + at, length);
      at += length;
      return true;
    }
    for (std::size_t i = 0; i < length;) {
      if (run) {
        const std::size_t n = run < length - i ? run : length - i;
        std::memset(line + i, value, n);
        i += n;
        run -= unsigned(n);
        continue;
      }
      if (at >= size) return false;
      const unsigned char b = bytes[at++];
      if ((b & 0xC0) != 0xC0) {
        line[i++] = b;
        continue;
      }
      if (at >= size) return false;
      run = b & 0x3Fu;
      value = bytes[at++];
    }
    return true;
  }
};

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Pcx pcx;
  if (!parse_header(bytes, size, pcx, why)) return false;
  // Nothing past the limit is read, so that the file gives the same answer
  // whole or cut there.
  const unsigned long long limit = size_limit(pcx);
  if (limit < size) size = std::size_t(limit);

  const Layout layout = pcx.pixels->layout;
  unsigned char palette[256][3];
  if (layout == Layout::PLANES || layout == Layout::PACKED) {
    const unsigned char *header_palette = bytes + HEADER_PALETTE_AT;
    bool empty = true;
    for (int i = 0; i < 48; ++i) empty = empty && header_palette[i] == 0;
    std::memcpy(palette, empty ? &DEFAULT_PALETTE[0][0] : header_palette, 48);
  } else if (layout == Layout::INDEXED8) {
    const bool vga = size >= HEADER_BYTES + VGA_PALETTE_BYTES &&
                     bytes[size - VGA_PALETTE_BYTES] == VGA_PALETTE_MARKER;
    for (unsigned i = 0; i < 256; ++i)
      for (unsigned c = 0; c < 3; ++c)
        palette[i][c] = vga ? bytes[size - 768 + 3 * i + c] : (unsigned char)i;
  }

  const std::size_t width = pcx.width, height = pcx.height, stride = pcx.bytes_per_line;
  const std::size_t line_size = line_bytes(pcx);
  if (!pcx.run_length && mul_sat(line_size, height) > size - HEADER_BYTES)
    return refuse(why, "PCX file cut short: its " + std::to_string(height) + " rows need " +
                           std::to_string(line_size * height) + " bytes, " +
                           std::to_string(size - HEADER_BYTES) + " follow the header");
  // A run-length pair of bytes gives at most 63 bytes of the rows, a byte
  // stored as it is one: a file shorter than that cannot fill its picture,
  // and is refused before the picture's memory is taken.
  if (pcx.run_length) {
    const Limit least = add_sat(HEADER_BYTES, (mul_sat(line_size, height) * 2 + 62) / 63);
    if (least > size)
      return refuse(why, "PCX file cut short: it claims " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels, which needs at least " +
                             std::to_string(least) + " bytes; the file has " +
                             std::to_string(size));
  }
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[width * height * 4]);
  std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[line_size]);
  if (!pixels || !line) return refuse(why, "out of memory");

  RowReader rows{bytes, size, HEADER_BYTES, pcx.run_length};
  const unsigned bits = pcx.pixels->bits, planes = pcx.pixels->planes;
  const unsigned low = (1u << bits) - 1;
  for (std::size_t y = 0; y < height; ++y) {
    if (!rows.read(line.get(), line_size))
      return refuse(why, "PCX file cut short in row " + std::to_string(y) + " of its " +
                             std::to_string(height));
    const unsigned char *s = line.get();
    unsigned char *d = pixels.get() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, d += 4) {
      const unsigned shift = 7 - unsigned(x % 8);
      unsigned index = 0;
      switch (layout) {
        case Layout::MONO:
          d[0] = d[1] = d[2] = (s[x / 8] >> shift) & 1 ? 255 : 0;
          break;
        case Layout::PLANES:
          for (unsigned p = 0; p < planes; ++p)
            index |= ((s[p * stride + x / 8] >> shift) & 1) << p;
          std::memcpy(d, palette[index], 3);
          break;
        case Layout::PACKED: {
          const std::size_t bit = x * bits;
          index = (s[bit / 8] >> (8 - bits - bit % 8)) & low;
          std::memcpy(d, palette[index], 3);
          break;
        }
        case Layout::INDEXED8:
          std::memcpy(d, palette[s[x]], 3);
          break;
        case Layout::RGB:
          d[0] = s[x], d[1] = s[stride + x], d[2] = s[2 * stride + x];
          break;
      }
      d[3] = 255;
    }
  }
  image.width = int(width);
  image.height = int(height);
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace

bool pcx_signature(const unsigned char *head, std::size_t size, const char *) {
  if (size < 4 || head[0] != 10) return false;
  const unsigned version = head[1];
  return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
         head[2] <= 1 && (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8);
}

bool pcx_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

unsigned long long pcx_size_limit(const unsigned char *head, std::size_t size) {
  try {
    Pcx pcx;
    std::string why;
    return parse_header(head, size, pcx, why) ? size_limit(pcx) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace gu
