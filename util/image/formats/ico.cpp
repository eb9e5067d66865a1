// ICO and CUR files, which share one layout, decoded whole into RGBA by the
// library's own decoder. A cursor is read as an icon (its hot spot is not
// used). Each has its own signature: a reserved 0, the type (1 icon, 2
// cursor) and a count of at least one entry.
//
// Which entry is read: the first of the most colours by the directory's
// colour count, 0 counting as 256, whatever the entry holds; a PNG entry is
// chosen by the same rule, by its colour count as stored (0 in most files,
// so 256). The entry's own header gives its size, not the directory.
//
// Gives:
// - a PNG entry (one that starts with PNG's signature, as 256 x 256 icons
//   are stored) as the library's PNG decoder reads PNG files;
// - a DIB entry (a BITMAPINFOHEADER of 40 bytes or a later, longer one, its
//   height that of the picture and its AND mask together) of 1, 4 or 8 bits
//   through its palette (opaque colours; a colour count of 0 meaning all
//   2^bits), 16 bits as 5-5-5 (each channel scaled to 0..255 and rounded, a
//   full 5-bit channel 255), 24 bits, or 32 bits (B, G, R, A). The AND mask
//   below the pixels makes a pixel whose bit is set transparent black
//   (0,0,0,0), the others opaque; where Windows would invert the screen
//   under such a pixel (a colour not black), it is transparent black all the
//   same. A 32-bit entry's alpha is taken as stored and its AND mask ignored,
//   as Windows does, unless every alpha byte is 0: then the entry has no
//   alpha and its mask decides, as for the other depths.
//
// Refuses: a header or a directory cut short, or a directory of more
// entries than the first 1024 bytes of the file hold; an entry outside the
// file; a DIB of an unknown header size, another bit count, a compression, a
// width of 0 or less, a height of less than two rows or a top-down one; a
// picture of more than 32768 pixels a side or 2^31 bytes of RGBA; a palette
// of more than 256 colours or an index past it; an entry the file cuts short
// (its pixels or its AND mask); a PNG entry the PNG decoder refuses, or one
// shorter than its picture's rows can be compressed to.
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t ICO_HEADER = 6;
constexpr std::size_t ICO_ENTRY = 16;
constexpr std::size_t DIB_HEADER_MIN = 40;
constexpr std::size_t DIB_HEADER_MAX = 124;  // BITMAPV5HEADER
// A DIB of the largest size a directory entry gives (256 x 256, 32 bits a
// pixel, its mask, the largest header and palette).
constexpr Limit LARGEST_DIB = DIB_HEADER_MAX + 256 * 4 + 256 * 256 * 4 + 256 * 32;
constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A PNG's signature and its header chunk, before its image data; and the
// most bytes deflate's stream gives for each of its own.
constexpr Limit PNG_SIGNATURE_AND_HEADER = 8 + 25;
constexpr Limit DEFLATE_MOST_RATIO = 1032;

enum class Layout { INDEXED, RGB555, BGR, BGRA };

// The pixel layouts of a DIB entry, by bit count.
struct PixelKind {
  unsigned bits;
  Layout layout;
};
constexpr PixelKind PIXEL_KINDS[] = {
    {1, Layout::INDEXED}, {4, Layout::INDEXED}, {8, Layout::INDEXED},
    {16, Layout::RGB555}, {24, Layout::BGR},    {32, Layout::BGRA},
};

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

bool signature_of(const unsigned char *head, std::size_t size, unsigned type) {
  return size >= ICO_HEADER && le16(head) == 0 && le16(head + 2) == type && le16(head + 4) != 0;
}

// Empty when the head's header and whole directory can be read; else why not.
std::string directory_fault(const unsigned char *head, std::size_t size) {
  if (size < ICO_HEADER) return "icon file cut short inside its 6-byte header";
  const unsigned type = le16(head + 2), count = le16(head + 4);
  if (le16(head) != 0 || (type != 1 && type != 2) || count == 0)
    return "not an icon or cursor file (its header is not one)";
  if (Limit(count) * ICO_ENTRY > size - ICO_HEADER)
    return size < ByteSource::HEAD_BYTES
               ? "icon file cut short inside its directory"
               : "icon directory of " + std::to_string(count) + " entries: more than its first " +
                     std::to_string(ByteSource::HEAD_BYTES) + " bytes hold";
  return "";
}

// The directory entry read: the first of the most colours.
const unsigned char *chosen_entry(const unsigned char *bytes) {
  const unsigned count = le16(bytes + 4);
  const unsigned char *chosen = nullptr;
  unsigned most = 0;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *entry = bytes + ICO_HEADER + i * ICO_ENTRY;
    const unsigned colours = entry[2] ? entry[2] : 256;
    if (colours > most) most = colours, chosen = entry;
  }
  return chosen;
}

bool fits(unsigned long long width, unsigned long long height, std::string &why) {
  if (picture_fits(PictureBound::whole_rgba, width, height)) return true;
  return refuse(why, "icon image of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels: too large");
}

bool decode_png(const unsigned char *png, std::size_t size, RgbaImage &image, std::string &why) {
  if (size > std::size_t(INT_MAX)) return refuse(why, "icon PNG entry too large");
  ByteSource source;
  SDL_RWops *rw = SDL_RWFromConstMem(png, int(size));
  if (!rw) return refuse(why, "out of memory");
  source.open_rw(rw, true);
  if (!source.read_head(why)) return false;
  const unsigned long long limit = png_size_limit(source.head(), source.head_size());
  source.set_limit(limit ? limit : source.head_size());
  std::unique_ptr<ImageRows> rows = png_open(source, why);
  if (!rows) return false;
  const int width = rows->width(), height = rows->height();
  if (width <= 0 || height <= 0 || !fits(unsigned(width), unsigned(height), why)) return false;
  // Deflate gives at most 1032 bytes a byte, and the rows take at least a
  // filter byte and a bit a pixel: an entry shorter than that, after its
  // signature and header chunk, cannot fill its picture, and is refused
  // before the picture's memory is taken.
  const Limit row_data = Limit(height) * (1 + (Limit(width) + 7) / 8);
  const Limit least = PNG_SIGNATURE_AND_HEADER + row_data / DEFLATE_MOST_RATIO;
  if (least > size)
    return refuse(why, "icon file cut short: its PNG entry claims " + std::to_string(width) +
                           " x " + std::to_string(height) + " pixels, which needs at least " +
                           std::to_string(least) + " bytes; the entry has " + std::to_string(size));
  std::unique_ptr<unsigned char[]> pixels(
      new (std::nothrow) unsigned char[std::size_t(width) * std::size_t(height) * 4]);
  if (!pixels) return refuse(why, "out of memory");
  if (!rows->read_rows(pixels.get(), std::ptrdiff_t(width) * 4, height, why)) return false;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return true;
}

unsigned char widen5(unsigned v) {
  return static_cast<unsigned char>((v * 255 + 15) / 31);
}

// What a DIB entry's header says, checked.
struct Dib {
  std::uint32_t header_size = 0;
  const PixelKind *kind = nullptr;
  std::size_t width = 0, height = 0;  // the picture's, without the mask
  Limit colours = 0;                  // the palette's
  Limit row = 0, mask_row = 0;        // bytes a row, padded to 4
  Limit pixels_at = 0, mask_at = 0;   // from the header's start
  Limit needed = 0;                   // the entry's bytes, its mask's last row included
};

// Reads the header at `dib` (`size` bytes of the file from there, at least
// its first 4 bytes and as many of the rest as there are).
bool parse_dib(const unsigned char *dib, std::size_t size, Dib &d, std::string &why) {
  if (size < 4) return refuse(why, "icon file cut short inside an image header");
  d.header_size = le32(dib);
  if (d.header_size < DIB_HEADER_MIN || d.header_size > DIB_HEADER_MAX)
    return refuse(why, "icon image of another kind than a DIB or a PNG (header of " +
                           std::to_string(d.header_size) + " bytes)");
  if (size < d.header_size) return refuse(why, "icon file cut short inside an image header");
  const long long width = std::int32_t(le32(dib + 4));
  const long long stored_height = std::int32_t(le32(dib + 8));
  const unsigned bits = le16(dib + 14);
  const std::uint32_t compression = le32(dib + 16), used = le32(dib + 32);
  for (const PixelKind &k : PIXEL_KINDS)
    if (k.bits == bits) d.kind = &k;
  if (!d.kind) return refuse(why, "icon image of " + std::to_string(bits) + " bits a pixel");
  if (compression != 0)
    return refuse(why, "compressed icon image (compression " + std::to_string(compression) + ")");
  // The height counts the picture's rows and the mask's.
  const long long height = stored_height / 2;
  if (width <= 0 || height <= 0)
    return refuse(why, "icon image of " + std::to_string(width) + " x " +
                           std::to_string(stored_height) + " pixels (picture and mask)");
  if (!fits((unsigned long long)width, (unsigned long long)height, why)) return false;
  if (d.kind->layout == Layout::INDEXED) {
    d.colours = used ? used : 1u << bits;
    if (d.colours > 256)
      return refuse(why, "icon palette of " + std::to_string(d.colours) + " colours (256 at most)");
  }
  d.width = std::size_t(width), d.height = std::size_t(height);
  d.row = (Limit(d.width) * bits + 31) / 32 * 4, d.mask_row = (Limit(d.width) + 31) / 32 * 4;
  d.pixels_at = d.header_size + d.colours * 4;
  d.mask_at = d.pixels_at + d.row * d.height;
  d.needed = d.mask_at + d.mask_row * d.height;
  return true;
}

// `dib`: the entry's bytes, `size` of them, up to the end of the file.
bool decode_dib(const unsigned char *dib, std::size_t size, RgbaImage &image, std::string &why) {
  Dib dib_header;
  if (!parse_dib(dib, size, dib_header, why)) return false;
  const PixelKind *kind = dib_header.kind;
  const unsigned bits = kind->bits;
  const std::size_t w = dib_header.width, h = dib_header.height;
  const Limit colours = dib_header.colours, row = dib_header.row, mask_row = dib_header.mask_row;
  const Limit pixels_at = dib_header.pixels_at, mask_at = dib_header.mask_at;
  if (dib_header.needed > size)
    return refuse(why, "icon file cut short: its image needs " + std::to_string(dib_header.needed) +
                           " bytes from its header, the file has " + std::to_string(size));
  unsigned char palette[256][4] = {};
  for (Limit i = 0; i < colours; ++i) {
    const unsigned char *entry = dib + dib_header.header_size + i * 4;
    palette[i][0] = entry[2], palette[i][1] = entry[1], palette[i][2] = entry[0];
    palette[i][3] = 255;
  }

  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[w * h * 4]);
  if (!pixels) return refuse(why, "out of memory");
  bool has_alpha = false;  // a 32-bit entry whose alpha bytes are not all 0
  for (std::size_t r = 0; r < h; ++r) {
    const unsigned char *s = dib + pixels_at + r * row;
    unsigned char *d = pixels.get() + (h - 1 - r) * w * 4;
    for (std::size_t x = 0; x < w; ++x, d += 4) {
      switch (kind->layout) {
        case Layout::INDEXED: {
          const std::size_t bit = x * bits;
          const unsigned index = (s[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          if (index >= colours)
            return refuse(why, "icon pixel of colour index " + std::to_string(index) +
                                   " past the " + std::to_string(colours) +
                                   " colours of its palette");
          std::memcpy(d, palette[index], 4);
          break;
        }
        case Layout::RGB555: {
          const unsigned v = le16(s + 2 * x);
          d[0] = widen5(v >> 10 & 31), d[1] = widen5(v >> 5 & 31), d[2] = widen5(v & 31);
          d[3] = 255;
          break;
        }
        case Layout::BGR:
          d[0] = s[3 * x + 2], d[1] = s[3 * x + 1], d[2] = s[3 * x], d[3] = 255;
          break;
        case Layout::BGRA:
          d[0] = s[4 * x + 2], d[1] = s[4 * x + 1], d[2] = s[4 * x], d[3] = s[4 * x + 3];
          has_alpha = has_alpha || d[3] != 0;
          break;
      }
    }
  }
  if (kind->layout == Layout::BGRA && !has_alpha)
    for (std::size_t at = 0; at < w * h * 4; at += 4) pixels[at + 3] = 255;
  if (!has_alpha)
    for (std::size_t r = 0; r < h; ++r) {
      const unsigned char *m = dib + mask_at + r * mask_row;
      unsigned char *d = pixels.get() + (h - 1 - r) * w * 4;
      for (std::size_t x = 0; x < w; ++x, d += 4)
        if (m[x / 8] >> (7 - x % 8) & 1) std::memset(d, 0, 4);
    }
  image.width = int(w);
  image.height = int(h);
  image.pixels = std::move(pixels);
  return true;
}

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  const std::size_t head = size < ByteSource::HEAD_BYTES ? size : ByteSource::HEAD_BYTES;
  why = directory_fault(bytes, head);
  if (!why.empty()) return false;
  // Nothing past the limit is read, so that the file gives the same answer
  // whole or cut there.
  const Limit limit = ico_size_limit(bytes, head);
  if (limit < size) size = std::size_t(limit);
  const unsigned char *entry = chosen_entry(bytes);
  const std::uint32_t at = le32(entry + 12), stored = le32(entry + 8);
  if (at < ICO_HEADER + le16(bytes + 4) * ICO_ENTRY || at >= size)
    return refuse(why, "icon image at byte " + std::to_string(at) +
                           " lies outside the file or inside its directory");
  const std::size_t left = size - at;
  if (left >= sizeof PNG_SIGNATURE && std::memcmp(bytes + at, PNG_SIGNATURE, 8) == 0)
    return decode_png(bytes + at, stored && stored < left ? stored : left, image, why);
  return decode_dib(bytes + at, left, image, why);
}

}  // namespace

bool ico_signature(const unsigned char *head, std::size_t size, const char *) {
  return signature_of(head, size, 1);
}

bool cur_signature(const unsigned char *head, std::size_t size, const char *) {
  return signature_of(head, size, 2);
}

// The end of the farthest image the directory names: by each entry's offset
// and its size as the directory gives it, or as its DIB header gives it
// where that is larger (files whose directory understates it are common);
// for a DIB header past the head, the largest DIB of a directory's sizes (256
// x 256 at 32 bits, with a 256-colour palette). 0 when the header or the
// directory cannot be read from the head.
unsigned long long ico_size_limit(const unsigned char *head, std::size_t size) {
  if (!directory_fault(head, size).empty()) return 0;
  const unsigned count = le16(head + 4);
  Limit end = ICO_HEADER + Limit(count) * ICO_ENTRY;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *entry = head + ICO_HEADER + i * ICO_ENTRY;
    const Limit at = le32(entry + 12);
    Limit image_end = at + le32(entry + 8);
    Dib dib;
    std::string why;
    Limit dib_bytes = LARGEST_DIB;
    if (at < size && size - at >= sizeof PNG_SIGNATURE &&
        std::memcmp(head + at, PNG_SIGNATURE, 8) == 0)
      dib_bytes = 0;
    else if (at < size && size - at >= 4 && le32(head + at) <= size - at)
      dib_bytes = parse_dib(head + at, std::size_t(size - at), dib, why) ? dib.needed : 0;
    if (at + dib_bytes > image_end) image_end = at + dib_bytes;
    if (image_end > end) end = image_end;
  }
  return end;
}

bool ico_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

}  // namespace gu
