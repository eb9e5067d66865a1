// texture_from_image: texels, row order, filters and mipmap levels, the image
// formats SDL_image gives us, and images too big for the memory at hand (files
// that cannot be loaded: bad_inputs_test's table of image files). Real
// window, real files.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "graphics_util.h"
#include "test_support.h"

namespace {

using gut::BLACK;
using gut::BLUE;
using gut::GREEN;
using gut::Image;
using gut::RED;
using gut::Rgba;
using gut::textures_in_use;
using gut::WHITE;

// ---- Helpers ---------------------------------------------------------------

Image upside_down(const Image &image) {
  Image out(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) out.at(x, y) = image.at(x, image.height - 1 - y);
  return out;
}

// Four solid quadrants, top-left red, top-right green, bottom-left blue,
// bottom-right white: no symmetry, so any flip or mirror shows.
Image quadrants(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      image.at(x, y) = bottom ? (right ? WHITE : BLUE) : (right ? GREEN : RED);
    }
  return image;
}

class TextureLoader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(gut::open_gl_window(64, 64), nullptr); }
};

class TextureLoaderMipmaps : public TextureLoader, public ::testing::WithParamInterface<bool> {};

std::string mipmap_name(const ::testing::TestParamInfo<bool> &info) {
  return info.param ? "with_mipmaps" : "without_mipmaps";
}

// ---- Row order and texture parameters --------------------------------------

// Texture row 0 is the image's bottom row, for both upload paths, and the
// second mipmap level is built from the same upright data.
TEST_P(TextureLoaderMipmaps, TextureRowZeroIsTheImagesBottomRow) {
  const Image image = quadrants(4, 4);
  const std::string path = gut::scratch_path("quadrants.png");
  gut::write_png_rgba(path, image);

  const GLuint name = texture_from_image(path.c_str(), GetParam());
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_EQ(gut::bound_texture(), GLint(name));
  EXPECT_TRUE(gut::images_match(upside_down(image), gut::texture_level(name), 0, "level0"));
  const Image level1 = gut::texture_level(name, 1);
  if (GetParam()) {
    Image expected(2, 2);
    expected.at(0, 0) = BLUE;  // t = 0: the bottom of the image
    expected.at(1, 0) = WHITE;
    expected.at(0, 1) = RED;
    expected.at(1, 1) = GREEN;
    EXPECT_TRUE(gut::images_match(expected, level1, 0, "level1"));
  } else {
    EXPECT_EQ(level1.width, 0) << "no level 1 without mipmaps";
  }
}

// Filters for each flag, wrap modes and environment left at OpenGL's
// defaults, and the mipmap chain down to 1 x 1 only when asked for.
TEST_P(TextureLoaderMipmaps, FiltersAndLevels) {
  const bool mipmaps = GetParam();
  const std::string path = gut::scratch_path("eight_by_four.png");
  gut::write_png_rgba(path, quadrants(8, 4));

  const GLuint name = texture_from_image(path.c_str(), mipmaps);
  ASSERT_NE(name, 0u) << SDL_GetError();
  ASSERT_EQ(gut::bound_texture(), GLint(name));

  GLint min_filter = 0, mag_filter = 0, wrap_s = 0, wrap_t = 0, env_mode = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env_mode);
  EXPECT_EQ(min_filter, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  EXPECT_EQ(mag_filter, GL_LINEAR);
  EXPECT_EQ(wrap_s, GL_REPEAT);
  EXPECT_EQ(wrap_t, GL_REPEAT);
  EXPECT_EQ(env_mode, GL_MODULATE);

  GLint internal_format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal_format);
  EXPECT_TRUE(internal_format == 4 || internal_format == GL_RGBA) << internal_format;

  struct Level {
    int width, height;
  };
  const std::vector<Level> levels =
      mipmaps ? std::vector<Level>{{8, 4}, {4, 2}, {2, 1}, {1, 1}} : std::vector<Level>{{8, 4}};
  for (size_t level = 0; level <= levels.size(); ++level) {
    GLint width = -1, height = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_HEIGHT, &height);
    const Level want = level < levels.size() ? levels[level] : Level{0, 0};
    EXPECT_EQ(width, want.width) << "level " << level;
    EXPECT_EQ(height, want.height) << "level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Flag, TextureLoaderMipmaps, ::testing::Bool(), mipmap_name);

// ---- The caller's framebuffers ------------------------------------------------

// The loader looks at the texture it made through a framebuffer of its own;
// the caller's read and draw framebuffers stay bound, on every upload path.
TEST_F(TextureLoader, LeavesTheCallersFramebuffersBound) {
  const std::string power_of_two = gut::scratch_path("quadrants.png");
  gut::write_png_rgba(power_of_two, quadrants(32, 16));
  const std::string odd = gut::scratch_path("odd.png");
  gut::write_png_rgba(odd, quadrants(33, 20));
  GLuint framebuffers[2] = {};
  glGenFramebuffers(2, framebuffers);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  for (const std::string *path : {&power_of_two, &odd})
    for (const bool mipmaps : {false, true}) {
      SCOPED_TRACE(*path + (mipmaps ? " with mipmaps" : " without mipmaps"));
      const GLuint name = texture_from_image(path->c_str(), mipmaps);
      EXPECT_NE(name, 0u) << SDL_GetError();
      GLint read = 0, draw = 0;
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
      EXPECT_EQ(GLuint(read), framebuffers[0]);
      EXPECT_EQ(GLuint(draw), framebuffers[1]);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      glDeleteTextures(1, &name);
    }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, framebuffers);
}

// ---- Contexts without pixel buffer objects ---------------------------------

// On OpenGL 2.0 without ARB_pixel_buffer_object the pixel-buffer bindings do
// not exist, and asking for them is GL_INVALID_ENUM. Every upload path
// (plain, hand-built chain, GLU's chain) leaves no GL error there either.
TEST(TextureLoaderContext, WithoutPixelBufferObjectsLeavesNoGlError) {
  const std::string power_of_two = gut::scratch_path("quadrants.png");
  gut::write_png_rgba(power_of_two, quadrants(32, 16));
  const std::string odd = gut::scratch_path("odd.png");
  gut::write_png_rgba(odd, quadrants(33, 20));
  const gut::ChildResult result = gut::run_in_child([&] {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_pixel_buffer_object", 1);
    if (!gut::open_child_gl_window(64, 64)) return 10;
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    if (version == nullptr || std::strncmp(version, "2.0", 3) != 0) return 11;
    while (glGetError() != GL_NO_ERROR) {
    }
    for (const std::string *path : {&power_of_two, &odd})
      for (const bool mipmaps : {false, true}) {
        if (texture_from_image(path->c_str(), mipmaps) == 0) return 1;
        if (glGetError() != GL_NO_ERROR) return 2;
      }
    return 0;
  });
  if (result.exited && result.status == 11)
    GTEST_SKIP() << "the driver does not take MESA_EXTENSION_OVERRIDE";
  EXPECT_TRUE(result.exited && result.status == 0)
      << result.describe() << " (1: no texture, 2: a GL error left, 10: no window)";
}

// ---- Image formats ---------------------------------------------------------

struct FormatCase {
  const char *name;
  const char *file;
  std::function<void(const std::string &)> write;
  Image expected;  // top row first, as the file shows it
  int tolerance;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
  *os << c.name;
}

Image from_rows(int width, std::vector<Rgba> pixels) {
  Image image(width, int(pixels.size()) / width);
  image.pixels = std::move(pixels);
  return image;
}

std::vector<FormatCase> format_cases() {
  const Rgba CLEAR{0, 0, 0, 0};
  const Image rgba = from_rows(4, {
                                      {255, 0, 0, 255},
                                      {0, 255, 0, 128},
                                      {10, 20, 30, 0},
                                      {1, 2, 3, 4},
                                      {0, 0, 255, 255},
                                      {200, 100, 50, 255},
                                      {9, 8, 7, 6},
                                      WHITE,
                                  });
  const std::vector<std::uint8_t> greys = {0, 50, 128, 255, 7, 99, 200, 13};
  std::vector<Rgba> grey_pixels;
  for (std::uint8_t g : greys) grey_pixels.push_back({g, g, g, 255});
  const std::vector<Rgba> palette = {RED, {10, 200, 30, 255}, BLUE};
  const std::vector<std::uint8_t> indices = {0, 1, 2, 2, 1, 0, 0, 0};
  std::vector<Rgba> palette_pixels;
  for (std::uint8_t i : indices) palette_pixels.push_back(palette[i]);
  const Image odd = from_rows(3, {
                                     RED,
                                     GREEN,
                                     BLUE,  //
                                     WHITE,
                                     BLACK,
                                     {1, 2, 3, 255},  //
                                     {40, 50, 60, 70},
                                     RED,
                                     GREEN,  //
                                     BLUE,
                                     WHITE,
                                     BLACK,  //
                                     GREEN,
                                     RED,
                                     {250, 251, 252, 253},
                                 });
  const Image odd_opaque =
      from_rows(3, {RED, GREEN, BLUE, WHITE, BLACK, {1, 2, 3, 255}, GREEN, {90, 80, 70, 255}, RED});

  return {
      {"rgba_png", "rgba.png", [=](const std::string &p) { gut::write_png_rgba(p, rgba); }, rgba,
       0},
      {"odd_sized_rgba_png", "odd.png", [=](const std::string &p) { gut::write_png_rgba(p, odd); },
       odd, 0},
      {"grey_png", "grey.png", [=](const std::string &p) { gut::write_png_grey(p, 4, 2, greys); },
       from_rows(4, grey_pixels), 0},
      {"palette_png", "palette.png",
       [=](const std::string &p) { gut::write_png_palette(p, 4, 2, palette, indices); },
       from_rows(4, palette_pixels), 0},
      // An all-black palette: SDL_ConvertSurface refuses a target format that
      // carries it, so the loader must not hand it on.
      {"all_black_palette_png", "black.png",
       [=](const std::string &p) {
         gut::write_png_palette(p, 3, 2, {BLACK, BLACK}, {0, 1, 1, 0, 0, 1});
       },
       Image(3, 2, BLACK), 0},
      {"jpeg", "quadrants.jpg", [](const std::string &p) { gut::write_jpeg(p, quadrants(16, 16)); },
       quadrants(16, 16), 4},
      {"odd_sized_24_bit_bmp", "odd.bmp",
       [=](const std::string &p) { gut::write_bmp_rgb24(p, odd_opaque); }, odd_opaque, 0},
      // Colour-keyed surfaces: a keyed pixel is transparent black, whatever
      // colour the file gives it (XPM's None is white to SDL_image).
      {"colour_keyed_rgb_png", "keyed.png",
       [](const std::string &p) {
         gut::write_png_keyed(p, 3, 2, false,
                              {1, 0, 1, 10, 20, 30, 1, 0, 1, 200, 0, 7, 1, 0, 1, 1, 0, 2},
                              Rgba{1, 0, 1, 255});
       },
       from_rows(3, {CLEAR, {10, 20, 30, 255}, CLEAR, {200, 0, 7, 255}, CLEAR, {1, 0, 2, 255}}), 0},
      {"xpm_with_a_transparent_colour", "keyed.xpm",
       [](const std::string &p) {
         gut::write_file(p,
                         "/* XPM */\nstatic char *x[] = {\n\"4 3 2 1\",\n\"  c None\",\n"
                         "\"b c #000000\",\n\"b  b\",\n\" bb \",\n\"bbbb\"\n};\n");
       },
       from_rows(
           4, {BLACK, CLEAR, CLEAR, BLACK, CLEAR, BLACK, BLACK, CLEAR, BLACK, BLACK, BLACK, BLACK}),
       0},
  };
}

class TextureLoaderFormats : public TextureLoader,
                             public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureLoaderFormats, TexelsAreTheImageBottomRowFirst) {
  const FormatCase &c = GetParam();
  const std::string path = gut::scratch_path(c.file);
  c.write(path);
  const GLuint name = texture_from_image(path.c_str(), false);
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_TRUE(
      gut::images_match(upside_down(c.expected), gut::texture_level(name), c.tolerance, c.name));
}

INSTANTIATE_TEST_SUITE_P(Files, TextureLoaderFormats, ::testing::ValuesIn(format_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Images too big for the memory at hand ----------------------------------

// A valid 16000 x 16000 JPEG: OpenGL's storage of it takes 1 GB, its rows are
// decoded a strip at a time beside it. With mipmaps (the size is not a power
// of two) the rows are also held whole, another 1 GB, and GLU's chain needs
// more again. Each budget below is the address space the loader may still
// take, chosen to run out at a different step. None may crash, leak a texture or change the
// binding.
TEST(TextureLoaderMemory, ImageTooBigForTheMemoryGivesZero) {
  if (gut::ADDRESS_SANITIZER) GTEST_SKIP() << "RLIMIT_AS does not mix with AddressSanitizer";
  if (!gut::address_space_limit_holds()) GTEST_SKIP() << "RLIMIT_AS is not enforced here";
  constexpr int SIDE = 16000;
  const std::string path = gut::scratch_path("huge.jpg");
  // Solid colour, written a row at a time.
  gut::write_jpeg_rows(path, SIDE, SIDE, gut::JpegColours::RGB, 50, [](int, std::uint8_t *row) {
    for (int x = 0; x < SIDE; ++x) {
      row[x * 3] = 200;
      row[x * 3 + 1] = 30;
      row[x * 3 + 2] = 90;
    }
  });

  struct Budget {
    const char *runs_out_in;
    long long megabytes;
    bool mipmaps;
  };
  const Budget budgets[] = {
      {"OpenGL's storage, from the start", 400, false},
      {"OpenGL's storage", 900, false},
      {"conversion, mipmaps asked for", 1300, true},
      {"mipmap chain", 1800, true},
  };
  for (const Budget &budget : budgets) {
    SCOPED_TRACE(budget.runs_out_in);
    const gut::ChildResult result = gut::run_in_child([&] {
      if (!gut::open_child_gl_window(64, 64)) return 10;
      const GLuint sentinel = gut::bind_sentinel_texture();
      const int before = textures_in_use();
      if (!gut::limit_address_space_growth(budget.megabytes << 20)) return 11;
      SDL_ClearError();
      if (texture_from_image(path.c_str(), budget.mipmaps) != 0) return 1;
      if (SDL_GetError()[0] == '\0') return 2;
      if (gut::bound_texture() != GLint(sentinel)) return 3;
      if (textures_in_use() != before) return 4;
      return 0;
    });
    EXPECT_TRUE(result.exited && result.status == 0)
        << result.describe()
        << " (1: a texture was returned, 2: no error message, 3: binding changed, 4: a texture "
           "was left behind, 10: no window, 11: the limit could not be set)";
  }
}

// An ordinary 1024 x 1024 PNG of noise (4 MB of pixels, about as much file)
// with 0 to 8 MB of address space to spare, and the cursor writer with as
// little: each call gives its result or 0 / -1 and a message, never aborts
// the process.
TEST(TextureLoaderMemory, LittleAddressSpaceGivesAResultOrAMessage) {
  if (gut::ADDRESS_SANITIZER) GTEST_SKIP() << "RLIMIT_AS does not mix with AddressSanitizer";
  constexpr int SIDE = 1024;
  gut::Image image(SIDE, SIDE);
  std::uint32_t seed = 1;
  for (gut::Rgba &p : image.pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = gut::Rgba{std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), 255};
  }
  const std::string path = gut::scratch_path("noise.png");
  gut::write_png_rgba(path, image);
  const std::string output = gut::scratch_path("cursor.c");

  for (const long long spare_kb : {0LL, 256LL, 1024LL, 2048LL, 4096LL, 8192LL}) {
    for (const bool cursor : {false, true}) {
      SCOPED_TRACE((cursor ? "write_cursor_source, " : "texture_from_image, ") +
                   std::to_string(spare_kb) + " KiB to spare");
      const gut::ChildResult result = gut::run_in_child([&] {
        if (!cursor && !gut::open_child_gl_window(64, 64)) return 10;
        if (!gut::limit_address_space_growth(spare_kb << 10)) return 11;
        SDL_ClearError();
        if (cursor) {
          if (write_cursor_source(path.c_str(), output.c_str()) == 0) return 0;
        } else if (texture_from_image(path.c_str(), false) != 0) {
          return 0;
        }
        return SDL_GetError()[0] == '\0' ? 2 : 0;
      });
      EXPECT_TRUE(result.exited && result.status == 0)
          << result.describe() << " (2: no error message, 10: no window, 11: no limit)";
    }
  }
}

}  // namespace
