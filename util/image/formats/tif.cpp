// TIFF files, decoded by SDL_image 1.2 (IMG_LoadTIF_RW, on libtiff) after the
// check here.
//
// Gives: the first image, as libtiff gives it whole as RGBA to SDL_image.
//
// Refuses: a header cut short or of another byte order than II or MM, a first
// directory outside the file or cut short; a first image (its width and
// height tags) of no pixels or larger than an SDL 1.2 surface. The rest is
// libtiff's to refuse.
#include <SDL_image.h>

#include <cstdint>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t TIFF_HEADER = 8;
constexpr std::size_t TIFF_ENTRY = 12;
// An IFD: a count, that many 12-byte entries and the next IFD's offset.
constexpr Limit TIFF_IFD_MAX = 2 + 65535 * TIFF_ENTRY + 4;

}  // namespace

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

}  // namespace gu
