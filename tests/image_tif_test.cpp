// The TIFF decoder on small files libtiff writes here: each photometric and
// layout against the texels it must give (unassociated alpha straight, 16-bit
// samples rounded, every orientation applied), and the files it refuses.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder_run.h"
#include "image/formats.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

struct Picture {
  int width = 3, height = 2;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t bits = 8;
  std::uint16_t format = SAMPLEFORMAT_UINT;  // or _INT, _IEEEFP
  std::uint16_t samples = 3;
  std::uint16_t extra = 0;  // 0: none, else EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false, planar = false, big = false;
  bool last_plane_unwritten = false;  // planar: its strips hold no bytes
  // Sample c of pixel (x, y), as stored (a signed or floating-point one
  // as its double).
  std::function<double(int x, int y, int c)> sample;
  std::vector<std::uint16_t> colour_map;  // R..., G..., B... for a palette
};

// The file libtiff writes for `picture`, uncompressed, one strip a row or 16 x
// 16 tiles.
std::string tiff(const Picture &picture) {
  const std::string path = gut::scratch_path("fixture.tif");
  TIFF *tif = TIFFOpen(path.c_str(), picture.big ? "w8" : "w");
  EXPECT_NE(tif, nullptr);
  if (!tif) return "";
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, picture.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, picture.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, picture.photometric);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, picture.orientation);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               picture.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, picture.format);
  if (picture.extra) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &picture.extra);
  if (!picture.colour_map.empty()) {
    const std::size_t n = picture.colour_map.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, &picture.colour_map[0], &picture.colour_map[n],
                 &picture.colour_map[2 * n]);
  }
  const int planes =
                (picture.planar ? picture.samples : 1) - (picture.last_plane_unwritten ? 1 : 0),
            per_pixel = picture.planar ? 1 : picture.samples;
  // Packs samples of the block (x0, y0, w x h) of plane p, rows padded to
  // bytes: up to 12 bits from the high bit, wider ones as native words.
  const auto pack = [&](int x0, int y0, int w, int h, int p) {
    std::vector<unsigned char> out;
    const auto native = [&out](const void *word, std::size_t n) {
      const auto *b = static_cast<const unsigned char *>(word);
      out.insert(out.end(), b, b + n);
    };
    for (int y = y0; y < y0 + h; ++y) {
      std::uint32_t bits = 0;
      int held = 0;
      for (int x = x0; x < x0 + w; ++x)
        for (int c = 0; c < per_pixel; ++c) {
          const double v =
              x < picture.width && y < picture.height ? picture.sample(x, y, p + c) : 0;
          if (picture.format == SAMPLEFORMAT_IEEEFP && picture.bits == 32) {
            const float f = float(v);
            native(&f, 4);
          } else if (picture.bits == 64) {
            native(&v, 8);
          } else if (picture.bits == 32) {
            const std::uint32_t word = picture.format == SAMPLEFORMAT_INT
                                           ? std::uint32_t(std::int32_t(v))
                                           : std::uint32_t(v);
            native(&word, 4);
          } else if (picture.bits == 16) {
            const std::uint16_t word = std::uint16_t(v);
            native(&word, 2);
          } else {
            bits = bits << picture.bits | unsigned(v), held += picture.bits;
            for (; held >= 8; held -= 8) out.push_back((unsigned char)(bits >> (held - 8)));
          }
        }
      if (held) out.push_back((unsigned char)(bits << (8 - held)));
    }
    return out;
  };
  if (picture.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < picture.height; y += 16)
        for (int x = 0; x < picture.width; x += 16) {
          std::vector<unsigned char> tile = pack(x, y, 16, 16, p);
          TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, std::uint16_t(p)), tile.data(),
                               tmsize_t(tile.size()));
        }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < picture.height; ++y) {
        std::vector<unsigned char> row = pack(0, y, picture.width, 1, p);
        TIFFWriteScanline(tif, row.data(), std::uint32_t(y), std::uint16_t(p));
      }
  }
  TIFFClose(tif);
  return gut::read_file(path);
}

// A 3 x 2 picture of distinct colours, the same at every depth.
const Rgba PICTURE[2][3] = {{{255, 0, 0, 255}, {0, 200, 0, 128}, {0, 0, 255, 1}},
                            {{10, 20, 30, 0}, {255, 255, 255, 254}, {128, 64, 32, 64}}};

Image picture(bool alpha) {
  Image image(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      image.at(x, y) = PICTURE[y][x];
      if (!alpha) image.at(x, y).a = 255;
    }
  return image;
}

double channel(int x, int y, int c) {
  const Rgba &p = PICTURE[y][x];
  return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
}

struct Case {
  const char *name;
  Picture picture;
  Image expected;
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

Picture rgb(std::uint16_t samples, std::uint16_t extra) {
  Picture s;
  s.samples = samples, s.extra = extra, s.sample = channel;
  return s;
}

// Grey (or RGB) samples the library reads itself, 3 x 2, and the texels
// they give.
struct SampleCase {
  const char *name;
  Picture picture;
  Image expected;
};

SampleCase grey_case(const char *name, std::uint16_t bits, std::uint16_t format,
                     const double (&stored)[2][3], const std::uint8_t (&shown)[2][3]) {
  SampleCase c{name, {}, Image(3, 2)};
  c.picture.photometric = PHOTOMETRIC_MINISBLACK, c.picture.samples = 1;
  c.picture.bits = bits, c.picture.format = format;
  c.picture.sample = [&stored](int x, int y, int) { return stored[y][x]; };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) c.expected.at(x, y) = {shown[y][x], shown[y][x], shown[y][x], 255};
  return c;
}

// 16-bit RGB with associated alpha, and the straight texels: (0, 0) from
// Pixelmator's file, whose high bytes would give 73,33,26; (1, 0) colour
// above its alpha; (0, 1) alpha 0.39 of 255: transparent.
const double RGBA16[2][3][4] = {
    {{2964, 1534, 1154, 9768}, {5000, 0, 0, 4000}, {65535, 0, 32768, 65535}},
    {{100, 100, 100, 100}, {30000, 15000, 0, 60000}, {0, 0, 0, 0}}};
const Rgba RGBA16_SHOWN[2][3] = {{{77, 40, 30, 38}, {255, 0, 0, 16}, {255, 0, 128, 255}},
                                 {{0, 0, 0, 0}, {128, 64, 0, 233}, {0, 0, 0, 0}}};

std::vector<SampleCase> sample_cases() {
  static const double twelve[2][3] = {{0, 4095, 2048}, {8, 9, 30}};
  static const std::uint8_t twelve_out[2][3] = {{0, 255, 128}, {0, 1, 2}};
  static const double unsigned32[2][3] = {{0, 4294967295.0, 2147483648.0},
                                          {16777215, 16777216, 2147483647}};
  static const std::uint8_t unsigned32_out[2][3] = {{0, 255, 128}, {1, 1, 127}};
  // Negatives are 0; the largest positive value full.
  static const double signed32[2][3] = {{-5, 2147483647, 1073741824}, {-2147483648.0, 0, 8421505}};
  static const std::uint8_t signed32_out[2][3] = {{0, 255, 128}, {0, 0, 1}};
  // Floating point on 0..1, clamped; NaN 0.
  static const double floats[2][3] = {{-1, 0, 0.5}, {1, 2, std::nan("")}};
  static const std::uint8_t floats_out[2][3] = {{0, 0, 128}, {255, 255, 0}};
  std::vector<SampleCase> all = {
      grey_case("grey_12_bits", 12, SAMPLEFORMAT_UINT, twelve, twelve_out),
      grey_case("grey_32_bits", 32, SAMPLEFORMAT_UINT, unsigned32, unsigned32_out),
      grey_case("grey_32_bits_signed", 32, SAMPLEFORMAT_INT, signed32, signed32_out),
      grey_case("grey_float_32_bits", 32, SAMPLEFORMAT_IEEEFP, floats, floats_out),
      grey_case("grey_float_64_bits", 64, SAMPLEFORMAT_IEEEFP, floats, floats_out),
  };
  SampleCase white =
      grey_case("miniswhite_float_64_bits", 64, SAMPLEFORMAT_IEEEFP, floats, floats_out);
  white.picture.photometric = PHOTOMETRIC_MINISWHITE;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      Rgba &p = white.expected.at(x, y);
      p.r = p.g = p.b = std::uint8_t(255 - floats_out[y][x]);
    }
  white.expected.at(2, 0) = {128, 128, 128, 255};  // 1 - 0.5
  white.expected.at(2, 1) = gut::WHITE;            // NaN is 0: white
  all.push_back(white);
  // RGB of 12 bits in tiles: samples of a pixel across bytes. 8 bits widened
  // by repeating the high nibble narrow back to themselves.
  SampleCase rgb12{"rgb_12_bits_tiled", {}, picture(false)};
  rgb12.picture.bits = 12, rgb12.picture.tiled = true;
  rgb12.picture.sample = [](int x, int y, int c) {
    const unsigned v = unsigned(channel(x, y, c));
    return double(v << 4 | v >> 4);
  };
  all.push_back(rgb12);
  Image rgba16_out(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) rgba16_out.at(x, y) = RGBA16_SHOWN[y][x];
  const char *names[3] = {"rgb_16_bits_associated_alpha", "rgb_16_bits_associated_alpha_planar",
                          "rgb_16_bits_associated_alpha_planar_tiles"};
  for (int layout = 0; layout < 3; ++layout) {
    SampleCase c{names[layout], {}, rgba16_out};
    c.picture.bits = 16, c.picture.samples = 4, c.picture.extra = EXTRASAMPLE_ASSOCALPHA;
    c.picture.planar = layout > 0, c.picture.tiled = layout == 2;
    c.picture.sample = [](int x, int y, int s) { return RGBA16[y][x][s]; };
    all.push_back(c);
  }
  // 8-bit associated alpha divided out too: 64/128 of 255 is 127.5.
  SampleCase rgba8{"rgb_8_bits_associated_alpha", {}, Image(3, 2, gut::BLACK)};
  rgba8.picture.samples = 4, rgba8.picture.extra = EXTRASAMPLE_ASSOCALPHA;
  rgba8.picture.sample = [](int x, int y, int c) {
    static const double px[4] = {64, 32, 0, 128};
    return x == 0 && y == 0 ? px[c] : c == 3 ? 255.0 : 0.0;
  };
  rgba8.expected.at(0, 0) = {128, 64, 0, 128};
  all.push_back(rgba8);
  return all;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"rgb_8_bits", rgb(3, 0), picture(false)});
  // libtiff's reader alone gives 255,0,0,128 as 128,0,0,128.
  all.push_back({"unassociated_alpha_straight", rgb(4, EXTRASAMPLE_UNASSALPHA), picture(true)});
  Picture tiles = rgb(4, EXTRASAMPLE_UNASSALPHA);
  tiles.tiled = true;
  all.push_back({"tiles_with_alpha", tiles, picture(true)});
  Picture big = rgb(3, 0);
  big.big = true;
  all.push_back({"bigtiff", big, picture(false)});
  // 16-bit grey to 8 bits, rounded: 0x8100 is 128.498, 0x8101 128.502
  // (libtiff's reader takes the high byte: 129 and 129, 0x0081 0).
  Picture grey16;
  grey16.photometric = PHOTOMETRIC_MINISBLACK, grey16.bits = 16, grey16.samples = 1;
  const unsigned words[2][3] = {{0x0000, 0x8100, 0x8101}, {0xFFFF, 0x0080, 0x0081}};
  grey16.sample = [words](int x, int y, int) { return words[y][x]; };
  Image grey16_out(3, 2);
  const std::uint8_t grey[2][3] = {{0, 128, 129}, {255, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) grey16_out.at(x, y) = {grey[y][x], grey[y][x], grey[y][x], 255};
  all.push_back({"grey_16_bits", grey16, grey16_out});
  // 16-bit colour to 8 bits, rounded: 0x807F is 128.5 - 1/514, 0x8080 128.5.
  Picture rgb16 = rgb(3, 0);
  rgb16.bits = 16;
  const unsigned colour_words[2][3] = {{0x0000, 0x807F, 0x8080}, {0xFFFF, 0x0080, 0x0081}};
  rgb16.sample = [colour_words](int x, int y, int) { return colour_words[y][x]; };
  Image rgb16_out(3, 2);
  const std::uint8_t rounded[2][3] = {{0, 128, 128}, {255, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      rgb16_out.at(x, y) = {rounded[y][x], rounded[y][x], rounded[y][x], 255};
  all.push_back({"rgb_16_bits_rounded", rgb16, rgb16_out});
  Picture rgba16 = rgb(4, EXTRASAMPLE_UNASSALPHA);
  rgba16.bits = 16;
  rgba16.sample = [](int x, int y, int c) { return channel(x, y, c) * 257; };
  rgba16.planar = true;
  all.push_back({"rgba_16_bits_straight", rgba16, picture(true)});
  // 1-bit white is zero: 1 0 1 / 0 1 1.
  Picture white;
  white.photometric = PHOTOMETRIC_MINISWHITE, white.bits = 1, white.samples = 1;
  white.sample = [](int x, int y, int) { return unsigned((x + y) % 2 == 0 || (x == 2)); };
  Image white_out(3, 2, gut::WHITE);
  white_out.at(0, 0) = white_out.at(2, 0) = white_out.at(1, 1) = white_out.at(2, 1) = gut::BLACK;
  all.push_back({"miniswhite_1_bit", white, white_out});
  // A 4-bit palette of 16-bit entries (c * 257 is c).
  Picture palette;
  palette.photometric = PHOTOMETRIC_PALETTE, palette.bits = 4, palette.samples = 1;
  palette.colour_map.assign(3 * 16, 0);
  for (int i = 0; i < 6; ++i) {
    const Rgba &p = PICTURE[i / 3][i % 3];
    palette.colour_map[i] = std::uint16_t(p.r * 257);
    palette.colour_map[16 + i] = std::uint16_t(p.g * 257);
    palette.colour_map[32 + i] = std::uint16_t(p.b * 257);
  }
  palette.sample = [](int x, int y, int) { return unsigned(y * 3 + x); };
  all.push_back({"palette_4_bits", palette, picture(false)});
  // Inks: none is white, full cyan leaves green and blue, full black is black.
  Picture cmyk;
  cmyk.photometric = PHOTOMETRIC_SEPARATED, cmyk.samples = 4;
  const unsigned inks[2][3][4] = {{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}},
                                  {{0, 0, 255, 0}, {0, 0, 0, 255}, {255, 255, 255, 0}}};
  cmyk.sample = [inks](int x, int y, int c) { return inks[y][x][c]; };
  Image cmyk_out(3, 2);
  cmyk_out.at(0, 0) = gut::WHITE, cmyk_out.at(1, 0) = {0, 255, 255, 255};
  cmyk_out.at(2, 0) = {255, 0, 255, 255}, cmyk_out.at(0, 1) = {255, 255, 0, 255};
  cmyk_out.at(1, 1) = cmyk_out.at(2, 1) = gut::BLACK;
  all.push_back({"cmyk", cmyk, cmyk_out});
  for (const SampleCase &c : sample_cases()) all.push_back({c.name, c.picture, c.expected});
  return all;
}

class TifDecoder : public ::testing::TestWithParam<Case> {};

TEST_P(TifDecoder, GivesTheTexelsOfItsLayout) {
  const Case &c = GetParam();
  const gut::Decoded d = gut::run_decoder(gu::tif_decode, tiff(c.picture));
  ASSERT_TRUE(d.ok) << d.why;
  ASSERT_EQ(d.image.width, c.expected.width);
  ASSERT_EQ(d.image.height, c.expected.height);
  for (int y = 0; y < c.expected.height; ++y)
    for (int x = 0; x < c.expected.width; ++x)
      EXPECT_EQ(d.image.at(x, y), c.expected.at(x, y)) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TifDecoder, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return info.param.name;
                         });

// The stored picture a b c / d e f, shown as each Orientation says.
TEST(TifDecoder, AppliesEveryOrientation) {
  const char *shown[9] = {"",         "abc/def",  "cba/fed",  "fed/cba", "def/abc",
                          "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    Picture picture;
    picture.photometric = PHOTOMETRIC_MINISBLACK, picture.samples = 1,
    picture.orientation = orientation;
    picture.sample = [](int x, int y, int) { return unsigned(10 * (y * 3 + x + 1)); };
    const gut::Decoded d = gut::run_decoder(gu::tif_decode, tiff(picture));
    ASSERT_TRUE(d.ok) << d.why;
    std::string got;
    for (int y = 0; y < d.image.height; ++y) {
      if (y) got += '/';
      for (int x = 0; x < d.image.width; ++x) got += char('a' + d.image.at(x, y).r / 10 - 1);
    }
    EXPECT_EQ(got, shown[orientation]);
  }
}

TEST(TifDecoder, RefusesWhatItCannotReadRight) {
  const std::string good = tiff(rgb(3, 0));
  Picture wide = rgb(3, 0);
  wide.width = 32769, wide.height = 1;
  wide.sample = [](int, int, int) { return 7u; };
  // libtiff's reader reads on without an alpha plane it does not use.
  Picture no_alpha_plane = rgb(4, EXTRASAMPLE_UNASSALPHA);
  no_alpha_plane.planar = no_alpha_plane.last_plane_unwritten = true;
  Picture half = rgb(3, 0);
  half.bits = 16, half.format = SAMPLEFORMAT_IEEEFP;
  const struct {
    const char *what;
    std::string file;
    const char *message;
  } refused[] = {
      {"header of another byte order", "XX*\0" + good.substr(4), "not a TIFF file"},
      // libtiff writes the machine's byte order ("II" or "MM"): the low byte
      // of the version is its third byte or its fourth.
      {"header of version 41",
       good[0] == 'I' ? good.substr(0, 2) + "\x29" + good.substr(3)
                      : good.substr(0, 3) + "\x29" + good.substr(4),
       "version 41"},
      {"cut inside its header", good.substr(0, 6), "cut short inside its header"},
      {"all but its header zeroed", good.substr(0, 12) + std::string(good.size() - 12, '\0'),
       "TIFF"},
      // libtiff reads on with strips or tag values missing.
      {"cut in half", good.substr(0, good.size() / 2), "TIFF"},
      {"cut by a byte", good.substr(0, good.size() - 1), "TIFF"},
      {"wider than 32768 pixels", tiff(wide), "too large"},
      {"a plane left out", tiff(no_alpha_plane), "holds no bytes"},
      {"16-bit floating point", tiff(half), "TIFF"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    const gut::Decoded d = gut::run_decoder(gu::tif_decode, r.file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(r.message), std::string::npos) << d.why;
  }
}

}  // namespace
