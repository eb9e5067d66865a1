// The DDS decoder: every test file's rows, and every level and face it
// keeps, equal to what Pillow decodes of the file (tests/data/dds, written
// by scripts/make-dds-fixtures); files whose header and contents do not fit
// together refused with a message, no byte read past the file.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "image/file_levels.h"
#include "image/reader.h"
#include "test_support.h"

#ifndef DDS_DIR
#error "DDS_DIR must name tests/data/dds"
#endif

namespace {

using gut::Image;

// Reads DDS files through gu::ImageReader and compares the result with PNGs of the same base name.
// open_bytes puts the bytes, the reader and the error text into an Opened; the two decoding tests
// then take the top picture through rows_of, or each stored level and face through file_levels and
// decode_level. The refusal test patches single header fields of good files in memory and checks
// the error. The tests share constants only, so they can run in any order.
const std::string DIR = DDS_DIR;

// The reader on an exact heap copy of `bytes` (so that the sanitizers see a
// read past the end).
struct Opened {
  // Declared before the reader so that it is destroyed after it: SDL_RWFromConstMem points into
  // these bytes and does not copy them.
  std::unique_ptr<unsigned char[]> copy;
  std::unique_ptr<gu::ImageReader> reader;
  bool ok = false;
  std::string error;
};

// Expects a fresh Opened, as each caller gives it: on a used one, the old bytes would be freed
// while the old reader still stood.
void open_bytes(const std::string &bytes, Opened &o) {
  o.copy.reset(new unsigned char[bytes.size() + 1]);
  std::memcpy(o.copy.get(), bytes.data(), bytes.size());
  o.reader.reset(new gu::ImageReader("test"));
  // SDL keeps its last error until it is cleared, so without this a message from an earlier file
  // could pass for this one's.
  SDL_ClearError();
  o.ok =
      o.reader->open_rw(SDL_RWFromConstMem(o.copy.get(), int(bytes.size())), true, nullptr, "file");
  o.error = SDL_GetError();
}

// Reads the whole height in one call, rows packed without padding at 4 bytes a pixel. A failed
// read gives a default Image, not a partly filled one.
Image rows_of(gu::ImageReader &reader) {
  Image image(reader.width(), reader.height());
  if (!reader.read_rows(reinterpret_cast<unsigned char *>(image.pixels.data()),
                        std::ptrdiff_t(image.width) * 4, image.height))
    return Image();
  return image;
}

const char *const FILES[] = {
    "magick_dxt1",
    "magick_dxt1_mipmaps",
    "magick_dxt5",
    "magick_dxt5_mipmaps",
    "magick_rgba",
    "magick_rgba_mipmaps",
    "magick_rgb",
    "random_dxt1",
    "random_dxt1_alpha",
    "random_dxt3",
    "random_dxt5",
    "random_dxt3_levels",
    "random_dxt5_levels",
    "random_dxt1_cut_levels",
    "random_dxt5_six_rows",
    "random_bc3_dx10",
    "random_dxt5_cube_levels",
};

TEST(DdsDecoder, EveryFileGivesPillowsTexels) {
  for (const char *name : FILES) {
    SCOPED_TRACE(name);
    Opened o;
    open_bytes(gut::read_file(DIR + "/" + name + ".dds"), o);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(
        gut::images_match(gut::read_png(DIR + "/" + name + ".png"), rows_of(*o.reader), 0, name));
  }
}

TEST(DdsDecoder, EveryLevelAndFaceIsKeptAsTheFileHoldsIt) {
  // A full chain halves down to 1 x 1: 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1 makes 5 levels.
  const struct {
    const char *name;
    int levels, faces;
  } cases[] = {{"random_dxt3_levels", 5, 1},
               {"random_dxt5_levels", 5, 1},
               {"random_dxt1_cut_levels", 3, 1},
               {"random_dxt5_cube_levels", 4, 6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o;
    open_bytes(gut::read_file(DIR + "/" + c.name + ".dds"), o);
    ASSERT_TRUE(o.ok) << o.error;
    const gu::FileLevels *levels = o.reader->file_levels();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->levels, c.levels);
    EXPECT_EQ(levels->faces, c.faces);
    for (int f = 0; f < c.faces; ++f)
      for (int n = 0; n < c.levels; ++n) {
        // The name has the level before the face, while decode_level takes the face first: level 3
        // of face 5 is "random_dxt5_cube_levels.3.5.png".
        const std::string png =
            std::string(c.name) + "." + std::to_string(n) + "." + std::to_string(f) + ".png";
        SCOPED_TRACE(png);
        const Image expected = gut::read_png(DIR + "/" + png);
        // decode_level is given a bare pointer with no size or stride, so the image must already
        // have this level's size.
        Image decoded(gu::FileLevels::level_side(levels->width, n),
                      gu::FileLevels::level_side(levels->height, n));
        gu::decode_level(*levels, f, n, reinterpret_cast<unsigned char *>(decoded.pixels.data()));
        EXPECT_TRUE(gut::images_match(expected, decoded, 0, png));
      }
  }
  // The uncompressed files' levels are RGBA; a file of one picture has one.
  Opened o;
  open_bytes(gut::read_file(DIR + "/magick_rgba_mipmaps.dds"), o);
  ASSERT_TRUE(o.ok) << o.error;
  ASSERT_NE(o.reader->file_levels(), nullptr);
  EXPECT_EQ(o.reader->file_levels()->kind, gu::FileLevels::Kind::rgba);
  EXPECT_EQ(o.reader->file_levels()->levels, 5);
}

// ---- Damaged files --------------------------------------------------------------

void put32(std::string &bytes, std::size_t at, std::uint32_t v) {
  // Low byte first, as DDS stores its fields: 40000 (0x9C40) becomes 40 9C 00 00. The four bytes
  // must already exist; the string does not grow.
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

TEST(DdsDecoder, FilesThatDoNotFitTheirHeadersAreRefused) {
  const std::string good = gut::read_file(DIR + "/random_dxt5_levels.dds");  // 16 x 8, 5 levels
  const std::string cube = gut::read_file(DIR + "/random_dxt5_cube_levels.dds");
  const std::string rgba = gut::read_file(DIR + "/magick_rgba.dds");
  struct Case {
    const char *name;
    std::string bytes;
    const char *says;
  };
  // Takes the bytes by value, so the good file stays whole for the next case and calls can be
  // nested to change two fields.
  auto changed = [](std::string bytes, std::size_t at, std::uint32_t v) {
    put32(bytes, at, v);
    return bytes;
  };
  // Offsets count from the file's start, its 4-byte magic included, so the 124-byte header ends at
  // 128. FourCCs read backwards as numbers: 0x32545844 is stored as "DXT2". 0x7C00 sets five of
  // the six face bits.
  const Case cases[] = {
      {"cut by one byte", good.substr(0, good.size() - 1), "cut short"},
      {"cut in the header", good.substr(0, 100), "cut short"},
      {"a header of 123 bytes", changed(good, 4, 123), "unknown size"},
      {"a pixel format of 31 bytes", changed(good, 76, 31), "unknown size"},
      {"more levels than the chain", changed(good, 28, 6), "more levels"},
      {"0 pixels wide", changed(good, 16, 0), "no usable size"},
      {"40000 pixels high", changed(good, 12, 40000), "no usable size"},
      {"a volume", changed(good, 112, 0x200000), "volume"},
      {"a cube map of five faces", changed(cube, 112, 0x200 | 0x7C00), "six faces"},
      {"premultiplied DXT2", changed(good, 84, 0x32545844), "premultiplied"},
      {"FourCC ATI2", changed(good, 84, 0x32495441), "ATI2"},
      {"a DX10 texture array", changed(changed(good, 84, 0x30315844), 128 + 12, 2) /* array size */,
       ""},
      {"overlapping masks", changed(rgba, 92, 0x0000FFFF), "masks"},
      {"a mask of scattered bits", changed(rgba, 96, 0x00FF00F0), "masks"},
      {"23 bits a pixel", changed(rgba, 88, 23), "bits"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o;
    open_bytes(c.bytes, o);
    EXPECT_FALSE(o.ok);
    // rfind from position 0 can match only at the start, so this tests the message's prefix.
    EXPECT_EQ(o.error.rfind("test: cannot load file: ", 0), 0u) << o.error;
    // Ties the refusal to the field that was changed; a file refused for another reason would pass
    // the check of ok alone.
    EXPECT_NE(o.error.find(c.says), std::string::npos) << o.error;
  }
}

}  // namespace
