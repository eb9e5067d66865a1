// PNM files (P1 to P6: bitmaps, grey maps and pixmaps, ASCII or raw),
// decoded by SDL_image 1.2 (IMG_LoadPNM_RW) after the check here.
//
// Gives: the picture SDL_image reads of bitmaps, and of grey maps and
// pixmaps of 8-bit samples (a maximum value of 1 to 255).
//
// Refuses: a header whose numbers are missing or too long for SDL_image's
// int, a picture of no pixels or larger than an SDL 1.2 surface, a maximum
// value outside 1 to 255; raw pixels that the file cuts short; ASCII
// samples missing or not numbers (SDL_image would read them as 0), or past
// the maximum (SDL_image would keep their low byte).
#include <SDL_image.h>

#include <cctype>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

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

}  // namespace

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

}  // namespace gu
