// The ICO/CUR decoder on icons written here: each depth against its texels,
// the AND mask, a 32-bit entry's alpha, PNG entries, which entry is read,
// and the files it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder_run.h"
#include "image/formats.h"
#include "test_support.h"

namespace {

using gut::Rgba;

std::string le16(unsigned v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
std::string le32(std::uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}

// A DIB entry of `bits`, rows bottom first as stored: `rows` are the pixel
// bytes of each row (unpadded), `mask` the AND mask's bits of each row.
std::string dib(int width, int height, unsigned bits, unsigned used, const std::string &palette,
                const std::vector<std::string> &rows, const std::vector<unsigned> &mask,
                unsigned compression = 0) {
  std::string out = le32(40) + le32(std::uint32_t(width)) + le32(std::uint32_t(2 * height)) +
                    le16(1) + le16(bits) + le32(compression) + le32(0) + le32(0) + le32(0) +
                    le32(used) + le32(0) + palette;
  for (const std::string &row : rows) out += row + std::string((4 - row.size() % 4) % 4, '\0');
  for (const unsigned m : mask) out += char(m) + std::string(3, '\0');  // up to 8 pixels a row
  return out;
}

struct Entry {
  unsigned colour_count;
  std::string data;
};

std::string icon(const std::vector<Entry> &entries, unsigned type = 1) {
  std::string out = le16(0) + le16(type) + le16(unsigned(entries.size()));
  std::uint32_t at = std::uint32_t(6 + 16 * entries.size());
  for (const Entry &e : entries) {
    out += std::string{char(16), char(16), char(e.colour_count), 0} + le16(1) + le16(32) +
           le32(std::uint32_t(e.data.size())) + le32(at);
    at += std::uint32_t(e.data.size());
  }
  for (const Entry &e : entries) out += e.data;
  return out;
}

std::string bgrx(const Rgba &c) {
  return {char(c.b), char(c.g), char(c.r), 0};
}

const Rgba CLEAR{0, 0, 0, 0};
const Rgba R{200, 10, 20, 255}, G{30, 210, 40, 255}, B{50, 60, 220, 255};

struct Case {
  const char *name;
  std::string file;
  int width, height;
  std::vector<Rgba> texels;  // top row first
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

std::vector<Case> cases() {
  const std::string pal = bgrx(R) + bgrx(G) + bgrx(B);
  // 3 x 2: top row R G B, bottom row B R G; the mask clears the top row's last
  // pixel (bit 0x20 of the top row, stored second).
  const std::vector<unsigned> mask = {0x00, 0x20};
  std::vector<Case> all;
  // 1 bit, the directory's count and the header's both 0: two colours.
  all.push_back({"1_bit_count_0",
                 icon({{0, dib(3, 2, 1, 0, bgrx(R) + bgrx(G), {"\x20", "\x40"}, mask)}}),
                 3,
                 2,
                 {R, G, CLEAR, R, R, G}});
  all.push_back({"4_bits",
                 icon({{3, dib(3, 2, 4, 3, pal, {std::string("\x20\x10", 2), "\x01\x20"}, mask)}}),
                 3,
                 2,
                 {R, G, CLEAR, B, R, G}});
  all.push_back(
      {"8_bits",
       icon({{0, dib(3, 2, 8, 3, pal,
                     {std::string("\x02\x00\x01", 3), std::string("\x00\x01\x02", 3)}, mask)}}),
       3,
       2,
       {R, G, CLEAR, B, R, G}});
  const auto bgr = [](const Rgba &c) { return std::string{char(c.b), char(c.g), char(c.r)}; };
  all.push_back({"24_bits",
                 icon({{0, dib(3, 2, 24, 0, "",
                               {bgr(B) + bgr(R) + bgr(G), bgr(R) + bgr(G) + bgr(B)}, mask)}}),
                 3,
                 2,
                 {R, G, CLEAR, B, R, G}});
  // 5-5-5: 31 is 255, 3 is 25.
  all.push_back({"16_bits",
                 icon({{0, dib(1, 1, 16, 0, "", {le16(31 << 10 | 3 << 5)}, {0})}}),
                 1,
                 1,
                 {{255, 25, 0, 255}}});
  // 32 bits: alpha as stored, the mask ignored (it clears every pixel here).
  const auto bgra = [](unsigned r, unsigned g, unsigned b, unsigned a) {
    return std::string{char(b), char(g), char(r), char(a)};
  };
  all.push_back(
      {"32_bits_alpha_as_stored",
       icon({{0, dib(2, 1, 32, 0, "", {bgra(78, 141, 192, 175) + bgra(1, 2, 3, 0)}, {0xC0})}}),
       2,
       1,
       {{78, 141, 192, 175}, {1, 2, 3, 0}}});
  // 32 bits whose alpha is all 0: no alpha, the mask decides.
  all.push_back(
      {"32_bits_without_alpha",
       icon({{0, dib(2, 1, 32, 0, "", {bgra(78, 141, 192, 0) + bgra(1, 2, 3, 0)}, {0x40})}}),
       2,
       1,
       {{78, 141, 192, 255}, CLEAR}});
  // A cursor is read as an icon.
  all.push_back({"cursor", icon({{0, dib(1, 1, 24, 0, "", {bgr(G)}, {0})}}, 2), 1, 1, {G}});
  // The first of the most colours (0 is 256): the second entry of three.
  const std::string one_r = dib(1, 1, 24, 0, "", {bgr(R)}, {0});
  const std::string one_g = dib(1, 1, 24, 0, "", {bgr(G)}, {0});
  const std::string one_b = dib(1, 1, 24, 0, "", {bgr(B)}, {0});
  all.push_back(
      {"first_of_the_most_colours", icon({{16, one_r}, {0, one_g}, {0, one_b}}), 1, 1, {G}});
  return all;
}

class IcoDecoder : public ::testing::TestWithParam<Case> {};

TEST_P(IcoDecoder, GivesTheTexelsOfItsEntry) {
  const Case &c = GetParam();
  const gut::Decoded d = gut::run_decoder(gu::ico_decode, c.file);
  ASSERT_TRUE(d.ok) << d.why;
  ASSERT_EQ(d.image.width, c.width);
  ASSERT_EQ(d.image.height, c.height);
  for (int i = 0; i < c.width * c.height; ++i)
    EXPECT_EQ(d.image.pixels[i], c.texels[i]) << "at " << i % c.width << "," << i / c.width;
}

INSTANTIATE_TEST_SUITE_P(Entries, IcoDecoder, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return info.param.name;
                         });

// PNG entries through the PNG decoder, chosen by the same rule by their
// colour count as stored; a directory that understates a DIB's size.
TEST(IcoDecoder, ReadsPngEntriesAndChoosesThemByTheSameRule) {
  gut::Image picture(2, 1);
  picture.at(0, 0) = {1, 2, 3, 4};
  picture.at(1, 0) = {250, 251, 252, 253};
  const std::string path = gut::scratch_path("entry.png");
  gut::write_png_rgba(path, picture);
  const std::string png = gut::read_file(path);
  const std::string red = dib(1, 1, 24, 0, "", {std::string{char(R.b), char(R.g), char(R.r)}}, {0});
  const struct {
    const char *what;
    std::string file;
    int width;
  } files[] = {
      {"png alone", icon({{0, png}}), 2},
      {"png of 0 colours after a dib of 16", icon({{16, red}, {0, png}}), 2},
      {"dib of 0 colours after a png of 16", icon({{16, png}, {0, red}}), 1},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(f.what);
    const gut::Decoded d = gut::run_decoder(gu::ico_decode, f.file);
    ASSERT_TRUE(d.ok) << d.why;
    ASSERT_EQ(d.image.width, f.width);
    if (f.width == 2) {
      EXPECT_EQ(d.image.at(0, 0), picture.at(0, 0));
      EXPECT_EQ(d.image.at(1, 0), picture.at(1, 0));
    } else {
      EXPECT_EQ(d.image.at(0, 0), R);
    }
  }
  // The directory's size 8 for a DIB of 48 bytes (files in use do this).
  std::string understated = icon({{0, red}});
  understated.replace(14, 4, le32(8));
  const gut::Decoded d = gut::run_decoder(gu::ico_decode, understated);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.at(0, 0), R);
}

TEST(IcoDecoder, RefusesWhatDoesNotFit) {
  const std::string pal = bgrx(R) + bgrx(G);
  const std::string good =
      icon({{0, dib(3, 2, 8, 2, pal, {std::string(3, '\0'), std::string(3, '\0')}, {0, 0})}});
  const struct {
    const char *what;
    std::string file;
    const char *message;
  } refused[] = {
      {"header cut short", good.substr(0, 4), "cut short inside its 6-byte header"},
      {"directory cut short", good.substr(0, 12), "cut short inside its directory"},
      {"image outside the file", std::string(good).replace(18, 4, le32(5000)), "outside the file"},
      {"index past the palette", icon({{0, dib(1, 1, 8, 2, pal, {"\x05"}, {0})}}),
       "colour index 5"},
      {"palette of 300 colours", icon({{0, dib(1, 1, 8, 300, pal, {"\x00"}, {0})}}), "300 colours"},
      {"2 bits a pixel", icon({{0, dib(1, 1, 2, 0, pal, {"\x00"}, {0})}}), "2 bits a pixel"},
      {"compressed", icon({{0, dib(1, 1, 8, 2, pal, {"\x00"}, {0}, 1)}}), "compressed"},
      {"cut inside its mask", good.substr(0, good.size() - 2), "cut short"},
      {"png entry cut short", icon({{0, std::string("\x89PNG\r\n\x1a\n", 8) + "rest"}}), "PNG"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    const gut::Decoded d = gut::run_decoder(gu::ico_decode, r.file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(r.message), std::string::npos) << d.why;
  }
}

}  // namespace
