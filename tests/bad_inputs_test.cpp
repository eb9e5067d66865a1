// Bad and borderline inputs at every entry that reads outside data: image
// files handed to both texture_from_image (with and without mipmaps) and
// write_cursor_source, and cursor texts handed to cursor_from_source_lines.
// Each must give its documented result, print nothing, and (in the sanitizer
// build) trip no sanitizer and leak nothing.

#include <GL/gl.h>
#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "child_process.h"
#include "cursor_text.h"
#include "graphics_util.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

// ---- Which case crashed -----------------------------------------------------

// The case being run, named on stderr should the process crash in it (a
// crash ends the test before any GoogleTest message could say which).
const char *current_case = "";
int real_stdout = 1, real_stderr = 2;  // stdout and stderr while output is caught

void say(const char *text) {
  if (write(real_stderr, text, std::strlen(text)) < 0) {
  }
}

struct sigaction previous_actions[NSIG];

// Names the case and gives the signal back to whoever handled it before (the
// sanitizers' report, or the default action): a fault recurs when this
// handler returns; an abort is raised again.
void on_crash(int signal) {
  dup2(real_stdout, 1);
  dup2(real_stderr, 2);
  say("\n*** crash in case: ");
  say(current_case);
  say("\n");
  sigaction(signal, &previous_actions[signal], nullptr);
  if (signal == SIGABRT) raise(signal);
}

void name_crashes() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &previous_actions[signal]);
  }
}

// ---- What the code under test prints --------------------------------------

// Sends this process's stdout and stderr to a file while it lives; text()
// gives what was written. Should the process exit meanwhile (Xlib's error
// handler does), what was caught is shown on the real stderr.
class OutputCatcher {
 public:
  explicit OutputCatcher(const std::string &path) : path_(path) {
    static bool registered = false;
    if (!registered) {
      std::atexit(&OutputCatcher::show_at_exit);
      registered = true;
    }
    active_ = this;
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    real_stdout = saved_out_;
    real_stderr = saved_err_;
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
      std::fclose(f);
    }
  }
  ~OutputCatcher() { restore(); }
  std::string text() {
    restore();
    return gut::read_file(path_);
  }

 private:
  static void show_at_exit() {
    OutputCatcher *catcher = active_;
    if (!catcher) return;
    const std::string caught = catcher->text();
    std::fprintf(stderr, "exit during a call under test (output caught in %s):\n%s\n",
                 catcher->path_.c_str(), caught.c_str());
  }
  void restore() {
    if (active_ == this) active_ = nullptr;
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    real_stdout = 1;
    real_stderr = 2;
    close(saved_out_);
    close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }
  static inline OutputCatcher *active_ = nullptr;
  std::string path_;
  int saved_out_ = -1, saved_err_ = -1;
};

// Runs `call` with stdout and stderr caught, and adds what it printed to
// `printed`.
template <typename Call>
auto quietly(const std::string &catch_file, std::string &printed, Call call) {
  OutputCatcher catcher(catch_file);
  auto result = call();
  printed += catcher.text();
  return result;
}

// ---- Image files the writers of the test support do not make --------------

// A CMYK JPEG.
void write_cmyk_jpeg(const std::string &path, int width, int height) {
  gut::write_jpeg_rows(
      path, width, height, gut::JpegColours::CMYK, 90, [width](int y, std::uint8_t *samples) {
        for (int x = 0; x < width; ++x) {
          std::uint8_t *p = &samples[std::size_t(x) * 4];
          p[0] = std::uint8_t(x * 60), p[1] = std::uint8_t(y * 90), p[2] = 30, p[3] = 200;
        }
      });
}

// Offset of the first start-of-scan marker (FF DA) of a JPEG file's bytes.
std::size_t start_of_scan(const std::string &jpeg) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (std::uint8_t(jpeg[i]) == 0xFF && std::uint8_t(jpeg[i + 1]) == 0xDA) return i;
  return std::string::npos;
}

// A noisy picture, so that its JPEG has plenty of scan data to cut.
Image noise(int w, int h) {
  Image image(w, h);
  std::uint32_t seed = 12345;
  for (Rgba &p : image.pixels) {
    seed = seed * 1103515245u + 12345u;
    p = Rgba{std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), 255};
  }
  return image;
}

// ---- The image table ------------------------------------------------------

// Makes a case's input in the folder `dir` and returns its path.
using MakeInput = std::function<std::string(const std::string &dir)>;

struct ImageCase {
  const char *name;
  MakeInput make;
  bool loads = false;         // false: every call must fail
  int width = 0, height = 0;  // when it loads
  // For the 1 x 1 images: the pixel's colour, how far the texel may be from
  // it, and its cursor character.
  bool one_pixel = false;
  Rgba colour{};
  int tolerance = 0;
  char cursor_char = 0;
};

// An input every call must refuse.
ImageCase refused(const char *name, MakeInput make) {
  return ImageCase{name, std::move(make)};
}

// An input that loads as an image of width x height.
ImageCase loads(const char *name, int width, int height, MakeInput make) {
  ImageCase c{name, std::move(make)};
  c.loads = true;
  c.width = width;
  c.height = height;
  return c;
}

// A 1 x 1 image: its texel within `tolerance` of `colour`, its cursor
// character `cursor_char`.
ImageCase one_pixel(const char *name, Rgba colour, int tolerance, char cursor_char,
                    MakeInput make) {
  ImageCase c = loads(name, 1, 1, std::move(make));
  c.one_pixel = true;
  c.colour = colour;
  c.tolerance = tolerance;
  c.cursor_char = cursor_char;
  return c;
}

std::string write_text(const std::string &path, const std::string &text) {
  gut::write_file(path, text);
  return path;
}

// An input every call must refuse: a file `file` holding `contents`.
ImageCase refused_file(const char *name, const char *file, std::string contents) {
  return refused(name, [file, contents](const std::string &d) {
    return write_text(d + "/" + file, contents);
  });
}

std::string bytes(std::initializer_list<unsigned char> values) {
  return std::string(values.begin(), values.end());
}

// A 33 x 20 PNG with a cHRM chunk before its image data, cut to `length`
// bytes (IHDR ends at 33, cHRM at 77).
std::string cut_png(const std::string &dir, std::size_t length) {
  Image image(33, 20, gut::WHITE);
  image.at(0, 0) = gut::BLACK;
  gut::write_png_rgba(dir + "/whole.png", image);
  const std::string whole =
      gut::png_with_chunk(gut::read_file(dir + "/whole.png"), "cHRM", gut::srgb_chromaticities());
  return write_text(dir + "/cut.png", whole.substr(0, length));
}

constexpr const char *XPM_HEAD =
    "/* XPM */\nstatic const char *pointer[] = {\n\"4 3 2 1\",\n\"  c None\",\n\"b c "
    "#000000\",\n";

// `header` then zeros to 8 GiB, in a sparse file: the reader must stop at
// what the header's image can take, not read (or hold) the rest.
std::string sparse_after(const std::string &path, const std::string &header) {
  write_text(path, header);
  std::filesystem::resize_file(path, std::uintmax_t(8) << 30);
  return path;
}

// A 1 x 1 PNG's signature and IHDR (8-bit RGBA), then nothing.
std::string png_head() {
  const std::string ihdr = bytes({0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,    0,    0,    1,   0,
                                  0, 0, 1, 8,  6,   0,   0,   0,   0x1F, 0x15, 0xC4, 0x89});
  return bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) + ihdr;
}

// A 2 x 2 BMP's headers (24 bits a pixel, 16 bytes of pixels).
std::string bmp_head() {
  std::string head = bytes({'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                            0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0});
  return head + std::string(24, '\0');
}

// A 2 x 2 TGA's header (24 bits a pixel, top row first).
std::string tga_head() {
  return bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20});
}

const std::vector<ImageCase> &image_cases() {
  static const std::vector<ImageCase> cases = {
      // Regular files only: refused at once, never read (a FIFO nobody
      // writes would block, a device never ends).
      refused("FIFO nobody writes",
              [](const std::string &d) {
                mkfifo((d + "/waiting.png").c_str(), 0600);
                return d + "/waiting.png";
              }),
      refused("/dev/zero linked as x.tga",
              [](const std::string &d) {
                std::filesystem::create_symlink("/dev/zero", d + "/x.tga");
                return d + "/x.tga";
              }),
      refused("/dev/urandom linked as x.png",
              [](const std::string &d) {
                std::filesystem::create_symlink("/dev/urandom", d + "/x.png");
                return d + "/x.png";
              }),
      refused("8 GiB after a PNG header",
              [](const std::string &d) { return sparse_after(d + "/sparse.png", png_head()); }),
      refused("8 GiB after a BMP header",
              [](const std::string &d) { return sparse_after(d + "/sparse.bmp", bmp_head()); }),
      // Its limit is 768 MB: refused before any of it is read.
      refused("8 GiB after a BMP header of 16000 x 16000",
              [](const std::string &d) {
                std::string head = bmp_head();
                head[18] = char(0x80), head[19] = char(0x3E);  // 16000 wide
                head[22] = char(0x80), head[23] = char(0x3E);  // 16000 high
                return sparse_after(d + "/sparse-large.bmp", head);
              }),
      refused("8 GiB after a TGA header",
              [](const std::string &d) { return sparse_after(d + "/sparse.tga", tga_head()); }),
      refused_file("zero-byte file", "empty.png", ""),
      refused_file("text named .jpg", "notes.jpg", "not a picture at all\n"),
      refused("folder",
              [](const std::string &d) {
                std::filesystem::create_directory(d + "/pictures.png");
                return d + "/pictures.png";
              }),
      refused("JPEG cut off in its header",
              [](const std::string &d) {
                gut::write_jpeg(d + "/whole.jpg", noise(32, 16));
                const std::string whole = gut::read_file(d + "/whole.jpg");
                return write_text(d + "/head.jpg", whole.substr(0, start_of_scan(whole) / 2));
              }),
      // libjpeg makes up the missing data: the picture loads, grey at the end.
      loads("JPEG cut off in its data", 64, 48,
            [](const std::string &d) {
              gut::write_jpeg(d + "/whole.jpg", noise(64, 48));
              const std::string whole = gut::read_file(d + "/whole.jpg");
              const std::size_t sos = start_of_scan(whole);
              return write_text(d + "/data.jpg", whole.substr(0, sos + (whole.size() - sos) / 2));
            }),
      loads("CMYK JPEG", 4, 3,
            [](const std::string &d) {
              write_cmyk_jpeg(d + "/cmyk.jpg", 4, 3);
              return d + "/cmyk.jpg";
            }),
      one_pixel("1x1 JPEG", Rgba{250, 250, 250, 255}, 6, '.',
                [](const std::string &d) {
                  gut::write_jpeg(d + "/one.jpg", Image(1, 1, Rgba{250, 250, 250, 255}));
                  return d + "/one.jpg";
                }),
      one_pixel("1x1 PNG RGBA, half transparent", Rgba{200, 30, 30, 100}, 0, ' ',
                [](const std::string &d) {
                  gut::write_png_rgba(d + "/one.png", Image(1, 1, Rgba{200, 30, 30, 100}));
                  return d + "/one.png";
                }),
      one_pixel("1x1 PNG RGBA, dark, alpha at the threshold", Rgba{127, 127, 127, 128}, 0, 'X',
                [](const std::string &d) {
                  gut::write_png_rgba(d + "/one.png", Image(1, 1, Rgba{127, 127, 127, 128}));
                  return d + "/one.png";
                }),
      one_pixel("1x1 PNG grey", Rgba{40, 40, 40, 255}, 0, 'X',
                [](const std::string &d) {
                  gut::write_png_grey(d + "/one.png", 1, 1, {40});
                  return d + "/one.png";
                }),
      one_pixel("1x1 PNG paletted", Rgba{10, 20, 200, 255}, 0, '.',
                [](const std::string &d) {
                  gut::write_png_palette(d + "/one.png", 1, 1,
                                         {Rgba{1, 2, 3, 255}, Rgba{10, 20, 200, 255}}, {1});
                  return d + "/one.png";
                }),
      one_pixel("1x1 BMP 24-bit", Rgba{20, 130, 20, 255}, 0, '.',
                [](const std::string &d) {
                  gut::write_bmp_rgb24(d + "/one.bmp", Image(1, 1, Rgba{20, 130, 20, 255}));
                  return d + "/one.bmp";
                }),
      one_pixel("1x1 BMP paletted", Rgba{20, 20, 20, 255}, 0, 'X',
                [](const std::string &d) {
                  gut::write_bmp_palette(d + "/one.bmp", 1, 1,
                                         {Rgba{1, 2, 3, 255}, Rgba{20, 20, 20, 255}}, {1});
                  return d + "/one.bmp";
                }),
      // A 3 x 2 BMP whose header claims 2049 bits per pixel: SDL_image
      // hands back a surface of 1 bit per pixel with no palette, which SDL's
      // blitter cannot read (it follows the missing palette).
      refused_file(
          "BMP claiming 2049 bits per pixel", "bits.bmp",
          bytes({0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x18, 0x00,
                 0x01, 0x08, 0xff, 0x00, 0x00, 0x00, 0x00, 0x47, 0x02, 0x00, 0x01, 0x00, 0x60, 0x30,
                 0x00, 0x00, 0xab, 0x40, 0x00, 0x00, 0x00, 0x18, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0xff, 0x64, 0x00, 0x7f, 0xc8, 0x00, 0xff, 0x00, 0x00, 0x00})),
      // An 8195 x 2 BMP whose header SDL_image turns into a surface of 24 bits
      // but 227 bytes a pixel, with rows of 0 bytes and one byte of pixels:
      // reading it as its size says reads far past that byte.
      refused_file(
          "BMP of 227 bytes a pixel and empty rows", "depth.bmp",
          bytes({0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                 0x28, 0x00, 0x00, 0x00, 0x03, 0x20, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
                 0x18, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64,
                 0xff, 0x00, 0xc8, 0xff, 0x7f, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
                 0x64, 0x00, 0x7f, 0xc8, 0x00, 0xff, 0x00, 0x00, 0x00})),
      // A 3 x 1 BMP of 16 bits a pixel whose colour masks (BI_BITFIELDS) are
      // all 0xBFBFBFBF: they overlap, are wider than the pixel and broken
      // into runs, so SDL_GetRGBA and SDL's blitter read other colours from
      // it, and neither is the picture.
      refused_file(
          "16-bit BMP whose colour masks overlap", "masks.bmp",
          bytes({'B',  'M',  0x4a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00,
                 0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                 0x01, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf,
                 0xbf, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x00, 0x00})),
      // A 3 x 1 BMP whose header SDL_image turns into a surface of 23 bits a
      // pixel with no green mask but a green loss of 255, which no channel
      // can be shifted by.
      refused_file("BMP of 23 bits a pixel", "odd.bmp",
                   bytes({0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x10, 0x00, 0x00,
                          0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x00, 0x00, 0x00, 0xf6, 0x17, 0x00, 0x15, 0x2f, 0x00, 0x00})),
      // SDL_image 1.2 never returns from a PNG cut inside a chunk or ending
      // between chunks before its image data (libpng reads the same stale
      // bytes for ever), and libpng prints its complaints about a PNG cut
      // inside its data.
      refused("PNG cut inside its cHRM chunk", [](const std::string &d) { return cut_png(d, 60); }),
      refused("PNG ending between chunks before its data",
              [](const std::string &d) { return cut_png(d, 77); }),
      refused("PNG cut inside its data", [](const std::string &d) { return cut_png(d, 120); }),
      // SDL_image 1.2 reads past the end of an XPM whose rows do not fit its
      // values line, and crashes.
      refused_file("XPM with a row fewer than it says", "short.xpm",
                   std::string(XPM_HEAD) + "\"b  b\",\n\" bb \",\n};\n"),
      refused_file("XPM with a row shorter than it says", "narrow.xpm",
                   std::string(XPM_HEAD) + "\"b  b\",\n\"b\",\n\"bbbb\"\n};\n"),
      loads("whole XPM", 4, 3,
            [](const std::string &d) {
              return write_text(d + "/whole.xpm",
                                std::string(XPM_HEAD) + "\"b  b\",\n\" bb \",\n\"bbbb\"\n};\n");
            }),
      // SDL_image loads a PCX whose last column is 0xFFFF as an image 0
      // pixels wide, which no texture or cursor can hold.
      refused_file("PCX 0 pixels wide", "empty.pcx", gut::pcx_8bit(0xFFFF, 3, std::string(8, 1))),
      // Wider or taller than OpenGL takes (llvmpipe: 16384): the size is
      // handed to OpenGL as it is (a PNG's rows are decoded by libpng, with
      // no SDL surface and its limit of 16383 pixels a row).
      loads("20000 pixels wide", 20000, 1,
            [](const std::string &d) {
              Image wide(20000, 1, gut::WHITE);
              wide.at(0, 0) = gut::BLACK;
              gut::write_png_rgba(d + "/wide.png", wide);
              return d + "/wide.png";
            }),
      loads("20000 pixels tall", 1, 20000,
            [](const std::string &d) {
              Image tall(1, 20000, gut::WHITE);
              tall.at(0, 0) = gut::BLACK;
              gut::write_png_rgba(d + "/tall.png", tall);
              return d + "/tall.png";
            }),
  };
  return cases;
}

GLint level0(GLenum which) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
  return value;
}

// texture_from_image on one case, with or without mipmaps.
void check_texture(const ImageCase &c, const std::string &path, bool mipmaps, GLuint sentinel,
                   GLint max_size, std::string &printed) {
  SCOPED_TRACE(mipmaps ? "texture_from_image with mipmaps" : "texture_from_image without mipmaps");
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindTexture(GL_TEXTURE_2D, sentinel);
  SDL_ClearError();
  const GLuint name = quietly(path + ".printed", printed,
                              [&] { return texture_from_image(path.c_str(), mipmaps); });
  if (!c.loads) {
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(gut::bound_texture(), GLint(sentinel)) << "a failed load changed the binding";
    EXPECT_STRNE(SDL_GetError(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    if (name) glDeleteTextures(1, &name);
    return;
  }
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_EQ(gut::bound_texture(), GLint(name));
  const bool fits = c.width <= max_size && c.height <= max_size;
  if (mipmaps) {
    // GLU scales the image to powers of two that OpenGL takes.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GE(level0(GL_TEXTURE_WIDTH), 1);
    EXPECT_LE(level0(GL_TEXTURE_WIDTH), max_size);
    EXPECT_GE(level0(GL_TEXTURE_HEIGHT), 1);
    EXPECT_LE(level0(GL_TEXTURE_HEIGHT), max_size);
  } else if (fits) {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(level0(GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(level0(GL_TEXTURE_HEIGHT), c.height);
  } else {
    // OpenGL's refusal is left in glGetError; the texture has no image.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 0);
  }
  if (c.one_pixel) {
    Rgba texel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_TRUE(gut::near(texel, c.colour, c.tolerance))
        << "texel " << texel << ", expected " << c.colour;
  }
  glDeleteTextures(1, &name);
  while (glGetError() != GL_NO_ERROR) {
  }
}

// write_cursor_source on one case.
void check_cursor_source(const ImageCase &c, const std::string &path, const std::string &output,
                         std::string &printed) {
  SCOPED_TRACE("write_cursor_source");
  std::remove(output.c_str());
  SDL_ClearError();
  const int result = quietly(path + ".printed", printed,
                             [&] { return write_cursor_source(path.c_str(), output.c_str()); });
  if (!c.loads) {
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(gut::file_exists(output)) << "an unreadable image left an output file";
    EXPECT_STRNE(SDL_GetError(), "");
    return;
  }
  ASSERT_EQ(result, 0) << SDL_GetError();
  gut::CursorText text;
  std::string error;
  ASSERT_TRUE(gut::parse_cursor_text(gut::read_file(output), text, error)) << error;
  EXPECT_EQ(text.width, (c.width + 7) / 8 * 8);
  EXPECT_EQ(text.height, c.height);
  if (c.one_pixel) {
    EXPECT_EQ(text.elements[4], std::string(1, c.cursor_char) + "       ");
  }
}

class BadInputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(gut::open_gl_window(64, 64), nullptr); }
};

TEST_F(BadInputs, ImageFilesGiveTheDocumentedResultQuietly) {
  GLuint sentinel = 0;
  glGenTextures(1, &sentinel);
  glBindTexture(GL_TEXTURE_2D, sentinel);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  ASSERT_LT(max_size, 20000) << "the tall case no longer tests an image too tall for OpenGL";

  int index = 0;
  name_crashes();
  for (const ImageCase &c : image_cases()) {
    SCOPED_TRACE(c.name);
    current_case = c.name;
    const std::string dir = gut::scratch_path("case" + std::to_string(index++));
    std::filesystem::create_directories(dir);
    const std::string path = c.make(dir);
    std::string printed;
    check_texture(c, path, false, sentinel, max_size, printed);
    check_texture(c, path, true, sentinel, max_size, printed);
    check_cursor_source(c, path, dir + "/cursor.c", printed);
    EXPECT_EQ(printed, "") << "something was printed";
  }
  glDeleteTextures(1, &sentinel);
}

// ---- The cursor text table -----------------------------------------------

struct LinesCase {
  const char *name;
  std::string size;
  std::vector<std::string> rows;
  std::string hot_spot;
  bool makes_cursor;
  int hot_x, hot_y;  // when it does
};

TEST_F(BadInputs, CursorTextsGiveTheDocumentedResultQuietly) {
  const std::string row8 = "X.  X. .";
  const std::vector<LinesCase> cases = {
      {"empty size line", "", {}, "0,0", false, 0, 0},
      {"size line without numbers", "abc", {}, "0,0", false, 0, 0},
      {"zero size", " 0 0 3 1 ", {}, "0,0", false, 0, 0},
      {"negative width", " -8 4 3 1 ", {row8, row8, row8, row8}, "0,0", false, 0, 0},
      {"width not a multiple of 8", " 13 5 3 1 ", {"X", "X", "X", "X", "X"}, "0,0", false, 0, 0},
      {"hot spot right of an 8-wide cursor", " 8 2 3 1 ", {row8, row8}, "8,0", false, 0, 0},
      {"hot spot left of the cursor", " 8 2 3 1 ", {row8, row8}, "-1,0", false, 0, 0},
      {"hot spot below the cursor", " 8 2 3 1 ", {row8, row8}, "0,2", false, 0, 0},
      {"empty hot spot", " 8 2 3 1 ", {row8, row8}, "", false, 0, 0},
      {"hot spot without a comma", " 8 2 3 1 ", {row8, row8}, "3 1", false, 0, 0},
      {"hot spot in the far corner", " 8 2 3 1 ", {row8, row8}, "7,1", true, 7, 1},
      {"rows shorter than the width", " 16 2 3 1 ", {"X", ""}, "15,0", true, 15, 0},
      // An X pixmap is at most 32767 pixels a side: a wider cursor must be
      // refused, not handed to X (which ends the program over it).
      {"widest cursor X takes", " 32760 1 3 1 ", {"X."}, "0,0", true, 0, 0},
      {"wider than X takes", " 32768 1 3 1 ", {"X."}, "0,0", false, 0, 0},
      {"wider than SDL's cursor record", " 80000 1 3 1 ", {"X."}, "0,0", false, 0, 0},
  };
  name_crashes();
  for (const LinesCase &c : cases) {
    SCOPED_TRACE(c.name);
    current_case = c.name;
    const std::string catch_file = gut::scratch_path(std::string(c.name) + ".printed");
    std::vector<std::string> elements{c.size, "X c #000000", ". c #ffffff", "  c None"};
    elements.insert(elements.end(), c.rows.begin(), c.rows.end());
    elements.push_back(c.hot_spot);
    std::vector<const char *> lines;
    for (const std::string &e : elements) lines.push_back(e.c_str());

    std::string printed;
    SDL_ClearError();
    SDL_Cursor *cursor =
        quietly(catch_file, printed, [&] { return cursor_from_source_lines(lines.data()); });
    EXPECT_EQ(printed, "") << "something was printed";
    if (!c.makes_cursor) {
      EXPECT_EQ(cursor, nullptr);
      EXPECT_STRNE(SDL_GetError(), "");
    } else if (!cursor) {
      ADD_FAILURE() << "no cursor: " << SDL_GetError();
    } else {
      int width = 0, height = 0;
      ASSERT_EQ(std::sscanf(c.size.c_str(), "%d %d", &width, &height), 2);
      EXPECT_EQ(cursor->area.w, width);
      EXPECT_EQ(cursor->area.h, height);
      EXPECT_EQ(cursor->hot_x, c.hot_x);
      EXPECT_EQ(cursor->hot_y, c.hot_y);
      const gut::CursorBits bits = gut::expected_cursor_bits(width, height, lines.data() + 4);
      EXPECT_EQ(std::vector<std::uint8_t>(cursor->data, cursor->data + bits.data.size()),
                bits.data);
      EXPECT_EQ(std::vector<std::uint8_t>(cursor->mask, cursor->mask + bits.mask.size()),
                bits.mask);
    }
    if (cursor) SDL_FreeCursor(cursor);
  }
}

// ---- A huge image under an address-space limit ------------------------------

// Both image functions on a 4096 x 4096 JPEG (48 MB decoded, 64 MB as RGBA)
// with the address space allowed to grow by less and less, so that in turn the
// texture upload, the row flip, the conversion and the decoding run out. Every
// call must come back with a texture or with 0 and the binding unchanged (and
// 0 or -1 from the writer). No fixture: this process opens no window; the
// child, a fork, opens its own.
TEST(BadInputsUnderMemoryLimit, HugeJpegFailsCleanlyOrLoads) {
  if (gut::ADDRESS_SANITIZER) GTEST_SKIP() << "RLIMIT_AS does not mix with AddressSanitizer";
  const std::string path = gut::scratch_path("huge.jpg"), output = gut::scratch_path("huge.c");
  // A gradient, so that it is valid and not trivially compressed.
  constexpr int SIDE = 4096;
  gut::write_jpeg_rows(path, SIDE, SIDE, gut::JpegColours::RGB, 90,
                       [](int y, std::uint8_t *samples) {
                         for (int x = 0; x < SIDE; ++x) {
                           samples[std::size_t(x) * 3] = std::uint8_t(x);
                           samples[std::size_t(x) * 3 + 1] = std::uint8_t(y);
                           samples[std::size_t(x) * 3 + 2] = std::uint8_t(x ^ y);
                         }
                       });
  // Exits 0 when every call came back as it should; otherwise says which did
  // not, on stderr, and exits with the code the parent's message explains.
  const gut::ChildResult result = gut::run_in_child(
      [&] {
        if (!gut::open_child_gl_window(64, 64)) return 10;
        GLuint sentinel = 0;
        glGenTextures(1, &sentinel);
        const long long base = gut::address_space_bytes();
        for (long long headroom_mb = 400; headroom_mb >= 16; headroom_mb -= 48) {
          if (!gut::limit_address_space(base + (headroom_mb << 20))) return 11;
          for (bool mipmaps : {false, true}) {
            glBindTexture(GL_TEXTURE_2D, sentinel);
            const GLuint name = texture_from_image(path.c_str(), mipmaps);
            const int code = name == 0 && gut::bound_texture() != GLint(sentinel) ? 1
                             : name != 0 && gut::bound_texture() != GLint(name)   ? 2
                                                                                  : 0;
            if (code != 0) {
              std::fprintf(stderr, "%lld MB of headroom, mipmaps %d\n", headroom_mb, int(mipmaps));
              return code;
            }
            if (name) glDeleteTextures(1, &name);
            while (glGetError() != GL_NO_ERROR) {
            }
          }
          const int written = write_cursor_source(path.c_str(), output.c_str());
          if (written != 0 && written != -1) return 3;
        }
        return 0;
      },
      100000);
  EXPECT_TRUE(result.exited && result.status == 0)
      << result.describe()
      << " (1: a failed load changed the binding, 2: a loaded texture is not bound, 3: "
         "write_cursor_source gave neither 0 nor -1, 10: no window, 11: the limit could not be "
         "set)";
}

}  // namespace
