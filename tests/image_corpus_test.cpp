// Image suites other projects wrote for their own readers, read through
// texture_from_image: every valid PngSuite file and every good bmpsuite file
// gives its reference texels, without mipmaps (level 0) and with them (the
// whole chain equal to the one gluBuild2DMipmaps makes of the reference
// pixels); every bad bmpsuite file is refused with a message or gives the
// intact picture; and write_cursor_source writes for a few of them the text
// their reference pixels give.
//
// References: for PngSuite the file's own samples decoded here with libpng
// as 8-bit RGBA (16-bit samples to their high byte, within 1; grey and
// palette expanded; a tRNS colour or palette alpha as alpha; gamma and
// colour chunks ignored); for bmpsuite the PNG pictures of its reference/
// folder. The files are copies in tests/data/, with their licence notes.
//
// Rows marked with a decoder of the library's own (`Own::png`, `Own::bmp`)
// are files SDL_image 1.2 decodes wrong. They run once the library decodes
// that format itself, which each row's probe file shows (SDL_image gives the
// probe's texels wrong); until then they are skipped with that reason.
// GU_CORPUS_EVERY_ROW=1 runs them regardless.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cursor_text.h"
#include "graphics_util.h"
#include "test_support.h"

#ifndef TEST_DATA_DIR
#error "TEST_DATA_DIR must name tests/data"
#endif

namespace {

using gut::Image;
using gut::Rgba;
namespace fs = std::filesystem;

const std::string DATA = TEST_DATA_DIR;

// ---- References -------------------------------------------------------------

// A PNG file's samples as 8-bit RGBA, top row first, with the bit depth of
// its samples; an empty image (width 0) when libpng refuses the file.
struct Reference {
  Image image;
  int bit_depth = 0;
};

// libpng reports its errors with longjmp, so the two functions that call
// setjmp hold no C++ objects (their destructors would be skipped, and the
// compiler may warn that a longjmp clobbers them).
bool read_png_header(png_structp png, png_infop info, std::FILE *file, png_uint_32 *width,
                     png_uint_32 *height, int *bit_depth) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *bit_depth = png_get_bit_depth(png, info);
  png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool read_png_rows(png_structp png, png_bytep *row_pointers) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, row_pointers);
  png_read_end(png, nullptr);
  return true;
}

Reference png_reference(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return Reference{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0;
  std::vector<png_byte> rows;
  std::vector<png_bytep> row_pointers;
  bool read = info && read_png_header(png, info, file, &width, &height, &bit_depth);
  if (read) {
    rows.resize(std::size_t(width) * height * 4);
    for (png_uint_32 y = 0; y < height; ++y)
      row_pointers.push_back(&rows[std::size_t(y) * width * 4]);
    read = read_png_rows(png, row_pointers.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!read) return Reference{};
  Reference result;
  result.bit_depth = bit_depth;
  result.image = Image(int(width), int(height));
  for (std::size_t i = 0; i < result.image.pixels.size(); ++i)
    result.image.pixels[i] = Rgba{rows[i * 4], rows[i * 4 + 1], rows[i * 4 + 2], rows[i * 4 + 3]};
  return result;
}

// ---- Textures ---------------------------------------------------------------

// A level of a texture as read back (texels bottom row first).
using Level = gut::TextureLevel;

// The image's texels as a texture holds them, bottom row first.
std::vector<std::uint8_t> bottom_up(const Image &image) {
  std::vector<std::uint8_t> texels;
  texels.reserve(image.pixels.size() * 4);
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      const Rgba &p = image.at(x, y);
      texels.insert(texels.end(), {p.r, p.g, p.b, p.a});
    }
  return texels;
}

// The chain gluBuild2DMipmaps makes of the image, read back from a texture
// of its own.
std::vector<Level> glu_chain(const Image &image) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const std::vector<std::uint8_t> texels = bottom_up(image);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  std::vector<Level> levels = gut::read_texture(name).levels;
  glDeleteTextures(1, &name);
  return levels;
}

// Whether texel `a` stands for reference texel `e`: each channel within
// `tolerance`; a texel the reference makes fully transparent may also be
// transparent black (the library's colour-keyed pixels are).
bool texel_matches(const std::uint8_t *e, const std::uint8_t *a, int tolerance) {
  if (e[3] == 0 && a[3] == 0 && a[0] == 0 && a[1] == 0 && a[2] == 0) return true;
  for (int c = 0; c < 4; ++c)
    if (std::abs(int(e[c]) - int(a[c])) > tolerance) return false;
  return true;
}

::testing::AssertionResult same_levels(const std::vector<Level> &expected,
                                       const std::vector<Level> &actual, int tolerance) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure()
           << actual.size() << " levels, expected " << expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Level &e = expected[i], &a = actual[i];
    if (e.width != a.width || e.height != a.height)
      return ::testing::AssertionFailure() << "level " << i << " is " << a.width << "x" << a.height
                                           << ", expected " << e.width << "x" << e.height;
    for (std::size_t t = 0; t < e.texels.size() / 4; ++t)
      if (!texel_matches(&e.texels[t * 4], &a.texels[t * 4], tolerance)) {
        const auto texel = [](const std::uint8_t *p) {
          return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                 "," + std::to_string(p[3]);
        };
        return ::testing::AssertionFailure()
               << "level " << i << ", texel (" << t % std::size_t(e.width) << ", "
               << t / std::size_t(e.width) << ") from the bottom left is "
               << texel(&a.texels[t * 4]) << ", expected " << texel(&e.texels[t * 4]);
      }
  }
  return ::testing::AssertionSuccess();
}

// The levels of the texture texture_from_image makes of `path`; empty, with
// the SDL error in `why`, when it refuses the file.
std::vector<Level> load_levels(const std::string &path, bool mipmaps, std::string &why) {
  SDL_ClearError();
  const GLuint name = texture_from_image(path.c_str(), mipmaps);
  if (name == 0) {
    why = SDL_GetError();
    return {};
  }
  std::vector<Level> levels = gut::read_texture(name).levels;
  glDeleteTextures(1, &name);
  return levels;
}

// An image of a texture level's texels (bottom row first).
Image image_of(const Level &level) {
  Image image(level.width, level.height);
  for (int y = 0; y < level.height; ++y)
    for (int x = 0; x < level.width; ++x) {
      const std::uint8_t *p =
          &level.texels[(std::size_t(level.height - 1 - y) * level.width + x) * 4];
      image.at(x, y) = Rgba{p[0], p[1], p[2], p[3]};
    }
  return image;
}

// Without mipmaps the texture's one level holds `reference` (within
// `tolerance`); with them, the chain is the one gluBuild2DMipmaps makes of
// those texels.
void expect_texture_of(const std::string &path, const Image &reference, int tolerance) {
  ASSERT_GT(reference.width, 0) << "no reference picture for " << path;
  std::string why;
  const std::vector<Level> plain = load_levels(path, false, why);
  ASSERT_FALSE(plain.empty()) << "refused: " << why;
  const Level want{reference.width, reference.height, bottom_up(reference)};
  ASSERT_TRUE(same_levels({want}, plain, tolerance)) << "without mipmaps";
  const std::vector<Level> chain = load_levels(path, true, why);
  ASSERT_FALSE(chain.empty()) << "refused with mipmaps: " << why;
  EXPECT_TRUE(same_levels(glu_chain(image_of(plain[0])), chain, 0)) << "with mipmaps";
}

// ---- Which decoder reads the file -----------------------------------------

// The decoders of the library's own that some rows need. Each has a probe
// file whose texels SDL_image gets wrong: a 4-bit grey PNG whose transparent
// grey is its top-left pixel, and a 32-bit BMP without bit fields (opaque).
enum class Own { nothing, png, bmp };

bool every_row() {
  const char *all = std::getenv("GU_CORPUS_EVERY_ROW");
  return all && std::strcmp(all, "1") == 0;
}

bool own_decoder_reads(Own own) {
  static int png = -1, bmp = -1;
  int &known = own == Own::png ? png : bmp;
  if (known < 0) {
    std::string why;
    const std::vector<Level> levels = load_levels(
        own == Own::png ? DATA + "/pngsuite/ftbbn0g04.png" : DATA + "/bmpsuite/g/rgb32.bmp", false,
        why);
    if (levels.empty()) {
      known = 0;
    } else {
      const Level &l = levels[0];
      const std::uint8_t top_left_alpha = l.texels[std::size_t(l.height - 1) * l.width * 4 + 3];
      known = own == Own::png ? top_left_alpha == 0 : top_left_alpha == 255;
    }
  }
  return known == 1;
}

#define SKIP_UNLESS_DECODER(own)                                                              \
  do {                                                                                        \
    if ((own) != Own::nothing && !every_row() && !own_decoder_reads(own))                     \
      GTEST_SKIP() << "SDL_image decodes this file wrong; the library's own "                 \
                   << ((own) == Own::png ? "PNG" : "BMP") << " decoder is not in this build"; \
  } while (0)

class Corpus : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(gut::open_gl_window(64, 64), nullptr); }
};

std::string test_name(const std::string &file) {
  std::string name;
  for (char c : file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// ---- PngSuite -----------------------------------------------------------------

struct PngRow {
  const char *file;
  Own needs;
};

// Every valid file of the suite. The grey files with a transparent grey
// (ftbbn0g*, ftbwn0g16, their interlaced i* forms) SDL_image gives opaque,
// grey in red and alpha in green.
const PngRow PNG_ROWS[] = {
    {"basn0g01", Own::nothing},   {"basn0g02", Own::nothing},   {"basn0g04", Own::nothing},
    {"basn0g08", Own::nothing},   {"basn0g16", Own::nothing},   {"basn2c08", Own::nothing},
    {"basn2c16", Own::nothing},   {"basn3p01", Own::nothing},   {"basn3p02", Own::nothing},
    {"basn3p04", Own::nothing},   {"basn3p08", Own::nothing},   {"basn4a08", Own::nothing},
    {"basn4a16", Own::nothing},   {"basn6a08", Own::nothing},   {"basn6a16", Own::nothing},
    {"ftbbn0g01", Own::png},      {"ftbbn0g02", Own::png},      {"ftbbn0g04", Own::png},
    {"ftbbn2c16", Own::nothing},  {"ftbbn3p08", Own::nothing},  {"ftbgn2c16", Own::nothing},
    {"ftbgn3p08", Own::nothing},  {"ftbrn2c08", Own::nothing},  {"ftbwn0g16", Own::png},
    {"ftbwn3p08", Own::nothing},  {"ftbyn3p08", Own::nothing},  {"ftp0n0g08", Own::nothing},
    {"ftp0n2c08", Own::nothing},  {"ftp0n3p08", Own::nothing},  {"ftp1n3p08", Own::nothing},
    {"ibasn0g01", Own::nothing},  {"ibasn0g02", Own::nothing},  {"ibasn0g04", Own::nothing},
    {"ibasn0g08", Own::nothing},  {"ibasn0g16", Own::nothing},  {"ibasn2c08", Own::nothing},
    {"ibasn2c16", Own::nothing},  {"ibasn3p01", Own::nothing},  {"ibasn3p02", Own::nothing},
    {"ibasn3p04", Own::nothing},  {"ibasn3p08", Own::nothing},  {"ibasn4a08", Own::nothing},
    {"ibasn4a16", Own::nothing},  {"ibasn6a08", Own::nothing},  {"ibasn6a16", Own::nothing},
    {"iftbbn0g01", Own::png},     {"iftbbn0g02", Own::png},     {"iftbbn0g04", Own::png},
    {"iftbbn2c16", Own::nothing}, {"iftbbn3p08", Own::nothing}, {"iftbgn2c16", Own::nothing},
    {"iftbgn3p08", Own::nothing}, {"iftbrn2c08", Own::nothing}, {"iftbwn0g16", Own::png},
    {"iftbwn3p08", Own::nothing}, {"iftbyn3p08", Own::nothing}, {"iftp0n0g08", Own::nothing},
    {"iftp0n2c08", Own::nothing}, {"iftp0n3p08", Own::nothing}, {"iftp1n3p08", Own::nothing},
};

void PrintTo(const PngRow &row, std::ostream *os) {
  *os << row.file;
}

class PngSuite : public Corpus, public ::testing::WithParamInterface<PngRow> {};

TEST_P(PngSuite, GivesTheFileSamplesAsRgbaWithAndWithoutMipmaps) {
  SKIP_UNLESS_DECODER(GetParam().needs);
  const std::string path = DATA + "/pngsuite/" + GetParam().file + ".png";
  const Reference reference = png_reference(path);
  expect_texture_of(path, reference.image, reference.bit_depth == 16 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PngSuite, ::testing::ValuesIn(PNG_ROWS),
                         [](const ::testing::TestParamInfo<PngRow> &info) {
                           return test_name(info.param.file);
                         });

// Every valid file is in the table.
TEST(PngSuiteTable, NamesEveryFileOfTheSuite) {
  std::vector<std::string> missing;
  for (const auto &entry : fs::directory_iterator(DATA + "/pngsuite")) {
    if (entry.path().extension() != ".png") continue;
    const std::string stem = entry.path().stem().string();
    bool found = false;
    for (const PngRow &row : PNG_ROWS) found = found || stem == row.file;
    if (!found) missing.push_back(stem);
  }
  EXPECT_TRUE(missing.empty()) << "not in PNG_ROWS: " << ::testing::PrintToString(missing);
}

// ---- bmpsuite -----------------------------------------------------------------

// What a bad file must give: a refusal, the intact picture (where only a
// field a reader may ignore is damaged), or either of them.
enum class Outcome { refused, intact, either };

struct BmpRow {
  const char *file;       // in g/ or b/
  const char *reference;  // in reference/: the picture it must give, if any
  Own needs;
  Outcome outcome = Outcome::intact;
};

// The good files and the picture each must give (bmpsuite.html's "correct
// display"; where it allows two, the first). SDL_image makes a 32-bit file
// without bit fields transparent, widens 5-bit channels to 248, and refuses
// rgb24pal for its colour masks.
const BmpRow BMP_GOOD[] = {
    {"pal1", "pal1", Own::nothing},
    {"pal1wb", "pal1", Own::nothing},
    {"pal1bg", "pal1bg", Own::nothing},
    {"pal4", "pal4", Own::nothing},
    {"pal4gs", "pal4gs", Own::nothing},
    {"pal4rle", "pal4", Own::nothing},
    {"pal8", "pal8", Own::nothing},
    {"pal8-0", "pal8", Own::nothing},
    {"pal8gs", "pal8gs", Own::nothing},
    {"pal8rle", "pal8", Own::nothing},
    {"pal8w126", "pal8w126", Own::nothing},
    {"pal8w125", "pal8w125", Own::nothing},
    {"pal8w124", "pal8w124", Own::nothing},
    {"pal8topdown", "pal8", Own::nothing},
    {"pal8nonsquare", "pal8nonsquare-e", Own::nothing},
    {"pal8os2", "pal8", Own::nothing},
    {"pal8v4", "pal8", Own::nothing},
    {"pal8v5", "pal8", Own::nothing},
    {"rgb16", "rgb16", Own::bmp},
    {"rgb16bfdef", "rgb16", Own::bmp},
    {"rgb16-565", "rgb16-565", Own::nothing},
    {"rgb16-565pal", "rgb16-565", Own::nothing},
    {"rgb24", "rgb24", Own::nothing},
    {"rgb24pal", "rgb24", Own::bmp},
    {"rgb32", "rgb24", Own::bmp},
    {"rgb32bfdef", "rgb24", Own::nothing},
    {"rgb32bf", "rgb24", Own::nothing},
};

// The bad files. Those damaged only in a field a reader may ignore (the
// image size, the file size, the density) must give their intact picture;
// a header of no known size, a palette size past 256 and a plane count
// other than 1 may be refused or read past.
const BmpRow BMP_BAD[] = {
    {"badbitcount", nullptr, Own::nothing, Outcome::refused},
    {"badbitssize", "pal1", Own::nothing, Outcome::intact},
    {"baddens1", "pal1", Own::nothing, Outcome::intact},
    {"baddens2", "pal1", Own::nothing, Outcome::intact},
    {"badfilesize", "pal1", Own::nothing, Outcome::intact},
    {"badheadersize", "pal1", Own::nothing, Outcome::either},
    {"badpalettesize", "pal8", Own::nothing, Outcome::either},
    {"badplanes", "pal1", Own::nothing, Outcome::either},
    {"badrle4", nullptr, Own::bmp, Outcome::refused},
    {"badrle4bis", nullptr, Own::bmp, Outcome::refused},
    {"badrle4ter", nullptr, Own::bmp, Outcome::refused},
    {"badrle", nullptr, Own::bmp, Outcome::refused},
    {"badrlebis", nullptr, Own::bmp, Outcome::refused},
    {"badrleter", nullptr, Own::bmp, Outcome::refused},
    {"badwidth", nullptr, Own::nothing, Outcome::refused},
    {"pal8badindex", nullptr, Own::bmp, Outcome::refused},
    {"reallybig", nullptr, Own::nothing, Outcome::refused},
    {"rgb16-880", "rgb16-880", Own::nothing, Outcome::intact},
    {"rletopdown", nullptr, Own::bmp, Outcome::refused},
    {"shortfile", nullptr, Own::nothing, Outcome::refused},
};

// bmpsuite's references scale 5- and 6-bit channels with rounding (3 of 31
// is 25); widening them by bit replication (24) is as right.
int bmp_tolerance(const char *file) {
  return std::strncmp(file, "rgb16", 5) == 0 ? 1 : 0;
}

Image reference_picture(const char *name) {
  return png_reference(DATA + "/bmpsuite/reference/" + name + ".png").image;
}

void PrintTo(const BmpRow &row, std::ostream *os) {
  *os << row.file;
}

class BmpSuiteGood : public Corpus, public ::testing::WithParamInterface<BmpRow> {};

TEST_P(BmpSuiteGood, GivesTheReferencePictureWithAndWithoutMipmaps) {
  SKIP_UNLESS_DECODER(GetParam().needs);
  expect_texture_of(DATA + "/bmpsuite/g/" + GetParam().file + ".bmp",
                    reference_picture(GetParam().reference), bmp_tolerance(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteGood, ::testing::ValuesIn(BMP_GOOD),
                         [](const ::testing::TestParamInfo<BmpRow> &info) {
                           return test_name(info.param.file);
                         });

class BmpSuiteBad : public Corpus, public ::testing::WithParamInterface<BmpRow> {};

TEST_P(BmpSuiteBad, IsRefusedWithAMessageOrGivesTheIntactPicture) {
  const BmpRow &row = GetParam();
  SKIP_UNLESS_DECODER(row.needs);
  const std::string path = DATA + "/bmpsuite/b/" + row.file + ".bmp";
  std::string why;
  const bool refused = load_levels(path, false, why).empty();
  if (row.outcome == Outcome::intact || (row.outcome == Outcome::either && !refused)) {
    expect_texture_of(path, reference_picture(row.reference), bmp_tolerance(row.file));
    return;
  }
  EXPECT_TRUE(refused) << "a texture without mipmaps";
  for (const bool mipmaps : {false, true}) {
    EXPECT_TRUE(load_levels(path, mipmaps, why).empty()) << "a texture, mipmaps " << mipmaps;
    EXPECT_NE(why.find("texture_from_image: "), std::string::npos) << why;
    EXPECT_NE(why.find(row.file), std::string::npos) << "the message names no file: " << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteBad, ::testing::ValuesIn(BMP_BAD),
                         [](const ::testing::TestParamInfo<BmpRow> &info) {
                           return test_name(info.param.file);
                         });

// ---- Cursor text ----------------------------------------------------------------

// The text write_cursor_source writes for `path`, from a copy under the
// name `name` (the array's name comes from the file's).
std::string cursor_text(const std::string &path, const std::string &name, std::string &why) {
  const std::string dir = gut::scratch_path("cursor-" + std::to_string(std::rand()));
  fs::create_directories(dir);
  const std::string copy = dir + "/" + name, out = dir + "/out.c";
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  SDL_ClearError();
  const int result = write_cursor_source(copy.c_str(), out.c_str());
  why = SDL_GetError();
  return result == 0 ? gut::read_file(out) : "";
}

struct CursorRow {
  const char *file;       // under tests/data/
  const char *reference;  // bmpsuite reference/ name; nullptr: the PNG's own samples
  Own needs;
};

const CursorRow CURSOR_ROWS[] = {
    {"pngsuite/basn6a08.png", nullptr, Own::nothing},
    {"pngsuite/ftbbn3p08.png", nullptr, Own::nothing},
    {"pngsuite/ftbbn0g04.png", nullptr, Own::png},
    {"bmpsuite/g/pal4.bmp", "pal4", Own::nothing},
    {"bmpsuite/g/rgb32.bmp", "rgb24", Own::bmp},
};

void PrintTo(const CursorRow &row, std::ostream *os) {
  *os << row.file;
}

class CursorFromCorpus : public ::testing::TestWithParam<CursorRow> {
 protected:
  void SetUp() override { ASSERT_NE(gut::open_gl_window(64, 64), nullptr); }
};

TEST_P(CursorFromCorpus, WritesTheTextOfTheReferencePixels) {
  SKIP_UNLESS_DECODER(GetParam().needs);
  const std::string path = DATA + "/" + GetParam().file;
  const Image reference =
      GetParam().reference ? reference_picture(GetParam().reference) : png_reference(path).image;
  ASSERT_GT(reference.width, 0);
  const std::string reference_png = gut::scratch_path("cursor-reference.png");
  gut::write_png_rgba(reference_png, reference);
  std::string why;
  const std::string want = cursor_text(reference_png, "picture.png", why);
  ASSERT_FALSE(want.empty()) << why;
  const std::string got =
      cursor_text(path, std::string("picture") + fs::path(path).extension().string(), why);
  ASSERT_FALSE(got.empty()) << why;
  EXPECT_EQ(want, got);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CursorFromCorpus, ::testing::ValuesIn(CURSOR_ROWS),
                         [](const ::testing::TestParamInfo<CursorRow> &info) {
                           return test_name(fs::path(info.param.file).stem().string());
                         });

}  // namespace
