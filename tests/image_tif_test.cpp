// The TIFF decoder on small files libtiff writes here: each photometric and
// layout against the texels it must give (unassociated alpha straight, 16-bit
// samples rounded, every orientation applied), and the files it refuses.
#include <gtest/gtest.h>
#include <tiffio.h>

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

struct Spec {
  int width = 3, height = 2;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t bits = 8;
  std::uint16_t samples = 3;
  std::uint16_t extra = 0;  // 0: none, else EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false, planar = false, big = false;
  // Sample c of pixel (x, y), as stored.
  std::function<unsigned(int x, int y, int c)> sample;
  std::vector<std::uint16_t> colour_map;  // R..., G..., B... for a palette
};

// The file libtiff writes for `spec`, uncompressed, one strip a row or 16 x
// 16 tiles.
std::string tiff(const Spec &spec) {
  const std::string path = gut::scratch_path("fixture.tif");
  TIFF *tif = TIFFOpen(path.c_str(), spec.big ? "w8" : "w");
  EXPECT_NE(tif, nullptr);
  if (!tif) return "";
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               spec.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (spec.extra) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &spec.extra);
  if (!spec.colour_map.empty()) {
    const std::size_t n = spec.colour_map.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, &spec.colour_map[0], &spec.colour_map[n],
                 &spec.colour_map[2 * n]);
  }
  const int planes = spec.planar ? spec.samples : 1, per_pixel = spec.planar ? 1 : spec.samples;
  // Packs samples of the block (x0, y0, w x h) of plane p, rows padded to bytes.
  const auto pack = [&](int x0, int y0, int w, int h, int p) {
    std::vector<unsigned char> out;
    for (int y = y0; y < y0 + h; ++y) {
      unsigned bits = 0, held = 0;
      for (int x = x0; x < x0 + w; ++x)
        for (int c = 0; c < per_pixel; ++c) {
          const unsigned v = x < spec.width && y < spec.height ? spec.sample(x, y, p + c) : 0;
          if (spec.bits == 16) {
            const std::uint16_t word = std::uint16_t(v);
            const auto *b = reinterpret_cast<const unsigned char *>(&word);  // native, as libtiff
            out.push_back(b[0]), out.push_back(b[1]);
            continue;
          }
          bits = bits << spec.bits | v, held += spec.bits;
          if (held == 8) out.push_back((unsigned char)bits), bits = held = 0;
        }
      if (held) out.push_back((unsigned char)(bits << (8 - held)));
    }
    return out;
  };
  if (spec.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < spec.height; y += 16)
        for (int x = 0; x < spec.width; x += 16) {
          std::vector<unsigned char> tile = pack(x, y, 16, 16, p);
          TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, std::uint16_t(p)), tile.data(),
                               tmsize_t(tile.size()));
        }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < spec.height; ++y) {
        std::vector<unsigned char> row = pack(0, y, spec.width, 1, p);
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

unsigned channel(int x, int y, int c) {
  const Rgba &p = PICTURE[y][x];
  return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
}

struct Case {
  const char *name;
  Spec spec;
  Image expected;
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

Spec rgb(std::uint16_t samples, std::uint16_t extra) {
  Spec s;
  s.samples = samples, s.extra = extra, s.sample = channel;
  return s;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"rgb_8_bits", rgb(3, 0), picture(false)});
  // libtiff's reader alone gives 255,0,0,128 as 128,0,0,128.
  all.push_back({"unassociated_alpha_straight", rgb(4, EXTRASAMPLE_UNASSALPHA), picture(true)});
  // Associated alpha: the samples as stored.
  all.push_back({"associated_alpha_as_stored", rgb(4, EXTRASAMPLE_ASSOCALPHA), picture(true)});
  Spec tiles = rgb(4, EXTRASAMPLE_UNASSALPHA);
  tiles.tiled = true;
  all.push_back({"tiles_with_alpha", tiles, picture(true)});
  Spec big = rgb(3, 0);
  big.big = true;
  all.push_back({"bigtiff", big, picture(false)});
  // 16-bit grey to 8 bits: libtiff's reader takes the high byte.
  Spec grey16;
  grey16.photometric = PHOTOMETRIC_MINISBLACK, grey16.bits = 16, grey16.samples = 1;
  const unsigned words[2][3] = {{0x0000, 0x80FF, 0x8100}, {0xFFFF, 0x00FF, 0x0100}};
  grey16.sample = [words](int x, int y, int) { return words[y][x]; };
  Image grey16_out(3, 2);
  const std::uint8_t grey[2][3] = {{0, 128, 129}, {255, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) grey16_out.at(x, y) = {grey[y][x], grey[y][x], grey[y][x], 255};
  all.push_back({"grey_16_bits", grey16, grey16_out});
  // 16-bit colour to 8 bits, rounded: 0x807F is 128.5 - 1/514, 0x8080 128.5.
  Spec rgb16 = rgb(3, 0);
  rgb16.bits = 16;
  const unsigned colour_words[2][3] = {{0x0000, 0x807F, 0x8080}, {0xFFFF, 0x0080, 0x0081}};
  rgb16.sample = [colour_words](int x, int y, int) { return colour_words[y][x]; };
  Image rgb16_out(3, 2);
  const std::uint8_t rounded[2][3] = {{0, 128, 128}, {255, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      rgb16_out.at(x, y) = {rounded[y][x], rounded[y][x], rounded[y][x], 255};
  all.push_back({"rgb_16_bits_rounded", rgb16, rgb16_out});
  Spec rgba16 = rgb(4, EXTRASAMPLE_UNASSALPHA);
  rgba16.bits = 16;
  rgba16.sample = [](int x, int y, int c) { return channel(x, y, c) * 257; };
  all.push_back({"rgba_16_bits_straight", rgba16, picture(true)});
  // 1-bit white is zero: 1 0 1 / 0 1 1.
  Spec white;
  white.photometric = PHOTOMETRIC_MINISWHITE, white.bits = 1, white.samples = 1;
  white.sample = [](int x, int y, int) { return unsigned((x + y) % 2 == 0 || (x == 2)); };
  Image white_out(3, 2, gut::WHITE);
  white_out.at(0, 0) = white_out.at(2, 0) = white_out.at(1, 1) = white_out.at(2, 1) = gut::BLACK;
  all.push_back({"miniswhite_1_bit", white, white_out});
  // A 4-bit palette of 16-bit entries (c * 257 is c).
  Spec palette;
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
  Spec cmyk;
  cmyk.photometric = PHOTOMETRIC_SEPARATED, cmyk.samples = 4;
  const unsigned inks[2][3][4] = {{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}},
                                  {{0, 0, 255, 0}, {0, 0, 0, 255}, {255, 255, 255, 0}}};
  cmyk.sample = [inks](int x, int y, int c) { return inks[y][x][c]; };
  Image cmyk_out(3, 2);
  cmyk_out.at(0, 0) = gut::WHITE, cmyk_out.at(1, 0) = {0, 255, 255, 255};
  cmyk_out.at(2, 0) = {255, 0, 255, 255}, cmyk_out.at(0, 1) = {255, 255, 0, 255};
  cmyk_out.at(1, 1) = cmyk_out.at(2, 1) = gut::BLACK;
  all.push_back({"cmyk", cmyk, cmyk_out});
  return all;
}

class TifDecoder : public ::testing::TestWithParam<Case> {};

TEST_P(TifDecoder, GivesTheTexelsOfItsLayout) {
  const Case &c = GetParam();
  const gut::Decoded d = gut::run_decoder(gu::tif_decode, tiff(c.spec));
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
    Spec spec;
    spec.photometric = PHOTOMETRIC_MINISBLACK, spec.samples = 1, spec.orientation = orientation;
    spec.sample = [](int x, int y, int) { return unsigned(10 * (y * 3 + x + 1)); };
    const gut::Decoded d = gut::run_decoder(gu::tif_decode, tiff(spec));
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
  Spec wide = rgb(3, 0);
  wide.width = 32769, wide.height = 1;
  wide.sample = [](int, int, int) { return 7u; };
  const struct {
    const char *what;
    std::string file;
    const char *message;
  } refused[] = {
      {"header of another byte order", "XX*\0" + good.substr(4), "not a TIFF file"},
      {"header of version 41", good.substr(0, 2) + "\x29" + good.substr(3), "version 41"},
      {"cut inside its header", good.substr(0, 6), "cut short inside its header"},
      {"all but its header zeroed", good.substr(0, 12) + std::string(good.size() - 12, '\0'),
       "TIFF"},
      // libtiff reads on with strips or tag values missing.
      {"cut in half", good.substr(0, good.size() / 2), "TIFF"},
      {"cut by a byte", good.substr(0, good.size() - 1), "TIFF"},
      {"wider than 32768 pixels", tiff(wide), "too large"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    const gut::Decoded d = gut::run_decoder(gu::tif_decode, r.file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(r.message), std::string::npos) << d.why;
  }
}

}  // namespace
