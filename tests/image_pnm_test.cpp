// The PNM decoder: P1 to P7 against their texels, samples of every maximum
// scaled and rounded (16-bit ones high byte first), comments wherever white
// space may be, PAM's tuple types, and the damaged files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_cases.h"
#include "image/formats.h"

namespace {

using gut::DecoderCase;
using gut::Rgba;

// The list sets the length, so a zero sample stays in the string, where a literal read as a C
// string would end at it. Values above 127 keep their bit pattern in char, signed or not: 0xB3
// goes in as the byte B3.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}
// 300 becomes the bytes 01 2C. The braces matter: they make a string of these two characters,
// while parentheses would choose the constructor that repeats one character a number of times.
std::string be16s(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s += std::string{char(v >> 8), char(v & 0xFF)};
  return s;
}
// The height is fixed at 1, so a caller appends w times depth samples, of two bytes each once max
// is above 255. A null type leaves the TUPLTYPE line out, and then the depth alone has to tell the
// kind of picture.
std::string pam(int w, int depth, int max, const char *type) {
  return "P7\n# a comment\nWIDTH " + std::to_string(w) + "\nHEIGHT 1\nDEPTH " +
         std::to_string(depth) + "\nMAXVAL " + std::to_string(max) +
         (type ? std::string("\nTUPLTYPE ") + type : std::string()) + "\nENDHDR\n";
}
// The casts are needed because braces refuse to narrow an int to a byte. Callers pass the value
// expected after scaling to 255, not the sample in the file.
Rgba grey(int v, int a = 255) {
  return {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), std::uint8_t(a)};
}

// In P1 and P4 a 1 is black, so it gives K; in the P5 and PAM cases of maximum 1 it is the
// brightest sample and gives W.
constexpr Rgba K{0, 0, 0, 255}, W{255, 255, 255, 255};

// Each case holds a name, the file, its width and height and its texels row by row. A refused one
// has 0 x 0, no texels and a piece of the expected message. The eight spaces after "1 2 3 4" keep
// that file longer than the 11 bytes six plain samples need, so its refusal comes from counting
// samples.
std::vector<DecoderCase> cases() {
  // A sample becomes v * 255 / maximum, rounded to nearest with halves up: 7 of 15 gives 119, 500
  // of 1000 is 127.5 and gives 128, 32767 of 65535 is just under 127.5 and gives 127. In the P4
  // case 0x7F ends row one: its top two bits are pixels 9 and 10, and its six low bits are
  // padding, set to 1 to show they are ignored.
  return {
      {"P1, comments, digits run together",
       "P1\n# c\n3 # c\n2\n0 1 0\n1#c\n10",
       3,
       2,
       {W, K, W, K, K, W}},
      // 10 pixels in 2 bytes a row, the first pixel the top bit.
      {"P4, width 10", "P4 10 2\n" + bytes({0xB3, 0x7F, 0x40, 0xC0}), 10, 2, {K, W, K, K, W, W, K,
                                                                              K, W, K, W, K, W, W,
                                                                              W, W, W, W, K, K}},
      {"P2, maxval 15, comments between samples",
       "P2\n3 1\n15\n0 # c\n 7 15\n",
       3,
       1,
       {grey(0), grey(119), grey(255)}},
      {"P3, maxval 1000",
       "P3 2 1 1000 0 500 1000 999 1 2\n",
       2,
       1,
       {{0, 128, 255, 255}, {255, 0, 1, 255}}},
      {"P5, maxval 300 (two bytes a sample)",
       "P5 3 1 300\n" + be16s({0, 150, 300}),
       3,
       1,
       {grey(0), grey(128), grey(255)}},
      {"P5, 16-bit",
       "P5 4 1 65535\n" + be16s({0, 32896, 32767, 65535}),
       4,
       1,
       {grey(0), grey(128), grey(127), grey(255)}},
      {"P5, maxval 1", "P5 2 1 1\n" + bytes({0, 1}), 2, 1, {K, W}},
      {"P6, maxval 3, comment in the header",
       "P6 1 # c\n1 3\n" + bytes({1, 2, 3}),
       1,
       1,
       {{85, 170, 255, 255}}},
      {"P6 and trailing bytes", "P6 1 1 255\n" + bytes({1, 2, 3, 9, 9}), 1, 1, {{1, 2, 3, 255}}},
      {"PAM RGB_ALPHA",
       pam(2, 4, 255, "RGB_ALPHA") + bytes({1, 2, 3, 4, 5, 6, 7, 0}),
       2,
       1,
       {{1, 2, 3, 4}, {5, 6, 7, 0}}},
      {"PAM GRAYSCALE_ALPHA, 16-bit",
       pam(2, 2, 65535, "GRAYSCALE_ALPHA") + be16s({2570, 65535, 51400, 0}),
       2,
       1,
       {grey(10), grey(200, 0)}},
      {"PAM BLACKANDWHITE", pam(2, 1, 1, "BLACKANDWHITE") + bytes({0, 1}), 2, 1, {K, W}},
      {"PAM GRAYSCALE", pam(1, 1, 255, "GRAYSCALE") + bytes({77}), 1, 1, {grey(77)}},
      {"PAM RGB, no tuple type",
       pam(1, 3, 255, nullptr) + bytes({9, 8, 7}),
       1,
       1,
       {{9, 8, 7, 255}}},
      // Refused.
      {"raw sample past the maximum",
       "P5 2 1 100\n" + bytes({50, 101}),
       0,
       0,
       {},
       "sample 101 past its maximum value 100"},
      {"plain sample past the maximum",
       "P2 2 1 15\n3 16\n",
       0,
       0,
       {},
       "sample 16 past its maximum value 15"},
      {"plain samples missing",
       "P2 3 2 255\n1 2 3 4" + std::string(8, ' '),
       0,
       0,
       {},
       "cut short after 4 of its 6"},
      {"plain sample not a number", "P3 1 1 255\n1 x 3\n", 0, 0, {}, "where its sample should be"},
      {"P1 pixel of 2", "P1 2 1\n0 2\n", 0, 0, {}, "neither 0 nor 1"},
      {"raw pixels cut short", "P6 2 1 255\n" + bytes({1, 2, 3, 4}), 0, 0, {}, "cut short"},
      {"16-bit pixels cut short", "P5 2 1 256\n" + bytes({1, 2, 3}), 0, 0, {}, "cut short"},
      {"maxval 0", "P5 1 1 0\n" + bytes({0}), 0, 0, {}, "maximum sample value 0"},
      {"maxval 65536", "P5 1 1 65536\n" + bytes({0, 0}), 0, 0, {}, "maximum sample value 65536"},
      {"0 pixels high", "P5 1 0 255\n", 0, 0, {}, "1 x 0"},
      {"too large", "P5 40000 1 255\n", 0, 0, {}, "too large"},
      {"a number past 2^31", "P5 99999999999 1 255\n", 0, 0, {}, "too large"},
      {"header not ended by white space",
       "P5 1 1 255#" + bytes({0}),
       0,
       0,
       {},
       "not ended by white space"},
      {"PAM without MAXVAL",
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\n" + bytes({0}),
       0,
       0,
       {},
       "without its WIDTH, HEIGHT, DEPTH or MAXVAL"},
      {"PAM depth its tuple type has not",
       pam(1, 3, 255, "GRAYSCALE") + bytes({1, 2, 3}),
       0,
       0,
       {},
       "depth 3 and tuple type GRAYSCALE"},
      {"PAM unknown tuple type",
       pam(1, 1, 255, "CMYK") + bytes({1}),
       0,
       0,
       {},
       "tuple type \"CMYK\""},
      {"header longer than the head",
       "P5 1 1 #" + std::string(2000, 'c') + "\n255\n" + bytes({0}),
       0,
       0,
       {},
       "header longer than 1024 bytes"},
  };
}

TEST(PnmDecoder, EachKindGivesItsTexelsAndDamageIsRefused) {
  for (const DecoderCase &c : cases())
    gut::check_decoder_case(gu::pnm_decode, gu::pnm_size_limit, c);
}

// P1 to P6 then white space or a comment; P7 on a line of its own, so that
// an XV thumbnail ("P7 332") is not taken for a PAM.
TEST(PnmDecoder, SignatureLeavesXvThumbnailsAlone) {
  // The length passed is the string's own, so "P6" offers two bytes and no third to judge by.
  const auto says = [](const std::string &head) {
    return gu::pnm_signature(reinterpret_cast<const unsigned char *>(head.data()), head.size(),
                             nullptr);
  };
  for (const char *head : {"P1\n", "P2 ", "P3\t", "P4#", "P5\r", "P6\n", "P7\n"})
    EXPECT_TRUE(says(head)) << head;
  // "P0" and "P8" lie just outside the known digits, and "P61" has a digit where a separator must
  // stand.
  for (const char *head : {"P7 332\n", "P0\n", "P8\n", "P61", "p6\n", "P6"})
    EXPECT_FALSE(says(head)) << head;
}

}  // namespace
