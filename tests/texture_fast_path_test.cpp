// texture_from_image and capture_viewport_to_bmp take shortcuts for the
// common pixel formats (one-pass conversion, a hand-built mipmap chain, a BMP
// read straight into the file's rows, in bands when it is large). These tests
// hold each shortcut to the plain algorithm, written out here step by step:
// SDL_ConvertSurface to RGBA8888, upside_down_copy, gluBuild2DMipmaps or
// glTexImage2D; for the capture, glReadPixels into an RGBA8888 surface,
// upside_down_copy and SDL_SaveBMP_RW of those pixels without an alpha mask
// (the 24-bit file every SDL 1.2 writes alike). Texture levels are compared
// byte for byte at every mipmap level, capture files byte for byte.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "rgba8888.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;
using Bytes = std::vector<std::uint8_t>;

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
SurfacePtr own(SDL_Surface *surface) {
  return SurfacePtr(surface, &SDL_FreeSurface);
}

// ---- Fixtures: deterministic, asymmetric pixels ---------------------------

std::uint32_t next_random(std::uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Every channel varies independently, alpha included, so a swapped channel,
// a flipped row or a shifted column shows.
Image noise_image(int width, int height, std::uint32_t seed, bool opaque = false) {
  Image image(width, height);
  for (Rgba &p : image.pixels) {
    p.r = std::uint8_t(next_random(seed));
    p.g = std::uint8_t(next_random(seed));
    p.b = std::uint8_t(next_random(seed));
    p.a = opaque ? 255 : std::uint8_t(next_random(seed));
  }
  return image;
}

// Each channel cut to two values, so that neighbours repeat.
Image few_colours(Image image) {
  for (Rgba &p : image.pixels) {
    p.r &= 0x80;
    p.g &= 0x80;
    p.b &= 0x80;
    p.a = p.a & 0x80 ? 255 : 0;
  }
  return image;
}

Bytes noise_bytes(std::size_t count, std::uint32_t seed, unsigned modulo = 256) {
  Bytes bytes(count);
  for (std::uint8_t &b : bytes) b = std::uint8_t(next_random(seed) % modulo);
  return bytes;
}

void put_le(std::string &out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// 32-bit BMP (BI_RGB), bottom row first, stored B, G, R, A.
void write_bmp32(const std::string &path, const Image &image) {
  const std::uint32_t pixel_bytes = std::uint32_t(image.width) * image.height * 4;
  std::string out = "BM";
  put_le(out, 54 + pixel_bytes, 4);
  put_le(out, 0, 4);
  put_le(out, 54, 4);
  put_le(out, 40, 4);
  put_le(out, std::uint32_t(image.width), 4);
  put_le(out, std::uint32_t(image.height), 4);
  put_le(out, 1, 2);
  put_le(out, 32, 2);
  for (int i = 0; i < 6; ++i) put_le(out, i == 1 ? pixel_bytes : 0, 4);
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      const Rgba &p = image.at(x, y);
      out += std::string{char(p.b), char(p.g), char(p.r), char(p.a)};
    }
  gut::write_file(path, out);
}

std::vector<Rgba> five_colours(std::uint8_t alpha_of_first = 255) {
  return {{255, 0, 0, alpha_of_first},
          {0, 0, 255, 255},
          {10, 200, 30, 255},
          {1, 2, 3, 255},
          {250, 251, 252, 255}};
}

// ---- The plain algorithm and what a texture holds --------------------------

GLuint reference_texture(const std::string &path, bool build_mipmaps) {
  SurfacePtr loaded = own(IMG_Load(path.c_str()));
  if (!loaded) return 0;
  SDL_PixelFormat target = *loaded->format;
  target.palette = nullptr;
  target.BitsPerPixel = 32;
  target.BytesPerPixel = 4;
  target.Rmask = gu::RGBA8888_R_MASK;
  target.Gmask = gu::RGBA8888_G_MASK;
  target.Bmask = gu::RGBA8888_B_MASK;
  target.Amask = gu::RGBA8888_A_MASK;
  SurfacePtr converted = own(SDL_ConvertSurface(loaded.get(), &target, SDL_SWSURFACE));
  if (!converted) return 0;
  // Keyed pixels are transparent black: classic SDL's converter skips them,
  // sdl12-compat's keeps their colour under alpha 0.
  if (loaded->flags & SDL_SRCCOLORKEY) {
    const int bpp = loaded->format->BytesPerPixel;
    for (int y = 0; y < loaded->h; ++y)
      for (int x = 0; x < loaded->w; ++x) {
        const Uint32 pixel = gut::read_pixel_value(
            static_cast<const Uint8 *>(loaded->pixels) + y * loaded->pitch + x * bpp, bpp);
        if (pixel == loaded->format->colorkey)
          std::memset(static_cast<Uint8 *>(converted->pixels) + y * converted->pitch + x * 4, 0, 4);
      }
  }
  SurfacePtr flipped = own(upside_down_copy(converted.get()));
  if (!flipped) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (build_mipmaps) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, flipped->w, flipped->h, GL_RGBA, GL_UNSIGNED_BYTE,
                      flipped->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, 4, flipped->w, flipped->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 flipped->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

// The client pixel-store state and pixel-buffer bindings both ways, to see
// that nothing is left changed.
std::vector<GLint> pixel_store_state() {
  const GLenum names[] = {GL_UNPACK_ALIGNMENT,
                          GL_UNPACK_ROW_LENGTH,
                          GL_UNPACK_SKIP_ROWS,
                          GL_UNPACK_SKIP_PIXELS,
                          GL_UNPACK_SWAP_BYTES,
                          GL_UNPACK_LSB_FIRST,
                          GL_PACK_ALIGNMENT,
                          GL_PACK_ROW_LENGTH,
                          GL_PACK_SKIP_ROWS,
                          GL_PACK_SKIP_PIXELS,
                          GL_PACK_SWAP_BYTES,
                          GL_PACK_LSB_FIRST,
                          GL_PIXEL_PACK_BUFFER_BINDING,
                          GL_PIXEL_UNPACK_BUFFER_BINDING};
  std::vector<GLint> values;
  for (GLenum name : names) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    values.push_back(v);
  }
  return values;
}

class FastPaths : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gut::open_gl_window(WINDOW_WIDTH, WINDOW_HEIGHT)); }
};

// ---- texture_from_image ----------------------------------------------------

struct SourceCase {
  const char *name;
  const char *file;
  std::function<void(const std::string &)> write;
};

const std::vector<SourceCase> &source_cases() {
  static const std::vector<SourceCase> cases = {
      // 24-bit RGB surfaces, as JPEG gives.
      {"jpeg 13x7", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(13, 7, 1)); }},
      {"jpeg 64x32", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(64, 32, 2)); }},
      {"jpeg 256x256", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(256, 256, 3)); }},
      {"jpeg one row 16x1", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(16, 1, 4)); }},
      {"jpeg one column 1x9", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(1, 9, 5)); }},
      {"jpeg one column 1x32", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(1, 32, 6)); }},
      // Taller than one strip of rows: several strips at level 0 and below,
      // a last strip cut short, levels one texel wide or high.
      {"jpeg one column 1x128", "a.jpg",
       [](auto &p) { gut::write_jpeg(p, noise_image(1, 128, 27)); }},
      {"jpeg 2x256", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(2, 256, 28)); }},
      {"jpeg 512x64", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(512, 64, 29)); }},
      {"jpeg 40x70", "a.jpg", [](auto &p) { gut::write_jpeg(p, noise_image(40, 70, 32)); }},
      {"ppm 13x7", "a.ppm",
       [](auto &p) {
         gut::write_file(
             p, "P6\n13 7\n255\n" + [] {
               const Bytes b = noise_bytes(13 * 7 * 3, 7);
               return std::string(b.begin(), b.end());
             }());
       }},
      // 32-bit RGBA surfaces with per-pixel alpha.
      {"rgba png 13x7", "a.png", [](auto &p) { gut::write_png_rgba(p, noise_image(13, 7, 8)); }},
      {"rgba png 32x8", "a.png", [](auto &p) { gut::write_png_rgba(p, noise_image(32, 8, 9)); }},
      {"rgba png 1x1", "a.png", [](auto &p) { gut::write_png_rgba(p, noise_image(1, 1, 10)); }},
      {"rgba png one row 8x1", "a.png",
       [](auto &p) { gut::write_png_rgba(p, noise_image(8, 1, 11)); }},
      {"palette png with partial alpha", "a.png",
       [](auto &p) {
         gut::write_png_palette(p, 16, 4, five_colours(128), noise_bytes(64, 12, 5));
       }},
      // Blue first in memory: BMP and TGA.
      {"bmp 24-bit 13x7", "a.bmp",
       [](auto &p) { gut::write_bmp_rgb24(p, noise_image(13, 7, 13)); }},
      {"bmp 24-bit 16x16", "a.bmp",
       [](auto &p) { gut::write_bmp_rgb24(p, noise_image(16, 16, 14)); }},
      // Opaque: a 32-bit BMP without bit fields has no alpha (its fourth
      // byte is unused), where SDL_image takes that byte for alpha.
      {"bmp 32-bit 13x7", "a.bmp", [](auto &p) { write_bmp32(p, noise_image(13, 7, 15, true)); }},
      {"tga 24-bit 13x7", "a.tga",
       [](auto &p) { gut::write_tga(p, noise_image(13, 7, 16), false); }},
      {"tga 32-bit 8x8", "a.tga", [](auto &p) { gut::write_tga(p, noise_image(8, 8, 17), true); }},
      {"tga run-length 24-bit 13x7", "a.tga",
       [](auto &p) { gut::write_tga(p, few_colours(noise_image(13, 7, 34, true)), false, true); }},
      {"tga run-length 32-bit 16x200", "a.tga",
       [](auto &p) { gut::write_tga(p, few_colours(noise_image(16, 200, 35)), true, true); }},
      // 8-bit surfaces with a palette: greyscale and paletted files.
      {"grey png 13x7", "a.png",
       [](auto &p) { gut::write_png_grey(p, 13, 7, noise_bytes(91, 18)); }},
      {"grey png 16x16", "a.png",
       [](auto &p) { gut::write_png_grey(p, 16, 16, noise_bytes(256, 19)); }},
      {"grey pgm 1x9", "a.pgm",
       [](auto &p) {
         const Bytes b = noise_bytes(9, 20);
         gut::write_file(p, "P5\n1 9\n255\n" + std::string(b.begin(), b.end()));
       }},
      {"palette png 13x7", "a.png",
       [](auto &p) { gut::write_png_palette(p, 13, 7, five_colours(), noise_bytes(91, 21, 5)); }},
      {"palette png 8x2", "a.png",
       [](auto &p) { gut::write_png_palette(p, 8, 2, five_colours(), noise_bytes(16, 22, 5)); }},
      {"palette bmp 13x7", "a.bmp",
       [](auto &p) { gut::write_bmp_palette(p, 13, 7, five_colours(), noise_bytes(91, 23, 5)); }},
      // Colour-keyed surfaces: keyed pixels are transparent black.
      {"palette png with a transparent entry", "a.png",
       [](auto &p) { gut::write_png_palette(p, 13, 7, five_colours(0), noise_bytes(91, 24, 5)); }},
      {"rgb png with a colour key", "a.png",
       [](auto &p) {
         Bytes rgb = noise_bytes(13 * 7 * 3, 25, 2);  // few values, so the key recurs
         gut::write_png_keyed(p, 13, 7, false, rgb, Rgba{1, 0, 1, 255});
       }},
      {"rgb png with a colour key 32x64", "a.png",
       [](auto &p) {
         Bytes rgb = noise_bytes(32 * 64 * 3, 33, 2);
         gut::write_png_keyed(p, 32, 64, false, rgb, Rgba{1, 0, 1, 255});
       }},
  };
  return cases;
}

TEST_F(FastPaths, TextureLevelsAndParametersEqualThePlainAlgorithm) {
  for (const SourceCase &c : source_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = gut::scratch_path(c.file);
    c.write(path);
    for (const bool mipmaps : {false, true}) {
      SCOPED_TRACE(mipmaps ? "with mipmaps" : "without mipmaps");
      const GLuint expected_name = reference_texture(path, mipmaps);
      ASSERT_NE(expected_name, 0u) << SDL_GetError();
      const std::vector<GLint> store_before = pixel_store_state();
      const GLuint actual_name = texture_from_image(path.c_str(), mipmaps);
      ASSERT_NE(actual_name, 0u) << SDL_GetError();
      GLint bound = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      EXPECT_EQ(GLuint(bound), actual_name);
      EXPECT_EQ(pixel_store_state(), store_before);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      EXPECT_TRUE(
          gut::same_texture(gut::read_texture(expected_name), gut::read_texture(actual_name)));
      glDeleteTextures(1, &expected_name);
      glDeleteTextures(1, &actual_name);
    }
  }
}

// The loader's own uploads read its rows as the tight arrays they are: the
// caller's pixel-store state and unpack buffer are set aside for them, while
// its pixel transfer (scale, bias) applies to every level as in the plain
// algorithm. (A chain derived from an uploaded, already scaled level 0 would
// differ.) Each state is tried on a power-of-two image (the hand-built chain)
// and an odd-sized one (GLU's chain), with and without mipmaps: the texture
// equals the plain algorithm's made under the default pixel-store state, the
// caller's state comes back, and no GL error is left.
TEST_F(FastPaths, TexturesUnderTheCallersPixelStateEqualThePlainAlgorithm) {
  const std::string power_of_two = gut::scratch_path("a.png");
  gut::write_png_rgba(power_of_two, noise_image(32, 16, 30));
  const std::string odd = gut::scratch_path("odd.png");
  gut::write_png_rgba(odd, noise_image(33, 20, 31));
  GLuint unpack_buffer = 0;
  glGenBuffers(1, &unpack_buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_buffer);
  const std::uint8_t buffer_bytes[16] = {};
  glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof buffer_bytes, buffer_bytes, GL_STATIC_DRAW);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  struct StateCase {
    const char *name;
    std::function<void()> set;
    bool plain_algorithm_follows = false;  // the reference is made under it too
  };
  const StateCase states[] = {
      {"red and alpha scaled by half",
       [] {
         glPixelTransferf(GL_RED_SCALE, 0.5f);
         glPixelTransferf(GL_ALPHA_SCALE, 0.5f);
       },
       true},
      {"unpack alignment 1", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }},
      {"unpack alignment 2", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 2); }},
      {"unpack alignment 8", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 8); }},
      {"unpack row length 4096", [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 4096); }},
      {"unpack rows skipped 100000", [] { glPixelStorei(GL_UNPACK_SKIP_ROWS, 100000); }},
      {"unpack pixels skipped", [] { glPixelStorei(GL_UNPACK_SKIP_PIXELS, 5); }},
      {"unpack bytes swapped, LSB first",
       [] {
         glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
         glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
       }},
      {"a buffer bound for unpacking",
       [=] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_buffer); }},
  };
  for (const StateCase &c : states) {
    SCOPED_TRACE(c.name);
    for (const std::string &path : {power_of_two, odd}) {
      SCOPED_TRACE(path);
      for (const bool mipmaps : {false, true}) {
        SCOPED_TRACE(mipmaps ? "with mipmaps" : "without mipmaps");
        glPushAttrib(GL_PIXEL_MODE_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        if (c.plain_algorithm_follows) c.set();
        const GLuint expected_name = reference_texture(path, mipmaps);
        if (!c.plain_algorithm_follows) c.set();
        const std::vector<GLint> state_before = pixel_store_state();
        const GLuint actual_name = texture_from_image(path.c_str(), mipmaps);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(pixel_store_state(), state_before);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPopClientAttrib();
        glPopAttrib();
        ASSERT_NE(expected_name, 0u);
        ASSERT_NE(actual_name, 0u) << SDL_GetError();
        EXPECT_TRUE(
            gut::same_texture(gut::read_texture(expected_name), gut::read_texture(actual_name)));
        glDeleteTextures(1, &expected_name);
        glDeleteTextures(1, &actual_name);
      }
    }
  }
  glDeleteBuffers(1, &unpack_buffer);
}

// ---- capture_viewport_to_bmp -----------------------------------------------

// Red, green, blue and white blocks and a smooth-shaded triangle on grey: no
// symmetry, every row different.
// Drawn over the whole of a window of the given size.
void draw_capture_pattern(int width = WINDOW_WIDTH, int height = WINDOW_HEIGHT) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, WINDOW_WIDTH, 0, WINDOW_HEIGHT, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glShadeModel(GL_SMOOTH);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0);
  glVertex2f(0, 0);
  glColor3f(0, 1, 0);
  glVertex2f(640, 60);
  glColor3f(0, 0, 1);
  glVertex2f(90, 480);
  glEnd();
  const struct {
    float x, y, w, h, r, g, b;
  } blocks[] = {{0, 0, 3, 2, 1, 0, 0},
                {5, 3, 4, 1, 0, 0, 1},
                {0, 470, 7, 10, 0, 1, 0},
                {600, 400, 40, 80, 1, 1, 1}};
  for (const auto &k : blocks) {
    glColor3f(k.r, k.g, k.b);
    glRectf(k.x, k.y, k.x + k.w, k.y + k.h);
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glFinish();
}

// The plain capture: read into an RGBA8888 surface with the default pack
// state and no pack buffer, flip, SDL's BMP writer for the same pixels seen
// without an alpha mask. The read buffer and pixel transfer state are the
// caller's.
bool reference_capture(const std::string &path) {
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  SurfacePtr capture = own(gu::create_rgba8888_surface(viewport[2], viewport[3]));
  if (!capture) return false;
  GLint pack_buffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  SDL_LockSurface(capture.get());
  glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE,
               capture->pixels);
  SDL_UnlockSurface(capture.get());
  glPopClientAttrib();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
  SurfacePtr flipped = own(upside_down_copy(capture.get()));
  if (!flipped) return false;
  SurfacePtr opaque = own(SDL_CreateRGBSurfaceFrom(flipped->pixels, flipped->w, flipped->h, 32,
                                                   flipped->pitch, gu::RGBA8888_R_MASK,
                                                   gu::RGBA8888_G_MASK, gu::RGBA8888_B_MASK, 0));
  if (!opaque) return false;
  return SDL_SaveBMP_RW(opaque.get(), SDL_RWFromFile(path.c_str(), "wb"), 1) == 0;
}

std::string first_difference(const std::string &expected, const std::string &actual) {
  if (expected == actual) return "";
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return "files differ from byte " + std::to_string(i) + " (sizes " +
         std::to_string(actual.size()) + ", expected " + std::to_string(expected.size()) + ")";
}

TEST_F(FastPaths, CaptureFileEqualsSdlsBmpOfTheFlippedSurface) {
  draw_capture_pattern();
  // Widths 1 to 4 modulo 4 give every amount of BMP row padding.
  const GLint viewports[][4] = {{0, 0, 640, 480},
                                {0, 0, 13, 7},
                                {5, 3, 13, 7},
                                {0, 0, 1, 1},
                                {0, 0, 1, 9},
                                {0, 0, 9, 1},
                                {2, 2, 3, 2},
                                {10, 20, 14, 5},
                                {0, 470, 7, 10},
                                {600, 400, 40, 80},
                                // Partly outside the window: those pixels are not read.
                                {600, 440, 80, 80},
                                {-5, -3, 20, 10}};
  for (const auto &v : viewports) {
    SCOPED_TRACE("viewport " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
                 std::to_string(v[2]) + " x " + std::to_string(v[3]));
    glViewport(v[0], v[1], v[2], v[3]);
    const std::string expected_path = gut::scratch_path("expected.bmp");
    const std::string actual_path = gut::scratch_path("actual.bmp");
    ASSERT_TRUE(reference_capture(expected_path)) << SDL_GetError();
    const std::vector<GLint> store_before = pixel_store_state();
    ASSERT_EQ(capture_viewport_to_bmp(actual_path.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(pixel_store_state(), store_before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::string expected = gut::read_file(expected_path);
    ASSERT_GT(expected.size(), 54u);
    EXPECT_EQ(first_difference(expected, gut::read_file(actual_path)), "");
  }
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
}

// Above a few MiB the capture reads and writes in bands of rows: a large
// window, captured whole (the last band is short), partly outside the window
// on two sides, and with rows that need padding.
TEST_F(FastPaths, LargeCaptureInBandsEqualsThePlainCapture) {
  constexpr int WIDTH = 1501, HEIGHT = 1203;  // 5.4 MB of rows
  ASSERT_TRUE(gut::open_gl_window(WIDTH, HEIGHT));
  draw_capture_pattern(WIDTH, HEIGHT);
  const GLint viewports[][4] = {{0, 0, WIDTH, HEIGHT}, {-7, -130, WIDTH + 2, HEIGHT + 3}};
  for (const auto &v : viewports) {
    SCOPED_TRACE("viewport " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
                 std::to_string(v[2]) + " x " + std::to_string(v[3]));
    glViewport(v[0], v[1], v[2], v[3]);
    const std::string expected_path = gut::scratch_path("expected.bmp");
    const std::string actual_path = gut::scratch_path("actual.bmp");
    ASSERT_TRUE(reference_capture(expected_path)) << SDL_GetError();
    ASSERT_EQ(capture_viewport_to_bmp(actual_path.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(first_difference(gut::read_file(expected_path), gut::read_file(actual_path)), "");
  }
}

// A caller whose client attribute stack is full: the capture needs none of
// it, and leaves the stack, the pack state and the error flag as they were.
TEST_F(FastPaths, CaptureWithTheClientAttributeStackFull) {
  draw_capture_pattern();
  glViewport(3, 2, 13, 7);
  const std::string expected_path = gut::scratch_path("expected.bmp");
  const std::string actual_path = gut::scratch_path("actual.bmp");
  ASSERT_TRUE(reference_capture(expected_path)) << SDL_GetError();
  GLint depth = 0, most = 0;
  glGetIntegerv(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, &most);
  for (glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth); depth < most; ++depth)
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ROW_LENGTH, 10);
  glPixelStorei(GL_PACK_SKIP_ROWS, 3);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<GLint> store_before = pixel_store_state();
  const int status = capture_viewport_to_bmp(actual_path.c_str());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(pixel_store_state(), store_before);
  GLint depth_after = 0;
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_after, most);
  for (; depth_after > 0; --depth_after) glPopClientAttrib();
  ASSERT_EQ(status, 0) << SDL_GetError();
  EXPECT_EQ(first_difference(gut::read_file(expected_path), gut::read_file(actual_path)), "");
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
}

// The capture reads with the caller's read buffer and pixel transfer state,
// as the plain one does, and sets the caller's pack state and pack buffer
// aside: under any of them the file is the plain capture's under the default
// pack state, the caller gets its state back, and no GL error is left.
TEST_F(FastPaths, CaptureUnderChangedReadStateEqualsThePlainCapture) {
  draw_capture_pattern();
  SDL_GL_SwapBuffers();  // the pattern is now in the front buffer too
  draw_capture_pattern();
  // A pack buffer of the caller's, big enough for the read, holding its own bytes.
  const std::vector<std::uint8_t> callers_bytes(13 * 7 * 4 * 4, 0xA5);
  GLuint callers_buffer = 0;
  glGenBuffers(1, &callers_buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, callers_buffer);
  glBufferData(GL_PIXEL_PACK_BUFFER, std::ptrdiff_t(callers_bytes.size()), callers_bytes.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

  struct StateCase {
    const char *name;
    std::function<void()> set;
  };
  const StateCase states[] = {
      {"back buffer, default state", [] {}},
      {"front buffer", [] { glReadBuffer(GL_FRONT); }},
      {"no read buffer (nothing is read: black)", [] { glReadBuffer(GL_NONE); }},
      {"red scaled, green biased",
       [] {
         glPixelTransferf(GL_RED_SCALE, 0.5f);
         glPixelTransferf(GL_GREEN_BIAS, 0.25f);
       }},
      // Alpha is not written: the colours are kept as they are, not blended.
      {"alpha scaled by half", [] { glPixelTransferf(GL_ALPHA_SCALE, 0.5f); }},
      {"pack alignment 1", [] { glPixelStorei(GL_PACK_ALIGNMENT, 1); }},
      {"pack alignment 2", [] { glPixelStorei(GL_PACK_ALIGNMENT, 2); }},
      {"pack alignment 8 for an odd width", [] { glPixelStorei(GL_PACK_ALIGNMENT, 8); }},
      {"pack row length shorter than the viewport", [] { glPixelStorei(GL_PACK_ROW_LENGTH, 10); }},
      {"pack row length longer than the viewport", [] { glPixelStorei(GL_PACK_ROW_LENGTH, 20); }},
      {"pack rows skipped", [] { glPixelStorei(GL_PACK_SKIP_ROWS, 2); }},
      {"pack pixels skipped", [] { glPixelStorei(GL_PACK_SKIP_PIXELS, 3); }},
      {"pack row length and rows skipped",
       [] {
         glPixelStorei(GL_PACK_ROW_LENGTH, 10);
         glPixelStorei(GL_PACK_SKIP_ROWS, 100000);
       }},
      {"pack bytes swapped, least significant bit first",
       [] {
         glPixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE);
         glPixelStorei(GL_PACK_LSB_FIRST, GL_TRUE);
       }},
      {"a pack buffer bound", [&] { glBindBuffer(GL_PIXEL_PACK_BUFFER, callers_buffer); }},
      {"a pack buffer bound and a row length",
       [&] {
         glBindBuffer(GL_PIXEL_PACK_BUFFER, callers_buffer);
         glPixelStorei(GL_PACK_ROW_LENGTH, 10);
       }},
  };
  glViewport(3, 2, 13, 7);
  for (const StateCase &c : states) {
    SCOPED_TRACE(c.name);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    c.set();
    const std::string expected_path = gut::scratch_path("expected.bmp");
    const std::string actual_path = gut::scratch_path("actual.bmp");
    const bool reference_written = reference_capture(expected_path);
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<GLint> store_before = pixel_store_state();
    const int status = capture_viewport_to_bmp(actual_path.c_str());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pixel_store_state(), store_before);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPopClientAttrib();
    glPopAttrib();
    ASSERT_TRUE(reference_written) << SDL_GetError();
    ASSERT_EQ(status, 0) << SDL_GetError();
    EXPECT_EQ(first_difference(gut::read_file(expected_path), gut::read_file(actual_path)), "");
  }
  // The caller's buffer still holds its own bytes.
  std::vector<std::uint8_t> held(callers_bytes.size());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, callers_buffer);
  glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, std::ptrdiff_t(held.size()), held.data());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  EXPECT_TRUE(held == callers_bytes) << "the capture wrote into the caller's pack buffer";
  glDeleteBuffers(1, &callers_buffer);
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
}

}  // namespace
