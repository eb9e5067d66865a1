// The LBM decoder: each layout (ILBM of 1 to 8 planes, EHB, HAM6, HAM8, 24
// and 32 planes, the two kinds of mask, PBM at odd widths, uncompressed and
// ByteRun1) against its texels, from small files written here; damaged
// files refused with what is wrong; every cut of a file refused; and the
// reader gives a picture of a width no multiple of 16 at its own size.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder_run.h"
#include "image/formats.h"
#include "image/reader.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

// Runs `lbm_decode` over the bytes in memory. `ok` has to be checked before the picture is used;
// after a refusal `why` holds the reason.
gut::Decoded decode(const std::string &bytes) {
  return gut::run_decoder(gu::lbm_decode, bytes);
}

// ---- A small LBM writer ------------------------------------------------------

std::string be16(unsigned v) {
  // High byte first. Bits above the low 16 are dropped, so 32769 becomes 0x80 0x01.
  return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}
std::string be32(std::uint32_t v) {
  return be16(v >> 16) + be16(v & 0xFFFF);
}
std::string chunk(const char *id, const std::string &data) {
  // The length field counts the data alone, while data of an odd length is followed by a zero byte
  // outside that count: 3 bytes of data give a length of 3 and a chunk of 12 bytes.
  return std::string(id) + be32(std::uint32_t(data.size())) + data +
         (data.size() % 2 ? std::string(1, '\0') : "");
}
std::string form(const char *type, const std::string &chunks) {
  // The length covers the 4 bytes of the type and the chunks with their pad bytes, but not "FORM"
  // or the length field itself.
  return "FORM" + be32(std::uint32_t(4 + chunks.size())) + type + chunks;
}

// Describes a file for `lbm_file` to write. The writer checks nothing: `values` needs width *
// height entries, and so does `opaque` when `masking` is 1, or it reads past their ends.
struct Lbm {
  // Chosen by this flag alone: a "PBM " of one byte a pixel, or an "ILBM" of bit planes.
  bool chunky = false;
  unsigned width = 1, height = 1, planes = 1;
  unsigned masking = 0, transparent = 0;
  bool compress = false;
  std::vector<std::uint32_t> values;  // a pixel's value, row by row
  std::vector<bool> opaque;           // the mask plane (masking 1)
  std::string colour_map;             // CMAP's bytes; none when empty
  std::uint32_t camg = 0;             // none when 0
};

// ByteRun1: a repeat of 3 or more bytes as a run, the rest as literals.
std::string byte_run1(const std::string &line) {
  // Called for one line at a time, so no run or literal reaches into the next line.
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t same = 1;
    while (i + same < line.size() && same < 128 && line[i + same] == line[i]) ++same;
    if (same >= 3) {
      // A run of n bytes has the count byte 257 - n: 3 is written as 0xFE and the longest, 128, as
      // 0x81.
      out += char(257 - same), out += line[i];
      i += same;
      continue;
    }
    // Literals go on until three equal bytes begin, the line ends or 128 are taken. The run test
    // above has already failed at `i`, so at least one byte is taken and the loop moves on.
    std::size_t literal = 0;
    while (i + literal < line.size() && literal < 128 &&
           !(i + literal + 2 < line.size() && line[i + literal] == line[i + literal + 1] &&
             line[i + literal] == line[i + literal + 2]))
      ++literal;
    // n literals have the count byte n - 1, from 0 to 127. "AAAB" becomes FE 'A' 00 'B'; the pair
    // in "AAB" is too short for a run and gives 02 'A' 'A' 'B'.
    out += char(literal - 1);
    out += line.substr(i, literal);
    i += literal;
  }
  return out;
}

std::string lbm_file(const Lbm &l) {
  // BMHD is 20 bytes in a fixed order, and the damage cases patch it by offset: the width is at 0
  // and the compression at 10.
  std::string bmhd = be16(l.width) + be16(l.height) + be16(0) + be16(0);
  bmhd += {char(l.planes), char(l.masking), char(l.compress ? 1 : 0), 0};
  bmhd += be16(l.transparent) + "\x0a\x0b" + be16(l.width) + be16(l.height);
  std::string body;
  const auto add = [&](const std::string &line) { body += l.compress ? byte_run1(line) : line; };
  // Bytes in one plane of one row, rounded up to whole 16-bit words: 2 for a width of 5, 4 for 17
  // and 6 for 37.
  const std::size_t plane_line = (l.width + 15) / 16 * 2;
  for (unsigned y = 0; y < l.height; ++y) {
    const std::uint32_t *row = l.values.data() + std::size_t(y) * l.width;
    if (l.chunky) {
      // Rows of an odd width get one zero byte at the end, so 3 pixels take 4 bytes.
      std::string line(l.width + (l.width & 1), '\0');
      for (unsigned x = 0; x < l.width; ++x) line[x] = char(row[x]);
      add(line);
      continue;
    }
    // The planes of a row are written one after another, lowest bit first, before the next row
    // begins. A mask plane follows the colour planes as one more.
    for (unsigned p = 0; p < l.planes + (l.masking == 1 ? 1 : 0); ++p) {
      std::string line(plane_line, '\0');
      for (unsigned x = 0; x < l.width; ++x) {
        // `p` reaches `l.planes` only with `masking` 1, so `opaque` may stay empty otherwise. A
        // value of 5 sets its bit in planes 0 and 2.
        const bool bit =
            p == l.planes ? bool(l.opaque[std::size_t(y) * l.width + x]) : (row[x] >> p & 1) != 0;
        // The leftmost pixel is the top bit of its byte: x = 9 sets 0x40 in byte 1.
        if (bit) line[x / 8] = char(line[x / 8] | 0x80 >> (x & 7));
      }
      // Each plane's line is compressed on its own, padding included.
      add(line);
    }
  }
  // BODY comes last, so cutting bytes off the end of the file damages the pixels and leaves the
  // header and colour map whole.
  return form(l.chunky ? "PBM " : "ILBM",
              chunk("BMHD", bmhd) + (l.colour_map.empty() ? "" : chunk("CMAP", l.colour_map)) +
                  (l.camg ? chunk("CAMG", be32(l.camg)) : "") + chunk("BODY", body));
}

// A colour map of `n` colours, no two alike: colour i is (i*7+3, 255-i*5, i*11).
std::string colour_map(unsigned n) {
  std::string map;
  // The components wrap at 256. Since 7 is odd, i * 7 gives a different red for each i below 256;
  // colour 256 would be colour 0 again.
  for (unsigned i = 0; i < n; ++i) map += {char(i * 7 + 3), char(255 - i * 5), char(i * 11)};
  return map;
}
Rgba colour(unsigned i) {
  // Has to stay the same formula as `colour_map`, because the expected texels come from here and
  // the file's colours from there.
  return Rgba{std::uint8_t(i * 7 + 3), std::uint8_t(255 - i * 5), std::uint8_t(i * 11), 255};
}

// Values that differ in every corner and wrap through all `count` of them.
std::vector<std::uint32_t> values(unsigned w, unsigned h, std::uint32_t count) {
  // Callers pass 1 << planes as `count`, which keeps each value within the bits the planes can
  // hold.
  std::vector<std::uint32_t> v;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) v.push_back((x * 5 + y * 3 + x * y) % count);
  return v;
}

Image picture(unsigned w, unsigned h, const std::function<Rgba(unsigned x, unsigned y)> &texel) {
  Image image{int(w), int(h)};
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) image.at(int(x), int(y)) = texel(x, y);
  return image;
}

// `texels` is given the same description that the file was written from, so the expected picture
// can be worked out from `values` without reading the file's bytes.
struct Case {
  const char *name;
  std::function<Lbm()> file;
  std::function<Image(const Lbm &)> texels;
};

// Each index's colour from the colour map.
Image mapped(const Lbm &l) {
  // Right only for files whose map came from `colour_map`, as it computes the colours and does not
  // look at the map's bytes.
  return picture(l.width, l.height, [&](unsigned x, unsigned y) {
    return colour(l.values[std::size_t(y) * l.width + x]);
  });
}

Lbm indexed(unsigned w, unsigned h, unsigned planes, bool compress) {
  Lbm l;
  l.width = w, l.height = h, l.planes = planes, l.compress = compress;
  // The map gets as many colours as there are values, so no index falls past it until a case
  // changes one of the two.
  l.values = values(w, h, 1u << planes);
  l.colour_map = colour_map(1u << planes);
  return l;
}

TEST(LbmDecoder, EachLayoutGivesItsTexels) {
  const Case cases[] = {
      {"1 plane, 5 wide", [] { return indexed(5, 2, 1, false); }, mapped},
      {"5 planes, 37 x 23, ByteRun1", [] { return indexed(37, 23, 5, true); }, mapped},
      {"3 planes, 17 wide", [] { return indexed(17, 3, 3, false); }, mapped},
      {"8 planes, 40 wide, ByteRun1", [] { return indexed(40, 4, 8, true); }, mapped},
      {"PBM, 3 wide (rows padded to even)",
       [] {
         Lbm l = indexed(3, 2, 8, false);
         l.chunky = true;
         return l;
       },
       mapped},
      {"PBM, 7 wide, ByteRun1",
       [] {
         Lbm l = indexed(7, 5, 8, true);
         l.chunky = true;
         return l;
       },
       mapped},
      {"EHB: indices 32 to 63 are the first 32 at half brightness",
       [] {
         Lbm l = indexed(9, 8, 6, false);
         // Six planes give values up to 63, but only 32 colours are stored; the upper half has to
         // come from the EHB flag set below.
         l.colour_map = colour_map(32);
         l.camg = 0x80;
         return l;
       },
       [](const Lbm &l) {
         return picture(l.width, l.height, [&](unsigned x, unsigned y) {
           // For example, 33 is colour 1, (10, 250, 11), halved to (5, 125, 5).
           const unsigned v = l.values[y * l.width + x];
           Rgba c = colour(v % 32);
           if (v >= 32)
             c = Rgba{std::uint8_t(c.r >> 1), std::uint8_t(c.g >> 1), std::uint8_t(c.b >> 1), 255};
           return c;
         });
       }},
      {"no colour map: grey levels",
       [] {
         Lbm l = indexed(4, 1, 2, false);
         l.colour_map.clear();
         l.values = {0, 1, 2, 3};
         return l;
       },
       [](const Lbm &) {
         Image i(4, 1);
         // Two planes make four levels, spaced 255 / 3 = 85 apart.
         i.at(0, 0) = {0, 0, 0, 255}, i.at(1, 0) = {85, 85, 85, 255};
         i.at(2, 0) = {170, 170, 170, 255}, i.at(3, 0) = {255, 255, 255, 255};
         return i;
       }},
      {"4-bit colour map kept as stored",
       [] {
         Lbm l = indexed(2, 1, 1, false);
         // The low nibbles are all zero, so a decoder that widened 4 bits to 8 would give 0xFF for
         // 0xF0 and fail here.
         l.colour_map = std::string("\xF0\x80\x10\x70\xF0\xA0", 6);
         l.values = {1, 0};
         return l;
       },
       [](const Lbm &) {
         Image i(2, 1);
         i.at(0, 0) = {0x70, 0xF0, 0xA0, 255}, i.at(1, 0) = {0xF0, 0x80, 0x10, 255};
         return i;
       }},
      // HAM6 from colour 0 = (0x12, 0x34, 0x56): set blue to 0xF_, red to
      // 0xA_, green to 0x5_ (each keeping its low nibble), then colour 1.
      {"HAM6",
       [] {
         Lbm l;
         l.width = 5, l.planes = 6, l.camg = 0x800, l.compress = true;
         l.colour_map = std::string("\x12\x34\x56\x01\x02\x03", 6) + std::string(14 * 3, '\x40');
         // The top two of the six bits pick the action: 0 takes a map colour, 1 sets blue, 2 red
         // and 3 green; the low four are the data. 0x2A is 10 1010, red with 0xA.
         l.values = {0x1F, 0x2A, 0x35, 0x01, 0x10};
         return l;
       },
       [](const Lbm &) {
         Image i(5, 1);
         i.at(0, 0) = {0x12, 0x34, 0xF6, 255}, i.at(1, 0) = {0xA2, 0x34, 0xF6, 255};
         i.at(2, 0) = {0xA2, 0x54, 0xF6, 255}, i.at(3, 0) = {0x01, 0x02, 0x03, 255};
         // 0x10 sets blue's high nibble to 0, which it already was in 0x03, so the colour stays.
         i.at(4, 0) = {0x01, 0x02, 0x03, 255};
         return i;
       }},
      // HAM8: 6 bits replace the high bits, the low 2 stay.
      {"HAM8",
       [] {
         Lbm l;
         l.width = 3, l.height = 2, l.planes = 8, l.camg = 0x800;
         // One colour goes before the generated ones, so entry k + 1 of the map is `colour(k)`.
         l.colour_map = std::string("\x13\x22\x31", 3) + colour_map(63);
         l.values = {0x40 | 0x3F, 0x80 | 0x01, 0xC0 | 0x20, 0x02, 0x80 | 0x3F, 0x40};
         return l;
       },
       [](const Lbm &) {
         Image i(3, 2);
         // 0x7F sets blue: 0x3F << 2 is 0xFC, and the low bits of 0x31 add 1, giving 0xFD. In the
         // next pixel 0x81 sets red to 1 << 2 plus the 3 kept from 0x13, which is 7.
         i.at(0, 0) = {0x13, 0x22, 0xFD, 255}, i.at(1, 0) = {0x07, 0x22, 0xFD, 255};
         i.at(2, 0) = {0x07, 0x82, 0xFD, 255};
         const Rgba one = colour(1);  // the second colour: index 2 of the map
         i.at(0, 1) = one;
         i.at(1, 1) = {std::uint8_t(0xFC | (one.r & 3)), one.g, one.b, 255};
         i.at(2, 1) = {std::uint8_t(0xFC | (one.r & 3)), one.g, std::uint8_t(one.b & 3), 255};
         return i;
       }},
      {"24 planes, lowest bit first",
       [] {
         Lbm l;
         l.width = 3, l.planes = 24, l.compress = true;
         l.values = {0x010203, 0xFF8000, 0x00FF7F};
         return l;
       },
       [](const Lbm &) {
         Image i(3, 1);
         // Planes 0 to 7 are red, 8 to 15 green and 16 to 23 blue, so 0x010203 is red 3, green 2,
         // blue 1.
         i.at(0, 0) = {3, 2, 1, 255}, i.at(1, 0) = {0, 0x80, 0xFF, 255};
         i.at(2, 0) = {0x7F, 0xFF, 0, 255};
         return i;
       }},
      {"32 planes: alpha as stored",
       [] {
         Lbm l;
         l.width = 3, l.planes = 32;
         l.values = {0x80010203u, 0xFFFF8000u, 0x0000FF7Fu};
         return l;
       },
       [](const Lbm &) {
         Image i(3, 1);
         i.at(0, 0) = {3, 2, 1, 0x80}, i.at(1, 0) = {0, 0x80, 0xFF, 255};
         // The stored value has red 0x7F and green 0xFF under an alpha of 0; a fully transparent
         // texel is expected with its colour cleared as well.
         i.at(2, 0) = {0, 0, 0, 0};
         return i;
       }},
      {"mask plane",
       [] {
         Lbm l = indexed(19, 3, 2, true);
         l.masking = 1;
         // The width, 19, is no multiple of 4, so the transparent pixels shift from row to row and
         // a mask line read from the wrong row would show.
         for (unsigned i = 0; i < 19 * 3; ++i) l.opaque.push_back(i % 4 != 1);
         return l;
       },
       [](const Lbm &l) {
         return picture(l.width, l.height, [&](unsigned x, unsigned y) {
           const std::size_t i = std::size_t(y) * l.width + x;
           return l.opaque[i] ? colour(l.values[i]) : Rgba{0, 0, 0, 0};
         });
       }},
      {"transparent colour",
       [] {
         Lbm l = indexed(6, 3, 2, false);
         // Masking 2 names a transparent index in BMHD and adds no plane to BODY.
         l.masking = 2, l.transparent = 2;
         return l;
       },
       [](const Lbm &l) {
         return picture(l.width, l.height, [&](unsigned x, unsigned y) {
           const unsigned v = l.values[y * l.width + x];
           return v == 2 ? Rgba{0, 0, 0, 0} : colour(v);
         });
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Lbm l = c.file();
    const gut::Decoded d = decode(lbm_file(l));
    // An ASSERT, as a refused file has no picture to compare; the sizes are asserted next so that
    // `at` stays inside both images.
    ASSERT_TRUE(d.ok) << d.why;
    const Image want = c.texels(l);
    ASSERT_EQ(d.image.width, want.width);
    ASSERT_EQ(d.image.height, want.height);
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x)
        ASSERT_EQ(d.image.at(x, y), want.at(x, y)) << "at " << x << "," << y;
  }
}

// A PBM of an odd width written without the padding of its rows.
TEST(LbmDecoder, PbmRowsWithoutTheirPaddingAreReadToo) {
  const std::string map = colour_map(4);
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "ByteRun1" : "uncompressed");
    const std::string rows("\x01\x02\x03\x03\x02\x01", 6);
    std::string bmhd = be16(3) + be16(2) + be16(0) + be16(0) + "\x08" + '\0' +
                       char(packed ? 1 : 0) + std::string(3, '\0') + "\x0a\x0b" + be32(0);
    // Each packed row is the count byte 2 and three literals. The uncompressed body is 6 bytes,
    // where padded rows would take 8.
    const std::string body =
        packed ? std::string("\x02", 1) + rows.substr(0, 3) + "\x02" + rows.substr(3) : rows;
    const gut::Decoded d =
        decode(form("PBM ", chunk("BMHD", bmhd) + chunk("CMAP", map) + chunk("BODY", body)));
    ASSERT_TRUE(d.ok) << d.why;
    // Tells the two row lengths apart: the second row starts at byte 3, a 3, while rows of 4 bytes
    // would start it at byte 4, a 2.
    EXPECT_EQ(d.image.at(0, 1), colour(3));
    EXPECT_EQ(d.image.at(2, 1), colour(1));
  }
}

// A good 16 x 2 ILBM of 4 planes, changed.
std::string with(const std::function<void(Lbm &)> &change) {
  // The change is made before writing, so chunk lengths still agree with their data. Cases that
  // need broken bytes edit the finished file instead.
  Lbm l = indexed(16, 2, 4, false);
  change(l);
  return lbm_file(l);
}

// `message` need only be a part of the decoder's reason.
struct Damage {
  const char *what;
  std::function<std::string()> file;
  const char *message;
};

TEST(LbmDecoder, DamagedFilesAreRefusedWithWhatIsWrong) {
  // The cases cut and patch this file by offset: the FORM type is at 8, the BMHD chunk at 12 and
  // its data at 20. Cutting to 30 bytes thus leaves 10 of BMHD's 20.
  const std::string good = with([](Lbm &) {});
  const Damage damages[] = {
      {"no FORM", [&] { return "FORX" + good.substr(4); }, "no FORM header"},
      {"another kind of FORM", [&] { return good.substr(0, 8) + "8SVX" + good.substr(12); },
       "another kind than ILBM or PBM"},
      {"no BMHD", [] { return form("ILBM", chunk("BODY", std::string(8, '\0'))); },
       "without a BMHD chunk"},
      {"BMHD cut short", [&] { return good.substr(0, 30); }, "inside its BMHD chunk"},
      {"colour map of 257 colours",
       [] { return with([](Lbm &l) { l.colour_map = colour_map(257); }); },
       "colour map of 771 bytes"},
      {"12 planes", [] { return with([](Lbm &l) { l.planes = 12, l.values.assign(32, 0); }); },
       "ILBM of 12 planes is not read"},
      {"HAM of 7 planes", [] { return with([](Lbm &l) { l.planes = 7, l.camg = 0x800; }); },
       "ILBM of 7 planes in HAM mode"},
      {"PBM with a mask plane",
       [] { return with([](Lbm &l) { l.chunky = true, l.planes = 8, l.masking = 1; }); },
       "PBM with a mask plane"},
      {"compression 2",
       [&] {
         std::string f = good;
         f[12 + 8 + 10] = 2;
         return f;
       },
       "compression 2 is not read"},
      {"index past the colour map",
       [] { return with([](Lbm &l) { l.colour_map = colour_map(9); }); }, "past its 9 colours"},
      {"HAM base colour past the colour map",
       [] {
         return with([](Lbm &l) {
           // 0x05 has its top two bits clear, so each pixel asks for map colour 5 where there are
           // 3.
           l.planes = 6, l.camg = 0x800, l.colour_map = colour_map(3), l.values.assign(32, 0x05);
         });
       },
       "base colour 5 past its 3 colours"},
      {"no BODY", [] { return form("ILBM", chunk("BMHD", std::string(20, '\x01'))); },
       "without a BODY chunk"},
      {"BODY cut short", [&] { return good.substr(0, good.size() - 3); }, "BODY ends before"},
      {"run past the end of its line",
       [] {
         // One row of 16 pixels in one plane is a line of 2 bytes, while the count byte 0xFD asks
         // for 257 - 253 = 4.
         std::string bmhd =
             be16(16) + be16(1) + be32(0) + std::string("\x01\x00\x01\x00", 4) + be32(0) + be32(0);
         return form("ILBM", chunk("BMHD", bmhd) + chunk("BODY", "\xFD\x55"));
       },
       "run of 4 bytes past the end of its line"},
      {"no pixels", [] { return with([](Lbm &l) { l.width = 0, l.values.clear(); }); },
       "0 x 2 pixels: no pixels"},
      {"wider than 32768", [&] { return good.substr(0, 20) + be16(32769) + good.substr(22); },
       "32769 x 2 pixels: too large"},
  };
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.what);
    const gut::Decoded d = decode(damage.file());
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(damage.message), std::string::npos) << d.why;
  }
}

// Every cut of a file is refused with a reason, and the decoder reads no
// further than its size limit: the file with bytes after its FORM is the same.
TEST(LbmDecoder, EveryCutIsRefusedAndNothingPastTheFormIsRead) {
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "ByteRun1" : "uncompressed");
    const std::string whole = lbm_file(indexed(21, 4, 3, packed));
    const gut::Decoded full = decode(whole);
    ASSERT_TRUE(full.ok) << full.why;
    // (A BODY of an odd length is followed by a pad byte it does not need.)
    const std::size_t body = whole.find("BODY") + 8;
    // Takes the low 16 bits of BODY's length from the two bytes before its data, enough for this
    // small picture: 4 rows of 3 planes of 4 bytes are 48 uncompressed.
    const std::size_t body_end =
        body + (std::uint8_t(whole[body - 2]) << 8 | std::uint8_t(whole[body - 1]));
    for (std::size_t size = 0; size < body_end; ++size) {
      const gut::Decoded d = decode(whole.substr(0, size));
      EXPECT_FALSE(d.ok) << "cut to " << size;
      EXPECT_FALSE(d.why.empty());
    }
    // The expected limit is one byte more than the file, its final pad byte included.
    EXPECT_EQ(gut::run_size_limit(gu::lbm_size_limit, whole), whole.size() + 1);
    const gut::Decoded longer = decode(whole + std::string(100, '\x7F'));
    ASSERT_TRUE(longer.ok);
    EXPECT_TRUE(longer.image.pixels == full.image.pixels);
  }
}

// Through the reader: a 37 x 23 picture is 37 x 23 (its rows are padded to
// 48 pixels in the file).
TEST(LbmDecoder, TheReaderGivesThePictureAtItsOwnWidth) {
  // The width takes 5 bytes a plane rounded up to 6, so a reader that reported the stored width
  // would say 48.
  const Lbm l = indexed(37, 23, 5, true);
  const std::string path = gut::scratch_path("odd.lbm");
  gut::write_file(path, lbm_file(l));
  gu::ImageReader reader("test");
  ASSERT_TRUE(reader.open_file(path.c_str())) << SDL_GetError();
  ASSERT_EQ(reader.width(), 37);
  ASSERT_EQ(reader.height(), 23);
  Image got(37, 23);
  // Rows are packed with no gap, 37 * 4 = 148 bytes each, straight into the image's pixels; this
  // needs `Rgba` to be four bytes in the order the reader writes.
  ASSERT_TRUE(reader.read_rows(reinterpret_cast<unsigned char *>(got.pixels.data()), 37 * 4, 23));
  const Image want = mapped(l);
  EXPECT_TRUE(got.pixels == want.pixels);
}

}  // namespace
