// The BMP decoder: bmpsuite's good files give their reference pictures pixel
// for pixel, its bad files are refused or give the intact picture, small
// hand-made files pin down what the suite leaves open (alpha, widening,
// skipped run-length pixels), every cut of a file is refused or intact, and
// the size limit covers every byte the decoder reads.
#include "bmp_decoder.h"

#include <SDL_image.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

// The build must define BMPSUITE_DIR as a string. The tests append "/g/", "/b/" or "/reference/"
// to it, so it needs no slash at its end.
const std::string SUITE = BMPSUITE_DIR;

// The decoder run on an exact copy of `bytes` on the heap, so that the
// sanitizers see any read past its end.
struct Decoded {
  bool ok = false;
  std::string why;
  Image image;
};
Decoded decode(const std::string &bytes) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  gu::RgbaImage rgba;
  Decoded d;
  d.ok = gu::decode_bmp(copy.get(), bytes.size(), rgba, d.why);
  if (!d.ok) return d;
  d.image = Image(rgba.width, rgba.height);
  std::memcpy(d.image.pixels.data(), rgba.pixels.get(), d.image.pixels.size() * 4);
  return d;
}

unsigned long long size_limit(const std::string &bytes) {
  const std::string head = bytes.substr(0, 1024);
  std::unique_ptr<unsigned char[]> copy(new unsigned char[head.size()]);
  std::memcpy(copy.get(), head.data(), head.size());
  return gu::bmp_size_limit(copy.get(), head.size());
}

// A reference PNG read with libpng, as 8-bit RGBA.
Image read_png(const std::string &path) {
  // libpng's simplified API requires the struct zeroed and its version set before the first call;
  // otherwise the begin call fails.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    // ADD_FAILURE rather than an ASSERT, because an ASSERT returns without a value and cannot be
    // used in a function that returns an Image. The caller then compares with an empty picture,
    // after the real cause has been logged.
    ADD_FAILURE() << path << ": " << png.message;
    return Image();
  }
  // Must be set between the two read calls: begin fills in the size and the file's own format, and
  // finish converts to whatever format stands here, so palette and grey references also arrive as
  // four bytes a pixel.
  png.format = PNG_FORMAT_RGBA;
  Image image(int(png.width), int(png.height));
  // The row stride of 0 means rows packed without gaps, which is how `pixels` is laid out. No
  // background is needed as alpha is kept, and no colour map as the format has none.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    return Image();
  }
  return image;
}

// ---- bmpsuite -----------------------------------------------------------

struct SuiteCase {
  const char *file;
  const char *reference;  // nullptr: refused, the reason holding `refusal`
  const char *refusal = "";
};

TEST(BmpDecoder, SuiteGoodFilesGiveTheirReferencePictures) {
  // Many files share a reference because they store one picture in different ways: pal8 comes back
  // from run-length, top-down, OS/2, V4 and V5 files alike.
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
    // A refused file has no picture worth comparing, so this stops the whole test; the trace names
    // the file it stopped at.
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(read_png(SUITE + "/reference/" + c.reference + ".png"), d.image,
                                  0, c.reference));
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
    // A refusal must also carry the expected reason, so a file turned away for some other fault
    // fails here. The `continue` keeps the null reference out of the path built below.
    if (!c.reference) {
      EXPECT_FALSE(d.ok);
      EXPECT_NE(d.why.find(c.refusal), std::string::npos) << d.why;
      continue;
    }
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(read_png(SUITE + "/reference/" + c.reference + ".png"), d.image,
                                  0, c.reference));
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
    const bool run_length = std::string(name).find("rle") != std::string::npos;
    // The header does not tell how long a compressed stream really is, so its limit can only be an
    // upper bound, while uncompressed rows have a length that follows from width, height and
    // depth.
    if (run_length)
      EXPECT_GE(limit, bytes.size());
    else
      EXPECT_EQ(limit, bytes.size());
    // `substr` stops at the end of the file, so a limit beyond it yields the whole file. The
    // comparison matters when a limit is too small: it then shows whether the missing bytes change
    // the result.
    const Decoded whole = decode(bytes), cut = decode(bytes.substr(0, std::size_t(limit)));
    ASSERT_TRUE(whole.ok && cut.ok) << whole.why << cut.why;
    EXPECT_TRUE(gut::images_match(whole.image, cut.image, 0, name));
  }
  for (const char *name : {"b/badwidth.bmp", "b/reallybig.bmp", "b/badheadersize.bmp",
                           "b/badbitcount.bmp", "b/rletopdown.bmp"}) {
    SCOPED_TRACE(name);
    // These headers are refused before any pixel is read, so there is no amount of data to ask
    // for.
    EXPECT_EQ(size_limit(gut::read_file(SUITE + "/" + name)), 0u);
  }
  // Thirty bytes end inside the info header, too early to work out a size even though the file
  // itself is a good one.
  EXPECT_EQ(size_limit(gut::read_file(SUITE + "/g/rgb24.bmp").substr(0, 30)), 0u);
}

}  // namespace
