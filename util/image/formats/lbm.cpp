// LBM files (IFF ILBM and PBM), decoded by SDL_image 1.2 (IMG_LoadLBM_RW)
// after the check here. SDL_image's decoder walks the chunks by their
// lengths: the reader hands it a stream on which a seek back from where it
// stands fails (image/file_like_stream.h), so that a damaged length cannot
// send the walk round a loop.
//
// Gives: the picture SDL_image reads of 1 to 8 and 24 bit planes (ILBM), 6
// or 8 in HAM mode, or of 8-bit pixels (PBM), compressed with ByteRun1 or
// not.
//
// Refuses: a file that is no FORM of ILBM or PBM, a chunk up to BODY that the
// file cuts short, a colour map of more than 256 colours, no BMHD chunk; a
// picture (its width rounded up to 16 pixels, as SDL_image rounds it) of no
// pixels or larger than an SDL 1.2 surface; other planes, a 24-plane
// picture with a colour map (its surface has no palette), HAM pixels
// without the colours their planes look up; a BODY that the file cuts
// short, and a compressed run past the end of its line (SDL_image decodes a
// line into a buffer of its length).
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

// An IFF file: "FORM", its length, "ILBM" or "PBM ", then chunks (an ID, a
// length, data padded to an even length). SDL_image reads the chunks up to
// BODY and then reads the pixels from there to wherever they end.
constexpr std::size_t IFF_HEADER = 12;
constexpr std::size_t IFF_CHUNK_HEADER = 8;
constexpr std::size_t LBM_BMHD_BYTES = 20;
constexpr std::uint32_t LBM_CMAP_MAX = 256 * 3;  // SDL_image's colour map holds 256 colours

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

}  // namespace gu
