// Shared pieces of the test suite: scratch folders, a real SDL OpenGL window,
// tiny image fixtures written as real PNG/JPEG files, and image comparison.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdl_start.h"

namespace gut {

// ---- Scratch folders ------------------------------------------------------

// The running test's own scratch folder, <build>/scratch/<Suite>.<Test>/,
// made empty the first time it is asked for in a test. Removed when the test
// passes; kept (and its path printed) when it fails.
const std::string &scratch_dir();
// scratch_dir() + "/" + name.
std::string scratch_path(const std::string &name);

// ---- Waiting for a state -------------------------------------------------

// Polls `done` (every 10 ms) until it holds or `deadline_ms` has passed on
// the steady clock; gives its last answer. How every test waits for a state
// another process or thread reaches.
bool wait_until(const std::function<bool()> &done, unsigned deadline_ms);

// ---- SDL and the window ---------------------------------------------------

// init_sdl_video() is in sdl_start.h.

// Initialises SDL video and opens a window with an OpenGL context of the given
// size. Fails the test (fatal) if that cannot be done. SDL_Quit is registered
// with atexit the first time.
SDL_Surface *open_gl_window(int width, int height, Uint32 extra_flags = 0);

// In sanitizer builds, keeps every shared library loaded so far (the OpenGL
// driver above all) mapped until the process ends, so that the leak checker
// can name the driver's leaks and tests/lsan.supp suppress them. A test that
// makes a GL mode without open_gl_window calls it before SDL_Quit. Does
// nothing in other builds.
void keep_loaded_libraries();

// ---- Pixels and image files ----------------------------------------------

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream &operator<<(std::ostream &os, const Rgba &p);

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba BLACK{0, 0, 0, 255};
constexpr Rgba WHITE{255, 255, 255, 255};

// An RGBA image, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h, Rgba fill = BLACK) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba &at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgba &at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Writers of real image files, rows top first: one writer per format, for
// every test. Each fails the test on error.
void write_png_rgba(const std::string &path, const Image &image);
void write_png_grey(const std::string &path, int width, int height,
                    const std::vector<std::uint8_t> &grey);
void write_png_palette(const std::string &path, int width, int height,
                       const std::vector<Rgba> &palette, const std::vector<std::uint8_t> &indices);
// An RGB PNG (`data` 3 bytes a pixel) or a grey one (1 byte) whose tRNS
// chunk makes the pixels of colour `key` transparent (for grey, the level
// key.r); SDL_image gives a colour-keyed surface for it.
void write_png_keyed(const std::string &path, int width, int height, bool grey,
                     const std::vector<std::uint8_t> &data, Rgba key);

// JPEGs are written without chroma subsampling, so that small solid-colour
// fixtures keep their colours. write_jpeg_rows never holds the image whole
// (a fixture may be far larger than the memory a test allows itself):
// fill_row(y, samples) sets row y's width * channels samples, R, G, B for
// JpegColours::RGB, C, M, Y, K for JpegColours::CMYK (libjpeg marks such a
// file as Adobe's CMYK).
enum class JpegColours { RGB, CMYK };
using JpegRowFiller = std::function<void(int y, std::uint8_t *samples)>;
void write_jpeg_rows(const std::string &path, int width, int height, JpegColours colours,
                     int quality, const JpegRowFiller &fill_row);
// The image's alpha is dropped.
void write_jpeg(const std::string &path, const Image &image, int quality = 95);

// BMPs as SDL writes them: 24 bits a pixel from an image (alpha dropped), or
// 8 bits with a palette.
void write_bmp_rgb24(const std::string &path, const Image &image);
void write_bmp_palette(const std::string &path, int width, int height,
                       const std::vector<Rgba> &palette, const std::vector<std::uint8_t> &indices);

// A true-colour TGA, bottom row first as TGA stores it, B, G, R (and A
// with `with_alpha`: 32 bits a pixel, 8 of them alpha; else 24): uncompressed,
// or in run-length packets (a run of equal pixels, else a raw packet) that
// run on from one row into the next. SDL_image knows a TGA by its name's
// extension alone.
void write_tga(const std::string &path, const Image &image, bool with_alpha,
               bool run_length = false);

// The CRC of a PNG chunk's type and data.
std::uint32_t png_crc(const std::string &bytes);
// A PNG file's bytes with one more chunk (its CRC computed) right after
// IHDR, where ancillary chunks such as cHRM stand.
std::string png_with_chunk(const std::string &png, const std::string &type,
                           const std::string &data);
// The data of a cHRM chunk with sRGB's white point and primaries (which
// libpng takes without a warning).
std::string srgb_chromaticities();
// The bytes of an 8-bit, run-length PCX whose last column and row are x_max
// and y_max (16 bits each, as the file stores them; 0xFFFF makes an image 0
// pixels wide), `pixels` as its data and a palette after them.
std::string pcx_8bit(int x_max, int y_max, const std::string &pixels);

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// A character device node to write to in place of `device` (such as
// "/dev/null"): a node of the same device made in the scratch folder where
// the test may make one (as root), so that a writer that wrongly replaced
// its output with a new file would replace only that node; else `device`
// itself where its folder is not writable (nobody can replace it then).
// "" when neither is safe or `device` is no character device.
std::string device_node_like(const std::string &device);

// What a FIFO's writers wrote, up to the last writer's close, read from
// `read_end`, which was opened with O_NONBLOCK before the writer opened the
// FIFO (so that neither open waits for the other). All of it must fit the
// pipe's buffer (64 KiB), as nothing reads while the writer writes.
std::string read_written_fifo(int read_end);

// Reads any image file SDL_image knows (BMP, PNG, JPEG...) as RGBA, top row
// first. Returns an empty image (width 0) when it cannot be read.
Image load_image(const std::string &path);

// A PNG file read with libpng's simplified reader as 8-bit RGBA, top row
// first; an empty image, and a test failure, when it cannot be read.
Image read_png(const std::string &path);

// Reads a surface's pixels as RGBA, top row first (row 0 of the surface is
// row 0 of the result).
Image image_from_surface(SDL_Surface *surface);

// The pixel value of `bytes` bytes (1 to 4) at `p`, read or written as SDL
// 1.2 stores pixels: native words (3-byte ones too), so that byte 0 is the low
// byte on a little-endian machine and the high one on a big-endian machine.
Uint32 read_pixel_value(const Uint8 *p, int bytes);
void write_pixel_value(Uint8 *p, int bytes, Uint32 value);

// Reads back the current GL read buffer rectangle as RGBA, top row first.
Image read_gl_pixels(int x, int y, int width, int height);

// ---- Textures -------------------------------------------------------------

// The texture name bound to GL_TEXTURE_2D on the active unit.
int bound_texture();

// Makes a 1 x 1 texture of the test's own and binds it to GL_TEXTURE_2D, so
// that a call that changes the binding shows. Gives its name; the caller
// deletes it.
unsigned bind_sentinel_texture();

// Level `level` of 2D texture `name` as RGBA, texture row 0 first. The
// binding and the pack alignment are left as they were.
Image texture_level(unsigned name, int level = 0);

// Texture names in use among the first few hundred (tests make far fewer),
// to see that a call left no texture behind.
int textures_in_use();

// A whole 2D texture as read back: every level down to the first empty one,
// and the parameters a texture maker sets.
struct TextureLevel {
  int width = 0, height = 0;
  std::vector<std::uint8_t> texels;  // RGBA, texture row 0 (the bottom) first
  int internal_format = 0;
};
struct TextureContents {
  std::vector<TextureLevel> levels;
  // GL_TEXTURE_MIN_FILTER, _MAG_FILTER, _WRAP_S, _WRAP_T, _BASE_LEVEL,
  // _MAX_LEVEL, in that order.
  int parameters[6] = {};
};
// Reads texture `name` back; the binding and the pack state are left as they
// were. A texture of no image (or name 0) gives no levels.
TextureContents read_texture(unsigned name);
// The two agree byte for byte at every level, in size, internal format and
// parameters; else the first difference.
::testing::AssertionResult same_texture(const TextureContents &expected,
                                        const TextureContents &actual);

// Compares two images of the same size, channel by channel, within tolerance.
// On a mismatch reports the first bad pixel with both values and saves
// `actual` as <scratch>/<name>.actual.png (and `expected` beside it).
::testing::AssertionResult images_match(const Image &expected, const Image &actual, int tolerance,
                                        const std::string &name);

// True when every channel of a and b differs by at most tolerance.
bool near(const Rgba &a, const Rgba &b, int tolerance);

}  // namespace gut
