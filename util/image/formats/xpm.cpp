// XPM files decoded whole into RGBA: XPM3 (C source, known by its first
// bytes "/* XPM */") and XPM2 (plain lines, known by "! XPM2"), 1 to 8
// characters a pixel.
//
// An XPM is a list of strings: a values line (width, height, colour count,
// characters a pixel, then an optional hot spot and "XPMEXT", ignored), a
// line a colour (its key, the characters that stand for a pixel of it, then
// pairs of a kind and a colour), and a string a row of pixels. In XPM3 the
// strings are the quoted ones, C comments between them skipped; in XPM2 each
// line is one, lines that start with "!" skipped. What follows the last row
// (extensions, the closing brace) is not read.
//
// Gives:
// - a colour line's colour of kind "c", else "g", else "g4", else "m", else
//   "s", as ImageMagick chooses; the first of them in that order that is a
//   colour, so that a symbolic name ("s background") falls through;
// - "None" (any case) transparent, 0,0,0,0; every other colour opaque;
// - X11's colour names as rgb.txt gives them, in any case and with or
//   without spaces ("grey77", "DeepPink", "dark slate gray": a name may
//   span several words up to the next kind);
// - "#rgb" each digit times 17, "#rrggbb" as it is, "#rrrgggbbb" and
//   "#rrrrggggbbbb" scaled to 8 bits and rounded to the nearest (0x80FF is
//   128, 0x00FF is 1), as netpbm's xpmtoppm rounds them (ImageMagick
//   truncates: 0, not 1);
// - of two colour lines with one key, the first.
//
// A values line past the first 1024 bytes (a long comment before it) is
// found all the same; such a file is read no further than 64 MiB.
//
// Refuses: no "/* XPM */" or "! XPM2" at the start; no values line, or one whose first four fields
// are not numbers (width, height, colours, characters a pixel) of at least 1; more than 8
// characters a pixel; more than 32768 pixels a side or 2^31 bytes of RGBA;
// fewer colour lines than it says, a colour line shorter than its key or
// without a colour of any kind, a colour that is neither None, a "#" colour
// of 3, 6, 9 or 12 hex digits nor an X11 name; fewer whole rows than the
// height, a row longer or shorter than the width, a pixel of no colour the
// file defines.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

struct NamedColour {
  const char *name;
  unsigned char r, g, b;
};
constexpr NamedColour X11_COLOURS[] = {
#include "image/formats/x11_colours.inc"
};

constexpr unsigned MAX_CHARS_PER_PIXEL = 8;

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

// The strings of an XPM, one after the other.
class Strings {
 public:
  Strings(const unsigned char *bytes, std::size_t size)
      : at_(bytes), end_(bytes + size), xpm2_(starts_with(bytes, size, "! XPM2")) {
    if (xpm2_) next_line();  // past "! XPM2"
  }

  // The next string into `text`; false when there is none.
  bool next(std::string &text) { return xpm2_ ? next_xpm2(text) : next_xpm3(text); }

  // Whether the last string that next() gave ended where the bytes say it
  // does (its closing quote, its line's end), not where they stop.
  bool ended() const { return ended_; }

 private:
  void next_line() {
    const void *eol = std::memchr(at_, '\n', std::size_t(end_ - at_));
    at_ = eol ? static_cast<const unsigned char *>(eol) + 1 : end_;
  }

  bool next_xpm2(std::string &text) {
    while (at_ < end_ && *at_ == '!') next_line();
    if (at_ == end_) return false;
    const unsigned char *start = at_;
    next_line();
    const unsigned char *stop = at_;
    ended_ = stop > start && stop[-1] == '\n';
    if (stop > start && stop[-1] == '\n') --stop;
    if (stop > start && stop[-1] == '\r') --stop;
    text.assign(reinterpret_cast<const char *>(start), std::size_t(stop - start));
    return true;
  }

  bool next_xpm3(std::string &text) {
    while (at_ < end_) {
      if (*at_ == '/' && end_ - at_ >= 2 && at_[1] == '*') {
        // A comment: to its end, or the file's.
        const unsigned char *p = at_ + 2;
        while (p < end_ && !(*p == '*' && end_ - p >= 2 && p[1] == '/')) ++p;
        at_ = p < end_ ? p + 2 : end_;
        continue;
      }
      if (*at_++ != '"') continue;
      const void *close = std::memchr(at_, '"', std::size_t(end_ - at_));
      if (!close) {
        at_ = end_;
        return false;
      }
      const unsigned char *stop = static_cast<const unsigned char *>(close);
      text.assign(reinterpret_cast<const char *>(at_), std::size_t(stop - at_));
      at_ = stop + 1;
      ended_ = true;
      return true;
    }
    return false;
  }

  const unsigned char *at_, *end_;
  bool xpm2_;
  bool ended_ = false;
};

bool space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A number of at least 1 from `text` at `at`, after spaces; false if none
// or past 2^31.
bool count(const std::string &text, std::size_t &at, unsigned long &value) {
  while (at < text.size() && space(text[at])) ++at;
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    value = value * 10 + unsigned(text[at++] - '0');
    if (value > 0x7FFFFFFFul) return false;
  }
  return value >= 1;
}

struct Values {
  unsigned long width = 0, height = 0, colours = 0, chars_per_pixel = 0;
};

bool values_line(const std::string &line, Values &v) {
  std::size_t at = 0;
  return count(line, at, v.width) && count(line, at, v.height) && count(line, at, v.colours) &&
         count(line, at, v.chars_per_pixel);
}

// What a text holds that can go into a message: printable bytes, at most 40.
std::string printable(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (out.size() == 40) return out + "...";
    out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A colour's RGBA bytes from its text; false if it is none the decoder knows.
bool colour_of(const std::string &text, unsigned char rgba[4], std::string &fault) {
  if (text.size() == 4) {
    bool none = true;
    for (int i = 0; i < 4; ++i)
      none = none && std::tolower(static_cast<unsigned char>(text[i])) == "none"[i];
    if (none) {
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
      return true;
    }
  }
  if (!text.empty() && text[0] == '#') {
    const std::size_t digits = text.size() - 1;
    bool hex = digits == 3 || digits == 6 || digits == 9 || digits == 12;
    for (std::size_t i = 1; hex && i < text.size(); ++i) hex = hex_digit(text[i]) >= 0;
    if (!hex) {
      fault = "a colour of no known length (\"" + printable(text) + "\")";
      return false;
    }
    const std::size_t each = digits / 3;
    for (std::size_t c = 0; c < 3; ++c) {
      unsigned long v = 0;
      for (std::size_t i = 0; i < each; ++i)
        v = v << 4 | unsigned(hex_digit(text[1 + c * each + i]));
      const unsigned long top = (1ul << (4 * each)) - 1;
      rgba[c] = static_cast<unsigned char>((v * 255 + top / 2) / top);
    }
    rgba[3] = 255;
    return true;
  }
  std::string folded;
  for (const char c : text)
    if (!space(c)) folded += char(std::tolower(static_cast<unsigned char>(c)));
  const NamedColour *end = X11_COLOURS + sizeof X11_COLOURS / sizeof X11_COLOURS[0];
  const NamedColour *found =
      std::lower_bound(X11_COLOURS, end, folded, [](const NamedColour &a, const std::string &b) {
        return std::strcmp(a.name, b.c_str()) < 0;
      });
  if (found != end && folded == found->name) {
    rgba[0] = found->r, rgba[1] = found->g, rgba[2] = found->b, rgba[3] = 255;
    return true;
  }
  fault = "an unknown colour \"" + printable(text) + "\"";
  return false;
}

// The colour of a colour line, after its key; false with `fault` set.
bool line_colour(const std::string &line, std::size_t key_length, unsigned char rgba[4],
                 std::string &fault) {
  // The kinds in the order they are preferred, and each one's colour.
  static const char *const KINDS[] = {"c", "g", "g4", "m", "s"};
  std::string value[5];
  bool have[5] = {};
  int current = -1;
  std::size_t at = key_length;
  for (;;) {
    while (at < line.size() && space(line[at])) ++at;
    if (at >= line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !space(line[at])) ++at;
    const std::string word = line.substr(start, at - start);
    int kind = -1;
    for (int k = 0; k < 5; ++k)
      if (word == KINDS[k]) kind = k;
    if (kind >= 0) {
      current = kind;
      if (have[kind])
        current = -1;  // a kind given twice: its first colour
      else
        have[kind] = true, value[kind].clear();
    } else if (current >= 0) {
      value[current] += (value[current].empty() ? "" : " ") + word;
    }
  }
  std::string first_fault;
  for (int k = 0; k < 5; ++k) {
    if (!have[k] || value[k].empty()) continue;
    std::string f;
    if (colour_of(value[k], rgba, f)) return true;
    if (first_fault.empty()) first_fault = "has " + f;
  }
  fault = first_fault.empty() ? "has no colour" : first_fault;
  return false;
}

// A key of up to 8 characters as a number, to sort and look up.
std::uint64_t key_of(const char *p, std::size_t length) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < length; ++i) k = k << 8 | static_cast<unsigned char>(p[i]);
  return k;
}

struct Colour {
  std::uint64_t key;
  std::uint32_t order;  // its line, so that the first of one key is kept
  unsigned char rgba[4];
};

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Strings strings(bytes, size);
  std::string line;
  if (!strings.next(line)) return refuse(why, "XPM file without its values line");
  Values v;
  if (!values_line(line, v))
    return refuse(why,
                  "XPM values line is not four positive numbers (\"" + printable(line) + "\")");
  if (v.chars_per_pixel > MAX_CHARS_PER_PIXEL)
    return refuse(why, "XPM of " + std::to_string(v.chars_per_pixel) +
                           " characters a pixel is not read (8 at most)");
  if (!picture_fits(PictureBound::whole_rgba, v.width, v.height))
    return refuse(why, "XPM picture of " + std::to_string(v.width) + " x " +
                           std::to_string(v.height) + " pixels: too large");
  const std::size_t cpp = v.chars_per_pixel;
  // Each colour line takes at least its key and a byte of the file.
  if (v.colours > size)
    return refuse(why, "XPM file has fewer colour lines than its values line says (" +
                           std::to_string(v.colours) + ")");

  std::vector<Colour> colours;
  colours.reserve(v.colours);
  for (unsigned long i = 0; i < v.colours; ++i) {
    if (!strings.next(line))
      return refuse(why, "XPM file has " + std::to_string(i) +
                             " colour lines where its values line says " +
                             std::to_string(v.colours));
    if (line.size() < cpp + 1)
      return refuse(why, "XPM colour line " + std::to_string(i + 1) + " is shorter than its key");
    Colour c;
    c.key = key_of(line.data(), cpp);
    c.order = std::uint32_t(i);
    std::string fault;
    if (!line_colour(line, cpp, c.rgba, fault))
      return refuse(why, "XPM colour line " + std::to_string(i + 1) + " " + fault);
    colours.push_back(c);
  }
  std::sort(colours.begin(), colours.end(), [](const Colour &a, const Colour &b) {
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  colours.erase(std::unique(colours.begin(), colours.end(),
                            [](const Colour &a, const Colour &b) { return a.key == b.key; }),
                colours.end());
  // One character a pixel: a table of the 256.
  int direct[256];
  std::fill(direct, direct + 256, -1);
  if (cpp == 1)
    for (std::size_t i = 0; i < colours.size(); ++i) direct[colours[i].key] = int(i);

  const std::size_t width = v.width, height = v.height;
  const std::size_t row_length = width * cpp;
  // The rows are counted and measured before the picture is made, so that
  // its memory is never more than the file's own.
  Strings rows = strings;
  for (std::size_t y = 0; y < height; ++y) {
    if (!rows.next(line))
      return refuse(why, "XPM file has " + std::to_string(y) +
                             " whole pixel rows where its values line says " +
                             std::to_string(height));
    if (line.size() != row_length)
      return refuse(why, "XPM pixel row " + std::to_string(y + 1) + " is not " +
                             std::to_string(row_length) + " characters long");
  }
  image.pixels.reset(new (std::nothrow) unsigned char[width * height * 4]);
  if (!image.pixels) return refuse(why, "out of memory");
  image.width = int(width);
  image.height = int(height);
  for (std::size_t y = 0; y < height; ++y) {
    strings.next(line);
    unsigned char *out = image.pixels.get() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, out += 4) {
      const char *p = line.data() + x * cpp;
      int found = -1;
      if (cpp == 1) {
        found = direct[static_cast<unsigned char>(*p)];
      } else {
        const std::uint64_t key = key_of(p, cpp);
        const auto it =
            std::lower_bound(colours.begin(), colours.end(), key,
                             [](const Colour &c, std::uint64_t k) { return c.key < k; });
        if (it != colours.end() && it->key == key) found = int(it - colours.begin());
      }
      if (found < 0)
        return refuse(
            why, "XPM pixel row " + std::to_string(y + 1) + " has a pixel of no colour it defines");
      std::memcpy(out, colours[std::size_t(found)].rgba, 4);
    }
  }
  return true;
}

// The most of a file that is read when its head does not hold the values
// line (comments before it fill the first 1024 bytes): 64 MiB, less than the
// largest picture's text (2^29 pixels of up to 8 characters) and enough for
// any XPM that is drawn rather than made to be large.
constexpr Limit UNSEEN_VALUES_LIMIT = Limit(64) << 20;

// What the head of a file says of its values line.
enum class HeadValues { read, refused, past_the_head };

HeadValues head_values(const unsigned char *head, std::size_t size, Values &v) {
  if (!xpm_signature(head, size, nullptr)) return HeadValues::refused;
  Strings strings(head, size);
  std::string line;
  if (!strings.next(line) || !strings.ended()) return HeadValues::past_the_head;
  return values_line(line, v) ? HeadValues::read : HeadValues::refused;
}

}  // namespace

bool xpm_signature(const unsigned char *head, std::size_t size, const char *) {
  return starts_with(head, size, "/* XPM */") || starts_with(head, size, "! XPM2");
}

unsigned long long xpm_size_limit(const unsigned char *head, std::size_t size) {
  Values v;
  const HeadValues seen = head_values(head, size, v);
  if (seen == HeadValues::past_the_head) return UNSEEN_VALUES_LIMIT;
  if (seen == HeadValues::refused || v.chars_per_pixel > MAX_CHARS_PER_PIXEL ||
      !picture_fits(PictureBound::whole_rgba, v.width, v.height))
    return 0;
  // A colour line is its key and a few colour names; a pixel row its
  // characters, quotes and a comma. Comments may stand between them.
  const Limit line_allowance = 1024;
  const Limit colour_lines = mul_sat(v.colours, add_sat(v.chars_per_pixel, line_allowance));
  const Limit rows =
      mul_sat(v.height, add_sat(mul_sat(v.width, v.chars_per_pixel), line_allowance));
  return add_sat(add_sat(size, colour_lines), add_sat(rows, TRAILER_ALLOWANCE));
}

bool xpm_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  if (!xpm_signature(bytes, size, nullptr))
    return refuse(why, "not an XPM file (no \"/* XPM */\" or \"! XPM2\" at its start)");
  // No further than the size limit, so that a file gives the same result
  // whole or cut there.
  const std::size_t head = size < ByteSource::HEAD_BYTES ? size : ByteSource::HEAD_BYTES;
  const unsigned long long limit = xpm_size_limit(bytes, head);
  try {
    if (limit) return decode(bytes, limit < size ? std::size_t(limit) : size, image, why);
    // The head's values line refused: decoding the head says why.
    if (decode(bytes, head, image, why)) why = "XPM values line refused";
    return false;
  } catch (...) {
    return refuse(why, "out of memory");
  }
}

}  // namespace gu
