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
//
// The files of the other formats (GIF, WEBP, TGA, PCX, PNM, XPM, ICO/CUR,
// TIFF) from Pillow's, libtiff's and libwebp's suites are judged by
// tests/data/peer-formats/references.txt, which scripts/make-peer-references
// writes from the readers Pillow, ImageMagick, netpbm and dwebp: one test a
// format, every file of it in turn.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// ---- Other projects' files of the other formats -------------------------------

// references.txt: "FILE KIND [REFERENCE TOLERANCE]...", KIND valid (equal to
// one of the references), broken (refused with a message, or equal to one of
// them) or unjudged (read or refused, nothing more).
struct PeerReference {
  std::string picture;  // in peer-formats/references/, without ".png"
  int tolerance = 0;
};

struct PeerFile {
  std::string file;  // under peer-formats/
  std::string kind;
  std::vector<PeerReference> references;
};

const std::string PEER = DATA + "/peer-formats/";

const std::vector<PeerFile> &peer_files() {
  static const std::vector<PeerFile> files = [] {
    std::vector<PeerFile> read;
    std::ifstream in(PEER + "references.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      PeerFile row;
      fields >> row.file >> row.kind;
      PeerReference reference;
      while (fields >> reference.picture >> reference.tolerance)
        row.references.push_back(reference);
      read.push_back(row);
    }
    return read;
  }();
  return files;
}

// The format a file is judged under, by its name's extension.
std::string peer_format(const std::string &file) {
  std::string ext = fs::path(file).extension().string().substr(1);
  for (char &c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "TIF") return "TIFF";
  if (ext == "PBM" || ext == "PGM" || ext == "PPM") return "PNM";
  if (ext == "CUR") return "ICO";
  return ext;
}

// The files of the formats SDL_image 1.2 still reads that it gives wrong
// texels for, or refuses though they are valid, on classic SDL 1.2 or on
// sdl12-compat. They run once the library decodes the format itself, which
// the format's probe (the first file of its list) shows by reading right.
const std::map<std::string, std::vector<std::string>> OWN_DECODER_FILES = {
    {"TGA",
     {"pillow/la.tga", "pillow/rgb32rle_bottom_right.tga", "pillow/rgb32rle_top_right.tga",
      "pillow/rgba16.tga", "pillow/tga/common/200x32_la_bl_raw.tga",
      "pillow/tga/common/200x32_la_bl_rle.tga", "pillow/tga/common/200x32_la_tl_raw.tga",
      "pillow/tga/common/200x32_la_tl_rle.tga"}},
    {"PCX", {"pillow/pil184.pcx", "pillow/p_4_planes.pcx"}},
    {"PNM", {"pillow/hopper_16bit.pgm", "pillow/16_bit_binary.pgm"}},
    {"ICO",
     {"pillow/python.ico", "pillow/black_and_white.ico", "pillow/deerstalker.cur",
      "pillow/hopper_256x256.ico", "pillow/hopper_draw.ico", "pillow/mask_1.cur",
      "pillow/mask_L.cur", "pillow/pillow.ico"}},
    {"TIFF",
     {"libwebp/grid.tiff", "libtiff/test_float64_predictor2_be_lzw.tif",
      "libtiff/test_float64_predictor2_le_lzw.tif", "libtiff/testfax3_bug_513.tiff",
      "pillow/10ct_32bit_128.tiff", "pillow/12bit.cropped.tif", "pillow/16_bit_binary_pgm.tiff",
      "pillow/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif",
      "pillow/crash-74d2a78403a5a59db1fb0a2b8735ac068a75f6e3.tif", "pillow/g4_orientation_6.tif",
      "pillow/g4_orientation_7.tif", "pillow/g4_orientation_8.tif", "pillow/hopper_bigtiff.tif",
      "pillow/separate_planar_extra_samples.tiff", "pillow/tiff_16bit_RGBa.tiff",
      "pillow/tiff_strip_planar_16bit_RGBa.tiff", "pillow/tiff_tiled_planar_16bit_RGBa.tiff",
      "pillow/tiff_wrong_bits_per_sample.tiff"}},
};

// Files a decoder of the library's own refuses knowingly, and why.
const std::map<std::string, std::string> REFUSED_KNOWINGLY = {
    {"pillow/issue_2811.gif", "an LZW minimum code size of 11, which giflib refuses (2 to 8)"},
};

// libtiff's version, "4.5.0" say.
std::string libtiff_version() {
  const std::string text = TIFFGetVersion();
  const std::string mark = "Version ";
  const std::size_t at = text.find(mark);
  if (at == std::string::npos) return text;
  const std::size_t from = at + mark.size();
  return text.substr(from, text.find_first_of(" \n", from) - from);
}

// Whether libtiff is the version the peer references were made with.
bool on_reference_libtiff() {
  return libtiff_version().rfind("4.5.", 0) == 0;
}

// Files whose texels come out otherwise on a big-endian machine, from a
// library below the reader, and why. Judged on little-endian machines.
const std::map<std::string, std::string> OTHER_ON_BIG_ENDIAN = {
    {"libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff",
     "libtiff's old-JPEG reader, past the rows its strips hold (\"too many scanlines\"), gives "
     "other rows on a big-endian machine; the rows it gives are libtiff's"},
};

// Whether texel `a` stands for reference texel `e` within `tolerance`: where
// the reference is transparent, alpha alone is compared.
bool peer_texel_matches(const std::uint8_t *e, const std::uint8_t *a, int tolerance) {
  for (int c = e[3] == 0 ? 3 : 0; c < 4; ++c)
    if (std::abs(int(e[c]) - int(a[c])) > tolerance) return false;
  return true;
}

std::string texel_text(const std::uint8_t *p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

// Level 0 of a texture against one reference: "" when it matches, else what
// differs first.
std::string peer_difference(const Level &level, const PeerReference &reference) {
  const Image picture = png_reference(PEER + "references/" + reference.picture + ".png").image;
  if (picture.width == 0) return "reference " + reference.picture + " unreadable";
  if (picture.width != level.width || picture.height != level.height)
    return std::to_string(level.width) + "x" + std::to_string(level.height) + ", expected " +
           std::to_string(picture.width) + "x" + std::to_string(picture.height);
  const std::vector<std::uint8_t> want = bottom_up(picture);
  for (std::size_t t = 0; t < want.size() / 4; ++t)
    if (!peer_texel_matches(&want[t * 4], &level.texels[t * 4], reference.tolerance))
      return "pixel (" + std::to_string(t % std::size_t(level.width)) + ", " +
             std::to_string(level.height - 1 - int(t / std::size_t(level.width))) +
             ") from the top left is " + texel_text(&level.texels[t * 4]) + ", expected " +
             texel_text(&want[t * 4]) + " within " + std::to_string(reference.tolerance);
  return "";
}

// One file against its line: "" when it is right, else what is wrong.
std::string peer_verdict(const PeerFile &row) {
  const std::string path = PEER + row.file;
  std::string why;
  const std::vector<Level> plain = load_levels(path, false, why);
  const bool refused = plain.empty();
  if (refused) {
    if (row.kind == "valid") return "refused: " + why;
    if (why.find("texture_from_image: ") == std::string::npos ||
        why.find(fs::path(row.file).filename().string()) == std::string::npos)
      return "refused without a message naming the file: " + why;
    if (!load_levels(path, true, why).empty()) return "refused without mipmaps only";
    return "";
  }
  if (row.kind == "unjudged") return "";
  // A damaged TIFF is libtiff's to refuse or to read as well as it can, and
  // libtiff's versions differ in that: the references were made on libtiff
  // 4.5 (Debian 12), whose readers refuse some of the damaged fax files that
  // later versions read on. Under another version such a file may be read,
  // with the texels that version gives.
  if (row.kind == "broken" && !on_reference_libtiff() &&
      (row.file.size() > 4 && (row.file.compare(row.file.size() - 4, 4, ".tif") == 0 ||
                               row.file.compare(row.file.size() - 5, 5, ".tiff") == 0))) {
    std::printf("%s: damaged, read by %s\n", row.file.c_str(), libtiff_version().c_str());
    return "";
  }
  if (row.kind == "broken" && row.references.empty())
    return "read, though every reference reader refuses it";
  std::string nearest;
  bool matched = false;
  for (const PeerReference &reference : row.references) {
    const std::string difference = peer_difference(plain[0], reference);
    if (difference.empty()) {
      matched = true;
      break;
    }
    if (nearest.empty()) nearest = difference;
  }
  if (!matched)
    return (row.kind == "broken" ? "read, but not as a reference reads it: " : "") + nearest;
  const std::vector<Level> chain = load_levels(path, true, why);
  if (chain.empty()) return "refused with mipmaps: " + why;
  const ::testing::AssertionResult same = same_levels(glu_chain(image_of(plain[0])), chain, 0);
  if (!same) return std::string("with mipmaps: ") + same.message();
  return "";
}

// The probe of a format whose own decoder some files need: whether it reads
// right in this build.
bool own_decoder_reads(const std::string &format) {
  static std::map<std::string, bool> known;
  const auto found = known.find(format);
  if (found != known.end()) return found->second;
  const std::string &probe = OWN_DECODER_FILES.at(format).front();
  bool right = false;
  for (const PeerFile &row : peer_files())
    if (row.file == probe) right = peer_verdict(row).empty();
  known[format] = right;
  return right;
}

// The pixels of a file's first reference picture, from its PNG header; 0
// for a file without one.
std::uint64_t reference_pixels(const PeerFile &row) {
  if (row.references.empty()) return 0;
  std::ifstream png(PEER + "references/" + row.references[0].picture + ".png", std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char *>(header), sizeof header);
  const auto be32 = [&](int at) {
    return std::uint64_t(header[at]) << 24 | std::uint64_t(header[at + 1]) << 16 |
           std::uint64_t(header[at + 2]) << 8 | header[at + 3];
  };
  return be32(16) * be32(20);
}

// Files of more pixels than this (whole pages of fax) run in a test of their
// own, so that the format's test stays short.
constexpr std::uint64_t LARGE_PICTURE = 4u << 20;

// The test a file runs in: its format's, or LARGE.
std::string peer_test_of(const PeerFile &row) {
  return reference_pixels(row) > LARGE_PICTURE ? "LARGE" : peer_format(row.file);
}

class PeerFormats : public Corpus, public ::testing::WithParamInterface<const char *> {};

// Whether a file waits for its format's own decoder: listed, and the probe
// not read right in this build.
bool waits_for_own_decoder(const PeerFile &row) {
  const std::string format = peer_format(row.file);
  const auto own = OWN_DECODER_FILES.find(format);
  return own != OWN_DECODER_FILES.end() && !every_row() &&
         std::find(own->second.begin(), own->second.end(), row.file) != own->second.end() &&
         !own_decoder_reads(format);
}

// Every file of the format (or every large one): valid files right with and
// without mipmaps, broken ones refused with a message or read as a reference
// reads them.
TEST_P(PeerFormats, EveryFileRightWithAndWithoutMipmaps) {
  const std::string test = GetParam();
  int judged = 0;
  std::vector<std::string> skipped;
  for (const PeerFile &row : peer_files()) {
    if (peer_test_of(row) != test) continue;
    if (waits_for_own_decoder(row)) {
      std::printf(
          "Skipped %s: SDL_image decodes it wrong; the library's own %s decoder is not "
          "in this build\n",
          row.file.c_str(), peer_format(row.file).c_str());
      skipped.push_back(row.file);
      continue;
    }
    const auto knowingly = REFUSED_KNOWINGLY.find(row.file);
    if (knowingly != REFUSED_KNOWINGLY.end() && !every_row()) {
      std::printf("Skipped %s: %s\n", row.file.c_str(), knowingly->second.c_str());
      skipped.push_back(row.file);
      continue;
    }
    const auto other = OTHER_ON_BIG_ENDIAN.find(row.file);
    if (SDL_BYTEORDER == SDL_BIG_ENDIAN && other != OTHER_ON_BIG_ENDIAN.end() && !every_row()) {
      std::printf("Skipped %s on this big-endian machine: %s\n", row.file.c_str(),
                  other->second.c_str());
      skipped.push_back(row.file);
      continue;
    }
    ++judged;
    const std::string verdict = peer_verdict(row);
    EXPECT_TRUE(verdict.empty()) << row.file << " (" << row.kind << "): " << verdict;
  }
  EXPECT_GT(judged + int(skipped.size()), 0) << "no file for " << test << " in references.txt";
  std::printf("%d files judged, %zu skipped\n", judged, skipped.size());
}

INSTANTIATE_TEST_SUITE_P(Corpus, PeerFormats,
                         ::testing::Values("GIF", "WEBP", "TGA", "PCX", "PNM", "XPM", "ICO", "TIFF",
                                           "LARGE"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

// Every image file of the folder has its line, and every line its file and
// pictures.
TEST(PeerFormatsTable, NamesEveryFileOfTheFolder) {
  std::vector<std::string> missing, stale;
  for (const auto &entry : fs::recursive_directory_iterator(PEER)) {
    const std::string file = fs::relative(entry.path(), PEER).generic_string();
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || file.rfind("references", 0) == 0 || ext == ".md" ||
        ext == ".txt" || ext == ".png")
      continue;
    bool found = false;
    for (const PeerFile &row : peer_files()) found = found || row.file == file;
    if (!found) missing.push_back(file);
  }
  for (const PeerFile &row : peer_files()) {
    if (!fs::exists(PEER + row.file)) stale.push_back(row.file);
    for (const PeerReference &reference : row.references)
      if (!fs::exists(PEER + "references/" + reference.picture + ".png"))
        stale.push_back(reference.picture);
  }
  EXPECT_TRUE(missing.empty()) << "not in references.txt: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(stale.empty()) << "named but missing: " << ::testing::PrintToString(stale);
}

}  // namespace
