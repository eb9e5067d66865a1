// LBM files (IFF ILBM and PBM) decoded whole into RGBA: ILBM of 1 to 8 bit
// planes through a colour map, Extra Half-Brite, HAM6 and HAM8, 24 and 32
// planes of true colour; PBM of a byte a pixel; uncompressed or ByteRun1.
//
// Gives:
// - the picture at its own width: an ILBM row is stored padded to 16
//   pixels, a PBM row to an even count of bytes, and the padding is dropped
//   (a PBM of an odd width whose BODY does not decode with its rows padded
//   is read with them unpadded, as some writers leave the padding out and
//   netpbm's ilbmtoppm always reads them);
// - colour-map colours opaque and as stored: a colour map of 4-bit values
//   (low nibble 0, as old Amiga programs wrote them) is kept as it is, so
//   that 0xF0 stays 240, as netpbm's ilbmtoppm reads it by default; without
//   a colour map, an index is a grey level scaled so that the largest is 255;
// - Extra Half-Brite (CAMG bit 0x80, 6 planes): indices 32 to 63 are colours
//   0 to 31 at half brightness (each channel shifted right by one);
// - HAM6 and HAM8 (CAMG bit 0x800, 6 or 8 planes): each row starts from
//   colour 0; a pixel's two high bits either look up one of the first 16 or
//   64 colours, or keep the colour of the pixel before it with the high 4
//   (HAM6) or 6 (HAM8) bits of its blue, red or green replaced by the
//   pixel's low bits, the channel's low bits kept, as the Amiga's display
//   hardware and netpbm's ilbmtoppm do it (so a HAM6 15 after black is 240);
// - 24 planes: 8 of red, of green, of blue, lowest bit first; 32 planes: an
//   8-plane alpha after them, as stored; a colour map beside them ignored;
// - masking 1: the mask plane after each row's colour planes, 0 transparent;
//   masking 2: pixels of the transparent colour's index (HAM and true colour:
//   never) transparent; transparent pixels are 0,0,0,0; masking 3 (lasso)
//   reads as none.
//
// Refuses: a file that is no FORM of ILBM or PBM; no BMHD, or a BMHD, CMAP
// or CAMG chunk that the file cuts short; a width or a height of 0, more
// than 32768 pixels a side or more than 2^31 bytes of RGBA; plane counts
// other than 1 to 8, 24 and 32 (HAM: 6 and 8; PBM: 8), a PBM with a mask
// plane, compressions other than 0 and 1; a colour map of more than 256
// colours; an index past the colour map (HAM: of its base colours); no BODY
// chunk before the FORM's end, a BODY that ends before its pixels, a
// ByteRun1 run past the end of its line. Nothing after the FORM's end
// (8 bytes + its length, padded to even) is read; chunks other than BMHD,
// CMAP, CAMG and BODY are skipped.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t IFF_HEADER = 12;   // "FORM", length, type
constexpr std::size_t CHUNK_HEADER = 8;  // ID, length
constexpr std::uint32_t BMHD_BYTES = 20;
constexpr std::uint32_t CAMG_EHB = 0x0080;
constexpr std::uint32_t CAMG_HAM = 0x0800;

enum Masking { MASK_NONE = 0, MASK_PLANE = 1, MASK_COLOUR = 2, MASK_LASSO = 3 };

enum class Kind { INDEXED, EHB, HAM, TRUE_COLOUR };

// The pixel layouts the decoder knows: chunky or planar, how many planes,
// and how their values make a colour.
struct PixelKind {
  bool chunky;
  unsigned planes;
  bool ham;  // CAMG's HAM bit
  Kind kind;
};
constexpr PixelKind PIXEL_KINDS[] = {
    {true, 8, false, Kind::INDEXED},       {false, 1, false, Kind::INDEXED},
    {false, 2, false, Kind::INDEXED},      {false, 3, false, Kind::INDEXED},
    {false, 4, false, Kind::INDEXED},      {false, 5, false, Kind::INDEXED},
    {false, 6, false, Kind::INDEXED},      {false, 7, false, Kind::INDEXED},
    {false, 8, false, Kind::INDEXED},      {false, 6, true, Kind::HAM},
    {false, 8, true, Kind::HAM},           {false, 24, false, Kind::TRUE_COLOUR},
    {false, 32, false, Kind::TRUE_COLOUR},
};

struct Lbm {
  bool chunky = false;  // PBM
  unsigned width = 0, height = 0, planes = 0, masking = 0, compression = 0, transparent = 0;
  std::uint32_t camg = 0;
  const unsigned char *colour_map = nullptr;
  unsigned colours = 0;
  const unsigned char *body = nullptr;
  std::size_t body_size = 0;
  bool have_header = false;
};

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

// The end of the FORM chunk within the `size` bytes at hand.
std::size_t form_end(const unsigned char *bytes, std::size_t size) {
  const Limit end = add_sat(CHUNK_HEADER, be32(bytes + 4)) + (be32(bytes + 4) & 1);
  return end < size ? std::size_t(end) : size;
}

// Walks the chunks from the FORM's type to BODY.
bool walk_chunks(const unsigned char *bytes, std::size_t size, Lbm &lbm, std::string &why) {
  if (size < IFF_HEADER || std::memcmp(bytes, "FORM", 4) != 0)
    return refuse(why, "not an IFF file (no FORM header)");
  lbm.chunky = std::memcmp(bytes + 8, "PBM ", 4) == 0;
  if (!lbm.chunky && std::memcmp(bytes + 8, "ILBM", 4) != 0)
    return refuse(why, "IFF file of another kind than ILBM or PBM");
  size = form_end(bytes, size);
  std::size_t at = IFF_HEADER;
  for (;;) {
    if (size < at || CHUNK_HEADER > size - at) return refuse(why, "LBM file without a BODY chunk");
    const unsigned char *chunk = bytes + at;
    const std::uint32_t length = be32(chunk + 4);
    const std::size_t data = at + CHUNK_HEADER;
    const std::size_t left = size - data;
    if (std::memcmp(chunk, "BODY", 4) == 0) {
      lbm.body = bytes + data;
      lbm.body_size = length < left ? length : left;
      return true;
    }
    if (std::memcmp(chunk, "BMHD", 4) == 0) {
      if (length < BMHD_BYTES || left < BMHD_BYTES)
        return refuse(why, "LBM file cut short inside its BMHD chunk");
      const unsigned char *h = bytes + data;
      lbm.width = be16(h);
      lbm.height = be16(h + 2);
      lbm.planes = h[8];
      lbm.masking = h[9];
      lbm.compression = h[10];
      lbm.transparent = be16(h + 12);
      lbm.have_header = true;
    } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
      if (length > 256 * 3)
        return refuse(
            why, "LBM colour map of " + std::to_string(length) + " bytes (256 colours at most)");
      if (length > left) return refuse(why, "LBM file cut short inside its CMAP chunk");
      lbm.colour_map = bytes + data;
      lbm.colours = length / 3;
    } else if (std::memcmp(chunk, "CAMG", 4) == 0) {
      if (length < 4 || left < 4) return refuse(why, "LBM file cut short inside its CAMG chunk");
      lbm.camg = be32(bytes + data);
    }
    const Limit next = add_sat(Limit(data) + length, length & 1);
    if (next > size) return refuse(why, "LBM file without a BODY chunk");
    at = std::size_t(next);
  }
}

// The BODY's bytes, uncompressed, one line after another.
class Body {
 public:
  Body(const Lbm &lbm)
      : at_(lbm.body), end_(lbm.body + lbm.body_size), packed_(lbm.compression == 1) {}

  // The next `length` bytes of lines into `out`; false with `why` set when
  // the BODY ends first or a run passes the end of the line.
  bool line(unsigned char *out, std::size_t length, std::string &why) {
    if (!packed_) {
      if (std::size_t(end_ - at_) < length) return refuse(why, "LBM BODY ends before its pixels");
      std::memcpy(out, at_, length);
      at_ += length;
      return true;
    }
    // ByteRun1: n in 0..127, n + 1 bytes as they are; n in -127..-1, the next
    // byte 1 - n times; -128, nothing.
    std::size_t done = 0;
    while (done < length) {
      if (at_ == end_) return refuse(why, "LBM BODY ends before its pixels");
      const int n = static_cast<signed char>(*at_++);
      if (n == -128) continue;
      const std::size_t count = n >= 0 ? std::size_t(n) + 1 : std::size_t(1 - n);
      if (count > length - done)
        return refuse(why,
                      "LBM run of " + std::to_string(count) + " bytes past the end of its line");
      if (n >= 0) {
        if (std::size_t(end_ - at_) < count) return refuse(why, "LBM BODY ends before its pixels");
        std::memcpy(out + done, at_, count);
        at_ += count;
      } else {
        if (at_ == end_) return refuse(why, "LBM BODY ends before its pixels");
        std::memset(out + done, *at_++, count);
      }
      done += count;
    }
    return true;
  }

 private:
  const unsigned char *at_, *end_;
  bool packed_;
};

// A HAM pixel's new value of a channel: its 4 (HAM6) or 6 (HAM8) bits
// replace the channel's high bits, and its low bits stay as the pixel
// before left them, as the display hardware does it.
inline unsigned char ham_channel(unsigned char old, unsigned v, unsigned bits) {
  const unsigned low = (1u << (8 - bits)) - 1;
  return static_cast<unsigned char>(v << (8 - bits) | (old & low));
}

bool decode(const Lbm &lbm, const PixelKind &kind, bool unpadded, RgbaImage &image,
            std::string &why) {
  const std::size_t width = lbm.width;
  // A planar line is the width padded to 16 pixels, in bytes; a chunky one
  // the width padded to even.
  const std::size_t plane_line = (width + 15) / 16 * 2;
  const std::size_t chunky_line = unpadded ? width : width + (width & 1);
  const unsigned planes = kind.planes;
  const bool mask_plane = lbm.masking == MASK_PLANE;
  const std::size_t row_bytes =
      lbm.chunky ? chunky_line : plane_line * (planes + (mask_plane ? 1 : 0));

  // The colours of the indices: the colour map, with EHB's halves, or grey.
  unsigned char map[256 * 3] = {};
  bool known[256] = {};
  if (lbm.colour_map) std::memcpy(map, lbm.colour_map, std::size_t(lbm.colours) * 3);
  for (unsigned i = 0; i < lbm.colours; ++i) known[i] = true;
  if (kind.kind == Kind::EHB) {
    for (unsigned i = 0; i < 32; ++i) {
      known[32 + i] = known[i];
      for (unsigned c = 0; c < 3; ++c) map[(32 + i) * 3 + c] = map[i * 3 + c] >> 1;
    }
  } else if (!lbm.colour_map && kind.kind == Kind::INDEXED) {
    const unsigned top = (1u << planes) - 1;
    for (unsigned i = 0; i <= top; ++i) {
      known[i] = true;
      map[i * 3] = map[i * 3 + 1] = map[i * 3 + 2] =
          static_cast<unsigned char>((i * 255 + top / 2) / top);
    }
  }
  const unsigned ham_bits = planes - 2;

  // Before the picture is made: a BODY too short for it even at ByteRun1's
  // best (128 bytes from 2) is refused.
  const Limit needed = mul_sat(row_bytes, lbm.height);
  if (needed > (lbm.compression == 1 ? mul_sat(lbm.body_size, 64) : Limit(lbm.body_size)))
    return refuse(why, "LBM BODY ends before its pixels");
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[row_bytes]);
  std::unique_ptr<std::uint32_t[]> values(new (std::nothrow) std::uint32_t[width]);
  image.pixels.reset(new (std::nothrow) unsigned char[width * lbm.height * 4]);
  if (!row || !values || !image.pixels) return refuse(why, "out of memory");
  image.width = int(width);
  image.height = int(lbm.height);

  Body body(lbm);
  for (unsigned y = 0; y < lbm.height; ++y) {
    // Each plane (and the mask) is a line of its own: ByteRun1 runs stop at
    // the end of each.
    const std::size_t lines = lbm.chunky ? 1 : planes + (mask_plane ? 1 : 0);
    const std::size_t line = lbm.chunky ? chunky_line : plane_line;
    for (std::size_t i = 0; i < lines; ++i)
      if (!body.line(row.get() + i * line, line, why)) return false;

    // The value of each pixel: its byte, or a bit of each plane.
    if (lbm.chunky) {
      for (std::size_t x = 0; x < width; ++x) values[x] = row[x];
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned char bit = static_cast<unsigned char>(0x80u >> (x & 7));
        std::uint32_t v = 0;
        for (unsigned p = 0; p < planes; ++p)
          if (row[p * plane_line + x / 8] & bit) v |= std::uint32_t(1) << p;
        values[x] = v;
      }
    }
    const unsigned char *mask = mask_plane ? row.get() + planes * plane_line : nullptr;

    unsigned char *out = image.pixels.get() + std::size_t(y) * width * 4;
    unsigned char r = map[0], g = map[1], b = map[2];  // HAM starts each row from colour 0
    for (std::size_t x = 0; x < width; ++x, out += 4) {
      const std::uint32_t v = values[x];
      unsigned char a = 255;
      switch (kind.kind) {
        case Kind::INDEXED:
        case Kind::EHB:
          if (v > 255 || !known[v])
            return refuse(why, "LBM pixel of index " + std::to_string(v) + " past its " +
                                   std::to_string(lbm.colours) + " colours");
          r = map[v * 3], g = map[v * 3 + 1], b = map[v * 3 + 2];
          if (lbm.masking == MASK_COLOUR && v == lbm.transparent) a = 0;
          break;
        case Kind::HAM: {
          const unsigned low = v & ((1u << ham_bits) - 1);
          switch (v >> ham_bits) {
            case 0:
              if (!known[low])
                return refuse(why, "LBM HAM pixel of base colour " + std::to_string(low) +
                                       " past its " + std::to_string(lbm.colours) + " colours");
              r = map[low * 3], g = map[low * 3 + 1], b = map[low * 3 + 2];
              break;
            case 1:
              b = ham_channel(b, low, ham_bits);
              break;
            case 2:
              r = ham_channel(r, low, ham_bits);
              break;
            default:
              g = ham_channel(g, low, ham_bits);
              break;
          }
          break;
        }
        case Kind::TRUE_COLOUR:
          r = static_cast<unsigned char>(v), g = static_cast<unsigned char>(v >> 8),
          b = static_cast<unsigned char>(v >> 16);
          if (planes == 32) a = static_cast<unsigned char>(v >> 24);
          break;
      }
      if (mask && !(mask[x / 8] & (0x80u >> (x & 7)))) a = 0;
      if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
      } else {
        out[0] = r, out[1] = g, out[2] = b, out[3] = a;
      }
    }
  }
  return true;
}

}  // namespace

bool lbm_signature(const unsigned char *head, std::size_t size, const char *) {
  return size >= IFF_HEADER && std::memcmp(head, "FORM", 4) == 0 &&
         (std::memcmp(head + 8, "ILBM", 4) == 0 || std::memcmp(head + 8, "PBM ", 4) == 0);
}

unsigned long long lbm_size_limit(const unsigned char *head, std::size_t size) {
  if (size < IFF_HEADER || std::memcmp(head, "FORM", 4) != 0) return 0;
  // The FORM chunk's length is the file's, less its first 8 bytes; padded
  // to even.
  return add_sat(CHUNK_HEADER, be32(head + 4)) + 1;
}

bool lbm_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Lbm lbm;
  if (!walk_chunks(bytes, size, lbm, why)) return false;
  if (!lbm.have_header) return refuse(why, "LBM file without a BMHD chunk");
  if (lbm.width == 0 || lbm.height == 0 ||
      !picture_fits(PictureBound::whole_rgba, lbm.width, lbm.height))
    return refuse(why, "LBM picture of " + std::to_string(lbm.width) + " x " +
                           std::to_string(lbm.height) +
                           " pixels: " + (lbm.width && lbm.height ? "too large" : "no pixels"));
  const bool ham = !lbm.chunky && (lbm.camg & CAMG_HAM);
  const PixelKind *kind = nullptr;
  for (const PixelKind &k : PIXEL_KINDS)
    if (k.chunky == lbm.chunky && k.planes == lbm.planes && k.ham == ham) kind = &k;
  if (!kind)
    return refuse(why, std::string(lbm.chunky ? "PBM" : "ILBM") + " of " +
                           std::to_string(lbm.planes) + " planes" + (ham ? " in HAM mode" : "") +
                           " is not read");
  PixelKind chosen = *kind;
  if (chosen.kind == Kind::INDEXED && !chosen.chunky && chosen.planes == 6 && (lbm.camg & CAMG_EHB))
    chosen.kind = Kind::EHB;
  if (lbm.chunky && lbm.masking == MASK_PLANE)
    return refuse(why, "PBM with a mask plane is not read");
  if (lbm.compression > 1)
    return refuse(why, "LBM compression " + std::to_string(lbm.compression) + " is not read");
  try {
    // A PBM of an odd width whose rows do not fit padded to even: some
    // writers leave the padding out.
    if (decode(lbm, chosen, false, image, why)) return true;
    std::string unpadded_why;
    return lbm.chunky && (lbm.width & 1) && decode(lbm, chosen, true, image, unpadded_why);
  } catch (...) {
    return refuse(why, "out of memory");
  }
}

}  // namespace gu
