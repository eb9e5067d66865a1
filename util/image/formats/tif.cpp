// TIFF files decoded whole into RGBA with libtiff, from memory (TIFFClientOpen
// on the file's bytes): grey and RGB of deep, floating-point or
// associated-alpha samples read strip by strip or tile by tile here, every
// other picture through libtiff's RGBA reader.
//
// Gives: the first image (directory) of the file, classic TIFF or BigTIFF,
// strips or tiles, contiguous or planar, every photometric libtiff's RGBA
// reader takes (grey either way round, palette, RGB, YCbCr, CMYK, CIELab,
// LogLuv, old-style and new JPEG, fax and the rest of its codecs) at 1 to 16
// bits a sample; grey (either way round) and RGB also of 12 or 32 bits
// unsigned, 32 bits signed (negatives 0) and 32- or 64-bit floating point
// (0 to 1, clamped). Deep samples to 8 bits rounded, (v * 255 + max / 2) /
// max (16-bit palette entries: their high byte, as libtiff's reader gives
// them). Then:
// - unassociated alpha (ExtraSamples 2) as stored, straight;
// - associated alpha (ExtraSamples 1, and four samples of RGB without
//   ExtraSamples, which libtiff takes for it) divided out of the colours
//   from the samples at their full depth: straight, like the rest;
// - without alpha, opaque;
// - the picture as its Orientation shows it: every value 1 to 8 applied
//   (mirrored, turned, transposed; 5 to 8 make the texture as wide as the
//   stored picture is high), any other value taken for 1.
//
// Refuses: a header that is not TIFF's (II or MM, 42 or BigTIFF's 43), cut
// short, or a first directory outside the file; a picture of no pixels or of
// more than 32768 pixels a side or 2^31 bytes of RGBA; a strip or tile of
// no bytes (a plane left out); what neither reader takes (16-bit floating
// point, 64-bit integers, more than 4 colour channels...); every error
// libtiff reports while it reads the directory or the picture (a strip or
// tile cut short or corrupt), with its message. libtiff's warnings are
// dropped; nothing is printed. The file is read no further than
// tif_size_limit, and no allocation of libtiff's may exceed
// MAX_LIBTIFF_ALLOCATION.
#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t MESSAGE_BYTES = 256;
// The largest block libtiff may allocate for one strip, tile or table.
constexpr tmsize_t MAX_LIBTIFF_ALLOCATION = tmsize_t(256) << 20;

// ---- The header and the first directory, read without libtiff --------------

// Classic TIFF: an 8-byte header, directories of a 2-byte count, 12-byte
// entries and a 4-byte offset. BigTIFF: a 16-byte header, an 8-byte count,
// 20-byte entries and an 8-byte offset.
struct Header {
  bool little = false;
  bool big = false;
  unsigned long long ifd = 0;  // the first directory's offset
  std::size_t count_bytes() const { return big ? 8 : 2; }
  std::size_t entry_bytes() const { return big ? 20 : 12; }
  std::size_t offset_bytes() const { return big ? 8 : 4; }
  Limit max_directory() const { return count_bytes() + 65535 * entry_bytes() + offset_bytes(); }
};

struct Reader {
  const unsigned char *bytes;
  bool little;
  Limit u16(std::size_t at) const { return little ? le16(bytes + at) : be16(bytes + at); }
  Limit u32(std::size_t at) const { return little ? le32(bytes + at) : be32(bytes + at); }
  Limit u64(std::size_t at) const {
    return little ? u32(at) | u32(at + 4) << 32 : u32(at) << 32 | u32(at + 4);
  }
};

// Empty when `head` starts with a TIFF header; else what is wrong.
std::string read_header(const unsigned char *head, std::size_t size, Header &header) {
  if (size < 8) return "TIFF file cut short inside its header";
  header.little = head[0] == 'I' && head[1] == 'I';
  if (!header.little && !(head[0] == 'M' && head[1] == 'M')) return "not a TIFF file";
  const Reader r{head, header.little};
  const Limit version = r.u16(2);
  if (version == 42) {
    header.ifd = r.u32(4);
  } else if (version == 43) {
    header.big = true;
    if (size < 16) return "BigTIFF file cut short inside its header";
    if (r.u16(4) != 8 || r.u16(6) != 0) return "BigTIFF header of offsets other than 8 bytes";
    header.ifd = r.u64(8);
  } else {
    return "TIFF header of version " + std::to_string(version) + " (42 or 43)";
  }
  if (header.ifd < (header.big ? 16u : 8u))
    return "TIFF directory at byte " + std::to_string(header.ifd) + ", inside the header";
  return "";
}

// The fields of the first directory that bound its picture's bytes.
struct Directory {
  Limit width = 0, height = 0;
  Limit tile_width = 0, tile_height = 0;
  Limit samples = 1;
  Limit bits = 8;  // of the first sample; 64 when not held in the entry
};

// Reads the first directory's fields when it lies whole within `size`
// bytes: false when it does not.
bool read_directory(const unsigned char *bytes, std::size_t size, const Header &header,
                    Directory &directory) {
  const Reader r{bytes, header.little};
  if (header.ifd > size || header.count_bytes() > size - header.ifd) return false;
  const Limit entries =
      header.big ? r.u64(std::size_t(header.ifd)) : r.u16(std::size_t(header.ifd));
  const Limit first = header.ifd + header.count_bytes();
  if (entries > 65535 || mul_sat(entries, header.entry_bytes()) > size - first) return false;
  for (Limit i = 0; i < entries; ++i) {
    const std::size_t at = std::size_t(first + i * header.entry_bytes());
    const Limit tag = r.u16(at), type = r.u16(at + 2);
    const std::size_t value_at = at + (header.big ? 12 : 8);
    // SHORT, LONG or LONG8, held in the entry itself.
    const Limit value = type == 3                  ? r.u16(value_at)
                        : type == 4                ? r.u32(value_at)
                        : type == 16 && header.big ? r.u64(value_at)
                                                   : 0;
    switch (tag) {
      case 256:
        directory.width = value;
        break;
      case 257:
        directory.height = value;
        break;
      case 258: {
        const Limit count = header.big ? r.u64(at + 4) : r.u32(at + 4);
        directory.bits = type == 3 && count * 2 <= header.offset_bytes() ? r.u16(value_at) : 64;
        break;
      }
      case 277:
        directory.samples = value;
        break;
      case 322:
        directory.tile_width = value;
        break;
      case 323:
        directory.tile_height = value;
        break;
      default:
        break;
    }
  }
  return true;
}

std::string picture_refusal(Limit width, Limit height) {
  return "TIFF picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels" +
         (width && height ? ": too large" : "");
}

Limit rounded_up(Limit value, Limit step) {
  return step ? mul_sat((value + step - 1) / step, step) : value;
}

// ---- libtiff on the file's bytes ----------------------------------------------

struct Memory {
  const unsigned char *bytes;
  std::size_t size;
  std::size_t at = 0;
  bool read_past_end = false;        // a read asked for bytes the file lacks
  char message[MESSAGE_BYTES] = "";  // libtiff's first error
};

tmsize_t on_read(thandle_t handle, void *to, tmsize_t count) {
  Memory &m = *static_cast<Memory *>(handle);
  if (count < 0) return -1;
  const std::size_t left = m.size - m.at;
  const std::size_t n = std::size_t(count) < left ? std::size_t(count) : left;
  if (n < std::size_t(count)) m.read_past_end = true;
  std::memcpy(to, m.bytes + m.at, n);
  m.at += n;
  return tmsize_t(n);
}

tmsize_t on_write(thandle_t, void *, tmsize_t) {
  return -1;
}

toff_t on_seek(thandle_t handle, toff_t offset, int whence) {
  Memory &m = *static_cast<Memory *>(handle);
  unsigned long long to = offset;
  if (whence == SEEK_CUR)
    to = add_sat(m.at, offset);
  else if (whence == SEEK_END)
    to = add_sat(m.size, offset);
  // libtiff reads what it seeks to: a seek past the end leaves it at the
  // end, where reads give nothing.
  m.at = to > m.size ? m.size : std::size_t(to);
  return to;
}

int on_close(thandle_t) {
  return 0;
}

toff_t on_size(thandle_t handle) {
  return static_cast<Memory *>(handle)->size;
}

int on_map(thandle_t, void **, toff_t *) {
  return 0;
}

void on_unmap(thandle_t, void *, toff_t) {}

// The first error's message (without the module, a function of libtiff's).
void record_error(Memory &m, const char *format, va_list args) {
  if (m.message[0] == '\0') std::vsnprintf(m.message, sizeof m.message, format, args);
}

int on_error(TIFF *, void *user_data, const char *, const char *format, va_list args) {
  record_error(*static_cast<Memory *>(user_data), format, args);
  return 1;  // handled: libtiff's own handlers are not called
}

int on_warning(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

// A few of libtiff's messages go to its process-wide handlers whatever the
// file's own say (some of those of the directory's tags). Those handlers
// are replaced once by these, which take the messages of a file this thread
// is decoding and hand every other one to the handler they replaced.
thread_local Memory *decoding = nullptr;
TIFFErrorHandler earlier_error = nullptr, earlier_warning = nullptr;

void on_any_error(const char *module, const char *format, va_list args) {
  if (decoding)
    record_error(*decoding, format, args);
  else if (earlier_error)
    earlier_error(module, format, args);
}

void on_any_warning(const char *module, const char *format, va_list args) {
  if (!decoding && earlier_warning) earlier_warning(module, format, args);
}

void take_process_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    earlier_error = TIFFSetErrorHandler(on_any_error);
    earlier_warning = TIFFSetWarningHandler(on_any_warning);
  });
}

// While it stands, this thread's messages to the process-wide handlers are
// the file's.
struct Decoding {
  explicit Decoding(Memory &m) {
    take_process_handlers();
    decoding = &m;
  }
  ~Decoding() { decoding = nullptr; }
  Decoding(const Decoding &) = delete;
  Decoding &operator=(const Decoding &) = delete;
};

std::string libtiff_reason(const Memory &m, const char *otherwise) {
  if (std::strstr(m.message, "emory")) return "out of memory";
  return std::string("TIFF: ") + (m.message[0] ? m.message : otherwise);
}

// A file libtiff read past the end of (a tag's values or a strip beyond it):
// libtiff reads on with what it has, the file is refused.
std::string cut_short(std::size_t size) {
  return "TIFF file cut short: its directory or picture lies past its " + std::to_string(size) +
         " bytes";
}

struct TiffCloser {
  void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Where the texel at (x, y) of the picture shown comes from in the stored
// one (top row first), for each Orientation: the stored column and row are
// x and y, or y and x when transposed, each counted from the far side when
// its flag says so.
struct Turn {
  bool transposed;  // the texture is sh wide and sw high
  bool column_from_right, row_from_bottom;
};
constexpr Turn TURNS[9] = {
    {false, false, false},  // (0: taken for 1)
    {false, false, false},  // 1 top left: as stored
    {false, true, false},   // 2 top right: mirrored left to right
    {false, true, true},    // 3 bottom right: turned half round
    {false, false, true},   // 4 bottom left: mirrored top to bottom
    {true, false, false},   // 5 left top: transposed
    {true, false, true},    // 6 right top: turned a quarter clockwise
    {true, true, true},     // 7 right bottom: transposed the other way
    {true, true, false},    // 8 left bottom: turned a quarter anticlockwise
};

// The texel at (x, y) of the picture shown, from the stored picture of
// `width` x `height` whose texel (column, row) `stored` writes to `to`.
template <typename Stored>
void write_oriented(const Turn &turn, std::size_t width, std::size_t height, unsigned char *out,
                    Stored stored) {
  const std::size_t out_width = turn.transposed ? height : width;
  const std::size_t out_height = turn.transposed ? width : height;
  for (std::size_t y = 0; y < out_height; ++y) {
    unsigned char *d = out + y * out_width * 4;
    for (std::size_t x = 0; x < out_width; ++x, d += 4) {
      std::size_t column = turn.transposed ? y : x, row = turn.transposed ? x : y;
      if (turn.column_from_right) column = width - 1 - column;
      if (turn.row_from_bottom) row = height - 1 - row;
      stored(column, row, d);
    }
  }
}

// ---- Samples libtiff's RGBA reader refuses or cuts down -------------------------

// The layout of a grey or RGB picture read sample by sample: 12-bit
// samples, 16- and 32-bit unsigned, 32-bit signed, 32- and 64-bit floating
// point, and associated alpha at any of those depths or at 8 bits.
struct Samples {
  std::uint16_t bits = 8, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t per_pixel = 1;
  int colours = 1;          // 1 (grey) or 3 (RGB)
  bool alpha = false;       // the first extra sample is alpha...
  bool associated = false;  // ...multiplied into the colours
  bool separate = false;    // one plane a sample
};

// One sample of a row, as libtiff gives it: native-endian words, 12-bit
// samples packed from the high bit, each row starting on a byte.
double sample_at(const Samples &s, const unsigned char *row, std::size_t i) {
  switch (s.bits) {
    case 8:
      return row[i];
    case 12: {
      const unsigned char *b = row + i * 3 / 2;
      return i % 2 ? (b[0] & 0x0F) << 8 | b[1] : b[0] << 4 | b[1] >> 4;
    }
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, row + i * 2, 2);
      return v;
    }
    case 32: {
      if (s.format == SAMPLEFORMAT_IEEEFP) {
        float v;
        std::memcpy(&v, row + i * 4, 4);
        return v;
      }
      if (s.format == SAMPLEFORMAT_INT) {
        std::int32_t v;
        std::memcpy(&v, row + i * 4, 4);
        return v;
      }
      std::uint32_t v;
      std::memcpy(&v, row + i * 4, 4);
      return v;
    }
    default: {
      double v;
      std::memcpy(&v, row + i * 8, 8);
      return v;
    }
  }
}

// A sample on 0..1: integers over their largest value (signed: negatives
// 0, over the largest positive one), floating point as stored, clamped.
double unit(const Samples &s, double v) {
  if (s.format != SAMPLEFORMAT_IEEEFP) {
    const double full = s.format == SAMPLEFORMAT_INT ? double((1ull << (s.bits - 1)) - 1)
                                                     : double((1ull << s.bits) - 1);
    v /= full;
  }
  if (!(v > 0)) return 0;  // also NaN
  return v < 1 ? v : 1;
}

unsigned char to_byte(double v) {
  return static_cast<unsigned char>(v * 255 + 0.5);
}

// A sample to 8 bits, rounded: integers (v * 255 + max / 2) / max.
unsigned char scaled_byte(const Samples &s, double v) {
  if (s.format == SAMPLEFORMAT_IEEEFP) return to_byte(unit(s, v));
  if (v <= 0) return 0;
  const unsigned long long full =
      s.format == SAMPLEFORMAT_INT ? (1ull << (s.bits - 1)) - 1 : (1ull << s.bits) - 1;
  const unsigned long long n = static_cast<unsigned long long>(v);
  return static_cast<unsigned char>((n * 255 + full / 2) / full);
}

// Texel from the samples of one pixel: colours (1 or 3) then alpha.
void texel(const Samples &s, const double *v, unsigned char *d) {
  const bool white_is_zero = s.photometric == PHOTOMETRIC_MINISWHITE;
  const bool floating = s.format == SAMPLEFORMAT_IEEEFP;
  const double full = floating                       ? 1.0
                      : s.format == SAMPLEFORMAT_INT ? double((1ull << (s.bits - 1)) - 1)
                                                     : double((1ull << s.bits) - 1);
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = v[s.colours == 3 ? k : 0];
  if (white_is_zero)
    for (double &k : c) k = full - (floating ? unit(s, k) : (k < 0 ? 0 : k));
  if (!s.alpha) {
    for (int k = 0; k < 3; ++k) d[k] = scaled_byte(s, c[k]);
    d[3] = 255;
    return;
  }
  const double a = v[s.colours];
  d[3] = scaled_byte(s, a);
  if (!s.associated) {
    for (int k = 0; k < 3; ++k) d[k] = scaled_byte(s, c[k]);
    return;
  }
  // Divided out at full precision: straight colours, however little alpha.
  const double alpha = unit(s, a);
  for (int k = 0; k < 3; ++k) {
    const double colour = unit(s, c[k]);
    d[k] = alpha > 0 ? to_byte(colour >= alpha ? 1 : colour / alpha) : 0;
  }
  if (d[3] == 0) d[0] = d[1] = d[2] = 0;
}

// Which of the file's layouts go through read_samples; false leaves the
// file to libtiff's RGBA reader.
bool sample_layout(TIFF *tif, Samples &s) {
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &s.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &s.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &s.per_pixel);
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  s.separate = planar == PLANARCONFIG_SEPARATE;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &s.photometric))
    s.photometric = s.per_pixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  if (s.photometric == PHOTOMETRIC_RGB)
    s.colours = 3;
  else if (s.photometric != PHOTOMETRIC_MINISBLACK && s.photometric != PHOTOMETRIC_MINISWHITE)
    return false;
  if (s.per_pixel < s.colours) return false;
  std::uint16_t extra_count = 0;
  std::uint16_t *extra_kinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) && extra_count > 0) {
    s.alpha = s.per_pixel > s.colours && (extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA ||
                                          extra_kinds[0] == EXTRASAMPLE_UNASSALPHA);
    s.associated = s.alpha && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  } else if (s.colours == 3 && s.per_pixel == 4) {
    s.alpha = s.associated = true;  // as libtiff's reader takes it
  }
  const bool integer = (s.format == SAMPLEFORMAT_UINT &&
                        (s.bits == 8 || s.bits == 12 || s.bits == 16 || s.bits == 32)) ||
                       (s.format == SAMPLEFORMAT_INT && s.bits == 32);
  const bool floating = s.format == SAMPLEFORMAT_IEEEFP && (s.bits == 32 || s.bits == 64);
  if (!integer && !floating) return false;
  // libtiff's reader gives 8-bit samples right but for associated alpha.
  return s.bits != 8 || s.associated;
}

// Reads the picture strip by strip or tile by tile (of every plane it uses)
// into `stored`, RGBA top row first, as stored.
bool read_samples(TIFF *tif, const Samples &s, std::uint32_t width, std::uint32_t height,
                  unsigned char *stored, Memory &memory, std::string &why) {
  const bool tiled = TIFFIsTiled(tif);
  std::uint32_t block_width = width, block_height = height;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &block_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &block_height);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &block_height);
    if (block_height > height) block_height = height;
  }
  if (block_width == 0 || block_height == 0)
    return why = "TIFF strips or tiles of no pixels", false;
  const std::uint32_t across = tiled ? (width + block_width - 1) / block_width : 1;
  const std::uint32_t down = (height + block_height - 1) / block_height;
  const std::uint32_t per_plane = across * down;
  const int used = s.colours + (s.alpha ? 1 : 0);
  const int planes = s.separate ? used : 1;
  const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (Limit(blocks) < Limit(per_plane) * (s.separate ? s.per_pixel : 1))
    return why = "TIFF: fewer strips or tiles than its picture needs", false;
  const std::size_t row_bytes =
      std::size_t((Limit(block_width) * (s.separate ? 1 : s.per_pixel) * s.bits + 7) / 8);
  const tmsize_t block_bytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
  if (block_bytes <= 0 || Limit(block_bytes) < Limit(row_bytes) * block_height)
    return why = libtiff_reason(memory, "strips or tiles of an unusable size"), false;
  std::vector<std::unique_ptr<unsigned char[]>> buffers;
  for (int p = 0; p < planes; ++p) {
    buffers.emplace_back(new (std::nothrow) unsigned char[std::size_t(block_bytes)]);
    if (!buffers.back()) return why = "out of memory", false;
  }
  for (std::uint32_t b = 0; b < per_plane; ++b) {
    const std::uint32_t x0 = tiled ? (b % across) * block_width : 0;
    const std::uint32_t y0 = (b / across) * block_height;
    const std::uint32_t w = width - x0 < block_width ? width - x0 : block_width;
    const std::uint32_t h = height - y0 < block_height ? height - y0 : block_height;
    // A strip's rows stop at the picture's last; a tile is whole.
    const tmsize_t needed = tmsize_t(row_bytes * (tiled ? block_height : h));
    for (int p = 0; p < planes; ++p) {
      const std::uint32_t block = b + std::uint32_t(p) * per_plane;
      const tmsize_t got =
          tiled ? TIFFReadEncodedTile(tif, block, buffers[std::size_t(p)].get(), block_bytes)
                : TIFFReadEncodedStrip(tif, block, buffers[std::size_t(p)].get(), block_bytes);
      if (got < needed || memory.message[0])
        return why = libtiff_reason(memory, "a strip or tile cut short"), false;
    }
    double v[4];
    for (std::uint32_t y = 0; y < h; ++y) {
      unsigned char *d = stored + (std::size_t(y0 + y) * width + x0) * 4;
      for (std::uint32_t x = 0; x < w; ++x, d += 4) {
        for (int c = 0; c < used; ++c) {
          const unsigned char *row =
              buffers[std::size_t(s.separate ? c : 0)].get() + std::size_t(y) * row_bytes;
          v[c] = sample_at(s, row, s.separate ? x : std::size_t(x) * s.per_pixel + std::size_t(c));
        }
        texel(s, v, d);
      }
    }
  }
  return true;
}

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Header header;
  why = read_header(bytes, size, header);
  if (!why.empty()) return false;
  const Limit limit = tif_size_limit(bytes, size < 1024 ? size : 1024);
  if (limit == 0) {
    // The directory lies in the head and its size is refused.
    Directory directory;
    read_directory(bytes, size < 1024 ? size : 1024, header, directory);
    why = picture_refusal(directory.width, directory.height);
    return false;
  }
  // Nothing past the limit is read, so that the file gives the same answer
  // whole or cut there.
  if (limit < size) size = std::size_t(limit);

  Memory memory{bytes, size};
  const Decoding decoding_here(memory);
  TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
  if (!options) return why = "out of memory", false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_LIBTIFF_ALLOCATION);
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &memory);
  // "m": no mapping, every byte through on_read.
  TiffPtr tif(TIFFClientOpenExt("TIFF", "rm", &memory, on_read, on_write, on_seek, on_close,
                                on_size, on_map, on_unmap, options));
  TIFFOpenOptionsFree(options);
  if (!tif) return why = libtiff_reason(memory, "cannot read its first directory"), false;
  // What libtiff reported of a directory it read all the same (a tag it does
  // not know the type of...) is no fault of the picture.
  memory.message[0] = '\0';

  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || !picture_fits(PictureBound::whole_rgba, width, height))
    return why = picture_refusal(width, height), false;

  // The orientation is applied here, whole: libtiff's reader mirrors, but
  // does not transpose. It reads the picture as stored.
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  if (orientation > 8) orientation = ORIENTATION_TOPLEFT;
  TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);

  // Every strip or tile of every plane must hold bytes: libtiff's reader
  // reads on without a plane it does not use.
  const std::uint32_t blocks =
      TIFFIsTiled(tif.get()) ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
  for (std::uint32_t b = 0; b < blocks; ++b)
    if (TIFFGetStrileByteCount(tif.get(), b) == 0)
      return why = std::string("TIFF ") + (TIFFIsTiled(tif.get()) ? "tile " : "strip ") +
                   std::to_string(b) + " of " + std::to_string(blocks) +
                   " holds no bytes (a plane or part of the picture missing)",
             false;

  const Turn turn = TURNS[orientation];
  const std::size_t pixels = std::size_t(width) * height;
  Samples samples;
  if (sample_layout(tif.get(), samples)) {
    std::unique_ptr<unsigned char[]> stored(new (std::nothrow) unsigned char[pixels * 4]);
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[pixels * 4]);
    if (!stored || !out) return why = "out of memory", false;
    if (!read_samples(tif.get(), samples, width, height, stored.get(), memory, why)) return false;
    if (memory.read_past_end) return why = cut_short(size), false;
    write_oriented(turn, width, height, out.get(),
                   [&](std::size_t column, std::size_t row, unsigned char *d) {
                     std::memcpy(d, stored.get() + (row * width + column) * 4, 4);
                   });
    image.width = int(turn.transposed ? height : width);
    image.height = int(turn.transposed ? width : height);
    image.pixels = std::move(out);
    return true;
  }

  // libtiff's reader multiplies unassociated alpha into the colours: called
  // associated, it is given as stored.
  std::uint16_t extra_count = 0;
  std::uint16_t *extra_kinds = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) &&
      extra_count > 0 && extra_kinds[0] == EXTRASAMPLE_UNASSALPHA) {
    std::uint16_t kinds[64];
    if (extra_count > 64) extra_count = 64;
    std::memcpy(kinds, extra_kinds, extra_count * sizeof kinds[0]);
    kinds[0] = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, extra_count, kinds);
  }

  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), message)) return why = libtiff_reason(memory, message), false;
  TIFFRGBAImage rgba;
  if (!TIFFRGBAImageBegin(&rgba, tif.get(), 1, message)) {
    return why = libtiff_reason(memory, message), false;
  }
  rgba.req_orientation = ORIENTATION_TOPLEFT;
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[pixels]);
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[pixels * 4]);
  if (!raster || !out) {
    TIFFRGBAImageEnd(&rgba);
    return why = "out of memory", false;
  }
  const int got = TIFFRGBAImageGet(&rgba, raster.get(), width, height);
  TIFFRGBAImageEnd(&rgba);
  if (!got || memory.message[0])
    return why = libtiff_reason(memory, "cannot decode its picture"), false;
  // libtiff reads on without a tag whose values lie past the end (a palette
  // image without its colour map becomes grey) and with strips cut short:
  // such a file is refused.
  if (memory.read_past_end) return why = cut_short(size), false;

  // libtiff's packed words, native-endian: their channels by TIFFGetR...
  write_oriented(turn, width, height, out.get(),
                 [&](std::size_t column, std::size_t row, unsigned char *d) {
                   const std::uint32_t p = raster[row * width + column];
                   d[0] = static_cast<unsigned char>(TIFFGetR(p));
                   d[1] = static_cast<unsigned char>(TIFFGetG(p));
                   d[2] = static_cast<unsigned char>(TIFFGetB(p));
                   d[3] = static_cast<unsigned char>(TIFFGetA(p));
                 });
  const std::size_t out_width = turn.transposed ? height : width;
  const std::size_t out_height = turn.transposed ? width : height;
  image.width = int(out_width);
  image.height = int(out_height);
  image.pixels = std::move(out);
  return true;
}

}  // namespace

bool tif_signature(const unsigned char *head, std::size_t size, const char *) {
  if (size < 4) return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0;
  return (little && (head[2] == 42 || head[2] == 43)) || (big && (head[3] == 42 || head[3] == 43));
}

// A directory past the head: the pixels stand before it, the values of its
// entries around it. A directory in the head: the pixels may follow it, the
// picture rounded up to whole tiles, at most 2 bytes a sample (or the
// first sample's bits, above 16; at least 4 samples counted), twice that for
// a codec's worst; the values of its
// entries around it.
unsigned long long tif_size_limit(const unsigned char *head, std::size_t size) {
  Header header;
  if (!read_header(head, size, header).empty()) return 0;
  Directory directory;
  if (!read_directory(head, size, header, directory))
    return add_sat(header.ifd, header.max_directory() + TRAILER_ALLOWANCE);
  if (directory.width == 0 || directory.height == 0 ||
      !picture_fits(PictureBound::whole_rgba, directory.width, directory.height))
    return 0;
  const Limit samples = directory.samples > 4 ? directory.samples : 4;
  const Limit pixels = mul_sat(rounded_up(directory.width, directory.tile_width),
                               rounded_up(directory.height, directory.tile_height));
  const Limit sample_bytes = directory.bits > 64   ? 8
                             : directory.bits > 16 ? (directory.bits + 7) / 8
                                                   : 2;
  const Limit data = mul_sat(pixels, mul_sat(samples, mul_sat(sample_bytes, 2)));
  return add_sat(add_sat(header.ifd, header.max_directory()), add_sat(data, TRAILER_ALLOWANCE));
}

bool tif_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

}  // namespace gu
