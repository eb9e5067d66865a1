// Bad and borderline inputs at every entry that reads outside data: image
// files handed to both texture_from_image (with and without mipmaps) and
// write_cursor_source, and cursor texts handed to cursor_from_source_lines.
// Each must give its documented result, print nothing, and (in the sanitizer
// build) trip no sanitizer and leak nothing.

#include <GL/gl.h>
#include <SDL.h>
#include <jpeglib.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cursor_text.h"
#include "graphics_util.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define GUT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUT_UNDER_ASAN 1
#endif
#endif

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

struct JpegWriter {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  std::FILE *file;

  JpegWriter(const std::string &path, int width, int height, int components, J_COLOR_SPACE space)
      : file(std::fopen(path.c_str(), "wb")) {
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
  }
  void row(std::vector<JSAMPLE> &samples) {
    JSAMPROW rows[1] = {samples.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  ~JpegWriter() {
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
  }
};

// A CMYK JPEG (libjpeg writes the Adobe marker with it).
void write_cmyk_jpeg(const std::string &path, int width, int height) {
  JpegWriter w(path, width, height, 4, JCS_CMYK);
  std::vector<JSAMPLE> samples(std::size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      JSAMPLE *p = &samples[std::size_t(x) * 4];
      p[0] = JSAMPLE(x * 60), p[1] = JSAMPLE(y * 90), p[2] = 30, p[3] = 200;
    }
    w.row(samples);
  }
}

// A 1 x 1 BMP as SDL writes it: 24-bit, or 8-bit with a palette.
void write_bmp_1x1(const std::string &path, Rgba colour, bool paletted) {
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, paletted ? 8 : 24, 0, 0, 0, 0);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  SDL_LockSurface(s);
  if (paletted) {
    SDL_Color c[2] = {{1, 2, 3, 0}, {colour.r, colour.g, colour.b, 0}};
    SDL_SetColors(s, c, 0, 2);
    *static_cast<Uint8 *>(s->pixels) = 1;
  } else {
    const Uint32 v = SDL_MapRGB(s->format, colour.r, colour.g, colour.b);
    std::memcpy(s->pixels, &v, 3);
  }
  SDL_UnlockSurface(s);
  ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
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

struct ImageCase {
  const char *name;
  // Makes the input in `dir` and returns its path.
  std::function<std::string(const std::string &dir)> make;
  bool loads;         // false: every call must fail
  int width, height;  // when it loads
  // For the 1 x 1 images: the pixel's colour, how far the texel may be from
  // it, and its cursor character.
  bool one_pixel;
  Rgba colour;
  int tolerance;
  char cursor_char;
};

std::string write_text(const std::string &path, const std::string &text) {
  gut::write_file(path, text);
  return path;
}

const std::vector<ImageCase> &image_cases() {
  static const std::vector<ImageCase> cases = {
      {"zero-byte file",
       [](const std::string &d) { return write_text(d + "/empty.png", ""); },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      {"text named .jpg",
       [](const std::string &d) { return write_text(d + "/notes.jpg", "not a picture at all\n"); },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      {"folder",
       [](const std::string &d) {
         std::filesystem::create_directory(d + "/pictures.png");
         return d + "/pictures.png";
       },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      {"JPEG cut off in its header",
       [](const std::string &d) {
         gut::write_jpeg(d + "/whole.jpg", noise(32, 16));
         const std::string whole = gut::read_file(d + "/whole.jpg");
         return write_text(d + "/head.jpg", whole.substr(0, start_of_scan(whole) / 2));
       },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      // libjpeg makes up the missing data: the picture loads, grey at the end.
      {"JPEG cut off in its data",
       [](const std::string &d) {
         gut::write_jpeg(d + "/whole.jpg", noise(64, 48));
         const std::string whole = gut::read_file(d + "/whole.jpg");
         const std::size_t sos = start_of_scan(whole);
         return write_text(d + "/data.jpg", whole.substr(0, sos + (whole.size() - sos) / 2));
       },
       true,
       64,
       48,
       false,
       {},
       0,
       0},
      {"CMYK JPEG",
       [](const std::string &d) {
         write_cmyk_jpeg(d + "/cmyk.jpg", 4, 3);
         return d + "/cmyk.jpg";
       },
       true,
       4,
       3,
       false,
       {},
       0,
       0},
      {"1x1 JPEG",
       [](const std::string &d) {
         gut::write_jpeg(d + "/one.jpg", Image(1, 1, Rgba{250, 250, 250, 255}));
         return d + "/one.jpg";
       },
       true, 1, 1, true, Rgba{250, 250, 250, 255}, 6, '.'},
      {"1x1 PNG RGBA, half transparent",
       [](const std::string &d) {
         gut::write_png_rgba(d + "/one.png", Image(1, 1, Rgba{200, 30, 30, 100}));
         return d + "/one.png";
       },
       true, 1, 1, true, Rgba{200, 30, 30, 100}, 0, ' '},
      {"1x1 PNG RGBA, dark, alpha at the threshold",
       [](const std::string &d) {
         gut::write_png_rgba(d + "/one.png", Image(1, 1, Rgba{127, 127, 127, 128}));
         return d + "/one.png";
       },
       true, 1, 1, true, Rgba{127, 127, 127, 128}, 0, 'X'},
      {"1x1 PNG grey",
       [](const std::string &d) {
         gut::write_png_grey(d + "/one.png", 1, 1, {40});
         return d + "/one.png";
       },
       true, 1, 1, true, Rgba{40, 40, 40, 255}, 0, 'X'},
      {"1x1 PNG paletted",
       [](const std::string &d) {
         gut::write_png_palette(d + "/one.png", 1, 1, {Rgba{1, 2, 3, 255}, Rgba{10, 20, 200, 255}},
                                {1});
         return d + "/one.png";
       },
       true, 1, 1, true, Rgba{10, 20, 200, 255}, 0, '.'},
      {"1x1 BMP 24-bit",
       [](const std::string &d) {
         write_bmp_1x1(d + "/one.bmp", Rgba{20, 130, 20, 255}, false);
         return d + "/one.bmp";
       },
       true, 1, 1, true, Rgba{20, 130, 20, 255}, 0, '.'},
      {"1x1 BMP paletted",
       [](const std::string &d) {
         write_bmp_1x1(d + "/one.bmp", Rgba{20, 20, 20, 255}, true);
         return d + "/one.bmp";
       },
       true, 1, 1, true, Rgba{20, 20, 20, 255}, 0, 'X'},
      // A 3 x 2 BMP whose header claims 2049 bits per pixel: SDL_image
      // hands back a surface of 1 bit per pixel with no palette, which SDL's
      // blitter cannot read (it follows the missing palette).
      {"BMP claiming 2049 bits per pixel",
       [](const std::string &d) {
         static const unsigned char BYTES[] = {
             0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
             0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x18, 0x00,
             0x01, 0x08, 0xff, 0x00, 0x00, 0x00, 0x00, 0x47, 0x02, 0x00, 0x01, 0x00, 0x60, 0x30,
             0x00, 0x00, 0xab, 0x40, 0x00, 0x00, 0x00, 0x18, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00,
             0xff, 0x64, 0x00, 0x7f, 0xc8, 0x00, 0xff, 0x00, 0x00, 0x00};
         return write_text(d + "/bits.bmp",
                           std::string(reinterpret_cast<const char *>(BYTES), sizeof BYTES));
       },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      // An 8195 x 2 BMP whose header SDL_image turns into a surface of 24 bits
      // but 227 bytes a pixel, with rows of 0 bytes and one byte of pixels:
      // reading it as its size says reads far past that byte.
      {"BMP of 227 bytes a pixel and empty rows",
       [](const std::string &d) {
         static const unsigned char BYTES[] = {
             0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
             0x28, 0x00, 0x00, 0x00, 0x03, 0x20, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
             0x18, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64,
             0xff, 0x00, 0xc8, 0xff, 0x7f, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
             0x64, 0x00, 0x7f, 0xc8, 0x00, 0xff, 0x00, 0x00, 0x00};
         return write_text(d + "/depth.bmp",
                           std::string(reinterpret_cast<const char *>(BYTES), sizeof BYTES));
       },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      // SDL 1.2 makes no surface 16384 or more pixels wide: such an image
      // cannot be loaded.
      {"20000 pixels wide",
       [](const std::string &d) {
         Image wide(20000, 1, gut::WHITE);
         wide.at(0, 0) = gut::BLACK;
         gut::write_png_rgba(d + "/wide.png", wide);
         return d + "/wide.png";
       },
       false,
       0,
       0,
       false,
       {},
       0,
       0},
      // Taller than OpenGL takes (llvmpipe: 16384), but not than SDL does:
      // the size is handed to OpenGL as it is.
      {"20000 pixels tall",
       [](const std::string &d) {
         Image tall(1, 20000, gut::WHITE);
         tall.at(0, 0) = gut::BLACK;
         gut::write_png_rgba(d + "/tall.png", tall);
         return d + "/tall.png";
       },
       true,
       1,
       20000,
       false,
       {},
       0,
       0},
  };
  return cases;
}

GLint bound_texture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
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
    EXPECT_EQ(bound_texture(), GLint(sentinel)) << "a failed load changed the binding";
    EXPECT_STRNE(SDL_GetError(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    if (name) glDeleteTextures(1, &name);
    return;
  }
  ASSERT_NE(name, 0u) << SDL_GetError();
  EXPECT_EQ(bound_texture(), GLint(name));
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

#ifndef GUT_UNDER_ASAN
// A large JPEG written row by row (never held in memory whole): a gradient,
// so that it is valid and not trivially compressed.
void write_big_jpeg(const std::string &path, int width, int height) {
  JpegWriter w(path, width, height, 3, JCS_RGB);
  std::vector<JSAMPLE> samples(std::size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      samples[std::size_t(x) * 3] = JSAMPLE(x);
      samples[std::size_t(x) * 3 + 1] = JSAMPLE(y);
      samples[std::size_t(x) * 3 + 2] = JSAMPLE(x ^ y);
    }
    w.row(samples);
  }
}

// Address space the child has now, from /proc/self/status.
long address_space_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::atol(line.c_str() + 7);
  return -1;
}

// Runs in the child: a window of its own, then both image functions on a
// 4096 x 4096 JPEG (48 MB decoded, 64 MB as RGBA) with the address space
// allowed to grow by less and less, so that in turn the texture upload, the
// row flip, the conversion and the decoding run out. Every call must come
// back with a texture or with 0 and the binding unchanged (and 0 or -1 from
// the writer). Exits 0 when all did; otherwise says which failed.
[[noreturn]] void huge_image_child(const std::string &dir) {
  const std::string path = dir + "/huge.jpg", output = dir + "/huge.c";
  write_big_jpeg(path, 4096, 4096);
  if (!gut::init_sdl_video() || !SDL_SetVideoMode(64, 64, 32, SDL_OPENGL)) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    std::_Exit(2);
  }
  GLuint sentinel = 0;
  glGenTextures(1, &sentinel);
  const long base_kb = address_space_kb();
  for (long headroom_mb = 400; headroom_mb >= 16; headroom_mb -= 48) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(base_kb + headroom_mb * 1024) * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    for (bool mipmaps : {false, true}) {
      glBindTexture(GL_TEXTURE_2D, sentinel);
      const GLuint name = texture_from_image(path.c_str(), mipmaps);
      if (name == 0 && bound_texture() != GLint(sentinel)) {
        std::fprintf(stderr, "%ld MB, mipmaps %d: failed and changed the binding\n", headroom_mb,
                     int(mipmaps));
        std::_Exit(4);
      }
      if (name != 0 && bound_texture() != GLint(name)) {
        std::fprintf(stderr, "%ld MB: the texture is not bound\n", headroom_mb);
        std::_Exit(5);
      }
      if (name) glDeleteTextures(1, &name);
      while (glGetError() != GL_NO_ERROR) {
      }
    }
    const int result = write_cursor_source(path.c_str(), output.c_str());
    if (result != 0 && result != -1) std::_Exit(6);
  }
  std::exit(0);
}

#endif

// No fixture: this process opens no window; the child opens its own.
TEST(BadInputsUnderMemoryLimit, HugeJpegFailsCleanlyOrLoads) {
#ifdef GUT_UNDER_ASAN
  GTEST_SKIP() << "RLIMIT_AS does not mix with AddressSanitizer's shadow memory";
#else
  // The child is a fresh run of this program, so that it opens its own
  // window: a forked copy cannot use this process's GL context.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = gut::scratch_dir();
  EXPECT_EXIT(huge_image_child(dir), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
