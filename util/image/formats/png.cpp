// PNG files to RGBA8888 rows: inflated in one call by libdeflate and
// unfiltered here when the file is an ordinary one, by libpng a row at a
// time otherwise.
//
// Gives: every colour type and bit depth as 8-bit RGBA: 16-bit samples cut
// to their high byte, 1-, 2- and 4-bit grey widened, grey spread to R, G and
// B, palette indices looked up in the palette with their tRNS alpha. A
// transparent colour (tRNS of a grey or RGB image, or a palette whose one
// entry that is not opaque is fully transparent) gives transparent black, as
// colour keys do everywhere in the library. Gamma and colour chunks are
// ignored.
//
// Refuses: what libpng refuses (a bad CRC of a critical chunk, a broken zlib
// stream, a file cut short before its last row, more than 1,000,000 pixels
// on a side), a palette index past the palette, a file longer than its
// image can take. One exception: deflate data that uses a literal/length
// code the format reserves (symbols 286 and 287 of a fixed-code block),
// which zlib refuses ("invalid literal/length code") and libdeflate decodes,
// is read by the direct path as libdeflate decodes it
// (tests/fuzz_regressions/png/ keeps one such file).
//
// Which path a file takes. The chunks are read first, up to the header of
// the chunk after the image data, into one block bounded by the size limit.
// The direct path takes a file that libpng would read without a complaint
// and whose image data libdeflate inflates to exactly the filtered rows its
// header sizes: not interlaced; every chunk's CRC right; IHDR first and
// valid; no critical chunk but IHDR, PLTE (paletted images only, once, of
// no more colours than the depth can index), IDAT and IEND; tRNS at most
// once, before the data, of the size its colour type gives, its colours
// within the depth (none with an alpha channel); the data's chunks in one
// run; the zlib stream ending exactly at the end of the last of them, its
// Adler-32 right, its window no smaller than the rows (or 32 KiB); every
// filter type 0-4. Every other file (interlaced ones, any complaint, a file
// cut short, a read error, memory that runs out for the rows) is handed to
// libpng with the bytes already read given back to it first, so that it
// reads the same stream and says what it says of that file alone. The direct path's
// texels are libpng's (tests/image_png_test.cpp compares both on every PNG
// of the test data, and fuzz/png_decoder_fuzzer.cpp on any bytes).
//
// On the direct path the filtered rows are held whole (height x (1 + row
// bytes)) and each row is unfiltered in place as it is asked for, then
// converted; the file's bytes are given back once they are inflated. Both
// blocks are image/kept_blocks.h's, kept for the next file on a thread that
// keeps them.
//
// libpng's transforms give each row as 8-bit grey, grey + alpha, RGB or
// RGBA, or as palette indices one byte each; the row is then converted
// here. An interlaced image is held whole in that small layout (an index or
// a grey byte a pixel, up to four for RGBA) and converted as its rows are
// asked for.
//
// libpng reports errors by longjmp: the functions that call it with a
// setjmp frame hold no C++ object with a destructor, and its messages and
// warnings go into the decoder's state, never to stderr.
#include <libdeflate.h>
#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/formats.h"
#include "image/kept_blocks.h"
#include "image/layout.h"
#include "pixel_rows.h"

namespace {

constexpr std::size_t MESSAGE_BYTES = 256;
constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What libpng's callbacks and the setjmp frames share: plain data only.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  gu::ByteSource *source = nullptr;
  // Bytes already read from the source, given to libpng before the source's
  // own.
  const unsigned char *replay = nullptr;
  std::size_t replay_size = 0, replayed = 0;
  char message[MESSAGE_BYTES] = "";
};

// A palette entry's bytes R, G, B, A.
struct Colour {
  unsigned char rgba[4];
};

// The layout of the rows libpng gives once its transforms are set.
struct PngLayout {
  png_uint_32 width = 0, height = 0;
  int channels = 0;
  bool palette = false;
  bool keyed = false;  // alpha from a tRNS colour: 0 means transparent black
  bool interlaced = false;
  std::size_t row_bytes = 0;
  int palette_size = 0;
  Colour colours[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto *state = static_cast<PngState *>(png_get_error_ptr(png));
  // A read callback's own message is already there.
  if (state->message[0] == '\0') std::snprintf(state->message, MESSAGE_BYTES, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep data, std::size_t length) {
  auto *state = static_cast<PngState *>(png_get_io_ptr(png));
  gu::ByteSource &source = *state->source;
  if (state->replayed < state->replay_size) {
    std::size_t part = state->replay_size - state->replayed;
    if (part > length) part = length;
    std::memcpy(data, state->replay + state->replayed, part);
    state->replayed += part;
    data += part;
    length -= part;
    if (length == 0) return;
  }
  const long got = source.read(data, length);
  if (got >= 0 && std::size_t(got) == length) return;
  if (got < 0)
    std::snprintf(state->message, MESSAGE_BYTES, "read error: %s", source.error());
  else if (source.stopped_at_limit())
    std::snprintf(state->message, MESSAGE_BYTES,
                  "PNG file longer than its image can take (more than %llu bytes)", source.limit());
  else
    std::snprintf(state->message, MESSAGE_BYTES, "PNG file cut short at byte %llu",
                  source.position());
  png_error(png, state->message);
}

Colour palette_colour(const png_color &c, int alpha) {
  return {{c.red, c.green, c.blue, static_cast<unsigned char>(alpha)}};
}

// Reads the header and sets the transforms. 0, or 1 with the message set.
int begin_png(PngState *state, PngLayout *layout) {
  if (setjmp(png_jmpbuf(state->png))) return 1;
  png_structp png = state->png;
  png_infop info = state->info;
  png_read_info(png, info);
  int bit_depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(png, info, &layout->width, &layout->height, &bit_depth, &colour_type, &interlace,
               nullptr, nullptr);
  png_set_strip_16(png);
  png_set_packing(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    layout->palette = true;
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &colours, &count))
      png_error(png, "paletted PNG without a palette");
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (!png_get_tRNS(png, info, &alphas, &alpha_count, nullptr)) alpha_count = 0;
    if (alpha_count > count) alpha_count = count;
    // One fully transparent entry among opaque ones is a colour key.
    int transparent = 0, translucent = 0;
    for (int i = 0; i < alpha_count; ++i) {
      if (alphas[i] == 0)
        ++transparent;
      else if (alphas[i] != 255)
        ++translucent;
    }
    const bool key = transparent == 1 && translucent == 0;
    layout->palette_size = count;
    for (int i = 0; i < count && i < 256; ++i) {
      const int alpha = i < alpha_count ? alphas[i] : 255;
      layout->colours[i] = key && alpha == 0 ? Colour{} : palette_colour(colours[i], alpha);
    }
  } else if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    layout->keyed = true;
  }
  layout->interlaced = interlace != PNG_INTERLACE_NONE;
  if (layout->interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->channels = png_get_channels(png, info);
  layout->row_bytes = png_get_rowbytes(png, info);
  if (png_get_bit_depth(png, info) != 8 || layout->channels < 1 || layout->channels > 4 ||
      (layout->palette && layout->channels != 1) ||
      layout->row_bytes != std::size_t(layout->width) * std::size_t(layout->channels))
    png_error(png, "PNG layout libpng's transforms do not make 8-bit samples of");
  return 0;
}

int read_png_row(PngState *state, png_bytep row) {
  if (setjmp(png_jmpbuf(state->png))) return 1;
  png_read_row(state->png, row, nullptr);
  return 0;
}

int read_png_image(PngState *state, png_bytepp rows) {
  if (setjmp(png_jmpbuf(state->png))) return 1;
  png_read_image(state->png, rows);
  return 0;
}

std::string reason_of(const PngState &state) {
  // libpng's "Out of memory", "Insufficient memory"...
  if (std::strstr(state.message, "memory")) return "out of memory";
  if (std::strncmp(state.message, "PNG file", 8) == 0 ||
      std::strncmp(state.message, "read", 4) == 0)
    return state.message;
  return std::string("PNG: ") + state.message;
}

// ---- The direct path ----------------------------------------------------

constexpr png_uint_32 MAX_SIDE = 1000000;  // libpng's limit on a side
// Chunks other than the image data longer than this go to libpng, which
// has limits of its own on what it allocates for them.
constexpr png_uint_32 MAX_OTHER_CHUNK = 1000000;
// Deflate makes at most 258 bytes of 2 bits (a 1-bit length code and a
// 1-bit distance code): a stream of n bytes inflates to at most 1032 n.
constexpr unsigned long long MOST_INFLATED_PER_BYTE = 1032;

// What IHDR says, and the sizes it gives.
struct Header {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, channels = 0;
  std::size_t row_bytes = 0;  // of a filtered row, without its filter byte
  int filter_step = 0;        // bytes from a byte to the one it is filtered against
};

// The valid depths of each colour type, a bit per depth (1 << depth).
int depths_of(int colour_type) {
  switch (colour_type) {
    case 0:
      return 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8 | 1 << 16;
    case 3:
      return 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8;
    case 2:
    case 4:
    case 6:
      return 1 << 8 | 1 << 16;
    default:
      return 0;
  }
}

// IHDR's 13 bytes, for a file the direct path takes: false otherwise.
bool read_header(const unsigned char *p, Header &h) {
  h.width = gu::be32(p);
  h.height = gu::be32(p + 4);
  h.depth = p[8];
  h.colour_type = p[9];
  if (h.width == 0 || h.height == 0 || h.width > MAX_SIDE || h.height > MAX_SIDE) return false;
  if (h.depth > 16 || (depths_of(h.colour_type) & (1 << h.depth)) == 0) return false;
  if (p[10] != 0 || p[11] != 0 || p[12] != 0) return false;  // compression, filter, interlace
  static const int CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4};
  h.channels = CHANNELS[h.colour_type];
  const std::size_t bits = std::size_t(h.channels) * std::size_t(h.depth);
  h.row_bytes = (std::size_t(h.width) * bits + 7) / 8;
  h.filter_step = bits < 8 ? 1 : int(bits / 8);
  return true;
}

// The file's bytes as they are read: a block that grows; nothrow.
struct Bytes {
  gu::Block block{gu::BlockUse::file_bytes};
  unsigned char *data = block.data();
  std::size_t size = 0, capacity = block.capacity();
  bool reserve(std::size_t wanted) {
    if (!block.reserve(wanted, size)) return false;
    data = block.data();
    capacity = block.capacity();
    return true;
  }
  void release() {
    block.release();
    data = nullptr;
    size = capacity = 0;
  }
};

// The bytes of the file as they were read, and what its chunks said.
struct Chunks {
  Bytes bytes;
  Header header;
  bool seen_header = false, seen_trns = false;
  bool have_palette = false;
  int palette_size = 0;
  Colour colours[256] = {};
  int alpha_count = 0;
  unsigned char alphas[256] = {};
  bool have_key = false;
  unsigned key[3] = {};  // a tRNS colour's samples, at the image's depth
  // The image data's chunks: where each one's 8-byte header is, its length
  // and CRC.
  struct Data {
    std::size_t at;
    png_uint_32 length, crc;
  };
  Data *data = nullptr;
  std::size_t data_count = 0, data_capacity = 0;
  std::size_t data_bytes = 0;
  Chunks() = default;
  Chunks(const Chunks &) = delete;
  Chunks &operator=(const Chunks &) = delete;
  ~Chunks() { std::free(data); }
  bool add_data(std::size_t at, png_uint_32 length, png_uint_32 crc) {
    if (data_count == data_capacity) {
      const std::size_t wanted = data_capacity ? 2 * data_capacity : 64;
      void *grown = std::realloc(data, wanted * sizeof(Data));
      if (!grown) return false;
      data = static_cast<Data *>(grown);
      data_capacity = wanted;
    }
    data[data_count++] = {at, length, crc};
    data_bytes += length;
    return true;
  }
};

// Appends `count` bytes of the source to the block: false if the source
// gives fewer (a cut file, the limit, a read error) or memory runs out. No
// memory is taken for bytes the source cannot hold.
bool take(gu::ByteSource &source, Bytes &bytes, std::size_t count) {
  const unsigned long long at = source.position(), limit = source.limit(),
                           known = source.size_hint();
  unsigned long long room = limit > at ? limit - at : 0;
  if (known) {
    const unsigned long long left = known > at ? known - at : 0;
    if (left < room) room = left;
  }
  if (count > room || bytes.size > SIZE_MAX - count) return false;
  const std::size_t needed = bytes.size + count;
  if (needed > bytes.capacity) {
    std::size_t wanted = bytes.capacity ? bytes.capacity : 64 * 1024;
    while (wanted < needed) wanted = wanted > SIZE_MAX / 2 ? needed : 2 * wanted;
    if (!bytes.reserve(wanted) && !bytes.reserve(needed)) return false;
  }
  const long got = source.read(bytes.data + bytes.size, count);
  if (got > 0) bytes.size += std::size_t(got);
  return got >= 0 && std::size_t(got) == count;
}

bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- The chunks before the image data ----------------------------------
//
// One reader a chunk type the direct path reads; each takes what its chunk
// says into `chunks`, or returns false to hand the file to libpng. Any
// other critical chunk (IEND before the data, an unknown one) hands it over
// too; other ancillary chunks are passed over (their CRCs checked).

bool read_ihdr(const unsigned char *body, png_uint_32 length, Chunks &chunks) {
  if (chunks.seen_header || length != 13) return false;
  chunks.seen_header = true;
  return read_header(body, chunks.header);
}

bool read_plte(const unsigned char *body, png_uint_32 length, Chunks &chunks) {
  const Header &h = chunks.header;
  if (h.colour_type != 3 || chunks.have_palette || chunks.seen_trns || length == 0 ||
      length % 3 != 0 || length / 3 > (1u << h.depth))
    return false;
  chunks.have_palette = true;
  chunks.palette_size = int(length / 3);
  for (int i = 0; i < chunks.palette_size; ++i)
    chunks.colours[i] = {{body[3 * i], body[3 * i + 1], body[3 * i + 2], 255}};
  return true;
}

bool read_trns(const unsigned char *body, png_uint_32 length, Chunks &chunks) {
  const Header &h = chunks.header;
  if (chunks.seen_trns) return false;
  chunks.seen_trns = true;
  if (h.colour_type == 3) {
    if (!chunks.have_palette || length == 0 || length > png_uint_32(chunks.palette_size))
      return false;
    chunks.alpha_count = int(length);
    std::memcpy(chunks.alphas, body, length);
    return true;
  }
  if (h.colour_type != 0 && h.colour_type != 2) return false;  // one with alpha
  const png_uint_32 samples = h.colour_type == 0 ? 1 : 3;
  if (length != 2 * samples) return false;
  const unsigned top = h.depth == 16 ? 0xFFFFu : (1u << h.depth) - 1;
  for (png_uint_32 i = 0; i < samples; ++i) {
    chunks.key[i] = gu::be16(body + 2 * i);
    if (chunks.key[i] > top) return false;
  }
  chunks.have_key = true;
  return true;
}

using ChunkReader = bool (*)(const unsigned char *body, png_uint_32 length, Chunks &chunks);
struct KnownChunk {
  char type[5];
  ChunkReader read;
};
constexpr KnownChunk KNOWN_CHUNKS[] = {
    {"IHDR", read_ihdr},
    {"PLTE", read_plte},
    {"tRNS", read_trns},
};

// Reads the chunks up to the header of the one after the image data. True
// when the file is one for the direct path; either way `chunks.bytes` holds
// every byte read.
bool read_chunks(gu::ByteSource &source, Chunks &chunks) {
  Bytes &bytes = chunks.bytes;
  const unsigned long long known = source.size_hint(), limit = source.limit();
  const unsigned long long expected = known && known < limit ? known : 0;
  if (expected && expected <= (unsigned long long)(SIZE_MAX)) bytes.reserve(std::size_t(expected));
  if (!take(source, bytes, 8) || std::memcmp(bytes.data, PNG_SIGNATURE, 8) != 0) return false;
  const Header &h = chunks.header;
  bool in_data = false;
  for (;;) {
    const std::size_t at = bytes.size;
    if (!take(source, bytes, 8)) return false;
    const unsigned char *head = bytes.data + at;
    const png_uint_32 length = gu::be32(head);
    const bool is_data = std::memcmp(head + 4, "IDAT", 4) == 0;
    if (in_data && !is_data) return true;  // the chunk after the data: not read
    if (length > 0x7FFFFFFFu) return false;
    for (int i = 4; i < 8; ++i)
      if (!is_letter(head[i])) return false;
    if (!is_data && length > MAX_OTHER_CHUNK) return false;
    if (!take(source, bytes, std::size_t(length) + 4)) return false;
    const unsigned char *type = bytes.data + at + 4, *body = type + 4;
    const png_uint_32 crc = gu::be32(body + length);
    if (libdeflate_crc32(0, type, std::size_t(length) + 4) != crc) return false;
    if (!chunks.seen_header && std::memcmp(type, "IHDR", 4) != 0) return false;
    if (is_data) {
      if (h.colour_type == 3 && !chunks.have_palette) return false;
      // A chunk longer than the rows it could hold stored is left to libpng.
      if (length > (1ull + h.row_bytes) * h.height + 1024) return false;
      in_data = true;
      if (!chunks.add_data(at, length, crc)) return false;
      continue;
    }
    const KnownChunk *known_chunk = nullptr;
    for (const KnownChunk &k : KNOWN_CHUNKS)
      if (std::memcmp(type, k.type, 4) == 0) known_chunk = &k;
    const bool critical = (type[0] & 0x20) == 0;
    if (known_chunk ? !known_chunk->read(body, length, chunks) : critical) return false;
  }
}

// The zlib stream's window holds the whole of the rows, so that no distance
// libdeflate takes reaches further back than zlib would let it.
bool window_fits(const unsigned char *stream, std::size_t size, std::size_t inflated) {
  if (size < 2) return false;
  const unsigned window_bits = (stream[0] >> 4) + 8u;
  return window_bits >= 15 || (std::size_t(1) << window_bits) >= inflated;
}

// The image data's chunks moved together after the first one's header, and
// back again to where they were read.
std::size_t gather_data(Chunks &chunks) {
  unsigned char *to = chunks.bytes.data + chunks.data[0].at;
  std::size_t size = 0;
  for (std::size_t i = 0; i < chunks.data_count; ++i) {
    std::memmove(to + size, chunks.bytes.data + chunks.data[i].at + 8, chunks.data[i].length);
    size += chunks.data[i].length;
  }
  return chunks.data[0].at;
}

void scatter_data(Chunks &chunks) {
  unsigned char *base = chunks.bytes.data;
  std::size_t offset = chunks.data_bytes;
  for (std::size_t i = chunks.data_count; i-- > 0;) {
    const Chunks::Data &d = chunks.data[i];
    offset -= d.length;
    std::memmove(base + d.at + 8, base + chunks.data[0].at + offset, d.length);
  }
  for (std::size_t i = 0; i < chunks.data_count; ++i) {
    unsigned char *p = base + chunks.data[i].at;
    const png_uint_32 length = chunks.data[i].length, crc = chunks.data[i].crc;
    const unsigned char head[8] = {static_cast<unsigned char>(length >> 24),
                                   static_cast<unsigned char>(length >> 16),
                                   static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length),
                                   'I',
                                   'D',
                                   'A',
                                   'T'};
    std::memcpy(p, head, 8);
    const unsigned char tail[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    std::memcpy(p + 8 + length, tail, 4);
  }
}

// ---- Unfiltering ----------------------------------------------------------
//
// A row's bytes `row` (`size` of them) unfiltered in place by its filter
// type against the row above, `up` (unfiltered; null for the first row),
// each byte against the one `step` bytes before it.

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void unfilter_plain(int type, unsigned char *row, const unsigned char *up, std::size_t size,
                    std::size_t step) {
  switch (type) {
    case 1:
      for (std::size_t i = step; i < size; ++i)
        row[i] = static_cast<unsigned char>(row[i] + row[i - step]);
      break;
    case 2:
      if (up)
        for (std::size_t i = 0; i < size; ++i) row[i] = static_cast<unsigned char>(row[i] + up[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < size; ++i) {
        const int left = i >= step ? row[i - step] : 0, above = up ? up[i] : 0;
        row[i] = static_cast<unsigned char>(row[i] + ((left + above) >> 1));
      }
      break;
    case 4:
      for (std::size_t i = 0; i < size; ++i) {
        const int left = i >= step ? row[i - step] : 0, above = up ? up[i] : 0;
        const int corner = i >= step && up ? up[i - step] : 0;
        row[i] = static_cast<unsigned char>(row[i] + paeth(left, above, corner));
      }
      break;
    default:
      break;
  }
}

#if defined(__SSE2__)
// Pixels of 3 or 4 bytes, one a step in 16-bit lanes: the left pixel carried
// in a register. A 3-byte pixel is loaded as 4 bytes where a fourth follows
// in the row (the lane it fills is never stored), and stored a byte at a
// time: a narrower store than the next load would stall that load.
template <int STEP>
__m128i load_pixel(const unsigned char *p, bool fourth_byte) {
  std::uint32_t v;
  if (STEP == 4 || fourth_byte) {
    std::memcpy(&v, p, 4);
  } else {
    v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
  }
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}
template <int STEP>
void store_pixel(unsigned char *p, __m128i v) {
  const auto packed = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  if (STEP == 4) {
    std::memcpy(p, &packed, 4);
  } else {
    p[0] = static_cast<unsigned char>(packed);
    p[1] = static_cast<unsigned char>(packed >> 8);
    p[2] = static_cast<unsigned char>(packed >> 16);
  }
}

__m128i abs16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

__m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int STEP>
void unfilter_pixels(int type, unsigned char *row, const unsigned char *up, std::size_t size) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  const std::size_t pixels = size / STEP;
  for (std::size_t x = 0; x < pixels; ++x, row += STEP, up += STEP) {
    const bool more = x + 1 < pixels;
    const __m128i raw = load_pixel<STEP>(row, more), b = load_pixel<STEP>(up, more);
    __m128i predicted;
    if (type == 1) {
      predicted = a;
    } else if (type == 3) {
      predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
      const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
      const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
      const __m128i smallest = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
      predicted =
          select16(_mm_cmpeq_epi16(pa, smallest), a, select16(_mm_cmpeq_epi16(pb, smallest), b, c));
      c = b;
    }
    a = _mm_and_si128(_mm_add_epi16(raw, predicted), low);
    store_pixel<STEP>(row, a);
  }
}
#endif

void unfilter(int type, unsigned char *row, const unsigned char *up, std::size_t size,
              std::size_t step) {
#if defined(__SSE2__)
  // Sub, Average and Paeth a pixel at a time where pixels are 3 or 4 bytes and
  // there is a row above (the first row's Average and Paeth read zeros).
  if (up && (type == 1 || type == 3 || type == 4) && size % step == 0) {
    if (step == 3) return unfilter_pixels<3>(type, row, up, size);
    if (step == 4) return unfilter_pixels<4>(type, row, up, size);
  }
#endif
  unfilter_plain(type, row, up, size, step);
}

// ---- Rows to RGBA ---------------------------------------------------------

// A sample of `depth` bits (1, 2, 4, 8 or 16) of a row, the x-th of them.
unsigned sample_at(const unsigned char *row, std::size_t x, int depth) {
  switch (depth) {
    case 16:
      return gu::be16(row + 2 * x);
    case 8:
      return row[x];
    default: {
      const std::size_t bit = x * std::size_t(depth);
      const unsigned shift = unsigned(8 - depth) - unsigned(bit % 8);
      return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }
  }
}

// A sample at its depth to 8 bits: 16-bit ones cut to their high byte,
// those of fewer bits widened as libpng widens grey.
unsigned char eight_bits(unsigned v, int depth) {
  switch (depth) {
    case 16:
      return static_cast<unsigned char>(v >> 8);
    case 8:
      return static_cast<unsigned char>(v);
    case 4:
      return static_cast<unsigned char>(v * 0x11);
    case 2:
      return static_cast<unsigned char>(v * 0x55);
    default:
      return static_cast<unsigned char>(v * 0xFF);
  }
}

class PngRows : public gu::ImageRows {
 public:
  ~PngRows() override {
    if (state_.png) png_destroy_read_struct(&state_.png, &state_.info, nullptr);
    delete[] row_;
    delete[] whole_;
  }

  bool open(gu::ByteSource &source, std::string &why, bool direct) {
    if (direct && open_direct(source)) return true;
    return open_libpng(source, why);
  }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                 std::string &why) override {
    if (filtered_) return read_direct(first, stride, count, why);
    for (int i = 0; i < count; ++i, ++next_row_) {
      const unsigned char *row = nullptr;
      if (whole_) {
        row = whole_ + std::size_t(next_row_) * layout_.row_bytes;
      } else {
        if (read_png_row(&state_, row_) != 0) {
          why = reason_of(state_);
          return false;
        }
        row = row_;
      }
      if (!convert(row, first + i * stride)) {
        why = palette_fault();
        return false;
      }
    }
    return true;
  }

  bool direct() const { return filtered_ != nullptr; }

 private:
  std::string palette_fault() const {
    return "PNG pixel of a palette index past its " + std::to_string(layout_.palette_size) +
           " colours in row " + std::to_string(next_row_ + 1);
  }

  // The direct path: true with the filtered rows inflated; false to hand the
  // file to libpng, the bytes read kept for it to read first.
  bool open_direct(gu::ByteSource &source) {
    if (!read_chunks(source, chunks_) || chunks_.data_count == 0) return replay_all();
    const Header &h = chunks_.header;
    const unsigned long long inflated = (1ull + h.row_bytes) * h.height;
    if (inflated / MOST_INFLATED_PER_BYTE > chunks_.data_bytes || inflated > SIZE_MAX)
      return replay_all();
    const std::size_t stream_at = gather_data(chunks_);
    const unsigned char *stream = chunks_.bytes.data + stream_at;
    const std::size_t stream_size = chunks_.data_bytes;
    if (!window_fits(stream, stream_size, std::size_t(inflated))) return scatter_and_replay();
    filtered_ = rows_block_.reserve(std::size_t(inflated), 0) ? rows_block_.data() : nullptr;
    libdeflate_decompressor *inflater = filtered_ ? libdeflate_alloc_decompressor() : nullptr;
    std::size_t used = 0;
    const bool inflated_whole = inflater &&
                                libdeflate_zlib_decompress_ex(
                                    inflater, stream, stream_size, filtered_, std::size_t(inflated),
                                    &used, nullptr) == LIBDEFLATE_SUCCESS &&
                                used == stream_size;
    libdeflate_free_decompressor(inflater);
    bool filters_known = inflated_whole;
    const std::size_t pitch = 1 + h.row_bytes;
    for (png_uint_32 y = 0; filters_known && y < h.height; ++y)
      filters_known = filtered_[std::size_t(y) * pitch] <= 4;
    if (!filters_known) {
      rows_block_.release();
      filtered_ = nullptr;
      return scatter_and_replay();
    }
    chunks_.bytes.release();
    width_ = int(h.width);
    height_ = int(h.height);
    pitch_ = pitch;
    make_direct_palette();
    return true;
  }

  bool scatter_and_replay() {
    scatter_data(chunks_);
    return replay_all();
  }
  bool replay_all() {
    state_.replay = chunks_.bytes.data;
    state_.replay_size = chunks_.bytes.size;
    return false;
  }

  // The palette with its tRNS alpha, one fully transparent entry among
  // opaque ones a colour key, as libpng's path makes it.
  void make_direct_palette() {
    layout_.palette_size = chunks_.palette_size;
    int transparent = 0, translucent = 0;
    for (int i = 0; i < chunks_.alpha_count; ++i) {
      if (chunks_.alphas[i] == 0)
        ++transparent;
      else if (chunks_.alphas[i] != 255)
        ++translucent;
    }
    const bool key = transparent == 1 && translucent == 0;
    for (int i = 0; i < chunks_.palette_size; ++i) {
      Colour c = chunks_.colours[i];
      if (i < chunks_.alpha_count) c.rgba[3] = chunks_.alphas[i];
      layout_.colours[i] = key && c.rgba[3] == 0 ? Colour{} : c;
    }
  }

  bool read_direct(unsigned char *first, std::ptrdiff_t stride, int count, std::string &why) {
    const Header &h = chunks_.header;
    for (int i = 0; i < count; ++i, ++next_row_) {
      unsigned char *row = filtered_ + std::size_t(next_row_) * pitch_;
      const unsigned char *up = next_row_ > 0 ? row - pitch_ + 1 : nullptr;
      unfilter(row[0], row + 1, up, h.row_bytes, std::size_t(h.filter_step));
      if (!convert_direct(row + 1, first + i * stride)) {
        why = palette_fault();
        return false;
      }
    }
    return true;
  }

  // One unfiltered row to R, G, B, A. False for an index past the palette.
  bool convert_direct(const unsigned char *s, unsigned char *d) const {
    const Header &h = chunks_.header;
    const std::size_t width = h.width;
    const bool keyed = chunks_.have_key;
    const unsigned *key = chunks_.key;
    if (h.depth == 8 && !keyed) {
      switch (h.colour_type) {
        case 2:
          gu::rgb_to_rgba(s, d, int(width));
          return true;
        case 6:
          std::memcpy(d, s, width * 4);
          return true;
        case 0:
          for (std::size_t x = 0; x < width; ++x, d += 4) {
            d[0] = d[1] = d[2] = s[x];
            d[3] = 255;
          }
          return true;
        case 4:
          for (std::size_t x = 0; x < width; ++x, d += 4, s += 2) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = s[1];
          }
          return true;
        default:
          for (std::size_t x = 0; x < width; ++x, d += 4) {
            if (s[x] >= layout_.palette_size) return false;
            std::memcpy(d, layout_.colours[s[x]].rgba, 4);
          }
          return true;
      }
    }
    // The other depths and the colour keys, a sample at a time.
    const int depth = h.depth, channels = h.channels;
    for (std::size_t x = 0; x < width; ++x, d += 4) {
      const std::size_t at = x * std::size_t(channels);
      switch (h.colour_type) {
        case 3: {
          const unsigned index = sample_at(s, x, depth);
          if (index >= unsigned(layout_.palette_size)) return false;
          std::memcpy(d, layout_.colours[index].rgba, 4);
          break;
        }
        case 0: {
          const unsigned v = sample_at(s, x, depth);
          d[0] = d[1] = d[2] = eight_bits(v, depth);
          d[3] = 255;
          if (keyed && v == key[0]) std::memset(d, 0, 4);
          break;
        }
        case 4:
          d[0] = d[1] = d[2] = eight_bits(sample_at(s, at, depth), depth);
          d[3] = eight_bits(sample_at(s, at + 1, depth), depth);
          break;
        case 2: {
          const unsigned r = sample_at(s, at, depth), g = sample_at(s, at + 1, depth),
                         b = sample_at(s, at + 2, depth);
          d[0] = eight_bits(r, depth);
          d[1] = eight_bits(g, depth);
          d[2] = eight_bits(b, depth);
          d[3] = 255;
          if (keyed && r == key[0] && g == key[1] && b == key[2]) std::memset(d, 0, 4);
          break;
        }
        default:
          for (int c = 0; c < 4; ++c)
            d[c] = eight_bits(sample_at(s, at + std::size_t(c), depth), depth);
          break;
      }
    }
    return true;
  }

  bool open_libpng(gu::ByteSource &source, std::string &why) {
    state_.source = &source;
    state_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, on_error, on_warning);
    if (!state_.png) {
      why = "out of memory";
      return false;
    }
    state_.info = png_create_info_struct(state_.png);
    if (!state_.info) {
      why = "out of memory";
      return false;
    }
    png_set_read_fn(state_.png, &state_, on_read);
    if (begin_png(&state_, &layout_) != 0) {
      why = reason_of(state_);
      return false;
    }
    if (!gu::picture_fits(gu::PictureBound::int_rows, layout_.width, layout_.height)) {
      why = "PNG image too large";
      return false;
    }
    width_ = int(layout_.width);
    height_ = int(layout_.height);
    if (layout_.interlaced) {
      // Held whole in libpng's layout, decoded now.
      const std::size_t bytes = layout_.row_bytes * layout_.height;
      whole_ = new (std::nothrow) unsigned char[bytes];
      png_bytepp rows = new (std::nothrow) png_bytep[layout_.height];
      if (!whole_ || !rows) {
        delete[] rows;
        why = "out of memory";
        return false;
      }
      for (png_uint_32 y = 0; y < layout_.height; ++y) rows[y] = whole_ + y * layout_.row_bytes;
      const int failed = read_png_image(&state_, rows);
      delete[] rows;
      if (failed) {
        why = reason_of(state_);
        return false;
      }
    } else {
      row_ = new (std::nothrow) unsigned char[layout_.row_bytes];
      if (!row_) {
        why = "out of memory";
        return false;
      }
    }
    return true;
  }

  // One row of libpng's layout to RGBA8888. False for an index past the
  // palette.
  bool convert(const unsigned char *s, unsigned char *d) const {
    const int width = width_;
    switch (layout_.channels) {
      case 1:
        if (layout_.palette) {
          for (int x = 0; x < width; ++x, d += 4) {
            if (s[x] >= layout_.palette_size) return false;
            std::memcpy(d, layout_.colours[s[x]].rgba, 4);
          }
        } else {
          for (int x = 0; x < width; ++x, d += 4) {
            d[0] = d[1] = d[2] = s[x];
            d[3] = 255;
          }
        }
        return true;
      case 2:
        for (int x = 0; x < width; ++x, s += 2, d += 4) {
          d[0] = d[1] = d[2] = s[0];
          d[3] = s[1];
          if (layout_.keyed && s[1] == 0) std::memset(d, 0, 4);
        }
        return true;
      case 3:
        gu::rgb_to_rgba(s, d, width);
        return true;
      default:
        std::memcpy(d, s, std::size_t(width) * 4);
        if (layout_.keyed)
          for (int x = 0; x < width; ++x, d += 4)
            if (d[3] == 0) std::memset(d, 0, 4);
        return true;
    }
  }

  PngState state_;
  PngLayout layout_;
  unsigned char *row_ = nullptr;
  unsigned char *whole_ = nullptr;
  int next_row_ = 0;
  Chunks chunks_;
  gu::Block rows_block_{gu::BlockUse::rows};
  unsigned char *filtered_ = nullptr;  // the direct path's rows, in rows_block_
  std::size_t pitch_ = 0;
};

std::unique_ptr<gu::ImageRows> open_png(gu::ByteSource &source, std::string &why, bool direct) {
  std::unique_ptr<PngRows> rows(new (std::nothrow) PngRows);
  if (!rows) {
    why = "out of memory";
    return nullptr;
  }
  if (!rows->open(source, why, direct)) return nullptr;
  return rows;
}

}  // namespace

namespace gu {

bool png_signature(const unsigned char *head, std::size_t size, const char *) {
  return starts_with(head, size, "\x89PNG");  // the four bytes SDL_image looks at
}

std::unique_ptr<ImageRows> png_open(ByteSource &source, std::string &why) {
  return open_png(source, why, true);
}

std::unique_ptr<ImageRows> png_open_by_libpng(ByteSource &source, std::string &why) {
  return open_png(source, why, false);
}

bool png_rows_are_direct(const ImageRows &rows) {
  const auto *png = dynamic_cast<const PngRows *>(&rows);
  return png && png->direct();
}

// The signature, the IHDR chunk (13 bytes of data), then chunks up to IEND.
// The image data is at most its filtered rows (a filter byte and the row's
// bytes; an interlaced image's seven passes add a filter byte and a partial
// byte a row each) stored without compression: 5 bytes a block of 65535, and
// the zlib stream's own 6; the chunks that carry it may be small, and other
// chunks (text, profiles) come beside it. Allowed: half as much again, and
// 8 MiB.
unsigned long long png_size_limit(const unsigned char *head, std::size_t size) {
  if (size < 33 || std::memcmp(head, PNG_SIGNATURE, 8) != 0 ||
      std::memcmp(head + 12, "IHDR", 4) != 0)
    return 0;
  const unsigned long long width = gu::be32(head + 16), height = gu::be32(head + 20);
  const unsigned depth = head[24], colour_type = head[25];
  const unsigned channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  const unsigned long long row = (width * channels * depth + 7) / 8 + 1;
  unsigned long long raw = row * height;
  if (head[28] != 0) raw += 14 * height + 14;
  return raw + raw / 2 + (8ull << 20);
}

}  // namespace gu
