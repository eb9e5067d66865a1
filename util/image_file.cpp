// Image files through SDL_image, with the inputs it cannot survive refused
// first. PNG and XPM files (known by the first bytes SDL_image itself looks
// at) and TGA files (known by their name) are read whole and checked, then
// decoded from memory; every other file is handed to SDL_image as an open
// file stream. Either way SDL_image gets the
// extension hint IMG_Load would give it.
#include "image_file.h"

#include <SDL_image.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// SDL_image takes a file for a PNG when its first four bytes match.
constexpr std::size_t PNG_MAGIC_LENGTH = 4;
// A PNG chunk: length (4 bytes), type (4), data (length), CRC (4).
constexpr std::size_t PNG_CHUNK_HEADER = 8;
constexpr std::size_t PNG_CHUNK_OVERHEAD = 12;
// Zero bytes put after a PNG's last byte when it is decoded from memory.
// SDL_image hands libpng a read that runs past the end as if it had
// succeeded; a file that ends between chunks before IEND would then have
// libpng read stale bytes as the next chunk header, for ever. Eight zero
// bytes read as a chunk header of type 0, which libpng refuses.
constexpr std::size_t PNG_END_PADDING = PNG_CHUNK_HEADER;

constexpr char XPM_MAGIC[] = "/* XPM */";
constexpr std::size_t XPM_MAGIC_LENGTH = sizeof XPM_MAGIC - 1;
// SDL_image reads a pixel row as its opening quote, then the row's
// characters and three more bytes: the closing quote and what XPM's layout
// puts after it (",\n", or "\n}" after the last row).
constexpr std::size_t XPM_ROW_TAIL = 3;

constexpr std::size_t SNIFF_LENGTH = XPM_MAGIC_LENGTH;  // the longer of the two magics

// A TGA (SDL_image knows one by its name's extension alone): an 18-byte
// header, an image ID, a colour map, then the pixels, which the image types
// 9 to 11 store in run-length packets.
constexpr std::size_t TGA_HEADER_BYTES = 18;

void close_file(std::FILE *file) {
  std::fclose(file);
}
using FilePtr = std::unique_ptr<std::FILE, decltype(&close_file)>;

std::uint32_t big_endian_32(const unsigned char *bytes) {
  return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
         (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

std::string printable_chunk_type(const unsigned char *type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = type[i];
    name += (c >= 0x21 && c <= 0x7E) ? char(c) : '?';
  }
  return name;
}

// Empty when every chunk up to IEND (or the end of the file, after image
// data) lies inside the file; else what is missing.
std::string png_fault(const unsigned char *bytes, std::size_t size) {
  if (size < sizeof PNG_SIGNATURE) return "PNG file cut short inside its signature";
  // Another signature after the magic is libpng's to refuse.
  if (std::memcmp(bytes, PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0) return "";
  std::size_t at = sizeof PNG_SIGNATURE;
  bool image_data = false;
  while (at < size) {
    const std::size_t left = size - at;
    if (left < PNG_CHUNK_HEADER)
      return "PNG file cut short inside a chunk header at byte " + std::to_string(at);
    const std::uint32_t length = big_endian_32(bytes + at);
    const std::string type = printable_chunk_type(bytes + at + 4);
    if (left < PNG_CHUNK_OVERHEAD || length > left - PNG_CHUNK_OVERHEAD)
      return "PNG file cut short inside its " + type + " chunk at byte " + std::to_string(at) +
             " (it needs " + std::to_string(std::uint64_t(length) + PNG_CHUNK_OVERHEAD) +
             " bytes, " + std::to_string(left) + " are left)";
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return "";
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) image_data = true;
    at += PNG_CHUNK_OVERHEAD + length;
  }
  // Ending after image data, without IEND, a PNG may still hold the whole
  // image; before any, it cannot.
  return image_data ? "" : "PNG file ends before its image data";
}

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
std::string xpm_fault(const unsigned char *bytes, std::size_t size) {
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
std::string tga_fault(const unsigned char *bytes, std::size_t size) {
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

// Reads the rest of an open file after `bytes`. False on a read error.
bool read_rest(std::FILE *file, std::vector<unsigned char> &bytes) {
  unsigned char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  return !std::ferror(file);
}

bool usable_by_blitter(const SDL_Surface &surface) {
  const SDL_PixelFormat &format = *surface.format;
  const int bits = format.BitsPerPixel, bytes = format.BytesPerPixel;
  return bytes >= 1 && bytes <= 4 && bytes == (bits + 7) / 8 &&
         surface.pitch >= (long(surface.w) * bits + 7) / 8 && (bits > 8 || format.palette);
}

// Whether each colour mask is one run of adjacent bits and no two share a
// bit. SDL's blitter and SDL_GetRGBA read a channel as its mask's bits
// shifted down to the lowest one; from scattered or shared bits that gives
// values past 255, which each of SDL's paths cuts differently, so the pixels
// would depend on the path taken (a BMP's bit fields can say anything).
bool colour_masks_are_runs(const SDL_PixelFormat &format) {
  const Uint32 masks[4] = {format.Rmask, format.Gmask, format.Bmask, format.Amask};
  Uint32 seen = 0;
  for (const Uint32 mask : masks) {
    if ((mask & seen) != 0) return false;
    seen |= mask;
    const Uint32 lowest = mask & (~mask + 1);
    if (((mask + lowest) & mask) != 0) return false;  // a bit set past a gap
  }
  if (format.BitsPerPixel <= 8) return true;  // a palette: no masks
  // And each run is the one SDL's shift and loss for the channel describe, of
  // 8 bits at most: SDL keeps the loss (8 less the width) in a byte, and a
  // format SDL_image makes from a BMP header of odd bit counts can carry a
  // loss of 255 (a channel shifted by more than its width).
  const Uint8 shifts[4] = {format.Rshift, format.Gshift, format.Bshift, format.Ashift};
  const Uint8 losses[4] = {format.Rloss, format.Gloss, format.Bloss, format.Aloss};
  for (int c = 0; c < 4; ++c)
    if (losses[c] > 8 || shifts[c] > 31 || masks[c] != ((0xFFu >> losses[c]) << shifts[c]))
      return false;
  return true;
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

std::string surface_fault(const SDL_Surface &surface) {
  const SDL_PixelFormat &f = *surface.format;
  char why[160];
  if (!usable_by_blitter(surface)) {
    std::snprintf(why, sizeof why, "unusable pixel format (%d bits, %d bytes a pixel)",
                  f.BitsPerPixel, f.BytesPerPixel);
    return why;
  }
  if (!colour_masks_are_runs(f)) {
    std::snprintf(why, sizeof why, "unusable colour masks (R %08X, G %08X, B %08X, A %08X)",
                  unsigned(f.Rmask), unsigned(f.Gmask), unsigned(f.Bmask), unsigned(f.Amask));
    return why;
  }
  if (surface.w <= 0 || surface.h <= 0)
    return "no pixels (" + std::to_string(surface.w) + " x " + std::to_string(surface.h) + ")";
  return "";
}

SurfacePtr load_image(const char *function, const char *path) {
  const auto refuse = [function, path](const std::string &why) {
    SDL_SetError("%s: cannot load %s: %s", function, path_for_error(path).c_str(), why.c_str());
    return own_surface(nullptr);
  };
  if (!path) {
    SDL_SetError("%s: no image file name", function);
    return own_surface(nullptr);
  }

  FilePtr file(std::fopen(path, "rb"), &close_file);
  if (!file) return refuse(std::strerror(errno));
  std::vector<unsigned char> bytes(SNIFF_LENGTH);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  if (std::ferror(file.get())) return refuse(std::strerror(errno));

  const bool png = bytes.size() >= PNG_MAGIC_LENGTH &&
                   std::memcmp(bytes.data(), PNG_SIGNATURE, PNG_MAGIC_LENGTH) == 0;
  const bool xpm = bytes.size() >= XPM_MAGIC_LENGTH &&
                   std::memcmp(bytes.data(), XPM_MAGIC, XPM_MAGIC_LENGTH) == 0;
  const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  // IMG_Load's type hint: what follows the last '.' of the name.
  const char *dot = std::strrchr(path, '.');
  char *extension = dot ? const_cast<char *>(dot + 1) : nullptr;

  // With that hint SDL_image reads the file as a TGA before it looks for
  // any magic.
  const bool tga = extension && SDL_strcasecmp(extension, "tga") == 0;

  SDL_RWops *stream = nullptr;
  if (png || xpm || tga || bmp) {
    if (!read_rest(file.get(), bytes)) return refuse(std::strerror(errno));
    const std::string fault = tga   ? tga_fault(bytes.data(), bytes.size())
                              : png ? png_fault(bytes.data(), bytes.size())
                              : xpm ? xpm_fault(bytes.data(), bytes.size())
                                    : bmp_fault(bytes.data(), bytes.size());
    if (!fault.empty()) return refuse(fault);
  }
  if (png || xpm || tga) {
    // Decoded from the bytes checked. (A memory stream clamps a seek before
    // its start, where a file's fails: SDL_image's BMP reader can ask for
    // one, so a BMP is read from its file.)
    file.reset();
    if (png && !tga) bytes.resize(bytes.size() + PNG_END_PADDING, 0);
    if (bytes.size() > std::size_t(INT32_MAX)) return refuse("file too large");
    stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  } else {
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return refuse(std::strerror(errno));
    stream = SDL_RWFromFP(file.get(), 1);
    if (stream) file.release();
  }
  if (!stream) return refuse(SDL_GetError());

  SurfacePtr image = own_surface(IMG_LoadTyped_RW(stream, 1, extension));
  if (!image) return refuse(IMG_GetError());
  if (!usable_by_blitter(*image)) {
    char why[96];
    std::snprintf(why, sizeof why, "unusable pixel format (%d bits, %d bytes a pixel)",
                  image->format->BitsPerPixel, image->format->BytesPerPixel);
    return refuse(why);
  }
  if (!colour_masks_are_runs(*image->format)) {
    char why[128];
    std::snprintf(why, sizeof why,
                  "unusable colour masks (R %08X, G %08X, B %08X, A %08X: not runs of bits, or "
                  "sharing bits)",
                  unsigned(image->format->Rmask), unsigned(image->format->Gmask),
                  unsigned(image->format->Bmask), unsigned(image->format->Amask));
    return refuse(why);
  }
  if (image->w <= 0 || image->h <= 0)
    return refuse("the image has no pixels (" + std::to_string(image->w) + " x " +
                  std::to_string(image->h) + ")");
  return image;
}

}  // namespace gu
