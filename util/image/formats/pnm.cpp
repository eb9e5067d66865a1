// PNM files decoded whole into RGBA: P1 to P6 (bitmaps, grey maps and
// pixmaps, plain or raw) and P7 (PAM of the tuple types BLACKANDWHITE,
// GRAYSCALE, GRAYSCALE_ALPHA, RGB and RGB_ALPHA), of any maximum value from
// 1 to 65535 (raw samples of two bytes, high byte first, from 256 on).
//
// Gives:
// - samples scaled from 0..maxval to 0..255 and rounded to the nearest
//   (a 16-bit sample v gives v / 257 rounded, 31 of 31 gives 255);
// - a bitmap's (P1, P4) 1 black and 0 white; PAM's BLACKANDWHITE 1 white;
// - alpha as stored (scaled) where a PAM has it, every other pixel opaque;
// - "#" comments, to the end of their line, wherever white space may stand
//   in a header (and between a plain file's samples); a PAM without a
//   TUPLTYPE is known by its depth. The first image of a file that holds
//   several.
//
// Refuses: other magic numbers; a header whose numbers are missing, not
// numbers or past 2^31; a picture of 0 pixels on a side, more than 32768 on
// a side or more than 2^31 bytes of RGBA; a maximum value of 0 or past
// 65535; a PAM header without WIDTH, HEIGHT, DEPTH or MAXVAL, with an
// unknown tuple type, or a depth its tuple type does not have; a header
// longer than 1024 bytes; a sample past the maximum value (plain or raw); a
// plain sample that is not a number, or a bitmap's that is not 0 or 1;
// pixels that the file cuts short, or a plain file shorter than its samples'
// fewest bytes (a space and a digit each, a digit each for a bitmap).
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/byte_source.h"
#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

// The kinds of file, by their magic number's digit.
struct Kind {
  char digit;
  bool plain;         // samples as decimal text
  bool bitmap;        // a bit a pixel, 1 black
  unsigned channels;  // 0: from the PAM header
};
constexpr Kind KINDS[] = {
    {'1', true, true, 1},   {'2', true, false, 1},  {'3', true, false, 3},  {'4', false, true, 1},
    {'5', false, false, 1}, {'6', false, false, 3}, {'7', false, false, 0},
};

// PAM's tuple types: their depth, and whether the last channel is alpha.
struct TupleType {
  const char *name;
  unsigned depth;
  bool alpha;
};
constexpr TupleType TUPLE_TYPES[] = {
    {"BLACKANDWHITE", 1, false}, {"GRAYSCALE", 1, false}, {"GRAYSCALE_ALPHA", 2, true},
    {"RGB", 3, false},           {"RGB_ALPHA", 4, true},
};

constexpr unsigned long MAX_NUMBER = 1ul << 31;

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Skips white space and "#" comments.
void skip_space(const unsigned char *bytes, std::size_t size, std::size_t &at) {
  while (at < size) {
    if (bytes[at] == '#')
      while (at < size && bytes[at] != '\n' && bytes[at] != '\r') ++at;
    else if (is_space(bytes[at]))
      ++at;
    else
      return;
  }
}

// A decimal number after white space and comments; false with `why` when
// there is none, or it is past MAX_NUMBER.
bool read_number(const unsigned char *bytes, std::size_t size, std::size_t &at,
                 unsigned long &value, const char *what, std::string &why) {
  skip_space(bytes, size, at);
  if (at >= size)
    return refuse(why, std::string("PNM file cut short where its ") + what + " should be");
  if (!is_digit(bytes[at]))
    return refuse(why, std::string("PNM file has a byte ") + std::to_string(unsigned(bytes[at])) +
                           " where its " + what + " should be");
  value = 0;
  while (at < size && is_digit(bytes[at])) {
    value = value * 10 + (bytes[at++] - '0');
    if (value > MAX_NUMBER) return refuse(why, std::string("PNM ") + what + " too large");
  }
  return true;
}

struct Pnm {
  const Kind *kind = nullptr;
  unsigned long width = 0, height = 0, max = 1;
  unsigned channels = 0;
  bool alpha = false;
  std::size_t pixels_at = 0;
};

// A PAM header's lines after "P7": "NAME value", comments, up to ENDHDR.
bool parse_pam(const unsigned char *bytes, std::size_t size, std::size_t at, Pnm &pnm,
               std::string &why) {
  bool have_width = false, have_height = false, have_depth = false, have_max = false;
  const TupleType *type = nullptr;
  std::string type_name;
  unsigned long depth = 0;
  for (;;) {
    skip_space(bytes, size, at);
    std::size_t end = at;
    while (end < size && !is_space(bytes[end])) ++end;
    if (end >= size) return refuse(why, "PAM header cut short before its ENDHDR");
    const std::string word(reinterpret_cast<const char *>(bytes + at), end - at);
    at = end;
    if (word == "ENDHDR") {
      while (at < size && bytes[at] != '\n') ++at;
      if (at >= size) return refuse(why, "PAM header cut short before its ENDHDR");
      ++at;
      break;
    }
    if (word == "TUPLTYPE") {
      while (at < size && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
      end = at;
      while (end < size && !is_space(bytes[end])) ++end;
      type_name.assign(reinterpret_cast<const char *>(bytes + at), end - at);
      at = end;
      type = nullptr;
      for (const TupleType &t : TUPLE_TYPES)
        if (type_name == t.name) type = &t;
      if (!type)
        return refuse(why, "PAM tuple type \"" + type_name.substr(0, 32) + "\" is not read");
      continue;
    }
    unsigned long *field = word == "WIDTH"    ? (have_width = true, &pnm.width)
                           : word == "HEIGHT" ? (have_height = true, &pnm.height)
                           : word == "DEPTH"  ? (have_depth = true, &depth)
                           : word == "MAXVAL" ? (have_max = true, &pnm.max)
                                              : nullptr;
    if (!field) return refuse(why, "PAM header line \"" + word.substr(0, 32) + "\" is unknown");
    if (!read_number(bytes, size, at, *field, "PAM header number", why)) return false;
  }
  if (!have_width || !have_height || !have_depth || !have_max)
    return refuse(why, "PAM header without its WIDTH, HEIGHT, DEPTH or MAXVAL");
  if (!type)
    for (const TupleType &t : TUPLE_TYPES)
      if (t.depth == depth && !type && std::strcmp(t.name, "BLACKANDWHITE") != 0) type = &t;
  if (!type || type->depth != depth)
    return refuse(why, "PAM of depth " + std::to_string(depth) +
                           (type_name.empty() ? "" : " and tuple type " + type_name) +
                           " is not read");
  pnm.channels = unsigned(depth);
  pnm.alpha = type->alpha;
  pnm.pixels_at = at;
  return true;
}

bool parse_header(const unsigned char *bytes, std::size_t size, Pnm &pnm, std::string &why) {
  if (size < 2 || bytes[0] != 'P') return refuse(why, "not a PNM file (no P1 to P7 at its start)");
  for (const Kind &k : KINDS)
    if (k.digit == char(bytes[1])) pnm.kind = &k;
  if (!pnm.kind) return refuse(why, "not a PNM file (no P1 to P7 at its start)");
  std::size_t at = 2;
  if (pnm.kind->digit == '7') {
    if (!parse_pam(bytes, size, at, pnm, why)) return false;
  } else {
    if (!read_number(bytes, size, at, pnm.width, "width", why) ||
        !read_number(bytes, size, at, pnm.height, "height", why))
      return false;
    if (!pnm.kind->bitmap && !read_number(bytes, size, at, pnm.max, "maximum value", why))
      return false;
    pnm.channels = pnm.kind->channels;
    // One white space byte ends a raw file's header.
    if (!pnm.kind->plain) {
      if (at >= size) return refuse(why, "PNM file cut short after its header");
      if (!is_space(bytes[at])) return refuse(why, "PNM header not ended by white space");
      ++at;
    }
    pnm.pixels_at = at;
  }
  if (pnm.width == 0 || pnm.height == 0)
    return refuse(why, "PNM image of " + std::to_string(pnm.width) + " x " +
                           std::to_string(pnm.height) + " pixels");
  if (!picture_fits(PictureBound::whole_rgba, pnm.width, pnm.height))
    return refuse(why, "PNM image of " + std::to_string(pnm.width) + " x " +
                           std::to_string(pnm.height) + " pixels: too large");
  if (pnm.max == 0 || pnm.max > 65535)
    return refuse(why,
                  "PNM maximum sample value " + std::to_string(pnm.max) + " (1 to 65535 are read)");
  return true;
}

// The header is read from the head alone, as the size limit reads it.
bool parse_head(const unsigned char *bytes, std::size_t size, Pnm &pnm, std::string &why) {
  const std::size_t head = size < ByteSource::HEAD_BYTES ? size : ByteSource::HEAD_BYTES;
  if (!parse_header(bytes, head, pnm, why)) {
    if (head < size && why.find("cut short") != std::string::npos)
      why = "PNM header longer than " + std::to_string(head) + " bytes";
    return false;
  }
  return true;
}

Limit raw_bytes(const Pnm &pnm) {
  if (pnm.kind->bitmap) return Limit(pnm.width + 7) / 8 * pnm.height;
  const Limit samples = Limit(pnm.width) * pnm.height * pnm.channels;
  return samples * (pnm.max > 255 ? 2 : 1);
}

// The header and the raw pixels; for plain ones, a sample's digits and
// white space at 8 bytes, and room for comments.
unsigned long long size_limit(const Pnm &pnm) {
  if (!pnm.kind->plain) return add_sat(pnm.pixels_at, raw_bytes(pnm));
  const Limit samples = Limit(pnm.width) * pnm.height * pnm.channels;
  return add_sat(pnm.pixels_at, add_sat(mul_sat(samples, 8), TRAILER_ALLOWANCE));
}

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  Pnm pnm;
  if (!parse_head(bytes, size, pnm, why)) return false;
  const unsigned long long limit = size_limit(pnm);
  if (limit < size) size = std::size_t(limit);
  const Kind &kind = *pnm.kind;
  if (!kind.plain && raw_bytes(pnm) > size - pnm.pixels_at)
    return refuse(why, "PNM file cut short: its pixels need " + std::to_string(raw_bytes(pnm)) +
                           " bytes, " + std::to_string(size - pnm.pixels_at) +
                           " follow the header");

  const std::size_t width = pnm.width, height = pnm.height, count = width * height;
  const unsigned channels = pnm.channels;
  const unsigned long max = pnm.max;
  // A plain sample is a digit after white space (the header's last number
  // ends in a digit), a plain bitmap's a digit at least: a file shorter than
  // that cannot fill its picture, and is refused before the picture's
  // memory is taken.
  if (kind.plain) {
    const Limit samples = Limit(count) * channels;
    const Limit least = add_sat(pnm.pixels_at, kind.bitmap ? samples : mul_sat(samples, 2));
    if (least > size)
      return refuse(why, "PNM file cut short: it claims " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels, which needs at least " +
                             std::to_string(least) + " bytes; the file has " +
                             std::to_string(size));
  }
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[count * 4]);
  if (!pixels) return refuse(why, "out of memory");

  // 0..max to 0..255, rounded.
  unsigned char table[256];
  for (unsigned long v = 0; v < 256 && v <= max; ++v)
    table[v] = (unsigned char)((v * 255 + max / 2) / max);
  auto scale = [&](unsigned long v) {
    return v < 256 ? table[v] : (unsigned char)((v * 255 + max / 2) / max);
  };

  std::size_t at = pnm.pixels_at;
  // The next sample; false with `why` when it is missing or past the maximum.
  std::size_t sample_number = 0;
  auto next = [&](unsigned long &v) {
    ++sample_number;
    if (kind.plain) {
      if (kind.bitmap) {
        skip_space(bytes, size, at);
        if (at >= size || (bytes[at] != '0' && bytes[at] != '1'))
          return refuse(why, at >= size
                                 ? "PNM file cut short after " + std::to_string(sample_number - 1) +
                                       " of its " + std::to_string(count) + " pixels"
                                 : "PBM pixel that is neither 0 nor 1");
        v = bytes[at++] - '0';
        return true;
      }
      if (!read_number(bytes, size, at, v, "sample", why)) {
        if (at >= size)
          why = "PNM file cut short after " + std::to_string(sample_number - 1) + " of its " +
                std::to_string(count * channels) + " samples";
        return false;
      }
    } else if (max > 255) {
      v = be16(bytes + at);
      at += 2;
    } else {
      v = bytes[at++];
    }
    if (v > max)
      return refuse(why, "PNM sample " + std::to_string(v) + " past its maximum value " +
                             std::to_string(max));
    return true;
  };

  unsigned char *d = pixels.get();
  if (kind.bitmap && !kind.plain) {
    for (std::size_t y = 0; y < height; ++y, at += (width + 7) / 8)
      for (std::size_t x = 0; x < width; ++x, d += 4) {
        d[0] = d[1] = d[2] = (bytes[at + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        d[3] = 255;
      }
  } else {
    const bool bitmap = kind.bitmap;
    for (std::size_t n = 0; n < count; ++n, d += 4) {
      unsigned long v[4] = {0, 0, 0, 0};
      for (unsigned c = 0; c < channels; ++c)
        if (!next(v[c])) return false;
      if (bitmap) {
        d[0] = d[1] = d[2] = v[0] ? 0 : 255;
        d[3] = 255;
        continue;
      }
      const unsigned colours = pnm.alpha ? channels - 1 : channels;
      if (colours == 1) {
        d[0] = d[1] = d[2] = scale(v[0]);
      } else {
        d[0] = scale(v[0]), d[1] = scale(v[1]), d[2] = scale(v[2]);
      }
      d[3] = pnm.alpha ? scale(v[colours]) : 255;
    }
  }
  image.width = int(width);
  image.height = int(height);
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace

// P1 to P6 and a digit; P7 on a line of its own (an XV thumbnail is "P7 332").
bool pnm_signature(const unsigned char *head, std::size_t size, const char *) {
  if (size < 3 || head[0] != 'P') return false;
  if (head[1] == '7') return head[2] == '\n' || head[2] == '\r';
  return head[1] >= '1' && head[1] <= '6' && (is_space(head[2]) || head[2] == '#');
}

bool pnm_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

unsigned long long pnm_size_limit(const unsigned char *head, std::size_t size) {
  try {
    Pnm pnm;
    std::string why;
    return parse_head(head, size, pnm, why) ? size_limit(pnm) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace gu
