// The BMP decoder: bmpsuite's good files give their reference pictures pixel
// for pixel, its bad files are refused or give the intact picture, small
// hand-made files pin down what the suite leaves open (alpha, scaling,
// skipped run-length pixels), every cut of a file is refused or intact, and
// the size limit covers every byte the decoder reads.
#include <SDL_image.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoder_run.h"
#include "image/formats.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

// Runs the decoder through decode() and size_limit(), which hand it a file's bytes and give back a
// picture, a reason for refusal or a byte count. Files come from the suite's directory or from
// bmp(), which turns a BmpFile description into bytes. fixture_cases() pairs such bytes with the
// pixels they must give, and several tests share that list. Broken files are described wrongly,
// patched or cut. Refusals are matched by a part of their message, so new wording in the decoder
// can fail a test here.
const std::string SUITE = BMPSUITE_DIR;

using gut::Decoded;

Decoded decode(const std::string &bytes) {
  return gut::run_decoder(gu::bmp_decode, bytes);
}

unsigned long long size_limit(const std::string &bytes) {
  return gut::run_size_limit(gu::bmp_size_limit, bytes);
}

// ---- bmpsuite -----------------------------------------------------------

struct SuiteCase {
  const char *file;
  const char *reference;  // nullptr: refused, the reason holding `refusal`
  const char *refusal = "";
};

TEST(BmpDecoder, SuiteGoodFilesGiveTheirReferencePictures) {
  // Several files share one reference because they store the same picture differently: pal8 comes
  // plain, run-length coded, top row first and under other header sizes, and must come out the
  // same each time.
  const SuiteCase cases[] = {
      {"g/pal1.bmp", "pal1"},
      {"g/pal1wb.bmp", "pal1"},
      {"g/pal1bg.bmp", "pal1bg"},
      {"g/pal4.bmp", "pal4"},
      {"g/pal4gs.bmp", "pal4gs"},
      {"g/pal4rle.bmp", "pal4"},
      {"g/pal8.bmp", "pal8"},
      {"g/pal8-0.bmp", "pal8"},
      {"g/pal8gs.bmp", "pal8gs"},
      {"g/pal8rle.bmp", "pal8"},
      {"g/pal8w126.bmp", "pal8w126"},
      {"g/pal8w125.bmp", "pal8w125"},
      {"g/pal8w124.bmp", "pal8w124"},
      {"g/pal8topdown.bmp", "pal8"},
      {"g/pal8nonsquare.bmp", "pal8nonsquare-e"},
      {"g/pal8os2.bmp", "pal8"},
      {"g/pal8v4.bmp", "pal8"},
      {"g/pal8v5.bmp", "pal8"},
      {"g/rgb16.bmp", "rgb16"},
      {"g/rgb16bfdef.bmp", "rgb16"},
      {"g/rgb16-565.bmp", "rgb16-565"},
      {"g/rgb16-565pal.bmp", "rgb16-565"},
      {"g/rgb24.bmp", "rgb24"},
      {"g/rgb24pal.bmp", "rgb24"},
      {"g/rgb32.bmp", "rgb24"},
      {"g/rgb32bfdef.bmp", "rgb24"},
      {"g/rgb32bf.bmp", "rgb24"},
  };
  for (const SuiteCase &c : cases) {
    SCOPED_TRACE(c.file);
    const Decoded d = decode(gut::read_file(SUITE + "/" + c.file));
    // ASSERT leaves the whole test at the first refused file, since there is no picture to
    // compare; a mismatch below only records a failure and the loop goes on.
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(gut::read_png(SUITE + "/reference/" + c.reference + ".png"),
                                  d.image, 0, c.reference));
  }
}

// Damage to a field a reader has no use for leaves the picture intact; any
// other damage refuses the file.
TEST(BmpDecoder, SuiteBadFilesAreRefusedOrIntact) {
  const SuiteCase cases[] = {
      {"b/badbitcount.bmp", nullptr, "30000 bits a pixel"},
      {"b/badbitssize.bmp", "pal1"},  // image size field
      {"b/baddens1.bmp", "pal1"},     // resolution
      {"b/baddens2.bmp", "pal1"},
      {"b/badfilesize.bmp", "pal1"},  // file size field
      {"b/badheadersize.bmp", nullptr, "info header size 66"},
      {"b/badpalettesize.bmp", "pal8"},  // colour count past 256: the palette ends at the pixels
      {"b/badplanes.bmp", "pal1"},
      {"b/badrle.bmp", nullptr, "past the image"},
      {"b/badrlebis.bmp", nullptr, "past the image"},
      {"b/badrleter.bmp", nullptr, "past the image"},
      {"b/badrle4.bmp", nullptr, "past the image"},
      {"b/badrle4bis.bmp", nullptr, "past the image"},
      {"b/badrle4ter.bmp", nullptr, "past the image"},
      {"b/badwidth.bmp", nullptr, "-127 x 64"},
      {"b/pal8badindex.bmp", nullptr, "past the 101 colours"},
      {"b/reallybig.bmp", nullptr, "too large"},
      {"b/rgb16-880.bmp", "rgb16-880"},  // no blue mask: blue is 0
      {"b/rletopdown.bmp", nullptr, "top row first"},
      {"b/shortfile.bmp", nullptr, "cut short"},
  };
  for (const SuiteCase &c : cases) {
    SCOPED_TRACE(c.file);
    const Decoded d = decode(gut::read_file(SUITE + "/" + c.file));
    // A null reference marks a file that must be refused. It has to be handled before the
    // reference's path is built from that pointer further down.
    if (!c.reference) {
      EXPECT_FALSE(d.ok);
      EXPECT_NE(d.why.find(c.refusal), std::string::npos) << d.why;
      continue;
    }
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(gut::read_png(SUITE + "/reference/" + c.reference + ".png"),
                                  d.image, 0, c.reference));
  }
}

// ---- Hand-made files --------------------------------------------------------

// The parts of a BMP file; the writer lays them out as a reader expects.
struct BmpFile {
  std::uint32_t header_size = 40;
  std::int32_t width = 1, height = 1;  // negative height: top row first
  unsigned bits = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;  // in the header (52 bytes or more), else after it
  std::vector<Rgba> palette;         // B, G, R and a fourth byte (OS/2 1.x: 3 bytes)
  std::string pixels;                // as stored
  std::int64_t pixel_offset = -1;    // -1: right after the palette
};

// Writes the low byte first: 2835 is 0x0B13 and becomes 13 0B. Higher bytes that do not fit are
// dropped, so a height of -2 in two bytes is FE FF. The count must not pass 4, as a shift by 32
// bits is undefined.
void put_le(std::string &out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// Builds the info header and what follows it (masks, then palette) as two strings, because the
// pixel offset in the file header depends on both lengths. Nothing is checked for sense, so tests
// can describe files that a decoder must refuse.
std::string bmp(const BmpFile &f) {
  std::string header;
  put_le(header, f.header_size, 4);
  // The 12-byte header has 16-bit sizes and ends after the bit count, so compression and the
  // palette's length are not stored for it.
  if (f.header_size == 12) {
    put_le(header, std::uint32_t(f.width), 2);
    put_le(header, std::uint32_t(f.height), 2);
    put_le(header, 1, 2);
    put_le(header, f.bits, 2);
  } else {
    put_le(header, std::uint32_t(f.width), 4);
    put_le(header, std::uint32_t(f.height), 4);
    put_le(header, 1, 2);
    put_le(header, f.bits, 2);
    put_le(header, f.compression, 4);
    put_le(header, std::uint32_t(f.pixels.size()), 4);
    put_le(header, 2835, 4);
    put_le(header, 2835, 4);
    put_le(header, std::uint32_t(f.palette.size()), 4);
    put_le(header, 0, 4);
  }
  std::string after_header;
  // The header is 40 bytes long at this point, so masks that belong inside it start at its byte
  // 40, byte 54 of the file. A 52-byte header takes three of them and one of 56 bytes or more
  // takes four; the others go behind the header, before the palette.
  for (std::size_t i = 0; i < f.masks.size(); ++i)
    put_le(f.header_size >= 52 && i < (f.header_size >= 56 ? 4u : 3u) ? header : after_header,
           f.masks[i], 4);
  // Fills the rest of the declared size with zeros: a 124-byte header with four masks has 56 bytes
  // so far and gains 68. This has to follow the masks, which are appended to the header.
  header.resize(f.header_size, '\0');
  for (const Rgba &c : f.palette) {
    after_header += std::string{char(c.b), char(c.g), char(c.r)};
    if (f.header_size != 12) after_header += char(c.a);
  }
  // The 14 is the file header written below: two signature bytes and three 4-byte fields. A
  // 40-byte header with three palette entries gives 14 + 40 + 12 = 66.
  const std::uint32_t offset = f.pixel_offset >= 0
                                   ? std::uint32_t(f.pixel_offset)
                                   : std::uint32_t(14 + header.size() + after_header.size());
  std::string out = "BM";
  put_le(out, std::uint32_t(offset + f.pixels.size()), 4);
  put_le(out, 0, 4);
  put_le(out, offset, 4);
  out += header + after_header;
  // Fills a gap before the pixels with a byte that is not zero. An offset smaller than the headers
  // cuts nothing; the pixels then still follow the palette.
  if (out.size() < offset) out.resize(offset, '\x5A');
  return out + f.pixels;
}

// C0 to C2 are the colours of PALETTE with full alpha, in the same order, so an expected picture
// reads as a list of indices.
constexpr Rgba C0{10, 20, 30, 255}, C1{200, 100, 50, 255}, C2{1, 2, 3, 255}, C3{250, 0, 125, 255};
// The fourth bytes are 7, 0 and 99 on purpose of the comparison: a decoder that took them for
// alpha would not match C0 to C2, whose alpha is 255.
const std::vector<Rgba> PALETTE = {{10, 20, 30, 7}, {200, 100, 50, 0}, {1, 2, 3, 99}};

// Pixels are listed row by row from the top, whatever the order in the file. The list must hold
// width times height entries, which is not checked here.
Image picture(int width, int height, std::vector<Rgba> pixels) {
  Image image(width, height);
  image.pixels = std::move(pixels);
  return image;
}

// The palette has three colours at any bit depth, so an index of 3 or more is past its end.
// Several refusal cases rely on that.
BmpFile paletted(unsigned bits, int width, int height, std::string pixels) {
  BmpFile f;
  f.bits = bits;
  f.width = width;
  f.height = height;
  f.palette = PALETTE;
  f.pixels = std::move(pixels);
  return f;
}

// Leaves the height at 1 and the palette empty. Masks are given in the order red, green, blue,
// alpha.
BmpFile masked(std::uint32_t header_size, unsigned bits, std::uint32_t compression,
               std::vector<std::uint32_t> masks, int width, std::string pixels) {
  BmpFile f;
  f.header_size = header_size;
  f.bits = bits;
  f.compression = compression;
  f.masks = std::move(masks);
  f.width = width;
  f.pixels = std::move(pixels);
  return f;
}

struct FixtureCase {
  const char *name;
  std::string file;
  Image expected;
};

std::vector<FixtureCase> fixture_cases() {
  // In the first case below, 24 80 splits into the 2-bit indices 0 2 1 0 2, the bottom row, and 90
  // 40 into 2 1 0 0 1, the top row. Each row takes two bytes and two of padding.
  std::vector<FixtureCase> cases;
  // Bottom row first; indices past the third are never used.
  cases.push_back({"2 bits, 3 colours",
                   bmp(paletted(2, 5, 2, std::string("\x24\x80\0\0\x90\x40\0\0", 8))),
                   picture(5, 2, {C2, C1, C0, C0, C1, C0, C2, C1, C0, C2})});
  // This header cannot say how many colours there are; only the pixel offset, 14 + 12 + 3 * 3 =
  // 35, shows that the palette stops after three.
  BmpFile os2 = paletted(8, 3, 1, std::string("\x02\x00\x01\x00", 4));
  os2.header_size = 12;
  cases.push_back({"OS/2 1.x header, 3 of 256 palette entries before the pixels", bmp(os2),
                   picture(3, 1, {C2, C0, C1})});
  // Two pixels take 6 bytes, padded to 8, so the second row starts at byte 8. Stored bytes 01 02
  // 03 are blue, green, red and give {3, 2, 1}.
  BmpFile top_down;
  top_down.width = 2;
  top_down.height = -2;
  top_down.pixels = std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0A\x0B\x0C\0\0", 16);
  cases.push_back(
      {"24 bits, top row first", bmp(top_down),
       picture(2, 2, {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}, {12, 11, 10, 255}})});
  // Only the two padding bytes of the last row go, leaving 14 of 16 bytes and every pixel whole.
  BmpFile unpadded = top_down;
  unpadded.pixels.pop_back();
  unpadded.pixels.pop_back();
  cases.push_back(
      {"last row without its padding", bmp(unpadded),
       picture(2, 2, {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}, {12, 11, 10, 255}})});

  // Alpha only through an alpha mask, and only with bit fields.
  const std::string bgrx("\x01\x02\x03\x7F\x04\x05\x06\x00", 8);
  // The fourth bytes in bgrx are 7F and 00, so reading them as alpha would give 127 and 0 in place
  // of 255.
  cases.push_back({"32 bits without bit fields: the fourth byte unused",
                   bmp(masked(40, 32, 0, {}, 2, bgrx)),
                   picture(2, 1, {{3, 2, 1, 255}, {6, 5, 4, 255}})});
  cases.push_back({"V5 header without bit fields: its alpha mask unused",
                   bmp(masked(124, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, bgrx)),
                   picture(2, 1, {{3, 2, 1, 255}, {6, 5, 4, 255}})});
  cases.push_back({"bit fields after a 40-byte header: no alpha mask",
                   bmp(masked(40, 32, 3, {0xFF0000, 0xFF00, 0xFF}, 2, bgrx)),
                   picture(2, 1, {{3, 2, 1, 255}, {6, 5, 4, 255}})});
  cases.push_back({"V4 header with bit fields and an alpha mask",
                   bmp(masked(108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, bgrx)),
                   picture(2, 1, {{3, 2, 1, 127}, {6, 5, 4, 0}})});
  cases.push_back({"alpha bit fields after a 40-byte header",
                   bmp(masked(40, 32, 6, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 2, bgrx)),
                   picture(2, 1, {{1, 2, 3, 127}, {4, 5, 6, 0}})});
  // Red takes the second byte, green the fourth, blue the third and alpha the first, so 01 02 03
  // 7F becomes {2, 0x7F, 3, 1}.
  cases.push_back({"56-byte header: masks in any order",
                   bmp(masked(56, 32, 3, {0xFF00, 0xFF000000, 0xFF0000, 0xFF}, 2, bgrx)),
                   picture(2, 1, {{2, 0x7F, 3, 1}, {5, 0, 6, 4}})});

  // Channels scaled to 0..255, rounded.
  cases.push_back(
      {"16 bits 5-6-5: 1, 1, 16 and full",
       bmp(masked(40, 16, 3, {0xF800, 0x07E0, 0x001F}, 2, std::string("\x30\x08\xFF\xFF", 4))),
       picture(2, 1, {{8, 4, 132, 255}, {255, 255, 255, 255}})});
  // The stored value is 0x1234: alpha 1, red 2, green 3, blue 4. Four bits scale by 255 / 15 = 17,
  // giving 17, 34, 51 and 68.
  cases.push_back(
      {"16 bits 4-4-4-4 with alpha",
       bmp(masked(124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 1, std::string("\x34\x12", 2))),
       picture(1, 1, {{34, 51, 68, 17}})});
  cases.push_back({"16 bits 5-5-5-1 with alpha",
                   bmp(masked(124, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, 2,
                              std::string("\x1F\x80\xE0\x03", 4))),
                   picture(2, 1, {{0, 0, 255, 255}, {0, 255, 0, 0}})});
  // The value 0x7FF80001 holds red 1023, green 512, blue 1 and alpha 1 of 3. Green shows the
  // rounding: 512 * 255 / 1023 is 127.6 and becomes 128, while blue's 0.25 becomes 0.
  cases.push_back({"32 bits 10-10-10-2",
                   bmp(masked(124, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, 1,
                              std::string("\x01\x00\xF8\x7F", 4))),
                   picture(1, 1, {{255, 128, 0, 85}})});

  // Run-length streams: a run, a stored run (padded to an even length), a
  // move, an early end of line and of the bitmap; skipped pixels are palette
  // colour 0, as IMG_Load gives them.
  BmpFile rle8 = paletted(8, 5, 3,
                          std::string("\x02\x01\x00\x03\x02\x00\x01\x00\x00\x00"
                                      "\x01\x02\x00\x02\x02\x01"
                                      "\x02\x00\x00\x01",
                                      20));
  // The stream gives 1 1, then the stored 2 0 1 and a padding byte, which fills the bottom row.
  // One 2 starts the middle row; the move 00 02 02 01 goes two right and one up, to column 3 of
  // the top row, where two 0s follow. The pixels jumped over are the skipped ones.
  rle8.compression = 1;
  cases.push_back({"8-bit run-length stream", bmp(rle8),
                   picture(5, 3, {C0, C0, C0, C0, C0, C2, C0, C0, C0, C0, C1, C1, C2, C0, C1})});
  BmpFile rle4 = paletted(4, 5, 3,
                          std::string("\x05\x12\x00\x00"
                                      "\x00\x05\x01\x20\x10\x00\x00\x00"
                                      "\x03\x21\x00\x01",
                                      16));
  // A run alternates the two halves of its byte: 05 12 gives 1 2 1 2 1. The stored run of five
  // takes three bytes, 01 20 10, whose last half is unused, and one byte of padding. The top row
  // gets 2 1 2 and the end of the bitmap skips the rest.
  rle4.compression = 2;
  cases.push_back({"4-bit run-length stream", bmp(rle4),
                   picture(5, 3, {C2, C1, C2, C0, C0, C0, C1, C2, C0, C1, C1, C2, C1, C2, C1})});
  BmpFile no_end = paletted(8, 2, 2, std::string("\x02\x01\x00\x00\x01\x02\x01\x00\x00\x00", 10));
  // Both rows are filled and closed by an end of line, so nothing is missing from the picture. A
  // stream that stops after its first of two rows is refused in the broken files below.
  no_end.compression = 1;
  cases.push_back({"run-length stream without its end of bitmap", bmp(no_end),
                   picture(2, 2, {C2, C0, C1, C1})});
  return cases;
}

TEST(BmpDecoder, HandMadeFilesGiveTheirPictures) {
  for (const FixtureCase &c : fixture_cases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.file);
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(c.expected, d.image, 0, "expected"));
  }
}

// Cut anywhere, a file is refused or gives the whole picture (only the last
// row's padding may go); without any of its last bytes of pixels (files whose
// rows need no padding), it is refused.
TEST(BmpDecoder, EveryCutOfAFileIsRefusedOrIntact) {
  for (const FixtureCase &c : fixture_cases()) {
    SCOPED_TRACE(c.name);
    // Stops one byte short of the full size, since the whole file is tested above. Either outcome
    // is accepted for a cut, but a decoded picture must be complete.
    for (std::size_t size = 0; size < c.file.size(); ++size) {
      const Decoded d = decode(c.file.substr(0, size));
      if (d.ok) {
        EXPECT_TRUE(gut::images_match(c.expected, d.image, 0, "cut")) << size << " bytes";
      }
    }
  }
  // Rows of 124 one-byte pixels or of 4-byte pixels are multiples of four, so a cut of even one
  // byte there takes a pixel and not padding.
  for (const char *name :
       {"g/pal4rle.bmp", "g/pal8rle.bmp", "g/pal1.bmp", "g/pal8w124.bmp", "g/rgb32.bmp"}) {
    SCOPED_TRACE(name);
    const std::string bytes = gut::read_file(SUITE + "/" + name);
    for (std::size_t cut = 1; cut <= 4; ++cut)
      EXPECT_FALSE(decode(bytes.substr(0, bytes.size() - cut)).ok) << cut;
  }
}

// Overwrites four bytes, low byte first, without changing the length; all four must lie inside the
// file. The tests use offset 10 for the pixel offset, 14 for the info header's size, 18 for the
// width and 22 for the height.
std::string with_u32(std::string file, std::size_t at, std::uint32_t value) {
  const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                         char((value >> 24) & 0xFF)};
  file.replace(at, sizeof bytes, bytes, sizeof bytes);
  return file;
}

TEST(BmpDecoder, BrokenFilesAreRefusedWithTheirFault) {
  // Two 24-bit pixels need 6 bytes and 2 of padding. The file is 54 + 8 = 62 bytes, and a cut of
  // two bytes would lose only padding, so the case for missing pixels cuts three.
  BmpFile plain;
  plain.width = 2;
  plain.pixels = std::string(8, '\0');
  const std::string good = bmp(plain);
  BmpFile rle = paletted(8, 4, 2, "");
  rle.compression = 1;
  // Works on a copy of a 4 x 2 image with 8 bits a pixel, so each stream is tried on the same
  // header.
  auto rle_file = [&](const std::string &stream) {
    BmpFile f = rle;
    f.pixels = stream;
    return bmp(f);
  };
  BmpFile rle4 = rle;
  rle4.bits = 4;
  rle4.compression = 2;
  // A stored run of three pixels, 1 2 5: the first two are in the palette and the third is not.
  rle4.pixels = std::string("\x00\x03\x12\x50\x00\x01", 6);
  BmpFile top_down_rle = rle;
  top_down_rle.height = -2;
  top_down_rle.pixels = std::string("\x00\x01", 2);
  // Compression 3 stands for bit fields in the masked files, but under a 64-byte header with 1 bit
  // a pixel it must be refused.
  BmpFile huffman = paletted(1, 8, 1, std::string(4, '\0'));
  huffman.header_size = 64;
  huffman.compression = 3;
  BmpFile no_palette = paletted(8, 4, 1, std::string(4, '\0'));
  no_palette.palette.clear();
  BmpFile far_pixels = plain;
  // bmp() really writes the 20 MiB of filler; the case then keeps 100 bytes. The expected message
  // differs from the one for an offset of 4000, so the distance itself must be what is refused.
  far_pixels.pixel_offset = 20 << 20;
  // Moves that stay in place, more of them than any image needs.
  std::string idle;
  // Each group moves zero right and zero up, so 80 bytes never leave the first pixel of a 4 x 2
  // image. Only the stream's length can be the reason for refusal.
  for (int i = 0; i < 20; ++i) idle += std::string("\x00\x02\x00\x00", 4);

  // Each text must single out the intended refusal. The size case is just over its bound: 32768 *
  // 16385 * 4 is 2147614720, while 16384 rows would be exactly 2^31. Among the masks, 0x0F0F has a
  // gap, 0xFC00 overlaps 0xF800, and 0x1F0000 lies above the 16 bits of a pixel.
  const struct {
    const char *name;
    std::string file;
    const char *why;
  } cases[] = {
      {"width 0", with_u32(good, 18, 0), "0 x 1"},
      {"negative width", with_u32(good, 18, std::uint32_t(-3)), "-3 x 1"},
      {"height 0", with_u32(good, 22, 0), "2 x 0"},
      {"wider than 32768", with_u32(good, 18, 32769), "too large"},
      {"more than 2^31 bytes of RGBA", with_u32(with_u32(good, 18, 32768), 22, 16385), "too large"},
      {"unknown header size", with_u32(good, 14, 20), "info header size 20"},
      {"3 bits a pixel", bmp(paletted(3, 2, 1, std::string(4, '\0'))), "3 bits a pixel"},
      {"bit fields on 24 bits",
       bmp(masked(40, 24, 3, {0xFF, 0xFF00, 0xFF0000}, 1, std::string(4, '\0'))),
       "24 bits a pixel with compression 3"},
      {"OS/2 2.x Huffman", bmp(huffman), "compression 3"},
      {"mask not a run of bits",
       bmp(masked(40, 16, 3, {0x0F0F, 0x00F0, 0}, 1, std::string(4, '\0'))), "not runs of bits"},
      {"masks sharing bits",
       bmp(masked(40, 16, 3, {0xF800, 0xFC00, 0x1F}, 1, std::string(4, '\0'))), "sharing bits"},
      {"mask outside the pixel",
       bmp(masked(40, 16, 3, {0x1F0000, 0x7E0, 0x1F}, 1, std::string(4, '\0'))),
       "outside the pixel"},
      {"1-bit index past the palette",
       [] {
         // 0x20 starts with the bits 0 0 1, so the third pixel has index 1. With one bit a pixel,
         // the palette must shrink to one colour for that to be past its end.
         BmpFile f = paletted(1, 3, 1, std::string("\x20\0\0\0", 4));
         f.palette.resize(1);
         return bmp(f);
       }(),
       "index 1 past the 1 colours"},
      {"4-bit index past the palette", bmp(paletted(4, 2, 1, std::string("\x13\0\0\0", 4))),
       "index 3 past the 3 colours"},
      {"8-bit index past the palette", bmp(paletted(8, 2, 1, std::string("\x02\xFF\0\0", 4))),
       "index 255 past the 3 colours"},
      {"no palette", bmp(no_palette), "no palette"},
      {"run past the end of a row", rle_file(std::string("\x05\x01\x00\x01", 4)), "past the image"},
      {"stored run past the end of a row",
       rle_file(std::string("\x02\x01\x00\x03\x01\x01\x01\x00", 8)), "past the image"},
      {"move past the top", rle_file(std::string("\x00\x02\x00\x03\x00\x01", 6)),
       "move past the image"},
      {"move past the end of a row", rle_file(std::string("\x00\x02\x05\x00\x00\x01", 6)),
       "move past the image"},
      {"pixels after the last row", rle_file(std::string("\x00\x00\x00\x00\x01\x01\x00\x01", 8)),
       "past the image"},
      {"end of line after the last row", rle_file(std::string("\x00\x00\x00\x00\x00\x00", 6)),
       "past the last row"},
      {"run-length index past the palette", rle_file(std::string("\x02\x03\x00\x01", 4)),
       "index 3 past"},
      {"4-bit run-length index past the palette", bmp(rle4), "index 5 past"},
      {"stream cut inside a stored run", rle_file(std::string("\x00\x04\x01\x02", 4)),
       "cut short inside a run"},
      {"stream ending before the image does", rle_file(std::string("\x04\x01\x00\x00", 4)),
       "cut short at row 1"},
      {"stream longer than its image can need", rle_file(idle), "longer than its image can need"},
      {"top-down run-length image", bmp(top_down_rle), "top row first"},
      {"pixel data inside the headers", with_u32(good, 10, 40), "inside the headers"},
      {"pixel data past the end of the file", with_u32(good, 10, 4000), "past the end of the file"},
      {"pixel data 20 MiB into the file", bmp(far_pixels).substr(0, 100), "bytes into the file"},
      {"pixel data cut short", good.substr(0, good.size() - 3), "cut short"},
      {"cut inside the info header", good.substr(0, 30), "inside its header"},
      {"cut inside the colour masks",
       bmp(masked(40, 16, 3, {0xF800, 0x07E0, 0x001F}, 1, "")).substr(0, 60),
       "inside its colour masks"},
      {"no signature", "BA" + good.substr(2), "no BMP signature"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.why), std::string::npos) << d.why;
  }
}

// Files IMG_Load read right before (those SDL's BMP writer makes, the
// suite's paletted, 24-bit and default 32-bit bit-field files, run-length
// streams that skip pixels): their pixels stay as IMG_Load gives them. None
// has alpha. (A stream that ends every row but leaves out its end of bitmap,
// which IMG_Load refuses, gives its whole picture.)
TEST(BmpDecoder, FilesIMGLoadReadRightGiveWhatItGives) {
  // A width of 13 makes each 24-bit row 39 bytes and each 8-bit row 13, so both files need row
  // padding.
  Image noise(13, 7);
  std::uint32_t state = 5;
  for (Rgba &p : noise.pixels) {
    // The fixed start value gives the same picture on every run, and the unsigned product wraps at
    // 2^32 by definition. The colours come from the upper three bytes, as the low bits of such a
    // generator repeat quickly.
    state = state * 1664525u + 1013904223u;
    p = Rgba{std::uint8_t(state >> 8), std::uint8_t(state >> 16), std::uint8_t(state >> 24), 255};
  }
  std::vector<std::uint8_t> indices(13 * 7);
  // Runs through 0 2 4 1 3 and repeats, so all five colours of the palette below are used and no
  // index passes it.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t(i * 7 % 5);
  std::vector<std::string> paths = {gut::scratch_path("rgb24.bmp"), gut::scratch_path("pal8.bmp")};
  gut::write_bmp_rgb24(paths[0], noise);
  gut::write_bmp_palette(paths[1], 13, 7, {C0, C1, C2, C3, {0, 255, 0, 255}}, indices);
  // Picks fixtures by name: the 8-bit and 4-bit streams match, while the one without its end of
  // bitmap has no "-bit" in its name and stays out, because IMG_Load refuses it. Renaming a
  // fixture can drop it from this test unnoticed.
  for (const FixtureCase &c : fixture_cases())
    if (std::string(c.name).find("-bit run-length stream") != std::string::npos) {
      // The list grows with each file, so its length gives names that do not collide.
      paths.push_back(gut::scratch_path(std::to_string(paths.size()) + ".bmp"));
      gut::write_file(paths.back(), c.file);
    }
  for (const char *name :
       {"pal1.bmp", "pal1bg.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8-0.bmp",
        "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8v5.bmp", "pal8w126.bmp", "rgb24.bmp",
        "rgb24pal.bmp", "rgb32bfdef.bmp"}) {
    // On a big-endian machine SDL 1.2's loader swaps red and blue in a 24-bit
    // file that carries a palette (the picture test of the suite shows ours
    // right there).
    if (SDL_BYTEORDER == SDL_BIG_ENDIAN && std::string(name) == "rgb24pal.bmp") continue;
    paths.push_back(SUITE + "/g/" + name);
  }
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    SDL_Surface *surface = IMG_Load(path.c_str());
    ASSERT_NE(surface, nullptr) << IMG_GetError();
    Image expected = gut::image_from_surface(surface);
    // Freed before the next ASSERT, which would leave the test on failure and skip the release.
    SDL_FreeSurface(surface);
    // Only the colours are taken from IMG_Load; the decoder must give full alpha for these files,
    // whatever the surface held.
    for (Rgba &p : expected.pixels) p.a = 255;
    const Decoded d = decode(gut::read_file(path));
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(expected, d.image, 0, "img_load"));
  }
}

// The reader reads no more than the limit: the file cut there decodes as the
// whole file does. Uncompressed files end at their last pixel row, so their
// limit is their size.
TEST(BmpDecoder, SizeLimitCoversWhatTheDecoderReads) {
  for (const char *name : {"pal1.bmp", "pal4.bmp", "pal4rle.bmp", "pal8-0.bmp", "pal8os2.bmp",
                           "pal8rle.bmp", "pal8topdown.bmp", "pal8v5.bmp", "pal8w125.bmp",
                           "rgb16-565pal.bmp", "rgb24.bmp", "rgb24pal.bmp", "rgb32bf.bmp"}) {
    SCOPED_TRACE(name);
    const std::string bytes = gut::read_file(SUITE + "/g/" + name);
    const unsigned long long limit = size_limit(bytes);
    // The headers do not tell how long a run-length stream is, so for those files the limit may
    // lie above the real size. In that case substr below just returns the whole file.
    const bool run_length = std::string(name).find("rle") != std::string::npos;
    if (run_length)
      EXPECT_GE(limit, bytes.size());
    else
      EXPECT_EQ(limit, bytes.size());
    const Decoded whole = decode(bytes), cut = decode(bytes.substr(0, std::size_t(limit)));
    ASSERT_TRUE(whole.ok && cut.ok) << whole.why << cut.why;
    EXPECT_TRUE(gut::images_match(whole.image, cut.image, 0, name));
  }
  for (const char *name : {"b/badwidth.bmp", "b/reallybig.bmp", "b/badheadersize.bmp",
                           "b/badbitcount.bmp", "b/rletopdown.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(size_limit(gut::read_file(SUITE + "/" + name)), 0u);
  }
  // Thirty bytes end inside the 40-byte info header, which runs to byte 54, and the limit must be
  // 0 as for the refused headers above.
  EXPECT_EQ(size_limit(gut::read_file(SUITE + "/g/rgb24.bmp").substr(0, 30)), 0u);
}

}  // namespace
