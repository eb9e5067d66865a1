// PCX files, decoded by SDL_image 1.2 (IMG_LoadPCX_RW) after the check here.
//
// Gives: the picture SDL_image reads of 1 to 4 planes of 1 bit a pixel, and
// of 1 or 3 planes of 8 bits, run-length encoded or not.
//
// Refuses: a header cut short, an unknown encoding, other bits and planes, a
// picture of no pixels or larger than an SDL 1.2 surface (its bounds read as
// signed 16-bit numbers, as SDL_image reads them); rows too short for the
// width, and, for one plane of 8 bits, rows longer than the width and its
// padding (SDL_image decodes them into the surface's own row); a file too
// short for the rows its header claims.
#include <SDL_image.h>

#include <cstdint>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

// A 128-byte header, the rows (each plane's part of a row in turn, run-length
// encoded or not) and, for 8 bits a pixel in one plane, a byte 12 and a
// 256-colour palette at the end. SDL_image reads a header's bounds as signed
// 16-bit numbers; it decodes each row into a buffer of bytes-per-line times
// planes bytes (one plane of 8 bits straight into the surface's row) and
// reads the pixels from there without looking at how long that is.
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

}  // namespace gu
