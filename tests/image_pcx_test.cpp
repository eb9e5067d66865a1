// The PCX decoder: each bits-and-planes layout against its texels, widths
// that are not a multiple of 8 (the first pixel the top bit), rows padded
// past the width, runs across planes and rows, the palettes (header, the
// default when it is empty, the 256 colours at the end or grey), and the
// damaged files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_cases.h"
#include "image/formats.h"

namespace {

using gut::DecoderCase;
using gut::Rgba;

std::string le16(unsigned v) {
  return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)};
}
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// The header palette: entry i is 10 + 3i, 11 + 3i, 12 + 3i.
std::string header_palette() {
  std::string s;
  for (int i = 0; i < 48; ++i) s += char(10 + i);
  return s;
}
Rgba entry(int i) {
  return {std::uint8_t(10 + 3 * i), std::uint8_t(11 + 3 * i), std::uint8_t(12 + 3 * i), 255};
}

std::string pcx(int version, int bits, int planes, int w, int h, int bytes_per_line,
                const std::string &data, bool run_length = false,
                const std::string &palette = header_palette()) {
  std::string s = bytes({10, version, run_length ? 1 : 0, bits}) + le16(0) + le16(0) +
                  le16(unsigned(w - 1)) + le16(unsigned(h - 1)) + le16(72) + le16(72) + palette +
                  '\0' + char(planes) + le16(unsigned(bytes_per_line)) + le16(1) +
                  std::string(58, '\0');
  return s + data;
}

// A 256-colour palette at the end: entry i is i, 255 - i, 7.
std::string vga_palette() {
  std::string s = "\x0c";
  for (int i = 0; i < 256; ++i) s += bytes({i, 255 - i, 7});
  return s;
}

constexpr Rgba K{0, 0, 0, 255}, W{255, 255, 255, 255};

std::vector<DecoderCase> cases() {
  return {
      // 10 pixels in 2 bytes a row: the last byte's top two bits are
      // pixels 8 and 9, its other bits padding; 1 white.
      {"1 bit, width 10",
       pcx(5, 1, 1, 10, 1, 2, bytes({0xB3, 0x7F})),
       10,
       1,
       {W, K, W, W, K, K, W, W, K, W}},
      // Plane 0 the lowest bit; a padding byte after each plane.
      {"1 bit in 4 planes, padded",
       pcx(5, 1, 4, 3, 1, 2, bytes({0xA0, 0xFF, 0x60, 0xFF, 0x20, 0xFF, 0xE0, 0xFF})),
       3,
       1,
       {entry(9), entry(10), entry(15)}},
      {"1 bit in 2 planes, version 2",
       pcx(2, 1, 2, 3, 1, 1, bytes({0xA0, 0x60})),
       3,
       1,
       {entry(1), entry(2), entry(3)}},
      {"1 bit in 3 planes, empty palette: the default",
       pcx(3, 1, 3, 3, 1, 1, bytes({0xA0, 0x60, 0x20}), false, std::string(48, '\0')),
       3,
       1,
       {{0, 0, 170, 255}, {0, 170, 0, 255}, {170, 170, 170, 255}}},
      {"2 bits packed",
       pcx(5, 2, 1, 5, 1, 2, bytes({0x1B, 0x80})),
       5,
       1,
       {entry(0), entry(1), entry(2), entry(3), entry(2)}},
      {"4 bits packed, version 0",
       pcx(0, 4, 1, 3, 1, 2, bytes({0x1F, 0x5F})),
       3,
       1,
       {entry(1), entry(15), entry(5)}},
      {"8 bits, palette at the end",
       pcx(5, 8, 1, 3, 1, 4, bytes({0, 1, 200, 99}) + vga_palette()),
       3,
       1,
       {{0, 255, 7, 255}, {1, 254, 7, 255}, {200, 55, 7, 255}}},
      {"8 bits without a palette: grey",
       pcx(5, 8, 1, 2, 1, 2, bytes({9, 200})),
       2,
       1,
       {{9, 9, 9, 255}, {200, 200, 200, 255}}},
      // 24 bits, 3 pixels in rows of 4 bytes a plane: the padding is not
      // shown.
      {"24 bits, padded rows",
       pcx(5, 8, 3, 3, 2, 4, bytes({1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0,
                                    10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0})),
       3,
       2,
       {{1, 4, 7, 255},
        {2, 5, 8, 255},
        {3, 6, 9, 255},
        {10, 13, 16, 255},
        {11, 14, 17, 255},
        {12, 15, 18, 255}}},
      // A run of 4 red bytes crossing into green, a run of 0xC5 (stored as
      // a run of 1), a run crossing into the next row.
      {"24 bits, runs across planes and rows",
       pcx(5, 8, 3, 2, 2, 2, bytes({0xC3, 1, 0xC1, 0xC5, 0xC3, 9, 0xC5, 7}), true),
       2,
       2,
       {{1, 1, 9, 255}, {1, 0xC5, 9, 255}, {9, 7, 7, 255}, {7, 7, 7, 255}}},
      // Refused.
      {"header cut short", pcx(5, 8, 3, 1, 1, 1, "").substr(0, 100), 0, 0, {}, "128-byte header"},
      {"rows cut short", pcx(5, 8, 3, 2, 2, 2, bytes({1, 2, 3, 4, 5})), 0, 0, {}, "cut short"},
      {"runs cut short",
       pcx(5, 8, 1, 2, 2, 2, bytes({0xC3, 1}), true),
       0,
       0,
       {},
       "cut short in row 1"},
      {"rows too short for the width",
       pcx(5, 8, 3, 5, 1, 4, std::string(12, '\0')),
       0,
       0,
       {},
       "rows of 4 bytes a plane are too short for 5 pixels"},
      {"8 bits in 2 planes",
       pcx(5, 8, 2, 1, 1, 1, bytes({1, 2})),
       0,
       0,
       {},
       "8 bits a pixel in 2 planes"},
      {"encoding 2",
       pcx(5, 8, 1, 1, 1, 1, bytes({1})).replace(2, 1, "\x02"),
       0,
       0,
       {},
       "encoding 2"},
      {"last column before the first",
       pcx(5, 8, 1, 1, 1, 1, "").replace(4, 2, le16(5)),
       0,
       0,
       {},
       "from column 5 to 0"},
      {"too large", pcx(5, 8, 1, 40000, 1, 40000, ""), 0, 0, {}, "too large"},
  };
}

TEST(PcxDecoder, EachLayoutGivesItsTexelsAndDamageIsRefused) {
  for (const DecoderCase &c : cases())
    gut::check_decoder_case(gu::pcx_decode, gu::pcx_size_limit, c);
}

TEST(PcxDecoder, SignatureTakesEveryVersionAndNoOther) {
  for (int version : {0, 2, 3, 4, 5}) {
    const std::string head = pcx(version, 8, 1, 1, 1, 1, "");
    EXPECT_TRUE(gu::pcx_signature(reinterpret_cast<const unsigned char *>(head.data()), head.size(),
                                  nullptr))
        << version;
  }
  for (int version : {1, 6}) {
    const std::string head = pcx(version, 8, 1, 1, 1, 1, "");
    EXPECT_FALSE(gu::pcx_signature(reinterpret_cast<const unsigned char *>(head.data()),
                                   head.size(), nullptr))
        << version;
  }
}

}  // namespace
