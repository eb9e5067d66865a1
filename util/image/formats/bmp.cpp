// BMP files decoded whole into RGBA: Windows headers of 40, 52, 56, 108 and
// 124 bytes, OS/2 headers of 12, 16 and 64 bytes; 1, 2, 4 and 8 bits a pixel
// through a palette, 8- and 4-bit run-length streams, 16 and 32 bits through
// colour masks, 24 bits.
//
// Gives:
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
// Refuses: a width of 0 or less, a height of 0, more than 32768
// pixels on a side or more than 2^31 bytes of RGBA; unknown header sizes,
// bit counts and compressions; colour masks that are not runs of bits, share
// bits or lie outside the pixel; a palette index past the palette; a
// run-length stream that runs past the image or ends before it does; a top-
// down run-length image; pixel data that starts inside the headers, more
// than 16 MiB into the file or past its end, or that the file cuts short (the
// last row may lack its padding). Fields a reader has no use for (file size,
// image size, planes, resolution, important colours) are not checked; a
// palette is read up to where the pixel data starts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "image/formats.h"
#include "image/layout.h"
#include "pixel_rows.h"

namespace gu {

namespace {

constexpr std::size_t FILE_HEADER_BYTES = 14;
// Pixel data further into the file than this is refused, so that a header
// cannot make the reader take gigabytes before the pixels start.
constexpr std::uint32_t MAX_PIXEL_OFFSET = 1u << 24;

enum Compression : std::uint32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_ALPHABITFIELDS = 6
};

// The info headers, by their size.
struct HeaderKind {
  std::uint32_t size;
  bool os2_v1;        // 16-bit width and height, no compression, 3-byte palette entries
  bool bit_fields;    // compressions 3 and 6 are colour masks (OS/2 2.x: Huffman, RLE24)
  bool masks_inside;  // R, G, B masks at bytes 40 to 51 of the header
  bool alpha_inside;  // A mask at bytes 52 to 55
};
constexpr HeaderKind HEADER_KINDS[] = {
    {12, true, false, false, false},   // OS/2 1.x
    {16, false, false, false, false},  // OS/2 2.x, its first fields only
    {40, false, true, false, false},   // Windows 3
    {52, false, true, true, false},    // with R, G, B masks
    {56, false, true, true, true},     // with R, G, B, A masks
    {64, false, false, false, false},  // OS/2 2.x
    {108, false, true, true, true},    // V4
    {124, false, true, true, true},    // V5
};

enum class Layout { INDEXED, RLE8, RLE4, MASKED };

// The pixel layouts, by bit count and compression. Masked layouts without
// bit fields carry their default masks.
struct PixelKind {
  unsigned bits;
  std::uint32_t compression;
  Layout layout;
  std::uint32_t red, green, blue;
};
constexpr PixelKind PIXEL_KINDS[] = {
    {1, BI_RGB, Layout::INDEXED, 0, 0, 0},
    {2, BI_RGB, Layout::INDEXED, 0, 0, 0},
    {4, BI_RGB, Layout::INDEXED, 0, 0, 0},
    {8, BI_RGB, Layout::INDEXED, 0, 0, 0},
    {8, BI_RLE8, Layout::RLE8, 0, 0, 0},
    {4, BI_RLE4, Layout::RLE4, 0, 0, 0},
    {16, BI_RGB, Layout::MASKED, 0x7C00, 0x03E0, 0x001F},
    {24, BI_RGB, Layout::MASKED, 0xFF0000, 0x00FF00, 0x0000FF},
    {32, BI_RGB, Layout::MASKED, 0xFF0000, 0x00FF00, 0x0000FF},
    {16, BI_BITFIELDS, Layout::MASKED, 0, 0, 0},
    {32, BI_BITFIELDS, Layout::MASKED, 0, 0, 0},
    {16, BI_ALPHABITFIELDS, Layout::MASKED, 0, 0, 0},
    {32, BI_ALPHABITFIELDS, Layout::MASKED, 0, 0, 0},
};

std::string hex32(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(v));
  return text;
}

// What the headers say, checked against each other and against the limits.
struct Bmp {
  long long width = 0;
  long long height = 0;  // rows, whichever way they are stored
  bool top_down = false;
  const PixelKind *pixels = nullptr;
  std::uint32_t masks[4] = {};  // R, G, B, A
  std::size_t pixel_offset = 0;
  std::size_t palette_at = 0;
  unsigned palette_entry = 4;
  unsigned palette_count = 0;  // as many as the file holds before the pixels
};

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

bool check_masks(const std::uint32_t masks[4], unsigned bits, std::string &why) {
  std::uint32_t seen = 0;
  bool bad = false;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t m = masks[i];
    if (!m) continue;
    const std::uint32_t run = m >> __builtin_ctz(m);
    if ((run & (run + 1)) || (bits < 32 && (m >> bits)) || (seen & m)) bad = true;
    seen |= m;
  }
  if (!bad) return true;
  return refuse(why, "colour masks R " + hex32(masks[0]) + ", G " + hex32(masks[1]) + ", B " +
                         hex32(masks[2]) + ", A " + hex32(masks[3]) + " for " +
                         std::to_string(bits) +
                         "-bit pixels: not runs of bits, sharing bits, or outside the pixel");
}

// Reads and checks the file header, the info header and the colour masks,
// from `size` bytes (the head of the file is enough); the palette itself is
// not read.
bool parse_headers(const unsigned char *bytes, std::size_t size, Bmp &bmp, std::string &why) {
  if (size < FILE_HEADER_BYTES + 4) return refuse(why, "file cut short inside its header");
  if (bytes[0] != 'B' || bytes[1] != 'M') return refuse(why, "no BMP signature");
  const std::uint32_t header_size = le32(bytes + 14);
  const HeaderKind *kind = nullptr;
  for (const HeaderKind &k : HEADER_KINDS)
    if (k.size == header_size) kind = &k;
  if (!kind) return refuse(why, "unknown info header size " + std::to_string(header_size));
  const std::size_t header_end = FILE_HEADER_BYTES + header_size;
  if (size < header_end) return refuse(why, "file cut short inside its header");
  const unsigned char *h = bytes + FILE_HEADER_BYTES;
  // Fields past the end of a short OS/2 2.x header are 0.
  auto field32 = [&](std::size_t at) { return at + 4 <= header_size ? le32(h + at) : 0; };

  std::uint32_t compression = BI_RGB, colours_used = 0;
  unsigned bits = 0;
  if (kind->os2_v1) {
    bmp.width = le16(h + 4);
    bmp.height = le16(h + 6);
    bits = le16(h + 10);
  } else {
    bmp.width = std::int32_t(le32(h + 4));
    const long long height = std::int32_t(le32(h + 8));
    bmp.top_down = height < 0;
    bmp.height = height < 0 ? -height : height;
    bits = le16(h + 14);
    compression = field32(16);
    colours_used = field32(32);
  }
  if (bmp.width <= 0 || bmp.height == 0)
    return refuse(why, "image of " + std::to_string(bmp.width) + " x " +
                           std::to_string(bmp.top_down ? -bmp.height : bmp.height) + " pixels");
  if (!picture_fits(PictureBound::whole_rgba, (unsigned long long)bmp.width,
                    (unsigned long long)bmp.height))
    return refuse(why, "image of " + std::to_string(bmp.width) + " x " +
                           std::to_string(bmp.height) + " pixels: too large");

  const bool bit_fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  for (const PixelKind &p : PIXEL_KINDS)
    if (p.bits == bits && p.compression == compression && (!bit_fields || kind->bit_fields))
      bmp.pixels = &p;
  if (!bmp.pixels)
    return refuse(why, std::to_string(bits) + " bits a pixel with compression " +
                           std::to_string(compression) + ": not a kind of BMP this reader knows");
  const Layout layout = bmp.pixels->layout;
  if (bmp.top_down && (layout == Layout::RLE8 || layout == Layout::RLE4))
    return refuse(why, "run-length image stored top row first");

  // Colour masks: in the header, or right after a 40-byte one.
  std::size_t masks_end = header_end;
  if (bit_fields) {
    if (kind->masks_inside) {
      for (int i = 0; i < 3; ++i) bmp.masks[i] = le32(h + 40 + 4 * i);
      if (kind->alpha_inside) bmp.masks[3] = le32(h + 52);
    } else {
      const int count = compression == BI_ALPHABITFIELDS ? 4 : 3;
      masks_end += 4 * count;
      if (size < masks_end) return refuse(why, "file cut short inside its colour masks");
      for (int i = 0; i < count; ++i) bmp.masks[i] = le32(bytes + header_end + 4 * i);
    }
    if (!check_masks(bmp.masks, bits, why)) return false;
  } else if (layout == Layout::MASKED) {
    bmp.masks[0] = bmp.pixels->red;
    bmp.masks[1] = bmp.pixels->green;
    bmp.masks[2] = bmp.pixels->blue;
  }

  bmp.pixel_offset = le32(bytes + 10);
  if (bmp.pixel_offset < masks_end) return refuse(why, "pixel data starting inside the headers");
  if (bmp.pixel_offset > MAX_PIXEL_OFFSET)
    return refuse(
        why, "pixel data starting " + std::to_string(bmp.pixel_offset) + " bytes into the file");

  // The palette runs from the end of the masks to the pixels, up to the
  // colours the header counts (all 2^bits when it says 0, or is OS/2 1.x).
  if (bits <= 8) {
    bmp.palette_at = masks_end;
    bmp.palette_entry = kind->os2_v1 ? 3 : 4;
    const std::uint32_t all = 1u << bits;
    const std::uint32_t declared = colours_used && colours_used < all ? colours_used : all;
    const std::size_t room = (bmp.pixel_offset - masks_end) / bmp.palette_entry;
    bmp.palette_count = unsigned(declared < room ? declared : room);
    if (!bmp.palette_count) return refuse(why, "no palette before the pixel data");
  }
  return true;
}

std::size_t row_stride(const Bmp &bmp) {
  return std::size_t((bmp.width * bmp.pixels->bits + 31) / 32 * 4);
}

// Pixels through colour masks: see gu::MaskChannel.
using Channel = gu::MaskChannel;

// Both read only rows the file holds (checked before).
void decode_masked(const unsigned char *bytes, const Bmp &bmp, unsigned char *out) {
  const std::size_t stride = row_stride(bmp);
  const unsigned pixel_bytes = bmp.pixels->bits / 8;
  const std::size_t width = std::size_t(bmp.width), height = std::size_t(bmp.height);
  // Colour channels that are whole bytes of the pixel (as in 24-bit files
  // and most 32-bit ones), alpha one too or none, are copied byte by byte,
  // about five times faster than through the channels.
  int byte_of[4] = {-1, -1, -1, -1};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k)
      if (bmp.masks[c] == 0xFFu << (8 * k)) byte_of[c] = k;
  if (byte_of[0] >= 0 && byte_of[1] >= 0 && byte_of[2] >= 0 && (byte_of[3] >= 0 || !bmp.masks[3])) {
    const int r_at = byte_of[0], g_at = byte_of[1], b_at = byte_of[2], a_at = byte_of[3];
    for (std::size_t r = 0; r < height; ++r) {
      const unsigned char *s = bytes + bmp.pixel_offset + r * stride;
      unsigned char *d = out + (bmp.top_down ? r : height - 1 - r) * width * 4;
      if (a_at < 0)
        for (std::size_t x = 0; x < width; ++x, s += pixel_bytes, d += 4)
          d[0] = s[r_at], d[1] = s[g_at], d[2] = s[b_at], d[3] = 255;
      else
        for (std::size_t x = 0; x < width; ++x, s += pixel_bytes, d += 4)
          d[0] = s[r_at], d[1] = s[g_at], d[2] = s[b_at], d[3] = s[a_at];
    }
    return;
  }
  const Channel channels[4] = {
      {bmp.masks[0], 0}, {bmp.masks[1], 0}, {bmp.masks[2], 0}, {bmp.masks[3], 255}};
  for (std::size_t r = 0; r < height; ++r) {
    const unsigned char *s = bytes + bmp.pixel_offset + r * stride;
    unsigned char *d = out + (bmp.top_down ? r : height - 1 - r) * width * 4;
    for (std::size_t x = 0; x < width; ++x, s += pixel_bytes, d += 4) {
      std::uint32_t pixel = 0;
      for (unsigned i = 0; i < pixel_bytes; ++i) pixel |= std::uint32_t(s[i]) << (8 * i);
      for (int c = 0; c < 4; ++c) d[c] = channels[c](pixel);
    }
  }
}

using Palette = unsigned char[256][4];

bool bad_index(unsigned index, const Bmp &bmp, std::string &why) {
  return refuse(why, "palette index " + std::to_string(index) + " past the " +
                         std::to_string(bmp.palette_count) + " colours of the palette");
}

bool decode_indexed(const unsigned char *bytes, const Bmp &bmp, const Palette &palette,
                    unsigned char *out, std::string &why) {
  const unsigned bits = bmp.pixels->bits;
  const std::size_t stride = row_stride(bmp);
  const std::size_t width = std::size_t(bmp.width), height = std::size_t(bmp.height);
  const unsigned low = (1u << bits) - 1;
  for (std::size_t r = 0; r < height; ++r) {
    const unsigned char *s = bytes + bmp.pixel_offset + r * stride;
    unsigned char *d = out + (bmp.top_down ? r : height - 1 - r) * width * 4;
    for (std::size_t x = 0; x < width; ++x, d += 4) {
      const std::size_t bit = x * bits;
      const unsigned index = (s[bit / 8] >> (8 - bits - bit % 8)) & low;
      if (index >= bmp.palette_count) return bad_index(index, bmp, why);
      std::memcpy(d, palette[index], 4);
    }
  }
  return true;
}

// 8- and 4-bit run-length streams: a run (count, then the index, or two
// indices taken in turn), or an escape (0, then 0 for the end of a line, 1
// for the end of the bitmap, 2 and two bytes for a move right and up, or a
// count of 3 or more indices stored as they are, padded to an even length).
// Rows are counted from the bottom. Every pixel must land inside the image.
// `clamped`: `size` is the size limit, short of the file's end. With no
// `out`, the stream is only checked.
bool decode_rle(const unsigned char *bytes, std::size_t size, bool clamped, const Bmp &bmp,
                const Palette &palette, unsigned char *out, std::string &why) {
  const bool four_bit = bmp.pixels->layout == Layout::RLE4;
  const std::size_t width = std::size_t(bmp.width), height = std::size_t(bmp.height);
  std::size_t x = 0, y = 0, at = bmp.pixel_offset;
  auto room = [&](std::size_t count) {
    if (y < height && count <= width - x) return true;
    return refuse(why, "run-length stream running past the image (" + std::to_string(count) +
                           " pixels at column " + std::to_string(x) + " of row " +
                           std::to_string(y) + " from the bottom)");
  };
  auto cut_short = [&](const std::string &where) {
    return refuse(why, clamped ? "run-length stream longer than its image can need"
                               : "run-length stream cut short " + where);
  };
  auto put = [&](unsigned index) {
    if (index >= bmp.palette_count) return bad_index(index, bmp, why);
    if (out) std::memcpy(out + ((height - 1 - y) * width + x) * 4, palette[index], 4);
    ++x;
    return true;
  };
  for (;;) {
    if (size - at < 2) {
      if (y >= height) return true;  // every row ended, the end of the bitmap left out
      return cut_short("at row " + std::to_string(y) + " from the bottom");
    }
    const unsigned count = bytes[at], value = bytes[at + 1];
    at += 2;
    if (count) {
      if (!room(count)) return false;
      for (unsigned i = 0; i < count; ++i)
        if (!put(four_bit ? (i % 2 ? value & 15 : value >> 4) : value)) return false;
    } else if (value == 0) {
      if (y >= height) return refuse(why, "run-length stream running past the last row");
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (size - at < 2) return cut_short("inside a move");
      const std::size_t right = bytes[at], up = bytes[at + 1];
      at += 2;
      if (x + right > width || y + up > height)
        return refuse(why, "run-length move past the image (" + std::to_string(right) +
                               " right and " + std::to_string(up) + " up from column " +
                               std::to_string(x) + " of row " + std::to_string(y) + ")");
      x += right;
      y += up;
    } else {
      const std::size_t stored = four_bit ? (value + 1) / 2 : value;
      if (size - at < stored) return cut_short("inside a run");
      if (!room(value)) return false;
      for (unsigned i = 0; i < value; ++i) {
        const unsigned byte = bytes[at + (four_bit ? i / 2 : i)];
        if (!put(four_bit ? (i % 2 ? byte & 15 : byte >> 4) : byte)) return false;
      }
      at += stored + stored % 2;
      if (at > size) at = size;
    }
  }
}

// Where the pixel data starts plus the most bytes it can take.
unsigned long long size_limit(const Bmp &bmp) {
  const unsigned long long w = (unsigned long long)bmp.width;
  const unsigned long long h = (unsigned long long)bmp.height;
  const Layout layout = bmp.pixels->layout;
  if (layout == Layout::RLE8 || layout == Layout::RLE4)
    return bmp.pixel_offset + 4 * w * h + 4 * h + 2;
  return bmp.pixel_offset + row_stride(bmp) * h;
}

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Bmp bmp;
  if (!parse_headers(bytes, size, bmp, why)) return false;
  // Nothing past the limit is read, so that the file gives the same answer
  // whole or cut there.
  const unsigned long long limit = size_limit(bmp);
  const bool clamped = limit < size;
  if (clamped) size = std::size_t(limit);
  if (bmp.pixel_offset > size) return refuse(why, "pixel data starting past the end of the file");

  Palette palette = {};
  for (unsigned i = 0; i < bmp.palette_count; ++i) {
    const unsigned char *entry = bytes + bmp.palette_at + i * bmp.palette_entry;
    palette[i][0] = entry[2];
    palette[i][1] = entry[1];
    palette[i][2] = entry[0];
    palette[i][3] = 255;
  }

  // Uncompressed rows are checked whole before the image is allocated, and
  // fill it; a run-length stream may skip pixels, left palette colour 0.
  const Layout layout = bmp.pixels->layout;
  const bool run_length = layout == Layout::RLE8 || layout == Layout::RLE4;
  if (!run_length) {
    const unsigned long long needed = bmp.pixel_offset +
                                      (unsigned long long)row_stride(bmp) * (bmp.height - 1) +
                                      (bmp.width * bmp.pixels->bits + 7) / 8;
    if (needed > size)
      return refuse(why, "file cut short: its pixel data needs " + std::to_string(needed) +
                             " bytes, the file has " + std::to_string(size));
  }
  // A run-length stream of a few bytes may claim the largest picture and
  // end in its first row: it is walked once before the picture's memory is
  // taken, so that one the file cuts short or that runs wrong is refused
  // first. (Its end of the bitmap may leave every other pixel colour 0, so
  // no count of bytes bounds the picture from below.)
  if (run_length && !decode_rle(bytes, size, clamped, bmp, palette, nullptr, why)) return false;
  const std::size_t rgba_bytes = std::size_t(bmp.width * bmp.height * 4);
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[rgba_bytes]);
  if (!pixels) return refuse(why, "out of memory");
  if (run_length)
    for (std::size_t at = 0; at < rgba_bytes; at += 4) std::memcpy(&pixels[at], palette[0], 4);
  if (layout == Layout::MASKED)
    decode_masked(bytes, bmp, pixels.get());
  else if (!(run_length ? decode_rle(bytes, size, clamped, bmp, palette, pixels.get(), why)
                        : decode_indexed(bytes, bmp, palette, pixels.get(), why)))
    return false;
  image.width = int(bmp.width);
  image.height = int(bmp.height);
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace

bool bmp_signature(const unsigned char *head, std::size_t size, const char *) {
  return starts_with(head, size, "BM");
}

bool bmp_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

// Where the pixel data starts plus the most bytes its claimed width, height
// and bit count can take (for a run-length stream, four bytes a pixel and a
// row, the most that a stream which moves on at every step can spend). 0
// when the head is refused. A longer run-length stream is refused.
unsigned long long bmp_size_limit(const unsigned char *head, std::size_t size) {
  try {
    Bmp bmp;
    std::string why;
    return parse_headers(head, size, bmp, why) ? size_limit(bmp) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace gu
