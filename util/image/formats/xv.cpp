// XV thumbnails ("P7 332", a byte a pixel), decoded by SDL_image 1.2
// (IMG_LoadXV_RW) after the check here.
//
// Gives: the picture SDL_image reads.
//
// Refuses: a file without its "P7 332" line, its #END_OF_COMMENTS line or
// its size line; the thumbnail of a built-in icon, which has no pixels; a
// picture of no pixels or larger than an SDL 1.2 surface; pixels that the
// file cuts short.
#include <SDL_image.h>

#include <cctype>
#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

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

}  // namespace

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

}  // namespace gu
