// The `_with` texture makers: every option checked against what OpenGL
// reports back (parameters, level sizes) and the texels, for each maker
// (file, surface, stream, batch); the info; the plain makers' textures
// unchanged; the caller's state restored; bad options and sizes refused.
// Real window, real files.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "test_support.h"
#include "watched_stream.h"

#ifndef FORMATS_DIR
#error "FORMATS_DIR must name the folder of the format fixtures"
#endif

namespace {

using gut::Image;
using gut::Rgba;
using Options = graphics_util_texture_options;
using Info = graphics_util_texture_info;

// The whole structure is zeroed, so a field that a test leaves alone reads as 0, which the
// "defaults" case below shows to mean GL_LINEAR filters, GL_REPEAT, straight colours and the
// bottom row first. The size is set after the memset, which would otherwise wipe it.
Options options_of(bool mipmaps = false) {
  Options o;
  std::memset(&o, 0, sizeof o);
  o.size = sizeof o;
  o.build_mipmaps = mipmaps;
  return o;
}

// Filling the bytes with 0x5A rather than 0 lets a test tell a field the maker set to 0 from one
// it did not touch. The size must be put right after the fill, since the makers go by it.
Info fresh_info() {
  Info i;
  std::memset(&i, 0x5A, sizeof i);
  i.size = sizeof i;
  return i;
}

// 5 x 3, not powers of two; every alpha from 0 to 255 among its pixels, a
// coloured pixel of alpha 0, and no row or column a mirror of another.
Image fixture() {
  Image image(5, 3);
  // Row by row from the top: 255, 128, 0, 255, 64, then 200, 255, 1, 255, 90, then 255, 255, 30,
  // 170, 255. The pixel at (2, 0) is the one of alpha 0 that still has a colour (87, 150, 6), so a
  // maker that blackened it would be noticed.
  const std::uint8_t alphas[15] = {255, 128, 0,   255, 64, 200, 255, 1,
                                   255, 90,  255, 255, 30, 170, 255};
  // The largest red is 40 * 4 + 20 * 2 + 7 = 207 and the smallest green 250 - 50 * 4 = 50, so no
  // channel wraps when it is cast to a byte.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.at(x, y) = Rgba{std::uint8_t(40 * x + 20 * y + 7), std::uint8_t(250 - 50 * x),
                            std::uint8_t(60 * y + 3 * x), alphas[y * 5 + x]};
  return image;
}

// ---- What each maker is given: the same pixels four ways --------------

enum class Maker { file, surface, stream, batch };
const char *maker_name(Maker m) {
  switch (m) {
    case Maker::file:
      return "file";
    case Maker::surface:
      return "surface";
    case Maker::stream:
      return "stream";
    case Maker::batch:
      return "batch";
  }
  return "?";
}
constexpr Maker MAKERS[] = {Maker::file, Maker::surface, Maker::stream, Maker::batch};

// A 32-bit surface whose bytes in memory are R, G, B, A, top row first.
SDL_Surface *surface_of(const Image &image) {
  // SDL takes masks as values of a whole 32-bit pixel, so which mask covers the first byte in
  // memory depends on the byte order: 0x000000FF on a little-endian machine, 0xFF000000 on a
  // big-endian one.
  const bool big = SDL_BYTEORDER == SDL_BIG_ENDIAN;
  SDL_Surface *s =
      SDL_CreateRGBSurface(SDL_SWSURFACE, image.width, image.height, 32,
                           big ? 0xFF000000u : 0x000000FFu, big ? 0x00FF0000u : 0x0000FF00u,
                           big ? 0x0000FF00u : 0x00FF0000u, big ? 0x000000FFu : 0xFF000000u);
  if (!s) return nullptr;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Rows lie `pitch` bytes apart, which may be more than width * 4. The surface is a plain
      // software one without run-length encoding, so its pixels can be written without a lock.
      Uint8 *p = static_cast<Uint8 *>(s->pixels) + std::size_t(y) * s->pitch + std::size_t(x) * 4;
      const Rgba &c = image.at(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  return s;
}

// Holds the picture twice over: the file, stream and batch makers read the PNG, while the surface
// maker and the expected texels are worked out from `image`. The two must keep the same pixels, or
// the makers could not be held to one result.
struct Source {
  std::string path;  // a PNG of the image
  Image image;
};

Source source_of(const Image &image, const std::string &name) {
  Source s{gut::scratch_path(name), image};
  gut::write_png_rgba(s.path, image);
  return s;
}

// The function each maker ends up calling, which the refusal test expects at the start of SDL's
// error, before ": ". The stream maker is the `rw` function, and the batch's name is plural.
const char *with_function(Maker m) {
  switch (m) {
    case Maker::file:
      return "texture_from_image_with";
    case Maker::surface:
      return "texture_from_surface_with";
    case Maker::stream:
      return "texture_from_rw_with";
    case Maker::batch:
      return "textures_from_images_with";
  }
  return "";
}

// The `_with` maker's texture (0 when refused), its info written to `info`.
GLuint make_with(Maker m, const Source &source, const Options *options, Info *info) {
  // All four branches bring the result down to one texture name, so the tests can loop over MAKERS
  // and treat 0 as a refusal whichever function was called.
  switch (m) {
    case Maker::file:
      return texture_from_image_with(source.path.c_str(), options, info);
    case Maker::surface: {
      SDL_Surface *s = surface_of(source.image);
      const GLuint name = texture_from_surface_with(s, options, info);
      // The surface goes before anyone reads the texture back, so the texels compared later must
      // be OpenGL's own copy.
      SDL_FreeSurface(s);
      return name;
    }
    case Maker::stream:
      // The 1 is freesrc: the maker closes the stream itself, so nothing is left to close here.
      return texture_from_rw_with(SDL_RWFromFile(source.path.c_str(), "rb"), 1, options, info);
    case Maker::batch: {
      const char *paths[1] = {source.path.c_str()};
      // The batch returns a count, not a name, so its return value is dropped and the name is
      // taken from the array. Starting at 0 means an entry the call leaves alone also counts as
      // refused.
      GLuint names[1] = {0};
      textures_from_images_with(paths, 1, options, names, info);
      return names[0];
    }
  }
  return 0;
}

// The same four routes as make_with, through the functions that take only a mipmap flag, so that
// the two results can be compared maker by maker.
GLuint make_plain(Maker m, const Source &source, bool mipmaps) {
  switch (m) {
    case Maker::file:
      return texture_from_image(source.path.c_str(), mipmaps);
    case Maker::surface: {
      SDL_Surface *s = surface_of(source.image);
      const GLuint name = texture_from_surface(s, mipmaps);
      SDL_FreeSurface(s);
      return name;
    }
    case Maker::stream:
      return texture_from_rw(SDL_RWFromFile(source.path.c_str(), "rb"), 1, mipmaps);
    case Maker::batch: {
      const char *paths[1] = {source.path.c_str()};
      GLuint names[1] = {0};
      textures_from_images(paths, 1, mipmaps, names);
      return names[0];
    }
  }
  return 0;
}

// ---- What the texels should be, worked out apart from the library --------

// Texture rows (row 0 first) of an image, bottom row first unless
// `top_first`.
std::vector<std::uint8_t> texels_of(const Image &image, bool top_first) {
  std::vector<std::uint8_t> t;
  for (int row = 0; row < image.height; ++row) {
    // OpenGL's row 0 is the bottom of the picture in the usual layout. For a height of 3, row 0
    // comes from y = 2 and row 2 from y = 0; with `top_first` the rows keep the image's order.
    const int y = top_first ? row : image.height - 1 - row;
    for (int x = 0; x < image.width; ++x) {
      const Rgba &c = image.at(x, y);
      t.insert(t.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return t;
}

// Works on its own copy, so the source's pixels stay straight for the other cases. Alpha is left
// as it is. A red of 47 at alpha 128 gives 47 * 128 / 255 = 23.59, rounded to 24. As 255 is odd,
// no product falls exactly halfway between two bytes, so rounding to nearest has one answer and
// the test can ask for an exact match.
Image premultiplied(Image image) {
  for (Rgba &c : image.pixels) {
    c.r = std::uint8_t(std::lround(c.r * c.a / 255.0));
    c.g = std::uint8_t(std::lround(c.g * c.a / 255.0));
    c.b = std::uint8_t(std::lround(c.b * c.a / 255.0));
  }
  return image;
}

// Tent weights over the source pixels along one axis for output i of n,
// edge pixels repeated: weight by source index.
std::vector<double> tent(int m, int n, int i) {
  std::vector<double> w(std::size_t(m), 0.0);
  // Pixel centres sit at half positions, hence the two 0.5 terms. Enlarging keeps a reach of 1,
  // which blends two neighbours; shrinking widens it to m / n so that no source pixel is skipped.
  // For m = 3, n = 4, i = 1 the centre is 1.5 * 3 / 4 - 0.5 = 0.625, giving weights 0.375 for
  // pixel 0 and 0.625 for pixel 1.
  const double centre = (i + 0.5) * m / n - 0.5, reach = std::max(1.0, double(m) / n);
  // The range goes one further than the reach on both sides; the extra positions get weight 0 from
  // the max. Positions off the image are clamped, adding their weight to the edge pixel: with m =
  // 3, n = 4, i = 0 the centre is -0.125, and 0.125 from j = -1 joins 0.875 from j = 0 to give
  // pixel 0 a weight of 1.
  for (int j = int(std::floor(centre - reach)) - 1; j <= int(std::ceil(centre + reach)) + 1; ++j)
    w[std::size_t(std::clamp(j, 0, m - 1))] += std::max(0.0, 1.0 - std::fabs(j - centre) / reach);
  // The weights are not brought to a sum of 1 (shrinking gives a larger sum), so the caller has to
  // divide by their total.
  return w;
}

// The image resampled to w x h in floating point, colours weighted by alpha.
Image scaled(const Image &image, int w, int h, bool premultiply) {
  // The filter is separable: a source pixel's weight is its column weight times its row weight.
  // Sums stay in floating point and are rounded once at the end.
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    const std::vector<double> wy = tent(image.height, h, y);
    for (int x = 0; x < w; ++x) {
      const std::vector<double> wx = tent(image.width, w, x);
      double sum = 0, alpha = 0, colour[3] = {0, 0, 0};
      for (int sy = 0; sy < image.height; ++sy)
        for (int sx = 0; sx < image.width; ++sx) {
          const double k = wx[std::size_t(sx)] * wy[std::size_t(sy)];
          const Rgba &c = image.at(sx, sy);
          sum += k;
          alpha += k * c.a;
          // Colours are summed times alpha, so a fully transparent pixel adds nothing to the
          // colour while its weight still lowers the alpha.
          colour[0] += k * c.a * c.r;
          colour[1] += k * c.a * c.g;
          colour[2] += k * c.a * c.b;
        }
      std::uint8_t v[3];
      // Straight colours are divided by the summed alpha, premultiplied ones by the summed weight
      // and 255. With red 200 at alpha 255 weighted 0.375 beside a clear pixel weighted 0.625,
      // `alpha` is 95.625 and `colour[0]` 19125: straight red is 19125 / 95.625 = 200,
      // premultiplied red 19125 / 1 / 255 = 75. The test of `alpha > 0` avoids dividing by 0 where
      // all the pixels reached are clear.
      for (int c = 0; c < 3; ++c)
        v[c] = std::uint8_t(std::lround(premultiply ? colour[c] / sum / 255
                                        : alpha > 0 ? colour[c] / alpha
                                                    : 0));
      const std::uint8_t a = std::uint8_t(std::lround(alpha / sum));
      // A summed alpha of, say, 0.3 rounds to 0 while the division above still yields a
      // full-strength colour. In straight form such a texel is expected to be all zeros.
      out.at(x, y) = a == 0 && !premultiply ? Rgba{0, 0, 0, 0} : Rgba{v[0], v[1], v[2], a};
    }
  }
  return out;
}

::testing::AssertionResult texels_near(const std::vector<std::uint8_t> &expected,
                                       const std::vector<std::uint8_t> &actual, int tolerance) {
  // The sizes are compared first because the loop indexes both vectors by the length of
  // `expected`.
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure()
           << actual.size() << " texel bytes, expected " << expected.size();
  // Only the first texel off by more than the tolerance is reported. Byte 22, for example, is
  // texel 5, channel 2, which is blue.
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (std::abs(int(expected[i]) - int(actual[i])) > tolerance)
      return ::testing::AssertionFailure() << "texel " << i / 4 << " channel " << i % 4 << " is "
                                           << int(actual[i]) << ", expected " << int(expected[i]);
  return ::testing::AssertionSuccess();
}

// Whether the context takes textures whose sizes are not powers of two
// (OpenGL 2.0, or GL_ARB_texture_non_power_of_two before it). Without them
// the `_with` makers scale such an image up to the next powers of two, and
// the plain makers pass its size as it is, which OpenGL refuses.
bool context_takes_any_size() {
  // Needs a current context: without one glGetString gives null, which both tests below allow for.
  // atoi stops at the dot, so "2.1" counts as 2 and "1.4" as 1, and only then does the extension
  // list decide.
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  return (version && std::atoi(version) >= 2) ||
         (extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two"));
}

// The size a `_with` maker gives a side of `n` pixels on this context.
int made_side(int n) {
  if (context_takes_any_size()) return n;
  // The smallest power of two not below n: 5 becomes 8, 3 becomes 4, and 4 stays 4.
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

class TextureOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls OpenGL without a
    // window. glGetError hands back one recorded error at a time, hence the loop after it.
    ASSERT_NE(gut::open_gl_window(32, 32), nullptr);
    // Each test starts without an error OpenGL holds from another's calls
    // (a plain maker's size refused on a context without any size).
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

// ---- Each option, each maker ---------------------------------------------

struct OptionCase {
  const char *name;
  Options options;
  GLint min_filter, mag_filter, wrap;  // what OpenGL reports back
  // Sizes as they are on a context that takes any size; the test passes them through made_side, so
  // 5 x 3 is expected as 8 x 4 elsewhere. A full chain from 8 x 4 has 4 levels: 8 x 4, 4 x 2, 2 x
  // 1 and 1 x 1.
  int width, height, levels;           // level 0's size, and the levels
  // Set where the options themselves ask for a resize. The test also resamples its expected image
  // when the context forces one.
  bool scaled;                         // texels from the resampled image
};

// Takes the options by value, so each table entry edits its own copy. `change` is a plain function
// pointer, which only a lambda without captures converts to.
Options with(Options o, void (*change)(Options &)) {
  change(o);
  return o;
}

TEST_F(TextureOptions, EachOptionGivesWhatOpenGlReportsAndTheTexelsForEachMaker) {
  const Source source = source_of(fixture(), "fixture.png");
  const OptionCase cases[] = {
      {"defaults", options_of(), GL_LINEAR, GL_LINEAR, GL_REPEAT, 5, 3, 1, false},
      {"clamped to the edge, nearest",
       with(options_of(),
            [](Options &o) {
              o.wrap = GL_CLAMP_TO_EDGE;
              o.min_filter = o.mag_filter = GL_NEAREST;
            }),
       GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, 5, 3, 1, false},
      {"clamped", with(options_of(), [](Options &o) { o.wrap = GL_CLAMP; }), GL_LINEAR, GL_LINEAR,
       GL_CLAMP, 5, 3, 1, false},
      {"repeat, nearest magnified",
       with(options_of(),
            [](Options &o) {
              // GL_REPEAT spelled out must give the same as the 0 of the "defaults" case, and
              // `min_filter`, left at 0, must stay GL_LINEAR when only the other filter changes.
              o.wrap = GL_REPEAT;
              o.mag_filter = GL_NEAREST;
            }),
       GL_LINEAR, GL_NEAREST, GL_REPEAT, 5, 3, 1, false},
      {"premultiplied", with(options_of(), [](Options &o) { o.premultiply_alpha = true; }),
       GL_LINEAR, GL_LINEAR, GL_REPEAT, 5, 3, 1, false},
      {"top row first", with(options_of(), [](Options &o) { o.top_row_first = true; }), GL_LINEAR,
       GL_LINEAR, GL_REPEAT, 5, 3, 1, false},
      {"powers of two", with(options_of(), [](Options &o) { o.power_of_two = true; }), GL_LINEAR,
       GL_LINEAR, GL_REPEAT, 8, 4, 1, true},
      {"powers of two, premultiplied, mipmaps, nearest mipmap filter",
       with(options_of(true),
            [](Options &o) {
              // This case starts from options_of(true) because its minifying filter is a mipmap
              // one, which is refused without mipmaps.
              o.power_of_two = o.premultiply_alpha = true;
              o.min_filter = GL_NEAREST_MIPMAP_NEAREST;
            }),
       GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, 8, 4, 4, true},
      {"a first program's sprite",
       with(options_of(),
            [](Options &o) {
              o.wrap = GL_CLAMP_TO_EDGE;
              o.min_filter = o.mag_filter = GL_NEAREST;
              o.premultiply_alpha = o.top_row_first = true;
            }),
       GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, 5, 3, 1, false},
  };
  for (const OptionCase &c : cases)
    for (Maker m : MAKERS) {
      SCOPED_TRACE(std::string(c.name) + ", " + maker_name(m));
      Info info = fresh_info();
      const GLuint name = make_with(m, source, &c.options, &info);
      // Fatal, because the steps after it read the texture back by this name.
      ASSERT_NE(name, 0u) << SDL_GetError();
      const gut::TextureContents got = gut::read_texture(name);
      EXPECT_EQ(got.parameters[0], c.min_filter);
      EXPECT_EQ(got.parameters[1], c.mag_filter);
      // The single wrap option has to reach both of the texture's wrap parameters.
      EXPECT_EQ(got.parameters[2], c.wrap);
      EXPECT_EQ(got.parameters[3], c.wrap);
      // Without sizes other than powers of two, every case is scaled.
      const int width = made_side(c.width), height = made_side(c.height);
      const bool is_scaled = c.scaled || width != c.width || height != c.height;
      // Fatal too, since level 0 is indexed right below.
      ASSERT_EQ(int(got.levels.size()), c.levels);
      EXPECT_EQ(got.levels[0].width, width);
      EXPECT_EQ(got.levels[0].height, height);

      const Image &image = source.image;
      const bool premultiply = c.options.premultiply_alpha;
      // scaled() premultiplies by itself when asked, so premultiplied() is used only for images
      // kept at their size; applying both would multiply by alpha twice.
      const Image wanted = is_scaled     ? scaled(image, width, height, premultiply)
                           : premultiply ? premultiplied(image)
                                         : image;
      // Resampled texels may differ by 1 in a channel, which leaves room for rounding. Texels that
      // were only copied, flipped or premultiplied must match exactly.
      EXPECT_TRUE(texels_near(texels_of(wanted, c.options.top_row_first), got.levels[0].texels,
                              is_scaled ? 1 : 0));

      EXPECT_EQ(info.size, sizeof info);
      // The image's size stays 5 x 3 whatever was made of it; the size OpenGL was given is in the
      // texture fields.
      EXPECT_EQ(info.image_width, 5);
      EXPECT_EQ(info.image_height, 3);
      EXPECT_EQ(info.texture_width, width);
      EXPECT_EQ(info.texture_height, height);
      EXPECT_EQ(info.levels, c.levels);
      EXPECT_TRUE(info.has_transparency);
      // A surface has no file format, so the info says "surface"; the other three makers all read
      // the same PNG.
      EXPECT_STREQ(info.format, m == Maker::surface ? "surface" : "PNG");
      glDeleteTextures(1, &name);
    }
}

// Growing by whole factors keeps an opaque image's colours exactly where
// the filter lands on the pixels, and a colour of a transparent pixel never
// reaches its neighbours.
TEST_F(TextureOptions, ScalingWeightsColoursByAlpha) {
  // 3 pixels become 4 texels. By the tent weights, texel 0 is pixel 0 alone, with alpha 255, and
  // texel 1 is 0.375 of pixel 0 and 0.625 of the green one, with alpha about 96. Weighted by alpha
  // its colour stays (200, 40, 10); a plain average would give red 75 and green 174.
  Image image(3, 1, Rgba{200, 40, 10, 255});
  image.at(1, 0) = Rgba{0, 255, 0, 0};  // green, fully transparent
  const Source source = source_of(image, "holes.png");
  Options o = options_of();
  o.power_of_two = true;
  Info info = fresh_info();
  const GLuint name = make_with(Maker::file, source, &o, &info);
  ASSERT_NE(name, 0u) << SDL_GetError();
  const Image got = gut::texture_level(name, 0);
  ASSERT_EQ(got.width, 4);
  ASSERT_EQ(got.height, 1);
  for (int x = 0; x < 4; ++x) {
    SCOPED_TRACE(x);
    // A texel of alpha 0 has no colour worth checking, so only the visible ones are compared.
    if (got.at(x, 0).a != 0) {
      EXPECT_EQ(got.at(x, 0).r, 200);
      EXPECT_EQ(got.at(x, 0).g, 40);
    }
  }
  EXPECT_EQ(got.at(0, 0).a, 255);
  EXPECT_LT(got.at(1, 0).a, 255);
  glDeleteTextures(1, &name);
}

// ---- The plain makers' textures, through the `_with` ones --------------

TEST_F(TextureOptions, OptionsAskingForThePlainTextureGiveItByteForByte) {
  // 8 x 4 is already powers of two, so this image keeps its size on either sort of context and its
  // byte-for-byte comparison runs everywhere. The 5 x 3 one covers the other sizes.
  Image square(8, 4);
  for (int i = 0; i < 32; ++i)
    square.pixels[std::size_t(i)] = Rgba{std::uint8_t(i * 8), std::uint8_t(255 - i * 5),
                                         std::uint8_t(i * i), std::uint8_t(255 - i)};
  const Source sources[] = {source_of(fixture(), "odd.png"), source_of(square, "square.png")};
  for (const Source &source : sources)
    for (Maker m : MAKERS)
      for (bool mipmaps : {false, true}) {
        SCOPED_TRACE(source.path + ", " + maker_name(m) + (mipmaps ? ", mipmaps" : ""));
        const GLuint plain = make_plain(m, source, mipmaps);
        const Options o = options_of(mipmaps);
        // The null info shows that a caller may leave it out.
        const GLuint through_options = make_with(m, source, &o, nullptr);
        // Only the 5-pixel-wide source can enter here, and only where the context wants powers of
        // two; made_side(5) is the 8 checked below. The two textures then differ in size, so the
        // comparison is skipped after both are deleted.
        if (made_side(source.image.width) != source.image.width) {
          // The plain maker gives OpenGL the size, which it refuses (GLU's
          // chain scales it); the options scale it up.
          if (!mipmaps) {
            EXPECT_TRUE(gut::read_texture(plain).levels.empty());
          }
          EXPECT_EQ(gut::read_texture(through_options).levels.at(0).width, 8);
          glDeleteTextures(1, &plain);
          glDeleteTextures(1, &through_options);
          continue;
        }
        EXPECT_TRUE(
            gut::same_texture(gut::read_texture(plain), gut::read_texture(through_options)));
        // Null options stand for the defaults, which build no mipmaps, so they can match only the
        // plain texture made without them.
        if (!mipmaps) {
          const GLuint without_options = make_with(m, source, nullptr, nullptr);
          EXPECT_TRUE(
              gut::same_texture(gut::read_texture(plain), gut::read_texture(without_options)));
          glDeleteTextures(1, &without_options);
        }
        glDeleteTextures(1, &plain);
        glDeleteTextures(1, &through_options);
      }
}

// Every format's fixture: the plain texture, and the format's name.
TEST_F(TextureOptions, EachFormatGivesThePlainTextureAndItsName) {
  const struct {
    // The format is the name the info reports, not the extension: "jpg" gives JPEG, "tif" gives
    // TIFF, and both "pgm" and "ppm" give PNM.
    const char *file, *format;
    bool transparent;
  } files[] = {
      {"image.bmp", "BMP", false},  {"image.gif", "GIF", true},  {"image.ico", "ICO", true},
      {"image.jpg", "JPEG", false}, {"image.pcx", "PCX", false}, {"image.pgm", "PNM", false},
      {"image.ppm", "PNM", false},  {"image.png", "PNG", true},  {"image.tif", "TIFF", false},
      {"image.webp", "WEBP", true}, {"image.xpm", "XPM", true},  {"image.xv", "XV", false}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.file);
    const std::string path = std::string(FORMATS_DIR) + "/" + f.file;
    const GLuint plain = texture_from_image(path.c_str(), false);
    Info info = fresh_info();
    const GLuint name = texture_from_image_with(path.c_str(), nullptr, &info);
    ASSERT_NE(name, 0u) << SDL_GetError();
    const gut::TextureContents got = gut::read_texture(name);
    // The plain maker does not scale, so the textures can be equal only if neither side had to
    // grow.
    const bool as_it_is = made_side(info.image_width) == info.image_width &&
                          made_side(info.image_height) == info.image_height;
    if (as_it_is) {
      EXPECT_TRUE(gut::same_texture(gut::read_texture(plain), got));
    }
    EXPECT_STREQ(info.format, f.format);
    // at() throws if the texture has no level, which fails the test instead of reading past the
    // vector.
    EXPECT_EQ(made_side(info.image_width), got.levels.at(0).width);
    EXPECT_EQ(made_side(info.image_height), got.levels.at(0).height);
    EXPECT_EQ(info.texture_width, made_side(info.image_width));
    EXPECT_EQ(info.levels, 1);
    // Works out transparency from the texels themselves: the alpha bytes are at 3, 7, 11 and so
    // on, and one below 255 is enough. The info must agree in both directions, so an opaque file
    // reported as transparent fails as well.
    bool below = false;
    for (std::size_t i = 3; i < got.levels[0].texels.size(); i += 4)
      below = below || got.levels[0].texels[i] != 255;
    EXPECT_EQ(info.has_transparency, below);
    glDeleteTextures(1, &plain);
    glDeleteTextures(1, &name);
  }
}

// ---- The caller's state --------------------------------------------------

TEST_F(TextureOptions, LeavesTheCallersPixelStoreAndBindingAsTheyWere) {
  const Source source = source_of(fixture(), "state.png");
  const GLenum stored[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS,
                           GL_UNPACK_SKIP_ROWS, GL_PACK_ALIGNMENT,    GL_PACK_ROW_LENGTH,
                           GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS};
  // Matched to `stored` by position. None is OpenGL's default (4 for the two alignments, 0 for the
  // others), so a maker that put back defaults instead of the caller's values would be caught.
  const GLint values[] = {1, 7, 2, 3, 8, 9, 1, 2};
  // Every way through: the strips; the image held whole and premultiplied;
  // GLU's chain, whose level 0 is read back for the info.
  Options held = options_of();
  held.premultiply_alpha = held.top_row_first = true;
  Options glu = options_of(true);
  const Options *ways[] = {&held, &glu, nullptr};
  for (const Options *o : ways)
    for (Maker m : MAKERS) {
      SCOPED_TRACE(maker_name(m));
      // Set anew on each pass, because the end of the pass puts the defaults back.
      for (std::size_t i = 0; i < 8; ++i) glPixelStorei(stored[i], values[i]);
      const unsigned sentinel = gut::bind_sentinel_texture();
      Info info = fresh_info();
      const GLuint name = make_with(m, source, o, &info);
      ASSERT_NE(name, 0u) << SDL_GetError();
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      for (std::size_t i = 0; i < 8; ++i) {
        GLint now = 0;
        glGetIntegerv(stored[i], &now);
        EXPECT_EQ(now, values[i]) << "pixel-store parameter 0x" << std::hex << stored[i];
      }
      // The single makers leave their new texture bound, while the batch puts back the binding it
      // found.
      EXPECT_EQ(gut::bound_texture(), m == Maker::batch ? int(sentinel) : int(name));
      EXPECT_TRUE(info.has_transparency);
      glDeleteTextures(1, &name);
      glDeleteTextures(1, &sentinel);
      // Back to OpenGL's defaults, so that these odd values do not reach later pixel transfers.
      // Indices 0 and 4 of `stored` are the alignments, which go back to 4; the six listed below
      // go back to 0.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      for (std::size_t i : {1, 2, 3, 5, 6, 7}) glPixelStorei(stored[i], 0);
    }
}

// ---- Refusals -------------------------------------------------------------

TEST_F(TextureOptions, BadOptionsAndSizesAreRefusedBeforeAnythingIsMade) {
  const Source source = source_of(fixture(), "refused.png");
  struct Refusal {
    const char *name;
    Options options;
    // Written over the info's own size before the call. The last entry uses 0 with good options,
    // so there only the info can be the cause of the refusal.
    unsigned info_size;
    const char *message;  // part of SDL's error after "<function>: "
  };
  // Several entries use a real OpenGL constant in the wrong field, so being known to OpenGL is not
  // enough. The magnifying case asks for mipmaps, which rules out their absence as the reason for
  // its refusal.
  const Refusal refusals[] = {
      {"unknown wrap", with(options_of(), [](Options &o) { o.wrap = 0x1234; }), sizeof(Info),
       "wrap 0x1234 is not"},
      {"a filter as wrap", with(options_of(), [](Options &o) { o.wrap = GL_LINEAR; }), sizeof(Info),
       "wrap 0x2601 is not"},
      {"wrap as a minifying filter",
       with(options_of(), [](Options &o) { o.min_filter = GL_REPEAT; }), sizeof(Info),
       "min_filter 0x2901 is not a minifying filter"},
      {"a mipmap filter magnifying",
       with(options_of(true), [](Options &o) { o.mag_filter = GL_LINEAR_MIPMAP_LINEAR; }),
       sizeof(Info), "mag_filter 0x2703 is not GL_NEAREST or GL_LINEAR"},
      {"a mipmap filter without mipmaps",
       with(options_of(), [](Options &o) { o.min_filter = GL_LINEAR_MIPMAP_NEAREST; }),
       sizeof(Info), "min_filter 0x2701 needs mipmaps"},
      {"options of size 0", with(options_of(), [](Options &o) { o.size = 0; }), sizeof(Info),
       "options size 0 is not the size of a structure"},
      {"options of an absurd size", with(options_of(), [](Options &o) { o.size = 100000; }),
       sizeof(Info), "options size 100000"},
      {"info of size 0", options_of(), 0, "size 0 is not the size of a structure"},
  };
  for (const Refusal &r : refusals)
    for (Maker m : MAKERS) {
      SCOPED_TRACE(std::string(r.name) + ", " + maker_name(m));
      const unsigned sentinel = gut::bind_sentinel_texture();
      // Counted after the sentinel is made, so the count includes it, and an equal count
      // afterwards means the refused call left no texture behind.
      const int in_use = gut::textures_in_use();
      Info info = fresh_info();
      info.size = r.info_size;
      GLuint name = 0;
      // Built here rather than through make_with, which gives no view of the stream once the call
      // has returned.
      if (m == Maker::stream) {
        // The stream is closed all the same, and nothing of it read.
        gut::WatchedStream w;
        w.bytes = gut::read_file(source.path);
        name = texture_from_rw_with(gut::watched_stream(w), 1, &r.options, &info);
        EXPECT_EQ(w.closes, 1);
        EXPECT_EQ(w.at, 0u);
      } else {
        name = make_with(m, source, &r.options, &info);
      }
      EXPECT_EQ(name, 0u);
      const std::string error = SDL_GetError();
      // rfind from position 0 can match only at the very start, so this checks that the error
      // begins with the function's name.
      EXPECT_EQ(error.rfind(std::string(with_function(m)) + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(r.message), std::string::npos) << error;
      EXPECT_EQ(gut::textures_in_use(), in_use);
      EXPECT_EQ(gut::bound_texture(), int(sentinel));
      // With a usable size the 0x5A fill must have been replaced by zeros and a null format. When
      // the info's own size is what was refused, its fields are left unchecked.
      if (r.info_size == sizeof(Info)) {
        EXPECT_EQ(info.image_width, 0);
        EXPECT_EQ(info.levels, 0);
        EXPECT_EQ(info.format, nullptr);
      }
      glDeleteTextures(1, &sentinel);
    }
}

// A larger structure from a newer header is taken while what it adds is 0,
// and refused when it asks for more; a smaller one is read and written only
// as far as it reaches.
TEST_F(TextureOptions, StructuresAreReadAndWrittenAsFarAsTheirSizeReaches) {
  const Source source = source_of(fixture(), "sizes.png");
  // The known options followed by one more field, as a later header might declare them. The call
  // gets a pointer to `known`, and only the size tells it that more bytes follow.
  struct Newer {
    Options known;
    GLint added;
  };
  Newer newer;
  // Clears `added` and any padding along with the rest, as the call accepts the larger size only
  // while the extra bytes are 0.
  std::memset(&newer, 0, sizeof newer);
  newer.known = options_of();
  newer.known.size = sizeof newer;
  newer.known.wrap = GL_CLAMP_TO_EDGE;
  GLuint name = texture_from_image_with(source.path.c_str(), &newer.known, nullptr);
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_EQ(gut::read_texture(name).parameters[2], GL_CLAMP_TO_EDGE);
  glDeleteTextures(1, &name);
  // The same structure with a single extra value set is now refused, which shows that those bytes
  // are looked at.
  newer.added = 1;
  EXPECT_EQ(texture_from_image_with(source.path.c_str(), &newer.known, nullptr), 0u);
  EXPECT_NE(std::string(SDL_GetError()).find("past the"), std::string::npos) << SDL_GetError();

  // Options that end after wrap: what follows is not read.
  Options short_options = options_of();
  // The size ends with the last byte of `wrap`, so the fields behind it lie outside the structure
  // as the call sees it.
  short_options.size = unsigned(offsetof(Options, wrap) + sizeof(GLint));
  short_options.wrap = GL_CLAMP_TO_EDGE;
  // This value would be refused if it were read. The call succeeds with GL_LINEAR instead, and the
  // texels below are not premultiplied although the flag is set.
  short_options.min_filter = 0x1234;
  short_options.premultiply_alpha = true;
  name = texture_from_image_with(source.path.c_str(), &short_options, nullptr);
  ASSERT_NE(name, 0u) << SDL_GetError();
  const gut::TextureContents got = gut::read_texture(name);
  EXPECT_EQ(got.parameters[0], GL_LINEAR);
  EXPECT_EQ(got.parameters[2], GL_CLAMP_TO_EDGE);
  // The direct comparison holds only where the 5 x 3 image was not scaled.
  if (made_side(5) == 5) {
    EXPECT_EQ(got.levels.at(0).texels, texels_of(source.image, false));
  }
  glDeleteTextures(1, &name);

  // An info that ends after image_height keeps the rest; a larger one has
  // what it adds set to 0.
  Info short_info = fresh_info();
  // The size covers the image's width and height only. Fields past it must still hold the 0x5A
  // fill, which is why they are compared with a new fresh_info().
  short_info.size = unsigned(offsetof(Info, image_height) + sizeof(int));
  name = texture_from_image_with(source.path.c_str(), nullptr, &short_info);
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_EQ(short_info.image_width, 5);
  EXPECT_EQ(short_info.image_height, 3);
  EXPECT_EQ(short_info.texture_width, fresh_info().texture_width);
  EXPECT_EQ(short_info.levels, fresh_info().levels);
  glDeleteTextures(1, &name);
  struct NewerInfo {
    Info known;
    int added[3];
  };
  NewerInfo newer_info;
  // `added` starts as 0x5A bytes, so the zeros expected at the end must have been written by the
  // call.
  std::memset(&newer_info, 0x5A, sizeof newer_info);
  newer_info.known.size = sizeof newer_info;
  name = texture_from_image_with(source.path.c_str(), nullptr, &newer_info.known);
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_EQ(newer_info.known.texture_width, made_side(5));
  EXPECT_STREQ(newer_info.known.format, "PNG");
  for (int v : newer_info.added) EXPECT_EQ(v, 0);
  glDeleteTextures(1, &name);
}

// The batch: each file's info in order, a failed file's set to 0, and an
// info of a bad size refusing the whole call.
TEST_F(TextureOptions, BatchFillsEachFilesInfo) {
  const Source a = source_of(fixture(), "a.png");
  Image opaque(4, 2, gut::BLUE);
  const Source b = source_of(opaque, "b.png");
  const std::string missing = gut::scratch_path("missing.png");
  // The file that does not exist stands between two good ones, so the call has to carry on after a
  // failure and keep each info with its own path.
  const char *paths[3] = {a.path.c_str(), missing.c_str(), b.path.c_str()};
  GLuint names[3] = {0, 0, 0};
  Info infos[3] = {fresh_info(), fresh_info(), fresh_info()};
  Options o = options_of();
  o.power_of_two = true;
  // Returns the number of textures made, here 2 of 3, while SDL's error still reports the failure.
  EXPECT_EQ(textures_from_images_with(paths, 3, &o, names, infos), 2);
  EXPECT_NE(std::string(SDL_GetError()).find("textures_from_images_with: 1 of 3 files failed"),
            std::string::npos)
      << SDL_GetError();
  // 5 x 3 grows to 8 x 4 under `power_of_two`, while the 4 x 2 image further down already fits and
  // keeps its width.
  EXPECT_EQ(infos[0].texture_width, 8);
  EXPECT_EQ(infos[0].texture_height, 4);
  EXPECT_TRUE(infos[0].has_transparency);
  EXPECT_EQ(names[1], 0u);
  EXPECT_EQ(infos[1].image_width, 0);
  EXPECT_EQ(infos[1].format, nullptr);
  EXPECT_EQ(infos[2].image_width, 4);
  EXPECT_EQ(infos[2].texture_width, 4);
  EXPECT_FALSE(infos[2].has_transparency);
  // OpenGL ignores the 0 of the failed file. The array keeps its old names after this, so the
  // zeros checked at the end come from the second call.
  glDeleteTextures(3, names);

  // One bad size refuses the call as a whole: it returns -1 instead of a count, and the names of
  // the two good files are 0 as well.
  infos[2].size = 1;
  EXPECT_EQ(textures_from_images_with(paths, 3, &o, names, infos), -1);
  EXPECT_NE(std::string(SDL_GetError()).find("infos[2] size 1"), std::string::npos)
      << SDL_GetError();
  for (GLuint n : names) EXPECT_EQ(n, 0u);
}

// ---- A size the context cannot take ---------------------------------------

TEST_F(TextureOptions, AnImageWiderThanTheContextTakesIsScaledToFit) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // The test builds an image one pixel wider than the limit, so a very large limit is skipped.
  if (max_size > 65536) GTEST_SKIP() << "GL_MAX_TEXTURE_SIZE " << max_size << " is too large";
  // One row of a single colour: however the width is resampled, the texels must stay that colour.
  Image wide(max_size + 1, 1, gut::RED);
  const Source source = source_of(wide, "wide.png");
  for (bool power_of_two : {false, true}) {
    SCOPED_TRACE(power_of_two ? "powers of two" : "own size");
    Options o = options_of();
    o.power_of_two = power_of_two;
    Info info = fresh_info();
    const GLuint name = texture_from_image_with(source.path.c_str(), &o, &info);
    ASSERT_NE(name, 0u) << SDL_GetError();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(info.image_width, max_size + 1);
    EXPECT_LE(info.texture_width, max_size);
    // The width must fit the limit without dropping to half of it or less. With a limit of 16384,
    // an image of 16385 may become 8193 to 16384 wide, a range that holds the power of two 16384.
    EXPECT_GE(info.texture_width, max_size / 2 + 1);
    EXPECT_EQ(info.texture_height, 1);
    const gut::TextureContents got = gut::read_texture(name);
    ASSERT_EQ(got.levels.size(), 1u);
    EXPECT_EQ(got.levels[0].width, info.texture_width);
    // Steps through the red bytes only and stops at the first wrong one, which avoids thousands of
    // repeated failures.
    for (std::size_t i = 0; i < got.levels[0].texels.size(); i += 4)
      ASSERT_EQ(got.levels[0].texels[i], 255);
    glDeleteTextures(1, &name);
  }
  // The plain maker hands the size to OpenGL as it always has.
  const GLuint plain = texture_from_image(source.path.c_str(), false);
  // The plain maker still returns a name, but OpenGL refused the size, so the texture has no
  // levels.
  ASSERT_NE(plain, 0u);
  EXPECT_TRUE(gut::read_texture(plain).levels.empty());
  // Clears the error left by the refused size, so that it does not show up in a later check.
  while (glGetError() != GL_NO_ERROR) {
  }
  glDeleteTextures(1, &plain);
}

}  // namespace
