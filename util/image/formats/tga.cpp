// TGA files, decoded by SDL_image 1.2 (IMG_LoadTGA_RW) after the check here.
// A TGA has no signature: a file is taken for one by its name's extension
// ".tga" (a stream by its type hint "TGA"), as IMG_Load takes it.
//
// Gives: the picture SDL_image reads of image types 1 to 3 (colour-mapped,
// true colour, grey) and their run-length encoded forms 9 to 11. Raw rows
// that the file ends early are SDL_image's to read: their missing bytes
// stay zero.
//
// Refuses: other image types, 0 bits a pixel, a picture of no pixels or
// larger than an SDL 1.2 surface; a colour map of other than 15, 16, 24 or
// 32 bits an entry (SDL_image gives up on it, leaking its copy of the map);
// a colour map or a run-length packet that the file cuts short, and, in an
// 8-bit colour-mapped picture, an index past the colour map. On those
// SDL_image would read past the end of the file into a packet count, a
// colour and a colour map it never wrote, or look a colour up past the
// colours the file gives, so the pixels would differ from one load to the
// next.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

// An 18-byte header, an image ID, a colour map, then the pixels, which the
// image types 9 to 11 store in run-length packets.
constexpr std::size_t TGA_HEADER_BYTES = 18;

}  // namespace

bool tga_signature(const unsigned char *, std::size_t, const char *extension) {
  return extension && SDL_strcasecmp(extension, "tga") == 0;
}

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

}  // namespace gu
