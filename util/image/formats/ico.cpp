// ICO and CUR files, which share one layout and this one check, decoded by
// SDL_image 1.2 (IMG_LoadICO_RW, IMG_LoadCUR_RW) after it. Each has its own
// signature: SDL_image's IMG_isICO and IMG_isCUR.
//
// Gives: the picture SDL_image reads of the image it chooses, the first of
// the most colours: 1, 4, 8 or 32 bits a pixel, uncompressed.
//
// Refuses: a header or a directory cut short, a header that is none; an
// image header outside the file; an image that is no 40-byte DIB (a PNG
// icon), a compressed one, other bits a pixel; a picture (half the DIB's height, the rest being the
// mask) of no pixels or larger than an SDL 1.2 surface; an image of fewer than 8 bits that does not
// count its colours (SDL_image would read 256), a palette of more than 256 colours; an image that
// the file cuts short, a pixel's index past the palette (SDL_image looks it up unchecked).
#include <SDL_image.h>

#include <cstdint>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t ICO_HEADER = 6;
constexpr std::size_t ICO_ENTRY = 16;
constexpr std::size_t ICO_DIB_HEADER = 40;

}  // namespace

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

}  // namespace gu
