// TGA files decoded whole into RGBA: image types 1, 2 and 3 (colour-mapped,
// true colour, grey) and their run-length forms 9, 10 and 11; true colour of
// 15, 16, 24 and 32 bits a pixel (and 8, read as grey), grey of 8 bits and
// grey with alpha of 16; colour maps of 15-, 16-, 24- and 32-bit entries
// through 8-bit indices; every origin (bottom or top row first, each row left
// to right or right to left).
//
// Gives:
// - 5-bit channels scaled to 0..255 and rounded to the nearest (31 is 255,
//   3 is 25), as the BMP decoder widens them;
// - a 32-bit pixel or colour map entry's fourth byte as its alpha, and the
//   second byte of a 16-bit grey pixel, whatever the descriptor's alpha bits
//   and the extension area's attribute type say: writers in use leave both
//   at 0 over real alpha, and the references read it so;
// - 15- and 16-bit pixels and colour map entries opaque, their top bit
//   unused, unless the TGA 2.0 extension area's attribute type says the
//   file holds alpha (3, or 4 for premultiplied): then the top bit is alpha,
//   0 transparent or 255 opaque. TGA 1.0 files and most writers leave the
//   bit's meaning open (the descriptor's alpha bits alone do not make it
//   alpha);
// - every other pixel opaque; alpha as stored, colours as stored beside it;
// - a pixel index i is colour map entry i - first, the header's first entry
//   index;
// - run-length packets may run on from one row into the next; a packet that
//   runs past the last pixel is cut there, and the pixels it would add are
//   not needed in the file;
// - the image ID, the origin fields, the extension and developer areas but
//   for the attribute type, and a colour map in a file that is not colour-
//   mapped are skipped.
//
// Refuses: other image types, bit depths and colour map entry sizes; 16-bit
// indices; a colour-mapped image without a colour map, an unknown colour
// map type; a picture of 0 pixels on a side, more than 32768 on a side or
// more than 2^31 bytes of RGBA; an index outside the colour map (below its
// first entry or past its last); a colour map or pixel data that the file
// cuts short, or a run-length file shorter than its picture's fewest
// packets (a count byte and a pixel for each 128 pixels). A TGA has no
// signature: it is known by its name's extension.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/formats.h"
#include "image/layout.h"
#include "pixel_rows.h"

namespace gu {

namespace {

// An 18-byte header, an image ID, a colour map, then the pixels, which the
// image types 9 to 11 store in run-length packets. A TGA 2.0 file ends in a
// 26-byte footer that gives the extension area's offset.
constexpr std::size_t HEADER_BYTES = 18;
constexpr std::size_t FOOTER_BYTES = 26;
constexpr char FOOTER_SIGNATURE[] = "TRUEVISION-XFILE.";  // and its '\0'
constexpr std::size_t EXTENSION_BYTES = 495;
constexpr std::size_t ATTRIBUTE_TYPE_AT = 494;

enum class Kind { MAPPED, TRUE_COLOUR, GREY };

// The image types.
struct ImageType {
  unsigned code;
  Kind kind;
  bool run_length;
};
constexpr ImageType IMAGE_TYPES[] = {
    {1, Kind::MAPPED, false}, {2, Kind::TRUE_COLOUR, false}, {3, Kind::GREY, false},
    {9, Kind::MAPPED, true},  {10, Kind::TRUE_COLOUR, true}, {11, Kind::GREY, true},
};

// How a stored pixel or colour map entry becomes R, G, B, A.
enum class Layout { INDEX8, GREY8, GREY_ALPHA16, BGR15, BGR16, BGR24, BGRA32 };

// The pixel layouts, by kind and bit depth. Colour map entries take the
// true-colour rows.
struct PixelKind {
  Kind kind;
  unsigned bits;
  Layout layout;
};
constexpr PixelKind PIXEL_KINDS[] = {
    {Kind::MAPPED, 8, Layout::INDEX8},      {Kind::TRUE_COLOUR, 8, Layout::GREY8},
    {Kind::TRUE_COLOUR, 15, Layout::BGR15}, {Kind::TRUE_COLOUR, 16, Layout::BGR16},
    {Kind::TRUE_COLOUR, 24, Layout::BGR24}, {Kind::TRUE_COLOUR, 32, Layout::BGRA32},
    {Kind::GREY, 8, Layout::GREY8},         {Kind::GREY, 16, Layout::GREY_ALPHA16},
};

const PixelKind *pixel_kind(Kind kind, unsigned bits) {
  for (const PixelKind &p : PIXEL_KINDS)
    if (p.kind == kind && p.bits == bits) return &p;
  return nullptr;
}

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

// What the header says, checked.
struct Tga {
  const ImageType *type = nullptr;
  const PixelKind *pixels = nullptr;
  const PixelKind *map_entries = nullptr;  // colour-mapped images
  unsigned width = 0, height = 0;
  unsigned pixel_bytes = 0;
  bool right_to_left = false, top_down = false;
  unsigned map_first = 0, map_length = 0;
  std::size_t map_at = 0;     // the colour map, if the file has one
  std::size_t map_bytes = 0;  // its size
  std::size_t pixels_at = 0;  // the pixel data
};

bool parse_header(const unsigned char *h, std::size_t size, Tga &tga, std::string &why) {
  if (size < HEADER_BYTES) return refuse(why, "TGA file cut short inside its 18-byte header");
  const unsigned id_length = h[0], map_type = h[1], code = h[2];
  for (const ImageType &t : IMAGE_TYPES)
    if (t.code == code) tga.type = &t;
  if (!tga.type) return refuse(why, "TGA image type " + std::to_string(code) + " is not read");
  if (map_type > 1)
    return refuse(why, "TGA colour map type " + std::to_string(map_type) + " is unknown");
  tga.map_first = le16(h + 3);
  tga.map_length = le16(h + 5);
  const unsigned map_bits = h[7];
  tga.width = le16(h + 12);
  tga.height = le16(h + 14);
  const unsigned bits = h[16], descriptor = h[17];
  tga.right_to_left = descriptor & 0x10;
  tga.top_down = descriptor & 0x20;
  if (tga.width == 0 || tga.height == 0)
    return refuse(why, "TGA image of " + std::to_string(tga.width) + " x " +
                           std::to_string(tga.height) + " pixels");
  if (!picture_fits(PictureBound::whole_rgba, tga.width, tga.height))
    return refuse(why, "TGA image of " + std::to_string(tga.width) + " x " +
                           std::to_string(tga.height) + " pixels: too large");
  tga.pixels = pixel_kind(tga.type->kind, bits);
  if (!tga.pixels)
    return refuse(why, "TGA image type " + std::to_string(code) + " of " + std::to_string(bits) +
                           " bits a pixel is not read");
  tga.pixel_bytes = (bits + 7) / 8;
  if (tga.type->kind == Kind::MAPPED) {
    if (map_type != 1) return refuse(why, "TGA colour-mapped image without a colour map");
    tga.map_entries = pixel_kind(Kind::TRUE_COLOUR, map_bits);
    if (!tga.map_entries || map_bits == 8)
      return refuse(why,
                    "TGA colour map of " + std::to_string(map_bits) + " bits an entry is not read");
    if (tga.map_length == 0) return refuse(why, "TGA colour map of no entries");
  }
  tga.map_at = HEADER_BYTES + id_length;
  tga.map_bytes = map_type == 1 ? std::size_t(tga.map_length) * ((map_bits + 7) / 8) : 0;
  tga.pixels_at = tga.map_at + tga.map_bytes;
  return true;
}

// The most bytes the header's picture can take: the header, the ID, the
// colour map, the pixels (run-length encoded, at worst a packet a pixel),
// and room for the extension and developer areas.
unsigned long long size_limit(const Tga &tga) {
  const Limit pixels = Limit(tga.width) * tga.height;
  const Limit data = mul_sat(pixels, tga.pixel_bytes + (tga.type->run_length ? 1 : 0));
  return add_sat(tga.pixels_at, add_sat(data, TRAILER_ALLOWANCE));
}

// The extension area's attribute type, or -1 when the file has no footer or
// no extension area inside it.
int attribute_type(const unsigned char *bytes, std::size_t size, const Tga &tga) {
  if (size < tga.pixels_at + FOOTER_BYTES) return -1;
  const unsigned char *footer = bytes + size - FOOTER_BYTES;
  if (std::memcmp(footer + 8, FOOTER_SIGNATURE, sizeof FOOTER_SIGNATURE) != 0) return -1;
  const std::size_t at = le32(footer);
  if (at < tga.pixels_at || at > size - FOOTER_BYTES || size - FOOTER_BYTES - at < EXTENSION_BYTES)
    return -1;
  return bytes[at + ATTRIBUTE_TYPE_AT];
}

// One stored pixel or colour map entry to R, G, B, A. `top_bit_alpha`: the
// top bit of a 15- or 16-bit one is alpha.
struct Converter {
  MaskChannel red{0x7C00, 0}, green{0x03E0, 0}, blue{0x001F, 0};
  bool top_bit_alpha = false;

  void operator()(Layout layout, const unsigned char *s, unsigned char *d) const {
    switch (layout) {
      case Layout::INDEX8:  // looked up by the caller
        break;
      case Layout::GREY8:
        d[0] = d[1] = d[2] = s[0], d[3] = 255;
        break;
      case Layout::GREY_ALPHA16:
        d[0] = d[1] = d[2] = s[0], d[3] = s[1];
        break;
      case Layout::BGR15:
      case Layout::BGR16: {
        const std::uint32_t v = le16(s);
        d[0] = red(v), d[1] = green(v), d[2] = blue(v);
        d[3] = top_bit_alpha && !(v & 0x8000) ? 0 : 255;
        break;
      }
      case Layout::BGR24:
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
        break;
      case Layout::BGRA32:
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        break;
    }
  }
};

// Where the n-th stored pixel goes in the top-row-first RGBA picture.
struct Placement {
  std::size_t width, height;
  bool right_to_left, top_down;
  unsigned char *at(unsigned char *out, std::size_t n) const {
    const std::size_t row = n / width, column = n % width;
    const std::size_t y = top_down ? row : height - 1 - row;
    const std::size_t x = right_to_left ? width - 1 - column : column;
    return out + (y * width + x) * 4;
  }
};

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Tga tga;
  if (!parse_header(bytes, size, tga, why)) return false;
  // Nothing past the limit is read, so that the file gives the same answer
  // whole or cut there.
  const unsigned long long limit = size_limit(tga);
  if (limit < size) size = std::size_t(limit);
  if (tga.map_bytes && tga.pixels_at > size)
    return refuse(why, "TGA file cut short inside its colour map");
  if (tga.pixels_at > size) return refuse(why, "TGA file cut short before its pixels");

  const int attribute = attribute_type(bytes, size, tga);
  Converter convert;
  convert.top_bit_alpha = attribute == 3 || attribute == 4;

  // The colour map, by pixel index: entry i - first, or none.
  unsigned char map[256][4] = {};
  bool in_map[256] = {};
  if (tga.type->kind == Kind::MAPPED) {
    const unsigned entry_bytes = (tga.map_entries->bits + 7) / 8;
    for (unsigned i = tga.map_first; i < 256 && i - tga.map_first < tga.map_length; ++i) {
      convert(tga.map_entries->layout,
              bytes + tga.map_at + std::size_t(i - tga.map_first) * entry_bytes, map[i]);
      in_map[i] = true;
    }
  }

  const std::size_t width = tga.width, height = tga.height, count = width * height;
  const unsigned pixel_bytes = tga.pixel_bytes;
  if (!tga.type->run_length && count * pixel_bytes > size - tga.pixels_at)
    return refuse(why, "TGA file cut short: its pixels need " +
                           std::to_string(count * pixel_bytes) + " bytes, " +
                           std::to_string(size - tga.pixels_at) + " follow the header");
  // Every run-length packet, a run or stored pixels, takes its count byte
  // and at least one pixel's bytes, and covers at most 128 pixels: a file
  // shorter than that cannot fill its picture, and is refused before the
  // picture's memory is taken.
  if (tga.type->run_length) {
    const Limit packets = (Limit(count) + 127) / 128;
    const Limit least = add_sat(tga.pixels_at, mul_sat(packets, pixel_bytes + 1));
    if (least > size)
      return refuse(why, "TGA file cut short: it claims " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels, which needs at least " +
                             std::to_string(least) + " bytes; the file has " +
                             std::to_string(size));
  }
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[count * 4]);
  if (!pixels) return refuse(why, "out of memory");

  const Placement place{width, height, tga.right_to_left, tga.top_down};
  const Layout layout = tga.pixels->layout;
  // One stored pixel to its place; false for an index outside the map.
  auto put = [&](const unsigned char *s, std::size_t n) {
    unsigned char *d = place.at(pixels.get(), n);
    if (layout != Layout::INDEX8) {
      convert(layout, s, d);
      return true;
    }
    if (!in_map[s[0]])
      return refuse(why, "TGA pixel of colour index " + std::to_string(unsigned(s[0])) +
                             " outside its colour map (entries " + std::to_string(tga.map_first) +
                             " to " + std::to_string(tga.map_first + tga.map_length - 1) + ")");
    std::memcpy(d, map[s[0]], 4);
    return true;
  };

  std::size_t at = tga.pixels_at;
  if (!tga.type->run_length) {
    for (std::size_t n = 0; n < count; ++n, at += pixel_bytes)
      if (!put(bytes + at, n)) return false;
  } else {
    for (std::size_t n = 0; n < count;) {
      if (at >= size)
        return refuse(why, "TGA file cut short after " + std::to_string(n) + " of its " +
                               std::to_string(count) + " run-length encoded pixels");
      const unsigned packet = bytes[at++];
      std::size_t length = (packet & 0x7Fu) + 1;
      if (length > count - n) length = count - n;  // the rest is past the picture
      const bool run = packet & 0x80u;
      const std::size_t data = run ? pixel_bytes : length * pixel_bytes;
      if (data > size - at)
        return refuse(why, "TGA file cut short inside a run-length packet after " +
                               std::to_string(n) + " of its " + std::to_string(count) + " pixels");
      for (std::size_t i = 0; i < length; ++i, ++n)
        if (!put(bytes + at + (run ? 0 : i * pixel_bytes), n)) return false;
      at += data;
    }
  }
  image.width = int(width);
  image.height = int(height);
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace

bool tga_signature(const unsigned char *, std::size_t, const char *extension) {
  return extension && SDL_strcasecmp(extension, "tga") == 0;
}

bool tga_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

unsigned long long tga_size_limit(const unsigned char *head, std::size_t size) {
  try {
    Tga tga;
    std::string why;
    return parse_header(head, size, tga, why) ? size_limit(tga) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace gu
