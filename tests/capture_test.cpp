// capture_viewport_to_bmp: upright pixels, exactly the 24-bit BMP that SDL
// 1.2 writes for a surface without alpha (classic SDL and sdl12-compat
// alike), the viewport rectangle honoured, long names, the file mode, an old
// context, and failures that leave an earlier capture alone.
// capture_viewport_to_png: an 8-bit RGB PNG that libpng decodes to exactly
// the BMP capture's pixels, under the same conditions and failures. Real
// window, real files.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "child_process.h"
#include "graphics_util.h"
#include "rgba8888.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using gut::Image;
using gut::Rgba;

constexpr int WINDOW_W = 64, WINDOW_H = 48;

// A window-sized picture, top row first, in which no two pixels of a row or
// column agree and no flip or mirror maps it onto itself.
Image window_pattern(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.at(x, y) = Rgba{Uint8(x * 4), Uint8(y * 5), Uint8(x * 7 + y * 13), 255};
  return image;
}

// Draws `image` over the whole window (its top row at the top) into the back
// buffer, which is also the read buffer.
void draw_image(const Image &image) {
  glViewport(0, 0, image.width, image.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  std::vector<Rgba> bottom_up;
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) bottom_up.push_back(image.at(x, y));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(-1, -1);
  glDrawPixels(image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glFinish();
}

Image crop(const Image &image, int left, int top, int width, int height) {
  Image out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.at(x, y) = image.at(left + x, top + y);
  return out;
}

// The file SDL's own writer makes for the viewport rectangle read back as
// RGBA8888, turned top row first here, and handed to SDL as a surface without
// an alpha mask: the 24-bit file, which every SDL 1.2 writes alike. (For a
// surface with an alpha mask sdl12-compat writes a 32-bit file with alpha,
// and classic SDL blends the colours onto black.)
std::string reference_bmp(int x, int y, int width, int height, const std::string &path) {
  std::vector<Uint8> read(std::size_t(width) * height * 4), upright(read.size());
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  glPopClientAttrib();
  const std::size_t row = std::size_t(width) * 4;
  for (int r = 0; r < height; ++r)
    std::memcpy(&upright[r * row], &read[(height - 1 - r) * row], row);
  SDL_Surface *surface =
      SDL_CreateRGBSurfaceFrom(upright.data(), width, height, 32, int(row), gu::RGBA8888_R_MASK,
                               gu::RGBA8888_G_MASK, gu::RGBA8888_B_MASK, 0);
  EXPECT_TRUE(surface) << SDL_GetError();
  if (!surface) return {};
  EXPECT_EQ(SDL_SaveBMP(surface, path.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(surface);
  return gut::read_file(path);
}

// A PNG file decoded by libpng, which must find it 8-bit RGB without alpha:
// top row first, alpha 255. An empty image (width 0) when it is not that.
Image decode_png_rgb(const std::string &path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return {};
  }
  if (png.format != PNG_FORMAT_RGB) {
    ADD_FAILURE() << path << ": not 8-bit RGB (format " << png.format << ")";
    png_image_free(&png);
    return {};
  }
  std::vector<Uint8> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    return {};
  }
  Image image(int(png.width), int(png.height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = Rgba{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
  return image;
}

std::set<std::string> folder_entries(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gut::open_gl_window(WINDOW_W, WINDOW_H), nullptr);
    pattern_ = window_pattern(WINDOW_W, WINDOW_H);
    draw_image(pattern_);
    folder_ = gut::scratch_path("captures");
    fs::create_directory(folder_);
  }
  Image pattern_;
  std::string folder_;
};

// ---- Pixels and bytes ------------------------------------------------------

struct Viewport {
  const char *name;
  int x, y, width, height;  // OpenGL window coordinates, origin bottom left
};

void PrintTo(const Viewport &v, std::ostream *os) {
  *os << v.name;
}

// The whole window, and rectangles away from the origin whose BMP rows need
// 0, 1, 2 and 3 bytes of padding (widths 4k, 4k + 1, ...).
const Viewport VIEWPORTS[] = {
    {"whole_window", 0, 0, WINDOW_W, WINDOW_H},
    {"offset_width_37", 5, 7, 37, 21},
    {"offset_width_2", 60, 1, 2, 40},
    {"offset_width_3", 11, 30, 3, 18},
    {"one_row", 9, 47, 50, 1},
};

class CaptureViewports : public Capture, public ::testing::WithParamInterface<Viewport> {};

TEST_P(CaptureViewports, FileIsUprightAndExactlySdlsBmpAndThePngHoldsItsPixels) {
  const Viewport &v = GetParam();
  const std::string path = folder_ + "/capture.bmp";
  const std::string png_path = folder_ + "/capture.png";
  // An earlier, longer file of that name is replaced whole.
  gut::write_file(path, std::string(size_t(WINDOW_W) * WINDOW_H * 4 + 999, 'x'));
  gut::write_file(png_path, std::string(size_t(WINDOW_W) * WINDOW_H * 4 + 999, 'x'));

  glViewport(v.x, v.y, v.width, v.height);
  ASSERT_EQ(capture_viewport_to_bmp(path.c_str()), 0) << SDL_GetError();
  ASSERT_EQ(capture_viewport_to_png(png_path.c_str()), 0) << SDL_GetError();
  EXPECT_TRUE(gut::images_match(gut::load_image(path), decode_png_rgb(png_path), 0,
                                std::string(v.name) + "_png"));

  const Image expected = crop(pattern_, v.x, WINDOW_H - v.y - v.height, v.width, v.height);
  EXPECT_TRUE(gut::images_match(expected, gut::load_image(path), 0, v.name));
  const std::string reference =
      reference_bmp(v.x, v.y, v.width, v.height, gut::scratch_path("reference.bmp"));
  const std::string written = gut::read_file(path);
  EXPECT_EQ(written.size(), reference.size());
  EXPECT_TRUE(written == reference) << "the file differs from SDL_SaveBMP's";
  EXPECT_EQ(folder_entries(folder_), (std::set<std::string>{"capture.bmp", "capture.png"}));
}

INSTANTIATE_TEST_SUITE_P(Rectangles, CaptureViewports, ::testing::ValuesIn(VIEWPORTS),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- File mode -------------------------------------------------------------

class CaptureUmask : public Capture, public ::testing::WithParamInterface<mode_t> {};

TEST_P(CaptureUmask, NewFileGetsTheUsualMode) {
  const mode_t mask = GetParam();
  const std::string path = folder_ + "/capture.bmp";
  const mode_t previous = umask(mask);
  const int result = capture_viewport_to_bmp(path.c_str());
  umask(previous);
  ASSERT_EQ(result, 0) << SDL_GetError();
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << std::oct << "umask " << mask;
}

INSTANTIATE_TEST_SUITE_P(Masks, CaptureUmask,
                         ::testing::Values(mode_t(022), mode_t(002), mode_t(027)),
                         [](const auto &info) {
                           return "umask_0" + std::to_string(info.param / 64) +
                                  std::to_string(info.param / 8 % 8) +
                                  std::to_string(info.param % 8);
                         });

// ---- The window's own surface -------------------------------------------------

// An OpenGL window's video surface has no pixels: the row flip refuses it
// instead of reading through a null pointer.
TEST_F(Capture, FlipOfTheGlWindowSurfaceGivesNullAndAMessage) {
  SDL_Surface *screen = SDL_GetVideoSurface();
  ASSERT_NE(screen, nullptr);
  SDL_ClearError();
  EXPECT_EQ(upside_down_copy(screen), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
}

// ---- Long names --------------------------------------------------------------

struct LongName {
  const char *name;
  std::size_t name_length;  // the file's own name, NAME_MAX at most
  std::size_t path_length;  // 0: the name in the scratch folder; else the whole path
};

void PrintTo(const LongName &c, std::ostream *os) {
  *os << c.name;
}

// Names that fit, however little room they leave: the capture's work file
// must fit wherever they do.
const LongName LONG_NAMES[] = {
    {"name_of_243", 243, 0},
    {"name_of_250", 250, 0},
    {"name_of_255", 255, 0},
    {"path_of_path_max_less_one", 40, PATH_MAX - 1},
    {"short_name_in_a_deep_folder", 5, PATH_MAX - 1},
};

class CaptureLongNames : public Capture, public ::testing::WithParamInterface<LongName> {};

TEST_P(CaptureLongNames, ReplaceAnEarlierFile) {
  const LongName &c = GetParam();
  std::string folder = folder_;
  if (c.path_length > 0) {
    // Folders of up to 200 characters until the file name fills the path.
    std::size_t room = c.path_length - 1 - c.name_length - folder.size();
    for (; room > 201; room -= 151) folder += "/" + std::string(150, 'd');
    folder += "/" + std::string(room - 1, 'd');
    ASSERT_TRUE(fs::create_directories(folder));
  }
  const std::string path = folder + "/" + std::string(c.name_length - 4, 'n') + ".bmp";
  ASSERT_TRUE(c.path_length == 0 || path.size() == c.path_length) << path.size();
  gut::write_file(path, "earlier");

  SDL_ClearError();
  ASSERT_EQ(capture_viewport_to_bmp(path.c_str()), 0) << SDL_GetError();
  EXPECT_TRUE(gut::images_match(pattern_, gut::load_image(path), 0, c.name));
  EXPECT_EQ(folder_entries(folder), std::set<std::string>{path.substr(folder.size() + 1)});
}

INSTANTIATE_TEST_SUITE_P(Names, CaptureLongNames, ::testing::ValuesIn(LONG_NAMES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Links, devices and FIFOs ------------------------------------------------

// A capture through symbolic links, each link name -> its contents, made in a
// folder of the case's own; contents starting with '/' get that folder's
// path in front (an absolute link). The chain ends at targets/capture.bmp.
struct LinkedCapture {
  const char *name;
  std::vector<std::pair<std::string, std::string>> links;  // the first is the path captured to
  bool target_exists;  // else the link dangles and the target is created, as fopen creates it
};

const LinkedCapture LINKED_CAPTURES[] = {
    {"relative_link", {{"capture.bmp", "targets/capture.bmp"}}, true},
    {"absolute_link", {{"capture.bmp", "/targets/capture.bmp"}}, true},
    {"link_to_a_link",
     {{"capture.bmp", "second.bmp"}, {"second.bmp", "../link_to_a_link/targets/capture.bmp"}},
     true},
    {"dangling_link", {{"capture.bmp", "targets/capture.bmp"}}, false},
};

TEST_F(Capture, PathThatIsALinkKeepsTheLinkAndReplacesItsTarget) {
  const std::string plain = folder_ + "/plain.bmp";
  ASSERT_EQ(capture_viewport_to_bmp(plain.c_str()), 0) << SDL_GetError();
  const std::string expected = gut::read_file(plain);
  for (const LinkedCapture &c : LINKED_CAPTURES) {
    SCOPED_TRACE(c.name);
    const std::string folder = folder_ + "/" + c.name;
    fs::create_directories(folder + "/targets");
    const std::string target = folder + "/targets/capture.bmp";
    if (c.target_exists) gut::write_file(target, std::string(expected.size() + 999, 'x'));
    std::set<std::string> names = {"targets"};
    for (const auto &[link, contents] : c.links) {
      fs::create_symlink(contents[0] == '/' ? folder + contents : contents, folder + "/" + link);
      names.insert(link);
    }
    const std::string path = folder + "/" + c.links.front().first;
    ASSERT_EQ(capture_viewport_to_bmp(path.c_str()), 0) << SDL_GetError();

    EXPECT_TRUE(gut::read_file(target) == expected) << "the target is not the capture";
    for (const auto &[link, contents] : c.links) {
      ASSERT_TRUE(fs::is_symlink(folder + "/" + link)) << link;
      EXPECT_EQ(fs::read_symlink(folder + "/" + link).string(),
                contents[0] == '/' ? folder + contents : contents);
    }
    EXPECT_EQ(folder_entries(folder), names);
    EXPECT_EQ(folder_entries(folder + "/targets"), std::set<std::string>{"capture.bmp"});
  }
}

// A device or a FIFO is written in place: it stays what it was, and a FIFO's
// reader gets exactly the capture (9,270 bytes, which fit a pipe's buffer).
TEST_F(Capture, PathThatIsADeviceOrFifoIsWrittenInPlace) {
  const std::string plain = folder_ + "/plain.bmp";
  ASSERT_EQ(capture_viewport_to_bmp(plain.c_str()), 0) << SDL_GetError();
  const std::string expected = gut::read_file(plain);

  const std::string null_device = gut::device_node_like("/dev/null");
  ASSERT_NE(null_device, "") << "no null device to write to safely";
  struct stat before {};
  ASSERT_EQ(stat(null_device.c_str(), &before), 0);
  ASSERT_EQ(capture_viewport_to_bmp(null_device.c_str()), 0) << SDL_GetError();
  struct stat after {};
  ASSERT_EQ(stat(null_device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev)
      << null_device << " is no longer the null device";

  const std::string fifo = folder_ + "/capture.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(read_end, 0);
  EXPECT_EQ(capture_viewport_to_bmp(fifo.c_str()), 0) << SDL_GetError();
  EXPECT_TRUE(gut::read_written_fifo(read_end) == expected) << "the reader did not get the capture";
  close(read_end);
  ASSERT_EQ(stat(fifo.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(folder_entries(folder_), (std::set<std::string>{"capture.bmp", "plain.bmp"}));
}

// ---- Paths that cannot be written ------------------------------------------

TEST_F(Capture, MissingFolderGivesMinusOneAndNoFile) {
  const std::string path = folder_ + "/no-such-folder/capture.bmp";
  SDL_ClearError();
  EXPECT_EQ(capture_viewport_to_bmp(path.c_str()), -1);
  EXPECT_NE(std::string(SDL_GetError()).find("no-such-folder/capture.bmp"), std::string::npos)
      << SDL_GetError();
  EXPECT_FALSE(gut::file_exists(folder_ + "/no-such-folder"));
  EXPECT_TRUE(folder_entries(folder_).empty());
}

TEST_F(Capture, PathThatIsAFolderIsLeftAlone) {
  const std::string path = folder_ + "/capture.bmp";
  fs::create_directory(path);
  gut::write_file(path + "/inside", "kept");
  SDL_ClearError();
  EXPECT_EQ(capture_viewport_to_bmp(path.c_str()), -1);
  EXPECT_STRNE(SDL_GetError(), "");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(gut::read_file(path + "/inside"), "kept");
  EXPECT_EQ(folder_entries(folder_), std::set<std::string>{"capture.bmp"});
}

// ---- An OpenGL 1.1 context ---------------------------------------------------

// Mesa made to offer OpenGL 1.1 without pixel buffer objects: no
// GL_PIXEL_PACK_BUFFER (asking for its binding is GL_INVALID_ENUM there), and
// GL_BGR only through GL_EXT_bgra (which Mesa cannot leave out). The capture
// still gives the same file, under a caller's pack state too, and leaves no
// GL error and the pack state as it was.
TEST(CaptureOldContext, SameFileNoErrorAndNothingTouchedThatIsMissing) {
  const std::string folder = gut::scratch_path("captures");
  fs::create_directory(folder);
  const std::string path = folder + "/capture.bmp";
  const std::string reference_path = folder + "/reference.bmp";
  const gut::ChildResult result = gut::run_in_child([&] {
    setenv("MESA_GL_VERSION_OVERRIDE", "1.1", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_pixel_buffer_object", 1);
    if (!gut::open_child_gl_window(WINDOW_W, WINDOW_H)) return 10;
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!version || std::strncmp(version, "1.1", 3) != 0 || !extensions) return 11;
    const std::string listed = " " + std::string(extensions) + " ";
    if (listed.find(" GL_ARB_pixel_buffer_object ") != std::string::npos) return 11;
    draw_image(window_pattern(WINDOW_W, WINDOW_H));
    glViewport(3, 5, 37, 21);
    const std::string reference = reference_bmp(3, 5, 37, 21, reference_path);
    if (reference.size() <= 54) return 12;
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 10);
    glPixelStorei(GL_PACK_SKIP_ROWS, 3);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (capture_viewport_to_bmp(path.c_str()) != 0) return 1;
    if (glGetError() != GL_NO_ERROR) return 2;
    GLint alignment = 0, row_length = 0, skip_rows = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
    if (alignment != 8 || row_length != 10 || skip_rows != 3) return 3;
    if (gut::read_file(path) != reference) return 4;
    const std::string png_path = folder + "/capture.png";
    if (capture_viewport_to_png(png_path.c_str()) != 0) return 5;
    if (glGetError() != GL_NO_ERROR) return 6;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
    if (alignment != 8 || row_length != 10 || skip_rows != 3) return 7;
    const Image decoded = decode_png_rgb(png_path), expected = gut::load_image(reference_path);
    if (decoded.width != 37 || decoded.pixels != expected.pixels) return 8;
    return 0;
  });
  EXPECT_TRUE(result.exited && result.status == 0)
      << result.describe()
      << " (1: capture failed, 2: GL error left, 3: pack state changed, 4: file differs,"
         " 5 to 8: the same for the PNG capture, 8: its pixels differ from the BMP's,"
         " 10: no window, 11: the context is not the old one, 12: no reference)";
}

// ---- A large capture in little memory ------------------------------------------

// A 2048 x 2048 capture (a 12.6 MB file, 16.8 MB as RGBA) with the process
// allowed to grow by 8 MB once the window is drawn: it is read and written
// in bands, so it fits, and the file is whole; the PNG capture likewise.
TEST(CaptureLargeInLittleMemory, NeedsNoBufferOfTheWholeImage) {
  if (gut::ADDRESS_SANITIZER) GTEST_SKIP() << "RLIMIT_AS does not mix with AddressSanitizer";
  if (!gut::address_space_limit_holds()) GTEST_SKIP() << "RLIMIT_AS is not enforced here";
  constexpr int SIDE = 2048;
  const std::string folder = gut::scratch_path("captures");
  fs::create_directory(folder);
  const std::string path = folder + "/capture.bmp";
  const gut::ChildResult result = gut::run_in_child([&] {
    if (!gut::open_child_gl_window(SIDE, SIDE)) return 10;
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    std::vector<Uint8> row(SIDE * 4);  // a first read, so that GL's own buffers exist
    glReadPixels(0, 0, SIDE, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    if (!gut::limit_address_space_growth(8 << 20)) return 11;
    if (capture_viewport_to_bmp(path.c_str()) != 0) return 1;
    return capture_viewport_to_png((folder + "/capture.png").c_str()) == 0 ? 0 : 2;
  });
  EXPECT_TRUE(result.exited && result.status == 0)
      << result.describe() << " (1: the BMP capture failed, 2: the PNG capture, 10: no window)";
  const Image image = gut::load_image(path);
  ASSERT_EQ(image.width, SIDE);
  ASSERT_EQ(image.height, SIDE);
  EXPECT_EQ(image.at(SIDE - 1, SIDE - 1), (Rgba{51, 102, 153, 255}));
  EXPECT_TRUE(decode_png_rgb(folder + "/capture.png").pixels == image.pixels);
}

// ---- Framebuffer objects and the caller's GL errors ----------------------------

// A complete framebuffer object bound for reading is what is captured, the
// window's framebuffer staying bound for drawing.
TEST_F(Capture, ReadsTheFramebufferObjectBoundForReading) {
  GLuint framebuffer = 0, renderbuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &renderbuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WINDOW_W, WINDOW_H);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const std::string path = folder_ + "/object.bmp";
  const std::string reference = reference_bmp(0, 0, WINDOW_W, WINDOW_H, folder_ + "/ref.bmp");
  ASSERT_EQ(capture_viewport_to_bmp(path.c_str()), 0) << SDL_GetError();
  EXPECT_TRUE(gut::read_file(path) == reference);
  EXPECT_EQ(reference.substr(54, 3), std::string("\xFF\x00\xFF", 3));
  GLint draw = -1, read = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  EXPECT_EQ(draw, 0);
  EXPECT_EQ(GLuint(read), framebuffer);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &renderbuffer);
}

// An error the caller left pending before a capture is still there for the
// caller after it, once, whether the capture worked or not.
TEST_F(Capture, LeavesTheCallersPendingErrorPending) {
  struct Pending {
    const char *name;
    GLenum error;
    void (*raise)();
  };
  const Pending PENDING[] = {
      {"GL_INVALID_ENUM", GL_INVALID_ENUM, [] { glEnable(GL_TEXTURE_WIDTH); }},
      {"GL_INVALID_VALUE", GL_INVALID_VALUE, [] { glLineWidth(-1.0f); }},
      {"GL_INVALID_OPERATION", GL_INVALID_OPERATION, [] { glEnd(); }},
  };
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  for (const Pending &p : PENDING)
    for (const bool readable : {true, false}) {
      SCOPED_TRACE(std::string(p.name) +
                   (readable ? ", a capture that works" : ", one that fails"));
      glBindFramebuffer(GL_READ_FRAMEBUFFER, readable ? 0 : framebuffer);
      p.raise();
      const std::string path = folder_ + "/pending.bmp";
      EXPECT_EQ(capture_viewport_to_bmp(path.c_str()), readable ? 0 : -1);
      EXPECT_EQ(glGetError(), p.error);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

// ---- Failures that keep an earlier file ---------------------------------------

// Each in a child process: with no GL context at all (never made in the
// process), an empty viewport, a small RLIMIT_FSIZE (SIGXFSZ ignored, so
// that the write fails with EFBIG instead of killing it), or a framebuffer
// bound for reading that cannot be read. The capture gives -1, a message and
// no GL error, and the earlier file is still there byte for byte, with
// nothing left beside it. Each case runs for both captures.
enum class ReadSource {
  WINDOW,
  INCOMPLETE_FRAMEBUFFER,  // a framebuffer object with nothing attached
  MULTISAMPLED,            // 4 samples: glReadPixels cannot resolve it
  READ_BUFFER_UNATTACHED,  // GL_COLOR_ATTACHMENT1 read, only 0 attached
};

struct KeptFile {
  const char *name;
  int window_width, window_height;  // 0: no window, no GL context
  bool set_viewport;                // else the whole window
  int viewport[4];
  long limit_bytes;  // 0: no file size limit
  // The PNG capture's limit: 0 none; below 0, that many bytes short of the
  // whole file (measured in the child by a capture without a limit).
  long png_limit_bytes;
  ReadSource source;
};

void PrintTo(const KeptFile &c, std::ostream *os) {
  *os << c.name;
}

// Binds a framebuffer object of the kind for reading only (the window stays
// bound for drawing). 0, or 12 when the driver has no multisampling.
int bind_read_source(ReadSource source, int width, int height) {
  if (source == ReadSource::WINDOW) return 0;
  GLuint framebuffer = 0, renderbuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  if (source == ReadSource::INCOMPLETE_FRAMEBUFFER) return 0;
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  if (source == ReadSource::MULTISAMPLED && max_samples < 4) return 12;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, source == ReadSource::MULTISAMPLED ? 4 : 0,
                                   GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            renderbuffer);
  if (source == ReadSource::READ_BUFFER_UNATTACHED) glReadBuffer(GL_COLOR_ATTACHMENT1);
  return 0;
}

// The limits fall below the header, inside the rows and one byte short of
// the whole file (a 64 x 64 capture is 12,342 bytes as BMP), and in the last
// band of one read in bands (1400 x 1100: 4,620,054 bytes as BMP). The PNG
// file of a cleared window is a few hundred bytes: its signature and header
// take 33, the image data follows.
const KeptFile KEPT_FILES[] = {
    {"no_gl_context", 0, 0, false, {}, 0, 0, ReadSource::WINDOW},
    {"viewport_0_by_0", 64, 48, true, {0, 0, 0, 0}, 0, 0, ReadSource::WINDOW},
    {"viewport_0_wide", 64, 48, true, {3, 4, 0, 20}, 0, 0, ReadSource::WINDOW},
    {"viewport_0_high", 64, 48, true, {3, 4, 20, 0}, 0, 0, ReadSource::WINDOW},
    {"limit_below_the_header", 8, 8, false, {}, 40, 20, ReadSource::WINDOW},
    {"limit_inside_the_rows", 64, 64, false, {}, 4096, 45, ReadSource::WINDOW},
    {"limit_one_byte_short", 64, 64, false, {}, 12341, -1, ReadSource::WINDOW},
    {"limit_in_the_last_band", 1400, 1100, false, {}, 4620054 - 1000, -20, ReadSource::WINDOW},
    {"incomplete_read_framebuffer", 64, 48, false, {}, 0, 0, ReadSource::INCOMPLETE_FRAMEBUFFER},
    {"multisampled_read_framebuffer", 64, 48, false, {}, 0, 0, ReadSource::MULTISAMPLED},
    {"read_buffer_not_attached", 64, 48, false, {}, 0, 0, ReadSource::READ_BUFFER_UNATTACHED},
    // Read in bands: the check comes before the first.
    {"incomplete_read_framebuffer_in_bands",
     1400,
     1100,
     false,
     {},
     0,
     0,
     ReadSource::INCOMPLETE_FRAMEBUFFER},
};

enum class Encoder { bmp, png };

class CaptureFailure : public ::testing::TestWithParam<std::tuple<KeptFile, Encoder>> {};

TEST_P(CaptureFailure, GivesMinusOneAndKeepsTheEarlierFile) {
  const KeptFile &c = std::get<0>(GetParam());
  const bool png = std::get<1>(GetParam()) == Encoder::png;
  const auto capture = png ? capture_viewport_to_png : capture_viewport_to_bmp;
  const std::string folder = gut::scratch_path("captures");
  fs::create_directory(folder);
  const std::string path = folder + (png ? "/capture.png" : "/capture.bmp");
  std::string earlier;
  for (int i = 0; i < 3000; ++i) earlier += char(i * 31 + 7);
  gut::write_file(path, earlier);

  const gut::ChildResult result = gut::run_in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const bool window = c.window_width > 0;
    if (window) {
      if (!gut::open_child_gl_window(c.window_width, c.window_height)) return 10;
      glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      const int *v = c.viewport;
      if (c.set_viewport) glViewport(v[0], v[1], v[2], v[3]);
      const int bound = bind_read_source(c.source, c.window_width, c.window_height);
      if (bound != 0) return bound;
      if (glGetError() != GL_NO_ERROR) return 13;
    }
    long limit_bytes = png ? c.png_limit_bytes : c.limit_bytes;
    if (limit_bytes < 0) {
      const std::string whole = folder + "/whole.png";
      if (capture(whole.c_str()) != 0) return 14;
      limit_bytes += long(gut::read_file(whole).size());
      std::remove(whole.c_str());
    }
    if (limit_bytes > 0) {
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = rlim_t(limit_bytes);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    }
    SDL_ClearError();
    if (capture(path.c_str()) != -1) return 1;
    if (SDL_GetError()[0] == '\0') return 2;
    if (window && glGetError() != GL_NO_ERROR) return 3;
    return 0;
  });
  if (result.exited && result.status == 12) GTEST_SKIP() << "the driver has no multisampling";
  EXPECT_TRUE(result.exited && result.status == 0)
      << result.describe()
      << " (1: reported success, 2: no error message, 3: GL error, 10: no window,"
         " 13: GL error making the framebuffer, 14: the capture without a limit failed)";
  EXPECT_TRUE(gut::read_file(path) == earlier) << "the earlier file was changed";
  EXPECT_EQ(folder_entries(folder), std::set<std::string>{path.substr(folder.size() + 1)});
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureFailure,
                         ::testing::Combine(::testing::ValuesIn(KEPT_FILES),
                                            ::testing::Values(Encoder::bmp, Encoder::png)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Encoder::png ? "_png" : "_bmp");
                         });

// ---- A capture ended by a signal -------------------------------------------------

// Whether process `pid` has a file open inside `folder` (the folder itself,
// which the capture holds open as well, does not count).
bool has_file_open_in(pid_t pid, const std::string &folder) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto &entry : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

struct KillingSignal {
  const char *name;
  int signal;
};

void PrintTo(const KillingSignal &c, std::ostream *os) {
  *os << c.name;
}

const KillingSignal KILLING_SIGNALS[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};

class CaptureKilled : public ::testing::TestWithParam<KillingSignal> {};

// A 4096 x 4096 capture (a 48 MB file) in a child, killed by the signal, at
// its default action, while the capture has its new file open: the folder
// then holds the earlier file, unchanged, and nothing else. The child is
// stopped before it is killed, so that the capture is known to be under way
// when the signal lands; a child that finished first is tried again.
TEST_P(CaptureKilled, LeavesNothingButTheEarlierFile) {
  const KillingSignal &c = GetParam();
  const std::string folder = fs::canonical(gut::scratch_path("")).string() + "/killed-" + c.name;
  fs::remove_all(folder);
  fs::create_directory(folder);
  const int probe = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "the scratch folder's file system has no unnamed files";
  close(probe);
  const std::string path = folder + "/big.bmp";
  const std::string earlier(5000, 'e');

  bool killed_under_way = false;
  for (int attempt = 0; attempt < 5 && !killed_under_way; ++attempt) {
    gut::write_file(path, earlier);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!gut::open_child_gl_window(4096, 4096)) _exit(10);
      // SDL catches both signals to post a quit event; the default action
      // ends the process.
      signal(c.signal, SIG_DFL);
      glViewport(0, 0, 4096, 4096);
      glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      _exit(capture_viewport_to_bmp(path.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    const bool seen = gut::wait_until(
        [&] {
          ended = waitpid(child, &status, WNOHANG) == child;
          return ended || has_file_open_in(child, folder);
        },
        120000);
    if (!ended && seen) {
      kill(child, SIGSTOP);
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      if (WIFSTOPPED(status) && has_file_open_in(child, folder)) {
        killed_under_way = true;
        kill(child, c.signal);
      }
      kill(child, SIGCONT);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    } else if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the capture never opened its file";
    }
    if (killed_under_way) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
          << "the child was not ended by " << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the capture failed before it could be stopped (10: no window)";
    }
  }
  ASSERT_TRUE(killed_under_way) << "every capture finished before it could be stopped";
  EXPECT_EQ(folder_entries(folder), std::set<std::string>{"big.bmp"});
  EXPECT_TRUE(gut::read_file(path) == earlier) << "the earlier file was changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureKilled, ::testing::ValuesIn(KILLING_SIGNALS),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
