// Checks in front of SDL_image 1.2's decoders. Each follows the layout of
// its format as SDL_image 1.2.12 reads it: the same fields, the same signed
// or unsigned reading of them, the same choice among several images, so that
// what passes here is what its decoder then reads safely.
#include <SDL_image.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {
namespace {

// ---- XPM --------------------------------------------------------------------

// SDL_image reads a pixel row as its opening quote, then the row's
// characters and three more bytes: the closing quote and what XPM's layout
// puts after it (",\n", or "\n}" after the last row).
constexpr std::size_t XPM_ROW_TAIL = 3;

// The next quoted string at or after `at`, as SDL_image finds it: from the
// next '"' to the one after. False if there is none.
bool next_xpm_string(const unsigned char *bytes, std::size_t size, std::size_t &at,
                     std::string &text) {
  const void *open = at < size ? std::memchr(bytes + at, '"', size - at) : nullptr;
  if (!open) return false;
  const std::size_t start = std::size_t(static_cast<const unsigned char *>(open) - bytes) + 1;
  const void *close = start < size ? std::memchr(bytes + start, '"', size - start) : nullptr;
  if (!close) return false;
  const std::size_t end = std::size_t(static_cast<const unsigned char *>(close) - bytes);
  text.assign(reinterpret_cast<const char *>(bytes + start), end - start);
  at = end + 1;
  return true;
}

// What is wrong with an XPM colour line as SDL_image reads it (a C string:
// it ends at a NUL), or empty. After the key and one more character come
// pairs of a kind ("c", "m", "s"...) and a colour; SDL_image takes the first
// colour it knows that is not of kind "s". A "#" colour it always takes,
// but reads only "#rgb", "#rrggbb" and "#rrrrggggbbbb": for any other length
// its colour is memory nobody wrote.
std::string xpm_colour_fault(const std::string &raw, int chars_per_pixel) {
  const std::string line = raw.substr(0, raw.find('\0'));
  if (line.size() <= std::size_t(chars_per_pixel)) return "is shorter than its key";
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t at = std::size_t(chars_per_pixel) + 1;
  for (;;) {
    while (at < line.size() && space(line[at])) ++at;
    if (at >= line.size()) return "";  // no colour: SDL_image refuses it itself
    const char kind = line[at];
    while (at < line.size() && !space(line[at])) ++at;
    while (at < line.size() && space(line[at])) ++at;
    const std::size_t name = at;
    while (at < line.size() && !space(line[at])) ++at;
    if (kind == 's') continue;
    if (line[name] == '#') {
      const std::size_t length = at - name;
      return length == 4 || length == 7 || length == 13 ? "" : "has a colour of no known length";
    }
    if (at - name == 4 && std::tolower(line[name]) == 'n' && std::tolower(line[name + 1]) == 'o' &&
        std::tolower(line[name + 2]) == 'n' && std::tolower(line[name + 3]) == 'e')
      return "";
  }
}

// The values line of an XPM, as SDL_image reads it: the first quoted
// string. False when there is none of four positive numbers.
bool xpm_values(const unsigned char *bytes, std::size_t size, std::size_t &at, long &width,
                long &height, long &colours, long &chars_per_pixel) {
  std::string line;
  at = 0;
  if (!next_xpm_string(bytes, size, at, line)) return false;
  int w = 0, h = 0, n = 0, c = 0;
  if (std::sscanf(line.c_str(), "%d %d %d %d", &w, &h, &n, &c) != 4 || w <= 0 || h <= 0 || n <= 0 ||
      c <= 0)
    return false;
  width = w, height = h, colours = n, chars_per_pixel = c;
  return true;
}

// ---- PNM ----------------------------------------------------------------------

// A number of a PNM header or of its ASCII pixels, read as SDL_image reads
// it: white space and "#" comments skipped, then digits, and the one byte
// after them taken too. False (with `why`) when there is no number there, or
// one too long for SDL_image's int.
bool pnm_number(const unsigned char *bytes, std::size_t size, std::size_t &at, long &value,
                std::string &why) {
  for (;;) {
    if (at >= size) {
      why = "cut short where a number should be";
      return false;
    }
    const unsigned char c = bytes[at++];
    if (c == '#') {
      while (at < size && bytes[at] != '\r' && bytes[at] != '\n') ++at;
      continue;
    }
    if (std::isspace(c)) continue;
    if (!std::isdigit(c)) {
      why = "has a byte " + std::to_string(unsigned(c)) + " where a number should be";
      return false;
    }
    value = c - '0';
    while (at < size && std::isdigit(bytes[at])) {
      value = value * 10 + (bytes[at++] - '0');
      if (value > 999999999) {
        why = "has a number too long to read";
        return false;
      }
    }
    if (at < size) ++at;  // the byte that ended the number
    return true;
  }
}

struct PnmHeader {
  char kind = 0;  // '1' to '6'
  long width = 0, height = 0, max = 255;
  std::size_t pixels_at = 0;
};

// The header of a PNM file, or why it cannot be read.
std::string pnm_header(const unsigned char *bytes, std::size_t size, PnmHeader &header) {
  if (size < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6')
    return "not a PNM file (no P1 to P6 at its start)";
  header.kind = char(bytes[1]);
  std::size_t at = 2;
  std::string why;
  if (!pnm_number(bytes, size, at, header.width, why) ||
      !pnm_number(bytes, size, at, header.height, why))
    return "PNM header " + why;
  const std::string fault = surface_size_fault("PNM", header.width, header.height);
  if (!fault.empty()) return fault;
  if (header.kind != '1' && header.kind != '4') {
    if (!pnm_number(bytes, size, at, header.max, why)) return "PNM header " + why;
    if (header.max < 1 || header.max > 255)
      return "PNM maximum sample value " + std::to_string(header.max) +
             " (only 8-bit samples, 1 to 255, are read)";
  }
  header.pixels_at = at;
  return "";
}

int pnm_channels(char kind) {
  return kind == '3' || kind == '6' ? 3 : 1;
}

// ---- LBM ----------------------------------------------------------------------

// An IFF file: "FORM", its length, "ILBM" or "PBM ", then chunks (an ID, a
// length, data padded to an even length). SDL_image reads the chunks up to
// BODY and then reads the pixels from there to wherever they end.
constexpr std::size_t IFF_HEADER = 12;
constexpr std::size_t IFF_CHUNK_HEADER = 8;
constexpr std::size_t LBM_BMHD_BYTES = 20;
constexpr std::uint32_t LBM_CMAP_MAX = 256 * 3;  // SDL_image's colour map holds 256 colours

// ---- TGA ----------------------------------------------------------------------

// An 18-byte header, an image ID, a colour map, then the pixels, which the
// image types 9 to 11 store in run-length packets.
constexpr std::size_t TGA_HEADER_BYTES = 18;

// ---- ICO and CUR --------------------------------------------------------------

constexpr std::size_t ICO_HEADER = 6;
constexpr std::size_t ICO_ENTRY = 16;
constexpr std::size_t ICO_DIB_HEADER = 40;

// ---- XV -----------------------------------------------------------------------

// A line as SDL_image reads an XV header: carriage returns dropped, at most
// 1023 other bytes, ended by a line feed. False when there is none.
bool xv_line(const unsigned char *bytes, std::size_t size, std::size_t &at, std::string &line) {
  line.clear();
  while (at < size) {
    const unsigned char c = bytes[at++];
    if (c == '\r') continue;
    if (c == '\n') return true;
    if (line.size() == 1023) return false;
    line += char(c);
  }
  return false;
}

// A decimal number as sscanf("%d") would read it, kept within range.
bool xv_number(const std::string &text, std::size_t &at, long &value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    value = value * 10 + (text[at++] - '0');
    if (value > 999999999) return false;
  }
  if (negative) value = -value;
  return true;
}

struct XvHeader {
  long width = 0, height = 0;
  std::size_t pixels_at = 0;
};

std::string xv_header(const unsigned char *bytes, std::size_t size, XvHeader &header) {
  std::size_t at = 0;
  std::string line;
  if (!xv_line(bytes, size, at, line) || line.compare(0, 6, "P7 332") != 0)
    return "not an XV thumbnail (no \"P7 332\" line at its start)";
  while (xv_line(bytes, size, at, line)) {
    if (line.compare(0, 9, "#BUILTIN:") == 0) return "XV thumbnail of a built-in icon, no pixels";
    if (line.compare(0, 16, "#END_OF_COMMENTS") == 0) {
      std::size_t i = 0;
      if (!xv_line(bytes, size, at, line) || !xv_number(line, i, header.width) ||
          !xv_number(line, i, header.height))
        return "XV thumbnail without its size line";
      header.pixels_at = at;
      return surface_size_fault("XV thumbnail", header.width, header.height);
    }
  }
  return "XV thumbnail header ends before its #END_OF_COMMENTS line";
}

// ---- TIFF and WEBP ------------------------------------------------------------

constexpr std::size_t TIFF_HEADER = 8;
constexpr std::size_t TIFF_ENTRY = 12;
// An IFD: a count, that many 12-byte entries and the next IFD's offset.
constexpr Limit TIFF_IFD_MAX = 2 + 65535 * TIFF_ENTRY + 4;

constexpr std::size_t RIFF_HEADER = 12;

}  // namespace

// ---- XPM --------------------------------------------------------------------

bool xpm_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isXPM, head, size);
}

// Empty when the values line, colour lines and pixel rows fit together the
// way SDL_image reads them; else what does not.
std::string xpm_check(const unsigned char *bytes, std::size_t size) {
  std::size_t at = 0;
  std::string line;
  if (!next_xpm_string(bytes, size, at, line)) return "XPM file without its values line";
  int width = 0, height = 0, colours = 0, chars_per_pixel = 0;
  if (std::sscanf(line.c_str(), "%d %d %d %d", &width, &height, &colours, &chars_per_pixel) != 4 ||
      width <= 0 || height <= 0 || colours <= 0 || chars_per_pixel <= 0)
    return "XPM values line is not four positive numbers";
  const std::string size_fault = surface_size_fault("XPM", width, height);
  if (!size_fault.empty()) return size_fault;
  // Each colour line starts with its key, the characters that stand for a
  // pixel of that colour.
  std::set<std::string> keys;
  for (int i = 0; i < colours; ++i) {
    if (!next_xpm_string(bytes, size, at, line))
      return "XPM file has " + std::to_string(i) + " colour lines where its values line says " +
             std::to_string(colours);
    const std::string fault = xpm_colour_fault(line, chars_per_pixel);
    if (!fault.empty()) return "XPM colour line " + std::to_string(i + 1) + " " + fault;
    keys.insert(line.substr(0, std::size_t(chars_per_pixel)));
  }
  const std::uint64_t row_length = std::uint64_t(width) * std::uint64_t(chars_per_pixel);
  for (int y = 0; y < height; ++y) {
    const void *open = at < size ? std::memchr(bytes + at, '"', size - at) : nullptr;
    const std::size_t start =
        open ? std::size_t(static_cast<const unsigned char *>(open) - bytes) + 1 : size;
    if (!open || row_length + XPM_ROW_TAIL > size - start)
      return "XPM file has " + std::to_string(y) + " whole pixel rows where its values line says " +
             std::to_string(height);
    // Its closing quote must come right after its characters.
    if (std::memchr(bytes + start, '"', std::size_t(row_length) + 1) != bytes + start + row_length)
      return "XPM pixel row " + std::to_string(y + 1) + " is not " + std::to_string(row_length) +
             " characters long";
    // SDL_image looks every pixel up in its colours, unchecked.
    const char *row = reinterpret_cast<const char *>(bytes + start);
    for (std::size_t x = 0; x < row_length; x += std::size_t(chars_per_pixel))
      if (!keys.count(std::string(row + x, std::size_t(chars_per_pixel))))
        return "XPM pixel row " + std::to_string(y + 1) + " has a pixel of no colour it defines";
    at = start + std::size_t(row_length) + XPM_ROW_TAIL;
  }
  return "";
}

unsigned long long xpm_size_limit(const unsigned char *head, std::size_t size) {
  std::size_t at = 0;
  long width = 0, height = 0, colours = 0, chars_per_pixel = 0;
  if (!xpm_values(head, size, at, width, height, colours, chars_per_pixel)) return 0;
  if (!surface_size_fault("XPM", width, height).empty()) return 0;
  // A colour line is its key and a few colour names; a pixel row its
  // characters, quotes and a comma. Comments may stand between them.
  const Limit line_allowance = 1024;
  const Limit colour_lines =
      mul_sat(Limit(colours), add_sat(Limit(chars_per_pixel), line_allowance));
  const Limit rows = mul_sat(
      Limit(height), add_sat(mul_sat(Limit(width), Limit(chars_per_pixel)), line_allowance));
  return add_sat(add_sat(size, colour_lines), add_sat(rows, TRAILER_ALLOWANCE));
}

// ---- TGA ----------------------------------------------------------------------

// TGA has no signature: SDL_image takes a file for one by its ".tga" name.
bool tga_signature(const unsigned char *, std::size_t, const char *extension) {
  return extension && SDL_strcasecmp(extension, "tga") == 0;
}

// Empty when a TGA's colour map and run-length packets lie inside the file
// and its colour indices inside its colour map; else what does not. For
// those SDL_image reads past the end of the file into a packet count, a
// colour and a colour map it never wrote, or looks a colour up past the
// colours the file gives, so the pixels would differ from one load to the
// next. Raw rows that end early are SDL_image's to read (their missing
// bytes stay zero).
std::string tga_check(const unsigned char *bytes, std::size_t size) {
  if (size < TGA_HEADER_BYTES) return "TGA file cut short inside its 18-byte header";
  const unsigned id_length = bytes[0], has_colour_map = bytes[1], type = bytes[2];
  const unsigned colours = le16(bytes + 5), colour_bits = bytes[7];
  const unsigned width = le16(bytes + 12), height = le16(bytes + 14);
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const unsigned pixel_bytes = (unsigned(bytes[16]) + 7) / 8;
  const bool indexed = type == 1 || type == 9;
  const bool run_length = type == 9 || type == 10 || type == 11;
  // SDL_image reads a colour-mapped TGA's pixels as indices into the colour
  // map only with 8 bits a pixel (it refuses others), and a grey one as
  // grey levels.
  const bool check_indices = indexed && has_colour_map && bytes[16] == 8 && colours <= 256;
  if (type != 1 && type != 2 && type != 3 && !run_length)
    return "TGA image type " + std::to_string(type) + " is not read";
  if (pixel_bytes == 0) return "TGA of 0 bits a pixel";
  const std::string size_fault = surface_size_fault("TGA", width, height);
  if (!size_fault.empty()) return size_fault;
  // SDL_image reads a colour map of 15, 16, 24 or 32 bits an entry; on any
  // other it gives up and leaks its copy of the map.
  if (indexed && has_colour_map && colour_bits != 15 && colour_bits != 16 && colour_bits != 24 &&
      colour_bits != 32)
    return "TGA colour map of " + std::to_string(colour_bits) + " bits an entry is not read";
  std::uint64_t at = TGA_HEADER_BYTES + id_length;
  if (has_colour_map) {
    at += std::uint64_t(colours) * ((colour_bits + 7) / 8);
    if (indexed && at > size) return "TGA file cut short inside its colour map";
  }
  const auto index_fault = [&](std::uint64_t from, std::uint64_t count) -> std::string {
    for (std::uint64_t i = 0; i < count && from + i < size; ++i)
      if (bytes[from + i] >= colours)
        return "TGA pixel of colour index " + std::to_string(unsigned(bytes[from + i])) +
               " where its colour map has " + std::to_string(colours) + " colours";
    return "";
  };
  if (!run_length) return check_indices ? index_fault(at, pixels) : "";
  for (std::uint64_t covered = 0; covered < pixels;) {
    if (at >= size)
      return "TGA file cut short after " + std::to_string(covered) + " of its " +
             std::to_string(pixels) + " run-length encoded pixels";
    const unsigned packet = bytes[at++];
    const bool run = (packet & 0x80u) != 0;
    const std::uint64_t count = (packet & 0x7Fu) + 1;
    const std::uint64_t used = count < pixels - covered ? count : pixels - covered;
    const std::uint64_t data = run ? pixel_bytes : used * pixel_bytes;
    if (data > size - at)
      return "TGA file cut short inside a run-length packet after " + std::to_string(covered) +
             " of its " + std::to_string(pixels) + " pixels";
    if (check_indices) {
      const std::string fault = index_fault(at, run ? 1 : used);
      if (!fault.empty()) return fault;
    }
    at += run ? pixel_bytes : count * pixel_bytes;
    covered += used;
  }
  return "";
}

unsigned long long tga_size_limit(const unsigned char *head, std::size_t size) {
  if (size < TGA_HEADER_BYTES) return 0;
  const unsigned type = head[2];
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return 0;
  const unsigned width = le16(head + 12), height = le16(head + 14);
  const unsigned pixel_bytes = (unsigned(head[16]) + 7) / 8;
  if (pixel_bytes == 0 || !surface_size_fault("TGA", width, height).empty()) return 0;
  const Limit colour_map = head[1] ? Limit(le16(head + 5)) * ((head[7] + 7u) / 8) : 0;
  // At worst a run-length encoded pixel takes a packet of its own.
  const Limit pixels = mul_sat(Limit(width) * height, pixel_bytes + (type >= 9 ? 1 : 0));
  return add_sat(TGA_HEADER_BYTES + head[0] + colour_map, add_sat(pixels, TRAILER_ALLOWANCE));
}

// ---- PCX ----------------------------------------------------------------------

// A 128-byte header, the rows (each plane's part of a row in turn, run-length
// encoded or not) and, for 8 bits a pixel in one plane, a byte 12 and a
// 256-colour palette at the end. SDL_image reads a header's bounds as signed
// 16-bit numbers; it decodes each row into a buffer of bytes-per-line times
// planes bytes (one plane of 8 bits straight into the surface's row) and
// reads the pixels from there without looking at how long that is.
namespace {

constexpr std::size_t PCX_HEADER = 128;
constexpr std::size_t PCX_PALETTE = 1 + 768;

struct PcxHeader {
  long width = 0, height = 0, bytes_per_line = 0;
  unsigned bits = 0, planes = 0, encoding = 0;
};

std::string pcx_header(const unsigned char *bytes, std::size_t size, PcxHeader &header) {
  if (size < PCX_HEADER) return "PCX file cut short inside its 128-byte header";
  const auto s16 = [bytes](std::size_t at) { return long(std::int16_t(le16(bytes + at))); };
  header.width = s16(8) - s16(4) + 1;
  header.height = s16(10) - s16(6) + 1;
  header.bits = bytes[3];
  header.planes = bytes[65];
  header.encoding = bytes[2];
  header.bytes_per_line = s16(66);
  if (header.encoding > 1) return "PCX encoding " + std::to_string(header.encoding) + " is unknown";
  const bool planar = header.bits == 1 && header.planes >= 1 && header.planes <= 4;
  const bool packed = header.bits == 8 && (header.planes == 1 || header.planes == 3);
  if (!planar && !packed)
    return "PCX of " + std::to_string(header.bits) + " bits a pixel in " +
           std::to_string(header.planes) + " planes is not read";
  const std::string fault = surface_size_fault("PCX", header.width, header.height);
  if (!fault.empty()) return fault;
  const long needed = planar ? (header.width + 7) / 8 : header.width;
  if (header.bytes_per_line < needed)
    return "PCX rows of " + std::to_string(header.bytes_per_line) +
           " bytes a plane are too short for " + std::to_string(header.width) + " pixels";
  // One 8-bit plane is decoded into the surface's row itself, 4-byte aligned.
  const long pitch = (header.width + 3) / 4 * 4;
  if (packed && header.planes == 1 && header.bytes_per_line > pitch)
    return "PCX rows of " + std::to_string(header.bytes_per_line) + " bytes are longer than " +
           std::to_string(header.width) + " pixels and their padding";
  return "";
}

}  // namespace

bool pcx_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isPCX, head, size);
}

std::string pcx_check(const unsigned char *bytes, std::size_t size) {
  PcxHeader header;
  const std::string fault = pcx_header(bytes, size, header);
  if (!fault.empty()) return fault;
  // Each row is bytes-per-line times planes bytes; run-length encoded, a
  // pair of bytes gives at most 63 of them.
  const Limit row = Limit(header.bytes_per_line) * header.planes;
  const Limit least = header.encoding ? (row + 62) / 63 * 2 : row;
  if (mul_sat(least, Limit(header.height)) > size - PCX_HEADER)
    return "PCX file cut short: its " + std::to_string(header.height) + " rows need at least " +
           std::to_string(least * Limit(header.height)) + " bytes, " +
           std::to_string(size - PCX_HEADER) + " follow the header";
  return "";
}

unsigned long long pcx_size_limit(const unsigned char *head, std::size_t size) {
  PcxHeader header;
  if (!pcx_header(head, size, header).empty()) return 0;
  // A run-length encoded byte takes two at worst.
  const Limit row = Limit(header.bytes_per_line) * header.planes * (header.encoding ? 2 : 1);
  return add_sat(PCX_HEADER + PCX_PALETTE, mul_sat(row, Limit(header.height)));
}

// ---- PNM ----------------------------------------------------------------------

bool pnm_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isPNM, head, size);
}

std::string pnm_check(const unsigned char *bytes, std::size_t size) {
  PnmHeader header;
  const std::string fault = pnm_header(bytes, size, header);
  if (!fault.empty()) return fault;
  const Limit width = Limit(header.width), height = Limit(header.height);
  const Limit samples = width * height * Limit(pnm_channels(header.kind));
  std::size_t at = header.pixels_at;
  if (header.kind >= '4') {
    // Raw samples, a byte each (PBM: a bit each, rows padded to bytes).
    const Limit needed = header.kind == '4' ? (width + 7) / 8 * height : samples;
    if (needed > size - at)
      return "PNM file cut short: its pixels need " + std::to_string(needed) + " bytes, " +
             std::to_string(size - at) + " follow the header";
    return "";
  }
  if (header.kind == '1') {
    // SDL_image takes every '0' and '1' as a pixel and skips all else.
    Limit found = 0;
    for (; at < size && found < samples; ++at)
      if (bytes[at] == '0' || bytes[at] == '1') ++found;
    if (found < samples)
      return "PBM file has " + std::to_string(found) + " of its " + std::to_string(samples) +
             " pixels";
    return "";
  }
  // SDL_image reads a missing sample as 0 and keeps the low byte of one
  // past the maximum.
  for (Limit i = 0; i < samples; ++i) {
    long value = 0;
    std::string why;
    if (!pnm_number(bytes, size, at, value, why))
      return "PNM file " + why + " (sample " + std::to_string(i + 1) + " of " +
             std::to_string(samples) + ")";
    if (value > header.max)
      return "PNM sample " + std::to_string(value) + " is past its maximum value " +
             std::to_string(header.max);
  }
  return "";
}

unsigned long long pnm_size_limit(const unsigned char *head, std::size_t size) {
  PnmHeader header;
  if (!pnm_header(head, size, header).empty()) return 0;
  const Limit samples =
      Limit(header.width) * Limit(header.height) * Limit(pnm_channels(header.kind));
  if (header.kind == '4')
    return header.pixels_at + Limit(header.width + 7) / 8 * Limit(header.height);
  if (header.kind >= '5') return header.pixels_at + samples;
  // ASCII: a sample is at most three digits and white space; comments may
  // stand between them.
  return add_sat(header.pixels_at, add_sat(mul_sat(samples, 8), TRAILER_ALLOWANCE));
}

// ---- LBM ----------------------------------------------------------------------

namespace {

struct LbmHeader {
  bool packed = false;  // PBM: a byte a pixel; ILBM: bit planes
  bool ham = false;
  long width = 0, height = 0;
  unsigned planes = 0, mask = 0, compression = 0;
  std::uint32_t colour_map_bytes = 0;
  std::size_t body_at = 0;
};

// Walks the chunks up to BODY as SDL_image does.
std::string lbm_header(const unsigned char *bytes, std::size_t size, LbmHeader &header) {
  if (size < IFF_HEADER || std::memcmp(bytes, "FORM", 4) != 0)
    return "not an IFF file (no FORM header)";
  header.packed = std::memcmp(bytes + 8, "PBM ", 4) == 0;
  if (!header.packed && std::memcmp(bytes + 8, "ILBM", 4) != 0)
    return "IFF file of another kind than ILBM or PBM";
  bool have_header = false;
  std::size_t at = IFF_HEADER;
  for (;;) {
    if (IFF_CHUNK_HEADER > size - at) return "LBM file ends before its BODY chunk";
    const unsigned char *chunk = bytes + at;
    const std::uint32_t length = be32(chunk + 4);
    const std::size_t data = at + IFF_CHUNK_HEADER;
    if (std::memcmp(chunk, "BODY", 4) == 0) {
      header.body_at = data;
      break;
    }
    const auto cut = [&](std::uint32_t needed) { return needed > size - data; };
    if (std::memcmp(chunk, "BMHD", 4) == 0) {
      if (length < LBM_BMHD_BYTES || cut(LBM_BMHD_BYTES))
        return "LBM file cut short inside its BMHD chunk";
      header.width = long(be16(chunk + 8));
      header.height = long(be16(chunk + 10));
      header.planes = chunk[8 + 8];
      header.mask = chunk[8 + 9];
      header.compression = chunk[8 + 10];
      have_header = true;
    } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
      if (length > LBM_CMAP_MAX)
        return "LBM colour map of " + std::to_string(length) + " bytes (256 colours at most)";
      if (cut(length)) return "LBM file cut short inside its CMAP chunk";
      header.colour_map_bytes = length;
    } else if (std::memcmp(chunk, "CAMG", 4) == 0) {
      if (length < 4 || cut(4)) return "LBM file cut short inside its CAMG chunk";
      header.ham = (be32(chunk + 8) & 0x0800) != 0;
    }
    const Limit next = Limit(data) + length + (length & 1);
    if (next > size) return "LBM file ends before its BODY chunk";
    at = std::size_t(next);
  }
  if (!have_header) return "LBM file without a BMHD chunk";
  // SDL_image rounds the width up to 16 pixels.
  const std::string fault = surface_size_fault("LBM", (header.width + 15) / 16 * 16, header.height);
  if (!fault.empty()) return fault;
  const unsigned planes = header.planes;
  if (header.packed ? planes != 8 || header.ham
      : header.ham  ? planes != 6 && planes != 8
                    : planes == 0 || (planes > 8 && planes != 24))
    return std::string(header.packed ? "PBM" : "ILBM") + " of " + std::to_string(planes) +
           " planes" + (header.ham ? " in HAM mode" : "") + " is not read";
  // SDL_image copies a colour map into the surface's palette, which a
  // 24-plane picture's 24-bit surface does not have.
  if (planes == 24 && !header.ham && header.colour_map_bytes >= 3)
    return "ILBM of 24 planes with a colour map";
  // HAM pixels look their base colours up in the colour map unchecked.
  if (header.ham && header.colour_map_bytes / 3 < (1u << (planes - 2)))
    return "ILBM in HAM mode with " + std::to_string(header.colour_map_bytes / 3) +
           " colours where its planes need " + std::to_string(1u << (planes - 2));
  return "";
}

}  // namespace

bool lbm_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isLBM, head, size);
}

std::string lbm_check(const unsigned char *bytes, std::size_t size) {
  LbmHeader header;
  const std::string fault = lbm_header(bytes, size, header);
  if (!fault.empty()) return fault;
  // Each row is one line of bytes for each plane (and one for the mask),
  // packed ByteRun1 runs when compressed. SDL_image decodes a line into a
  // buffer of its length: a run must end inside its line.
  const Limit line = Limit((header.width + 15) / 16 * 2) * (header.packed ? 8 : 1);
  const Limit lines =
      Limit(header.height) * ((header.packed ? 1 : header.planes) + (header.mask & 1));
  std::size_t at = header.body_at;
  if (header.compression != 1) {
    if (mul_sat(line, lines) > size - at)
      return "LBM file cut short inside its BODY chunk (" + std::to_string(line * lines) +
             " bytes of pixels, " + std::to_string(size - at) + " follow)";
    return "";
  }
  for (Limit i = 0; i < lines; ++i)
    for (Limit left = line; left > 0;) {
      if (at >= size)
        return "LBM file cut short inside its BODY chunk (line " + std::to_string(i + 1) + " of " +
               std::to_string(lines) + ")";
      const unsigned count = bytes[at++];
      const Limit length = count & 0x80 ? (count ^ 0xFFu) + 2 : count + 1;
      const Limit data = count & 0x80 ? 1 : length;
      if (length > left)
        return "LBM run of " + std::to_string(length) + " bytes past the end of its line";
      if (data > size - at)
        return "LBM file cut short inside its BODY chunk (line " + std::to_string(i + 1) + " of " +
               std::to_string(lines) + ")";
      at += std::size_t(data);
      left -= length;
    }
  return "";
}

unsigned long long lbm_size_limit(const unsigned char *head, std::size_t size) {
  if (size < IFF_HEADER || std::memcmp(head, "FORM", 4) != 0) return 0;
  // The FORM chunk's length is the file's, less its first 8 bytes.
  return Limit(IFF_CHUNK_HEADER) + be32(head + 4) + 1;
}

// ---- XCF ----------------------------------------------------------------------

bool xcf_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isXCF, head, size);
}

// SDL_image's XCF decoder reads each tile's run-length stream without
// looking where the tile's data ends or how many bytes the tile holds, and
// looks indexed pixels up in the colour map unchecked: a damaged tile makes
// it read and write outside its buffers. Proving a file safe would mean
// walking every layer, level and tile stream, which is the decoder itself.
std::string xcf_check(const unsigned char *bytes, std::size_t size) {
  (void)bytes, (void)size;
  return "XCF files are not read (SDL_image 1.2's XCF decoder reads and writes outside its "
         "buffers on damaged tiles)";
}

unsigned long long xcf_size_limit(const unsigned char *head, std::size_t size) {
  (void)head, (void)size;
  return 0;
}

// ---- XV -----------------------------------------------------------------------

bool xv_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isXV, head, size);
}

std::string xv_check(const unsigned char *bytes, std::size_t size) {
  XvHeader header;
  const std::string fault = xv_header(bytes, size, header);
  if (!fault.empty()) return fault;
  const Limit needed = Limit(header.width) * Limit(header.height);
  if (needed > size - header.pixels_at)
    return "XV thumbnail cut short: its pixels need " + std::to_string(needed) + " bytes, " +
           std::to_string(size - header.pixels_at) + " follow the header";
  return "";
}

unsigned long long xv_size_limit(const unsigned char *head, std::size_t size) {
  XvHeader header;
  if (!xv_header(head, size, header).empty()) return 0;
  return header.pixels_at + Limit(header.width) * Limit(header.height);
}

// ---- ICO and CUR --------------------------------------------------------------

bool ico_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isICO, head, size);
}

bool cur_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isCUR, head, size);
}

// A 6-byte header, a directory of 16-byte entries, and images. SDL_image
// reads the first image of the most colours (an entry's count of 0 meaning
// 256): a 40-byte DIB header, a palette, the pixels bottom row first (rows
// padded to 4 bytes), then a 1-bit mask of the same rows.
std::string ico_check(const unsigned char *bytes, std::size_t size) {
  if (size < ICO_HEADER) return "icon file cut short inside its 6-byte header";
  const unsigned type = le16(bytes + 2), count = le16(bytes + 4);
  if (le16(bytes) != 0 || (type != 1 && type != 2) || count == 0)
    return "not an icon or cursor file (its header is not one)";
  if (Limit(count) * ICO_ENTRY > size - ICO_HEADER)
    return "icon file cut short inside its directory";
  unsigned most = 0;
  std::uint32_t image_at = 0;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *entry = bytes + ICO_HEADER + i * ICO_ENTRY;
    const unsigned colours = entry[2] ? entry[2] : 256;
    if (colours > most) most = colours, image_at = le32(entry + 12);
  }
  if (image_at > size || ICO_DIB_HEADER > size - image_at)
    return "icon image header at byte " + std::to_string(image_at) + " lies outside the file";
  const unsigned char *dib = bytes + image_at;
  if (le32(dib) != ICO_DIB_HEADER)
    return "icon image of another kind than a 40-byte DIB (PNG icons are not read)";
  const long width = long(std::int32_t(le32(dib + 4)));
  const long height = long(std::int32_t(le32(dib + 8)) >> 1);  // the pixels, then the mask
  const unsigned bits = le16(dib + 14);
  if (le32(dib + 16) != 0) return "compressed icon images are not read";
  if (bits != 1 && bits != 4 && bits != 8 && bits != 32)
    return "icon image of " + std::to_string(bits) + " bits a pixel is not read";
  const std::string fault = surface_size_fault("icon", width, height);
  if (!fault.empty()) return fault;
  // SDL_image reads a palette of the count the header gives, into room for
  // 256 colours; when it gives none, 256 whatever the bits (for fewer than
  // 8 bits it would take the pixels for colours).
  const std::uint32_t used = le32(dib + 32);
  if (used == 0 && bits < 8)
    return "icon image of " + std::to_string(bits) +
           " bits a pixel without its count of colours (SDL_image would read 256)";
  const Limit colours = bits == 32 ? 0 : used ? used : 1u << bits;
  if (colours > 256) return "icon palette of " + std::to_string(colours) + " colours (256 at most)";
  const Limit row = (Limit(width) * bits + 31) / 32 * 4;
  const Limit mask_row = (Limit(width) + 31) / 32 * 4;
  const Limit pixels_at = Limit(image_at) + ICO_DIB_HEADER + colours * 4;
  const Limit needed = add_sat(pixels_at, mul_sat(row + mask_row, Limit(height)));
  if (needed > size)
    return "icon file cut short: its image needs " + std::to_string(needed) + " bytes, it has " +
           std::to_string(size);
  // The palette is looked up unchecked.
  if (bits <= 8)
    for (long y = 0; y < height; ++y) {
      const unsigned char *p = bytes + pixels_at + Limit(y) * row;
      for (long x = 0; x < width; ++x) {
        const unsigned index =
            (p[Limit(x) * bits / 8] >> (8 - bits - Limit(x) * bits % 8)) & ((1u << bits) - 1);
        if (index >= colours)
          return "icon pixel of colour index " + std::to_string(index) + " where its palette has " +
                 std::to_string(colours) + " colours";
      }
    }
  return "";
}

unsigned long long ico_size_limit(const unsigned char *head, std::size_t size) {
  if (size < ICO_HEADER) return 0;
  const unsigned count = le16(head + 4);
  if (le16(head) != 0 || count == 0 || Limit(count) * ICO_ENTRY > size - ICO_HEADER) return 0;
  // The end of the farthest image the directory names.
  Limit end = ICO_HEADER + Limit(count) * ICO_ENTRY;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *entry = head + ICO_HEADER + i * ICO_ENTRY;
    const Limit image_end = Limit(le32(entry + 12)) + le32(entry + 8);
    if (image_end > end) end = image_end;
  }
  return end;
}

// ---- TIFF ---------------------------------------------------------------------

bool tif_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isTIF, head, size);
}

// libtiff reads the file; SDL_image asks it for the first image whole as
// RGBA. The check bounds the surface SDL_image makes for it.
std::string tif_check(const unsigned char *bytes, std::size_t size) {
  if (size < TIFF_HEADER) return "TIFF file cut short inside its 8-byte header";
  const bool little = bytes[0] == 'I' && bytes[1] == 'I';
  if (!little && !(bytes[0] == 'M' && bytes[1] == 'M')) return "not a TIFF file";
  const auto u16 = [&](std::size_t at) { return little ? le16(bytes + at) : be16(bytes + at); };
  const auto u32 = [&](std::size_t at) { return little ? le32(bytes + at) : be32(bytes + at); };
  const std::uint32_t ifd = u32(4);
  if (ifd < TIFF_HEADER || ifd > size || 2 > size - ifd)
    return "TIFF directory at byte " + std::to_string(ifd) + " lies outside the file";
  const unsigned entries = u16(ifd);
  if (Limit(entries) * TIFF_ENTRY > size - ifd - 2)
    return "TIFF file cut short inside its directory";
  long width = -1, height = -1;
  for (unsigned i = 0; i < entries; ++i) {
    const std::size_t at = ifd + 2 + std::size_t(i) * TIFF_ENTRY;
    const unsigned tag = u16(at), type = u16(at + 2);
    // SHORT or LONG, held in the entry itself.
    const long value = type == 3 ? long(u16(at + 8)) : type == 4 ? long(u32(at + 8)) : -1;
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  return surface_size_fault("TIFF", width, height);
}

unsigned long long tif_size_limit(const unsigned char *head, std::size_t size) {
  if (size < TIFF_HEADER) return 0;
  const bool little = head[0] == 'I';
  const auto u16 = [&](std::size_t at) { return little ? le16(head + at) : be16(head + at); };
  const auto u32 = [&](std::size_t at) { return little ? le32(head + at) : be32(head + at); };
  const std::uint32_t ifd = u32(4);
  if (ifd < TIFF_HEADER) return 0;
  // A directory past the head: the pixels stand before it, the values of
  // its entries around it.
  if (ifd > size || 2 > size - ifd || Limit(u16(ifd)) * TIFF_ENTRY > size - ifd - 2)
    return add_sat(ifd, TIFF_IFD_MAX + TRAILER_ALLOWANCE);
  // A directory in the head: the pixels may follow it, at most 4 samples of
  // 16 bits a pixel, compressed a little worse than raw at worst.
  Limit width = 0, height = 0;
  for (unsigned i = 0, entries = u16(ifd); i < entries; ++i) {
    const std::size_t at = ifd + 2 + std::size_t(i) * TIFF_ENTRY;
    const unsigned tag = u16(at), type = u16(at + 2);
    const Limit value = type == 3 ? u16(at + 8) : type == 4 ? u32(at + 8) : 0;
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  if (!surface_size_fault("TIFF", long(width), long(height)).empty()) return 0;
  const Limit pixels = width * height * 8;
  return add_sat(add_sat(ifd, TIFF_IFD_MAX), add_sat(pixels + pixels / 8, TRAILER_ALLOWANCE));
}

// ---- WEBP ---------------------------------------------------------------------

// A RIFF file of type WEBP: "RIFF", its length less 8, "WEBP", then chunks.
// libwebp decodes it; the check bounds the surface SDL_image makes for it
// from the first chunk's frame size.
std::string webp_check(const unsigned char *bytes, std::size_t size) {
  if (size < RIFF_HEADER + 8 || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WEBP", 4) != 0)
    return "not a WEBP file (no RIFF WEBP header)";
  const unsigned char *chunk = bytes + RIFF_HEADER, *data = chunk + 8;
  const std::size_t left = size - RIFF_HEADER - 8;
  long width = -1, height = -1;
  if (std::memcmp(chunk, "VP8 ", 4) == 0 && left >= 10 && data[3] == 0x9D && data[4] == 0x01 &&
      data[5] == 0x2A) {
    width = long(le16(data + 6) & 0x3FFF), height = long(le16(data + 8) & 0x3FFF);
  } else if (std::memcmp(chunk, "VP8L", 4) == 0 && left >= 5 && data[0] == 0x2F) {
    const std::uint32_t bits = le32(data + 1);
    width = long(bits & 0x3FFF) + 1, height = long((bits >> 14) & 0x3FFF) + 1;
  } else if (std::memcmp(chunk, "VP8X", 4) == 0 && left >= 10) {
    width = le24(data + 4) + 1, height = le24(data + 7) + 1;
  } else {
    return "WEBP file of no frame SDL_image reads (no VP8, VP8L or VP8X chunk first)";
  }
  return surface_size_fault("WEBP", width, height);
}

unsigned long long webp_size_limit(const unsigned char *head, std::size_t size) {
  if (size < RIFF_HEADER || std::memcmp(head, "RIFF", 4) != 0) return 0;
  return Limit(8) + le32(head + 4) + 1;  // and a pad byte after an odd length
}

}  // namespace gu
