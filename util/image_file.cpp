// Messages' file names, and the checks in front of the formats SDL_image
// reads that it would otherwise misread.
#include "image_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr char XPM_MAGIC[] = "/* XPM */";
constexpr std::size_t XPM_MAGIC_LENGTH = sizeof XPM_MAGIC - 1;
// SDL_image reads a pixel row as its opening quote, then the row's
// characters and three more bytes: the closing quote and what XPM's layout
// puts after it (",\n", or "\n}" after the last row).
constexpr std::size_t XPM_ROW_TAIL = 3;

// A TGA (SDL_image knows one by its name's extension alone): an 18-byte
// header, an image ID, a colour map, then the pixels, which the image types
// 9 to 11 store in run-length packets.
constexpr std::size_t TGA_HEADER_BYTES = 18;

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

// Empty when the values line, colour lines and pixel rows fit together the
// way SDL_image reads them; else what does not.
std::string xpm_rows_fault(const unsigned char *bytes, std::size_t size) {
  std::size_t at = 0;
  std::string line;
  if (!next_xpm_string(bytes, size, at, line)) return "";  // SDL_image refuses it itself
  int width = 0, height = 0, colours = 0, chars_per_pixel = 0;
  if (std::sscanf(line.c_str(), "%d %d %d %d", &width, &height, &colours, &chars_per_pixel) != 4 ||
      width <= 0 || height <= 0 || colours <= 0 || chars_per_pixel <= 0)
    return "";  // likewise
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

// Empty when a TGA's colour map and run-length packets lie inside the file;
// else what runs past its end. For those SDL_image reads past the end of the
// file into a packet count, a colour and a colour map it never wrote, so the
// pixels would differ from one load to the next. Raw rows that end early are
// SDL_image's to read (their missing bytes stay zero).
std::string tga_cut_short(const unsigned char *bytes, std::size_t size) {
  if (size < TGA_HEADER_BYTES) return "";  // SDL_image refuses it itself
  const auto le16 = [bytes](std::size_t at) {
    return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8;
  };
  const unsigned id_length = bytes[0], has_colour_map = bytes[1], type = bytes[2];
  const unsigned colours = le16(5), colour_bits = bytes[7];
  const std::uint64_t pixels = std::uint64_t(le16(12)) * le16(14);
  const unsigned pixel_bytes = (unsigned(bytes[16]) + 7) / 8;
  const bool indexed = type == 1 || type == 9;
  const bool run_length = type == 9 || type == 10 || type == 11;
  std::uint64_t at = TGA_HEADER_BYTES + id_length;
  if (has_colour_map) {
    at += std::uint64_t(colours) * ((colour_bits + 7) / 8);
    if (indexed && at > size) return "TGA file cut short inside its colour map";
  }
  if (!run_length || pixel_bytes == 0) return "";
  for (std::uint64_t covered = 0; covered < pixels;) {
    if (at >= size)
      return "TGA file cut short after " + std::to_string(covered) + " of its " +
             std::to_string(pixels) + " run-length encoded pixels";
    const unsigned packet = bytes[at++];
    const std::uint64_t count = (packet & 0x7Fu) + 1;
    const std::uint64_t used = count < pixels - covered ? count : pixels - covered;
    const std::uint64_t data = (packet & 0x80u) ? pixel_bytes : used * pixel_bytes;
    if (data > size - at)
      return "TGA file cut short inside a run-length packet after " + std::to_string(covered) +
             " of its " + std::to_string(pixels) + " pixels";
    at += (packet & 0x80u) ? pixel_bytes : count * pixel_bytes;
    covered += used;
  }
  return "";
}

// A BMP: SDL_image takes a file for one by "BM". After the 14-byte file
// header and a 40-byte (or longer) info header it reads colour masks for 15,
// 16 and 32 bits a pixel (red, green, blue; alpha too for 32), unless the
// file has no compression and its pixels start right after the headers.
constexpr std::size_t BMP_MASKS_AT = 14 + 40;

std::uint32_t little_endian_32(const unsigned char *bytes) {
  return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) |
         (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24);
}

// Whether a mask is 0 or one run of at most 8 adjacent bits.
bool mask_is_short_run(std::uint32_t mask) {
  if (mask == 0) return true;
  const std::uint32_t lowest = mask & (~mask + 1);
  if (((mask + lowest) & mask) != 0) return false;
  int width = 0;
  for (std::uint32_t m = mask / lowest; m; m >>= 1) ++width;
  return width <= 8;
}

// Empty unless the BMP's colour masks are ones SDL cannot read a channel
// through (a mask of scattered bits, wider than 8 bits, or sharing bits with
// another) or are cut short. Checked on the file, so that the answer does
// not depend on the SDL below: sdl12-compat replaces such masks with its own
// when it makes the surface, classic SDL 1.2 keeps them.
std::string bmp_fault(const unsigned char *bytes, std::size_t size) {
  if (size < BMP_MASKS_AT) return "";  // SDL_image refuses it itself
  const std::uint32_t info_size = little_endian_32(bytes + 14);
  const unsigned bits = unsigned(bytes[28]) | (unsigned(bytes[29]) << 8);
  const std::uint32_t compression = little_endian_32(bytes + 30);
  const std::uint32_t pixels_at = little_endian_32(bytes + 10);
  if (info_size < 40 || (bits != 15 && bits != 16 && bits != 32)) return "";
  if (compression == 0 && pixels_at == 14 + info_size) return "";  // SDL_image's own masks
  const std::size_t count = bits == 32 ? 4 : 3;
  if (size < BMP_MASKS_AT + 4 * count) return "BMP file cut short inside its colour masks";
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t mask = little_endian_32(bytes + BMP_MASKS_AT + 4 * i);
    if (!mask_is_short_run(mask) || (mask & seen))
      return "BMP colour masks that SDL cannot read a channel through";
    seen |= mask;
  }
  return "";
}

}  // namespace

namespace gu {

std::string path_for_error(const char *path) {
  if (!path) return "(null)";
  const std::size_t length = std::strlen(path);
  if (length <= SDL_ERROR_STRING_MAX) return path;
  static const char ELLIPSIS[] = "...";
  std::size_t start = length - (SDL_ERROR_STRING_MAX - (sizeof ELLIPSIS - 1));
  // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
  while (start < length && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
  return ELLIPSIS + std::string(path + start);
}

std::string tga_fault(const unsigned char *bytes, std::size_t size) {
  return tga_cut_short(bytes, size);
}

std::string xpm_fault(const unsigned char *bytes, std::size_t size) {
  return xpm_rows_fault(bytes, size);
}

std::string bmp_mask_fault(const unsigned char *bytes, std::size_t size) {
  return bmp_fault(bytes, size);
}

}  // namespace gu
