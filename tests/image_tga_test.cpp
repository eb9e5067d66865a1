// The TGA decoder: each image type, depth and origin against its texels,
// the alpha rules (32-bit alpha always, 16-bit only where the extension
// area says so), 5-bit channels widened to 255, colour maps with a first
// entry, run-length packets across rows and past the picture, and the
// damaged files it refuses.
#include <gtest/gtest.h>

#include <cstdint>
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
std::string le32(unsigned v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// A TGA: header, colour map, pixels; with an extension area of the given
// attribute type and the TGA 2.0 footer when `attribute` >= 0.
std::string tga(int type, int bits, int descriptor, const std::string &pixels, int w, int h,
                const std::string &map = "", int map_bits = 0, int first = 0, int attribute = -1) {
  const int entries = map.empty() ? 0 : int(map.size()) / ((map_bits + 7) / 8);
  std::string s = bytes({0, map.empty() ? 0 : 1, type}) + le16(first) + le16(entries) +
                  char(map_bits) + le16(0) + le16(0) + le16(w) + le16(h) + char(bits) +
                  char(descriptor) + map + pixels;
  if (attribute >= 0) {
    const std::size_t at = s.size();
    std::string extension(495, '\0');
    extension[0] = char(495 & 0xFF), extension[1] = char(495 >> 8);
    extension[494] = char(attribute);
    s += extension + le32(unsigned(at)) + le32(0) + std::string("TRUEVISION-XFILE.", 17) + '\0';
  }
  return s;
}

// 2 x 2 stored B, G, R: red, green (the first stored row), blue, white.
const std::string BGR = bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255});
constexpr Rgba R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255};

std::vector<DecoderCase> cases() {
  return {
      // Origins: descriptor bit 5 top row first, bit 4 right to left.
      {"24-bit bottom-left", tga(2, 24, 0x00, BGR, 2, 2), 2, 2, {B, W, R, G}},
      {"24-bit top-left", tga(2, 24, 0x20, BGR, 2, 2), 2, 2, {R, G, B, W}},
      {"24-bit bottom-right", tga(2, 24, 0x10, BGR, 2, 2), 2, 2, {W, B, G, R}},
      {"24-bit top-right", tga(2, 24, 0x30, BGR, 2, 2), 2, 2, {G, R, W, B}},
      // 32 bits: the fourth byte is alpha even when the descriptor says no
      // alpha bits and the extension area says none (writers do both).
      {"32-bit, alpha bits 0, attribute type 0",
       tga(2, 32, 0x20, bytes({10, 20, 30, 40, 50, 60, 70, 0}), 2, 1, "", 0, 0, 0),
       2,
       1,
       {{30, 20, 10, 40}, {70, 60, 50, 0}}},
      // 16 bits: 5-bit channels scaled and rounded (1 -> 8, 16 -> 132, 31 ->
      // 255); the top bit is not alpha unless the extension area says so.
      {"16-bit, top bit ignored",
       tga(2, 16, 0x21, le16(0x7C1F) + le16(0x0421 | 0x8000) + le16(0x4210), 3, 1),
       3,
       1,
       {{255, 0, 255, 255}, {8, 8, 8, 255}, {132, 132, 132, 255}}},
      {"16-bit, alpha by attribute type 3",
       tga(2, 16, 0x21, le16(0x7C1F) + le16(0x83E0), 2, 1, "", 0, 0, 3),
       2,
       1,
       {{255, 0, 255, 0}, {0, 255, 0, 255}}},
      {"15-bit", tga(2, 15, 0x20, le16(0x801F) + le16(0x03E0), 2, 1), 2, 1, {B, G}},
      {"8-bit grey",
       tga(3, 8, 0x20, bytes({0, 128}), 2, 1),
       2,
       1,
       {{0, 0, 0, 255}, {128, 128, 128, 255}}},
      {"8-bit true colour, read as grey",
       tga(2, 8, 0x20, bytes({7, 9}), 2, 1),
       2,
       1,
       {{7, 7, 7, 255}, {9, 9, 9, 255}}},
      {"grey and alpha",
       tga(3, 16, 0x28, bytes({10, 20, 200, 0}), 2, 1),
       2,
       1,
       {{10, 10, 10, 20}, {200, 200, 200, 0}}},
      {"grey with a colour map it does not use",
       tga(3, 8, 0x20, bytes({7, 9}), 2, 1, bytes({1, 2, 3}), 24),
       2,
       1,
       {{7, 7, 7, 255}, {9, 9, 9, 255}}},
      // Colour maps: index i is entry i - first; 32-bit entries carry
      // alpha, 16-bit ones are opaque.
      {"24-bit map from entry 4",
       tga(1, 8, 0x20, bytes({5, 4, 6}), 3, 1, bytes({1, 2, 3, 5, 6, 7, 9, 10, 11}), 24, 4),
       3,
       1,
       {{7, 6, 5, 255}, {3, 2, 1, 255}, {11, 10, 9, 255}}},
      {"32-bit map",
       tga(1, 8, 0x28, bytes({1, 0}), 2, 1, bytes({1, 2, 3, 4, 5, 6, 7, 0}), 32),
       2,
       1,
       {{7, 6, 5, 0}, {3, 2, 1, 4}}},
      {"16-bit map",
       tga(1, 8, 0x21, bytes({0, 1}), 2, 1, le16(0x7C00) + le16(0x801F), 16),
       2,
       1,
       {R, B}},
      // Run-length packets: a run of 3 crossing into the second row, then
      // one raw pixel; a run longer than the picture is cut.
      {"packets across rows",
       tga(10, 24, 0x20, bytes({0x82, 0, 0, 255, 0x00, 255, 0, 0}), 2, 2),
       2,
       2,
       {R, R, R, B}},
      {"run past the picture", tga(10, 24, 0x20, bytes({0xFF, 0, 255, 0}), 2, 1), 2, 1, {G, G}},
      {"raw packet past the picture, its tail not in the file",
       tga(11, 8, 0x20, bytes({0x05, 1, 2}), 2, 1),
       2,
       1,
       {{1, 1, 1, 255}, {2, 2, 2, 255}}},
      // Entry 0, stored B, G, R = 255, 0, 0, is blue; the stored pixels go
      // right to left from the bottom row.
      {"run-length colour map, bottom right",
       tga(9, 8, 0x10, bytes({0x81, 0, 0x01, 1, 0}), 2, 2, bytes({255, 0, 0, 0, 0, 255}), 24),
       2,
       2,
       {B, R, B, B}},
      // Refused.
      {"header cut short", tga(2, 24, 0, BGR, 2, 2).substr(0, 17), 0, 0, {}, "18-byte header"},
      {"pixels cut short", tga(2, 24, 0, BGR, 2, 2).substr(0, 29), 0, 0, {}, "cut short"},
      {"packets cut short", tga(10, 24, 0, bytes({0x81, 1, 2, 3}), 2, 2), 0, 0, {}, "cut short"},
      {"colour map cut short",
       tga(1, 8, 0, "", 1, 1, bytes({1, 2, 3, 4, 5, 6}), 24).substr(0, 21),
       0,
       0,
       {},
       "cut short inside its colour map"},
      {"index past the map",
       tga(1, 8, 0, bytes({3}), 1, 1, bytes({1, 2, 3}), 24),
       0,
       0,
       {},
       "colour index 3 outside its colour map"},
      {"index below the first entry",
       tga(1, 8, 0, bytes({1}), 1, 1, bytes({1, 2, 3}), 24, 2),
       0,
       0,
       {},
       "colour index 1 outside its colour map (entries 2 to 2)"},
      {"colour-mapped without a map",
       tga(1, 8, 0, bytes({0}), 1, 1),
       0,
       0,
       {},
       "without a colour map"},
      {"map of 8-bit entries",
       tga(1, 8, 0, bytes({0}), 1, 1, bytes({1}), 8),
       0,
       0,
       {},
       "colour map of 8 bits an entry"},
      {"16-bit indices",
       tga(1, 16, 0, le16(0), 1, 1, bytes({1, 2, 3}), 24),
       0,
       0,
       {},
       "16 bits a pixel is not read"},
      {"image type 32", tga(32, 8, 0, bytes({0}), 1, 1), 0, 0, {}, "image type 32"},
      {"0 pixels wide", tga(2, 24, 0, "", 0, 1), 0, 0, {}, "0 x 1"},
      {"too large", tga(2, 32, 0, "", 65535, 65535), 0, 0, {}, "too large"},
  };
}

TEST(TgaDecoder, EachLayoutGivesItsTexelsAndDamageIsRefused) {
  for (const DecoderCase &c : cases())
    gut::check_decoder_case(gu::tga_decode, gu::tga_size_limit, c);
}

TEST(TgaDecoder, KnownByItsExtensionAlone) {
  EXPECT_TRUE(gu::tga_signature(nullptr, 0, "TGA"));
  EXPECT_TRUE(gu::tga_signature(nullptr, 0, "tga"));
  EXPECT_FALSE(gu::tga_signature(nullptr, 0, "tgz"));
  EXPECT_FALSE(gu::tga_signature(nullptr, 0, nullptr));
}

}  // namespace
