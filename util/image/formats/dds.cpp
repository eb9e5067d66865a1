// DDS files: S3TC (DXT) blocks and the uncompressed layouts of the DDS
// header, read whole from memory by a decoder of the library's own.
//
// Gives: level 0 of the first face (a cube map's +X) as RGBA, top row first;
// and, to the texture makers, every level and face the file holds
// (ImageRows::file_levels): the blocks themselves, which they upload without
// decoding where OpenGL takes S3TC, or the other layouts as RGBA. Layouts:
// - FourCC DXT1, DXT3, DXT5, and the DX10 header's BC1, BC2, BC3 (UNORM and
//   SRGB alike: the bytes are the same); a DXT1 file whose pixel format has
//   DDPF_ALPHAPIXELS has 1-bit alpha (the fourth colour of a three-colour
//   block transparent black), one without it is opaque (that colour black),
//   as OpenGL's RGBA and RGB DXT1 formats read them;
// - uncompressed RGB and RGBA of 16, 24 or 32 bits through the header's
//   masks (each channel scaled to 0..255 and rounded, as the BMP decoder
//   widens its bit fields; alpha 255 without an alpha mask), luminance of
//   8 or 16 bits with or without alpha (L8, A8L8, L16 to its high byte,
//   rounded), and the DX10 header's R8G8B8A8, B8G8R8A8 and B8G8R8X8.
// Blocks decode as image/s3tc.cpp says.
//
// Refuses: a header that does not say 124 bytes or whose pixel format does
// not say 32; volume textures, texture arrays and cube maps of fewer than
// six faces; DXT2 and DXT4 (premultiplied), other FourCCs and DXGI formats,
// palettes, YUV; masks that are not runs of at most 8 bits (16 for
// luminance) or overlap; a picture of 0 pixels or past 32768 on a side or
// 2^31 bytes of RGBA; more levels than the chain of its size has; a file
// shorter than its levels and faces.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "image/file_levels.h"
#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t HEADER_END = 128;  // "DDS " and the 124-byte header
constexpr std::size_t DX10_BYTES = 20;

// The header's flags.
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_ALPHA = 0x2;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr std::uint32_t DDPF_RGB = 0x40;
constexpr std::uint32_t DDPF_YUV = 0x200;
constexpr std::uint32_t DDPF_LUMINANCE = 0x20000;
constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr std::uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr std::uint32_t DDSCAPS2_ALL_FACES = 0xFC00;
constexpr std::uint32_t DDSCAPS2_VOLUME = 0x200000;

// The DX10 header's DXGI formats that are read.
constexpr std::uint32_t DXGI_R8G8B8A8_UNORM = 28, DXGI_R8G8B8A8_UNORM_SRGB = 29;
constexpr std::uint32_t DXGI_BC1_UNORM = 71, DXGI_BC1_UNORM_SRGB = 72;
constexpr std::uint32_t DXGI_BC2_UNORM = 74, DXGI_BC2_UNORM_SRGB = 75;
constexpr std::uint32_t DXGI_BC3_UNORM = 77, DXGI_BC3_UNORM_SRGB = 78;
constexpr std::uint32_t DXGI_B8G8R8A8_UNORM = 87, DXGI_B8G8R8X8_UNORM = 88;
constexpr std::uint32_t DXGI_B8G8R8A8_UNORM_SRGB = 91, DXGI_B8G8R8X8_UNORM_SRGB = 93;
constexpr std::uint32_t D3D10_TEXTURE2D = 3;
constexpr std::uint32_t D3D10_MISC_TEXTURECUBE = 0x4;

constexpr std::uint32_t fourcc(const char *code) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// A channel read through its mask: shifted down, then scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  bool set(std::uint32_t m, int most_bits) {
    mask = m;
    if (m == 0) return true;
    shift = 0;
    while (((m >> shift) & 1u) == 0) ++shift;
    const std::uint32_t run = m >> shift;
    if ((run & (run + 1)) != 0) return false;  // not one run of bits
    int bits = 0;
    while (bits < 32 && (run >> bits) != 0) ++bits;
    max = run;
    return bits <= most_bits;
  }
  std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
    if (mask == 0) return absent;
    const std::uint32_t v = (pixel & mask) >> shift;
    return std::uint8_t((v * 255u + max / 2) / max);
  }
};

// What the header says of the file.
struct Layout {
  int width = 0, height = 0, levels = 1, faces = 1;
  bool compressed = false;
  FileLevels::Kind kind = FileLevels::Kind::dxt1_rgb;
  // Uncompressed: bytes a pixel, channels (grey in `red` for luminance).
  int pixel_bytes = 0;
  bool luminance = false;
  Channel red, green, blue, alpha;
  std::size_t data_offset = HEADER_END;

  // The bytes of level `n` of a face.
  Limit level_bytes(int n) const {
    const Limit w = Limit(FileLevels::level_side(width, n));
    const Limit h = Limit(FileLevels::level_side(height, n));
    if (compressed)
      return mul_sat(mul_sat((w + 3) / 4, (h + 3) / 4),
                     kind == FileLevels::Kind::dxt3 || kind == FileLevels::Kind::dxt5 ? 16 : 8);
    return mul_sat(mul_sat(w, h), Limit(pixel_bytes));
  }
  Limit face_bytes() const {
    Limit total = 0;
    for (int n = 0; n < levels; ++n) total = add_sat(total, level_bytes(n));
    return total;
  }
  Limit data_bytes() const { return mul_sat(face_bytes(), Limit(faces)); }
};

bool uncompressed(Layout &layout, int bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                  std::uint32_t a, bool luminance, std::string &why) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    why = "DDS of " + std::to_string(bits) + " bits a pixel";
    return false;
  }
  layout.pixel_bytes = bits / 8;
  layout.luminance = luminance;
  const int most = luminance ? 16 : 8;
  const std::uint32_t all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  if (!layout.red.set(r, most) || !layout.green.set(luminance ? 0 : g, 8) ||
      !layout.blue.set(luminance ? 0 : b, 8) || !layout.alpha.set(a, 8) ||
      ((r | g | b | a) & ~all) != 0 || (r & a) != 0 ||
      (!luminance && ((r & g) | (r & b) | (g & b) | (g & a) | (b & a)) != 0) || r == 0) {
    why = "DDS colour masks that are not runs of bits within the pixel, or overlap";
    return false;
  }
  return true;
}

// Reads the header of `bytes` (at least HEADER_END bytes, the DX10 header's
// too where it has one).
bool read_layout(const unsigned char *bytes, std::size_t size, Layout &layout, std::string &why) {
  if (size < HEADER_END || std::memcmp(bytes, "DDS ", 4) != 0) {
    why = "DDS header cut short";
    return false;
  }
  const unsigned char *h = bytes + 4;
  if (le32(h) != 124 || le32(h + 72) != 32) {
    why = "DDS header of an unknown size";
    return false;
  }
  const std::uint32_t flags = le32(h + 4);
  const std::uint32_t height = le32(h + 8), width = le32(h + 12);
  const std::uint32_t mipmaps = le32(h + 24);
  const std::uint32_t format_flags = le32(h + 76), code = le32(h + 80), bits = le32(h + 84);
  const std::uint32_t r = le32(h + 88), g = le32(h + 92), b = le32(h + 96), a = le32(h + 100);
  const std::uint32_t caps = le32(h + 104), caps2 = le32(h + 108);
  if (width == 0 || height == 0 ||
      !picture_fits(PictureBound::whole_rgba, (unsigned long long)width,
                    (unsigned long long)height)) {
    why = "DDS picture of no usable size (" + std::to_string(width) + " x " +
          std::to_string(height) + " pixels)";
    return false;
  }
  layout.width = int(width);
  layout.height = int(height);
  if ((caps2 & DDSCAPS2_VOLUME) != 0) {
    why = "DDS volume texture";
    return false;
  }
  if ((caps2 & DDSCAPS2_CUBEMAP) != 0) {
    if ((caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES) {
      why = "DDS cube map without all six faces";
      return false;
    }
    layout.faces = 6;
  }
  // The count is read where the flags or the caps say there are mipmaps;
  // writers set one or the other.
  if (((flags & DDSD_MIPMAPCOUNT) != 0 || (caps & DDSCAPS_MIPMAP) != 0) && mipmaps > 1) {
    if (mipmaps > std::uint32_t(FileLevels::chain_length(layout.width, layout.height))) {
      why = "DDS of more levels (" + std::to_string(mipmaps) + ") than a " + std::to_string(width) +
            " x " + std::to_string(height) + " chain has";
      return false;
    }
    layout.levels = int(mipmaps);
  }

  if ((format_flags & DDPF_FOURCC) != 0) {
    using Kind = FileLevels::Kind;
    layout.compressed = true;
    if (code == fourcc("DXT1")) {
      layout.kind = (format_flags & DDPF_ALPHAPIXELS) != 0 ? Kind::dxt1_rgba : Kind::dxt1_rgb;
    } else if (code == fourcc("DXT3")) {
      layout.kind = Kind::dxt3;
    } else if (code == fourcc("DXT5")) {
      layout.kind = Kind::dxt5;
    } else if (code == fourcc("DXT2") || code == fourcc("DXT4")) {
      why = "DDS of premultiplied blocks (DXT2, DXT4)";
      return false;
    } else if (code == fourcc("DX10")) {
      if (size < HEADER_END + DX10_BYTES) {
        why = "DDS header cut short";
        return false;
      }
      const unsigned char *x = bytes + HEADER_END;
      const std::uint32_t dxgi = le32(x), dimension = le32(x + 4), misc = le32(x + 8),
                          array = le32(x + 12);
      layout.data_offset = HEADER_END + DX10_BYTES;
      if (dimension != D3D10_TEXTURE2D || array > 1) {
        why = "DDS of a texture other than one 2D texture or cube map";
        return false;
      }
      if ((misc & D3D10_MISC_TEXTURECUBE) != 0) layout.faces = 6;
      switch (dxgi) {
        case DXGI_BC1_UNORM:
        case DXGI_BC1_UNORM_SRGB:
          layout.kind = Kind::dxt1_rgba;  // BC1 always has its 1-bit alpha
          break;
        case DXGI_BC2_UNORM:
        case DXGI_BC2_UNORM_SRGB:
          layout.kind = Kind::dxt3;
          break;
        case DXGI_BC3_UNORM:
        case DXGI_BC3_UNORM_SRGB:
          layout.kind = Kind::dxt5;
          break;
        case DXGI_R8G8B8A8_UNORM:
        case DXGI_R8G8B8A8_UNORM_SRGB:
          layout.compressed = false;
          return uncompressed(layout, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, false, why);
        case DXGI_B8G8R8A8_UNORM:
        case DXGI_B8G8R8A8_UNORM_SRGB:
          layout.compressed = false;
          return uncompressed(layout, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, false, why);
        case DXGI_B8G8R8X8_UNORM:
        case DXGI_B8G8R8X8_UNORM_SRGB:
          layout.compressed = false;
          return uncompressed(layout, 32, 0xFF0000, 0xFF00, 0xFF, 0, false, why);
        default:
          why = "DDS of DXGI format " + std::to_string(dxgi);
          return false;
      }
    } else {
      char text[5] = {char(code), char(code >> 8), char(code >> 16), char(code >> 24), 0};
      for (char &c : text)
        if (c != 0 && (c < ' ' || c > '~')) c = '?';
      why = std::string("DDS of FourCC \"") + text + "\"";
      return false;
    }
    return true;
  }
  if ((format_flags & (DDPF_PALETTEINDEXED8 | DDPF_YUV)) != 0) {
    why = "DDS of a palette or YUV";
    return false;
  }
  const std::uint32_t alpha_mask = (format_flags & DDPF_ALPHAPIXELS) != 0 ? a : 0;
  if ((format_flags & DDPF_RGB) != 0 && bits >= 16)
    return uncompressed(layout, int(bits), r, g, b, alpha_mask, false, why);
  if ((format_flags & DDPF_LUMINANCE) != 0)
    return uncompressed(layout, int(bits), r, 0, 0, alpha_mask, true, why);
  why = (format_flags & DDPF_ALPHA) != 0 ? "DDS of alpha alone" : "DDS of an unknown pixel format";
  return false;
}

// Level 0 of face 0 as RGBA, top row first; and every level and face as
// the file holds them (blocks), or converted to RGBA at open (the other
// layouts).
class DdsRows : public ImageRows {
 public:
  bool open(ByteSource &source, std::string &why) {
    unsigned char *bytes = nullptr;
    if (!source.read_all(bytes, size_, why)) return false;
    bytes_.reset(bytes);
    if (!read_layout(bytes_.get(), size_, layout_, why)) return false;
    const Limit needed = add_sat(layout_.data_offset, layout_.data_bytes());
    if (needed > size_) {
      why = "DDS file cut short (" + std::to_string(size_) + " of the " + std::to_string(needed) +
            " bytes its header gives its levels and faces)";
      return false;
    }
    width_ = layout_.width;
    height_ = layout_.height;
    levels_.kind = layout_.compressed ? layout_.kind : FileLevels::Kind::rgba;
    levels_.width = width_;
    levels_.height = height_;
    levels_.levels = layout_.levels;
    levels_.faces = layout_.faces;
    std::size_t at = 0;
    for (int n = 0; n < layout_.levels; ++n) {
      levels_.offsets[n] = at;
      at += layout_.compressed ? std::size_t(layout_.level_bytes(n))
                               : std::size_t(FileLevels::level_side(width_, n)) *
                                     std::size_t(FileLevels::level_side(height_, n)) * 4;
    }
    levels_.offsets[layout_.levels] = at;
    levels_.face_bytes = at;
    if (layout_.compressed) {
      levels_.first = bytes_.get() + layout_.data_offset;
      return true;
    }
    // RGBA of every level and face: at most 4 / 3 of level 0's bytes a face
    // more than level 0 alone.
    rgba_.reset(new (std::nothrow) unsigned char[at * std::size_t(layout_.faces)]);
    if (!rgba_) {
      why = "out of memory";
      return false;
    }
    levels_.first = rgba_.get();
    const unsigned char *p = bytes_.get() + layout_.data_offset;
    unsigned char *out = rgba_.get();
    const std::size_t pixel_bytes = std::size_t(layout_.pixel_bytes);
    for (int f = 0; f < layout_.faces; ++f)
      for (int n = 0; n < layout_.levels; ++n) {
        const std::size_t pixels = levels_.level_bytes(n) / 4;
        for (std::size_t i = 0; i < pixels; ++i, p += pixel_bytes, out += 4) {
          std::uint32_t v = 0;
          for (std::size_t k = 0; k < pixel_bytes; ++k) v |= std::uint32_t(p[k]) << (8 * k);
          const std::uint8_t red = layout_.red.of(v, 0);
          out[0] = red;
          out[1] = layout_.luminance ? red : layout_.green.of(v, 0);
          out[2] = layout_.luminance ? red : layout_.blue.of(v, 0);
          out[3] = layout_.alpha.of(v, 255);
        }
      }
    return true;
  }

  const FileLevels *file_levels() const override { return &levels_; }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                 std::string &why) override {
    const std::size_t row_bytes = std::size_t(width_) * 4;
    if (!levels_.is_blocks()) {
      for (int i = 0; i < count; ++i, ++next_row_)
        std::memcpy(first + i * stride, levels_.first + std::size_t(next_row_) * row_bytes,
                    row_bytes);
      return true;
    }
    // A band of four rows decoded at a time, kept for the rows asked later.
    if (!band_) {
      band_.reset(new (std::nothrow) unsigned char[row_bytes * 4]);
      if (!band_) {
        why = "out of memory";
        return false;
      }
    }
    for (int i = 0; i < count; ++i, ++next_row_) {
      if (next_row_ % 4 == 0) decode_block_row(levels_, 0, 0, next_row_ / 4, band_.get());
      std::memcpy(first + i * stride, band_.get() + std::size_t(next_row_ % 4) * row_bytes,
                  row_bytes);
    }
    return true;
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
  Layout layout_;
  FileLevels levels_;
  std::unique_ptr<unsigned char[]> rgba_;
  std::unique_ptr<unsigned char[]> band_;
  int next_row_ = 0;
};

}  // namespace

bool dds_signature(const unsigned char *head, std::size_t size, const char *) {
  return starts_with(head, size, "DDS ");
}

unsigned long long dds_size_limit(const unsigned char *head, std::size_t size) {
  Layout layout;
  std::string why;
  if (!read_layout(head, size, layout, why)) return 0;
  return add_sat(layout.data_offset, layout.data_bytes());
}

std::unique_ptr<ImageRows> dds_open(ByteSource &source, std::string &why) {
  return open_streamed<DdsRows>(source, why);
}

}  // namespace gu
