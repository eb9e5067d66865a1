// XPM files, decoded by SDL_image 1.2 (IMG_LoadXPM_RW) after the check here.
// SDL_image reads an XPM as quoted strings: a values line (width, height,
// colours, characters a pixel), a line a colour (its key, the characters
// that stand for a pixel of it, then pairs of a kind and a colour), and a
// string a row of pixels.
//
// Gives: SDL_image's picture, the colour None transparent black (SDL_image
// makes it a colour key).
//
// Refuses: a values line that is missing or not four positive numbers, a
// picture larger than an SDL 1.2 surface; fewer colour lines than the
// values line says, a colour line shorter than its key, a "#" colour other
// than #rgb, #rrggbb and #rrrrggggbbbb (SDL_image would take memory nobody
// wrote for it); fewer whole rows of pixels than the height, a row longer
// or shorter than the width, a pixel of no colour the file defines
// (SDL_image looks every pixel up unchecked).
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

}  // namespace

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

}  // namespace gu
