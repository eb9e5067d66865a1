// textures_from_images: a batch gives, file for file, the textures
// texture_from_image gives (every level, byte for byte, and the failures),
// with no worker, one, two and many; the caller's GL state comes back, the
// failures' messages are joined, and no thread outlives the call. Real
// window, real files.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

// ---- Helpers ---------------------------------------------------------------

using Texture = gut::TextureContents;
using gut::read_texture;
using gut::same_texture;

// Linux lists one entry for each thread of the process here; names that start with a dot are the
// folder's own entries. Gives 0 if the folder cannot be opened, so the result is of use only
// beside a second count.
int threads_of_this_process() {
  int count = 0;
  if (DIR *tasks = opendir("/proc/self/task")) {
    while (const dirent *entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// Sets GRAPHICS_UTIL_TEXTURE_WORKERS for the test's length (-1: unset).
class WorkerCount {
 public:
  // Must be alive when textures_from_images is called, so the tests keep it as a named local.
  explicit WorkerCount(int workers) {
    if (workers < 0)
      unsetenv("GRAPHICS_UTIL_TEXTURE_WORKERS");
    else
      setenv("GRAPHICS_UTIL_TEXTURE_WORKERS", std::to_string(workers).c_str(), 1);
  }
  // Leaves the variable unset, whatever it held before, so that a count does not reach the next
  // test.
  ~WorkerCount() { unsetenv("GRAPHICS_UTIL_TEXTURE_WORKERS"); }
};

// Values wrap at 256: x = 63 with seed 1 gives red 472, stored as 216. The seed shifts red and
// green, so images of different seeds differ and a texture put in the wrong slot shows. Without
// alpha the fourth byte is 255.
Image pattern(int width, int height, int seed, bool alpha) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.at(x, y) = {std::uint8_t(x * 7 + seed * 31), std::uint8_t(y * 13 + seed),
                        std::uint8_t((x ^ y) * 5), std::uint8_t(alpha ? (x + y) * 9 : 255)};
  return image;
}

// The files of a batch: readable ones of each kind the loader takes
// differently, the same file twice, and files that fail.
std::vector<std::string> batch_files() {
  const auto path = [](const char *name) { return gut::scratch_path(name); };
  gut::write_jpeg(path("photo.jpg"), pattern(64, 32, 1, false));
  gut::write_png_rgba(path("rgba.png"), pattern(32, 32, 2, true));
  gut::write_png_rgba(path("odd.png"), pattern(24, 10, 3, true));  // GLU's chain
  // The first and third pixels have the key colour 1, 0, 1; the other two do not.
  gut::write_png_keyed(path("keyed.png"), 2, 2, false, {1, 0, 1, 10, 20, 30, 1, 0, 1, 5, 6, 7},
                       Rgba{1, 0, 1, 255});
  gut::write_bmp_rgb24(path("rgb.bmp"), pattern(16, 8, 4, false));
  gut::write_bmp_palette(path("palette.bmp"), 4, 2, {gut::RED, gut::GREEN, gut::BLUE},
                         {0, 1, 2, 2, 1, 0, 0, 1});
  // SDL_image's own loader reads an XPM.
  gut::write_file(path("keyed.xpm"),
                  "/* XPM */\nstatic char *x[] = {\n\"4 2 2 1\",\n\"  c None\",\n"
                  "\"b c #102030\",\n\"b  b\",\n\" bb \"\n};\n");
  // Needs rgba.png written already: its first half becomes broken.png, which starts as a real PNG
  // and then stops.
  const std::string whole = gut::read_file(path("rgba.png"));
  gut::write_file(path("broken.png"), whole.substr(0, whole.size() / 2));
  gut::write_file(path("empty.jpg"), "");
  // The tests count on this list: 12 entries, of which missing.png, broken.png and empty.jpg fail
  // and 9 load. The failures lie between good files, at 2, 5 and 9, so a slip in the slots shows.
  // photo.jpg and rgba.png come twice and must give a texture each time.
  return {path("photo.jpg"),   path("rgba.png"),   path("missing.png"), path("odd.png"),
          path("keyed.png"),   path("broken.png"), path("rgb.bmp"),     path("photo.jpg"),
          path("palette.bmp"), path("empty.jpg"),  path("rgba.png"),    path("keyed.xpm")};
}

// What texture_from_image gives for each file: its texture's contents, or
// its message (empty for a texture).
struct OneByOne {
  // Both vectors run parallel to the list of files, one entry for each, failed or not.
  std::vector<Texture> textures;
  std::vector<std::string> messages;
};

OneByOne one_by_one(const std::vector<std::string> &files, bool mipmaps) {
  OneByOne expected;
  for (const std::string &file : files) {
    SDL_ClearError();
    const GLuint name = texture_from_image(file.c_str(), mipmaps);
    expected.textures.push_back(read_texture(name));
    expected.messages.push_back(name ? "" : SDL_GetError());
    glDeleteTextures(1, &name);
  }
  return expected;
}

class TextureBatch : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test makes GL calls without a
  // context.
  void SetUp() override { ASSERT_NE(gut::open_gl_window(64, 64), nullptr); }
};

// ---- The batch against the loop ----------------------------------------------

struct BatchCase {
  int workers;  // GRAPHICS_UTIL_TEXTURE_WORKERS
  bool mipmaps;
};

void PrintTo(const BatchCase &c, std::ostream *os) {
  *os << c.workers << " workers, " << (c.mipmaps ? "with" : "without") << " mipmaps";
}

class TextureBatchWorkers : public TextureBatch, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(TextureBatchWorkers, GivesTheTexturesAndFailuresOfTheLoop) {
  const BatchCase c = GetParam();
  const std::vector<std::string> files = batch_files();
  const OneByOne expected = one_by_one(files, c.mipmaps);
  std::vector<const char *> paths;
  for (const std::string &file : files) paths.push_back(file.c_str());

  const WorkerCount workers(c.workers);
  const GLuint sentinel = gut::bind_sentinel_texture();
  while (glGetError() != GL_NO_ERROR) {
  }
  const int threads_before = threads_of_this_process();
  std::vector<GLuint> textures(files.size(), 12345);
  const int made =
      textures_from_images(paths.data(), int(paths.size()), c.mipmaps, textures.data());
  const std::string message = SDL_GetError();
  // Every worker is joined; a thread that has been joined can still be
  // listed for a moment where an emulator (qemu's user mode) ends it.
  gut::wait_until([&] { return threads_of_this_process() <= threads_before; }, 5000);
  EXPECT_EQ(threads_of_this_process(), threads_before);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), sentinel);

  int expected_made = 0;
  std::string reasons;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    if (expected.messages[i].empty()) {
      ++expected_made;
      ASSERT_NE(textures[i], 0u);
      EXPECT_TRUE(same_texture(expected.textures[i], read_texture(textures[i])));
    } else {
      EXPECT_EQ(textures[i], 0u);
      const std::string own = "texture_from_image: ";
      ASSERT_EQ(expected.messages[i].compare(0, own.size(), own), 0) << expected.messages[i];
      reasons += (reasons.empty() ? "" : "; ") + expected.messages[i].substr(own.size());
    }
  }
  EXPECT_EQ(made, expected_made);
  EXPECT_EQ(expected_made, 9);  // the fixtures as meant: three files fail
  // The loop's reasons, in the files' order, as far as SDL keeps them.
  const std::string head = "textures_from_images: 3 of 12 files failed: ";
  EXPECT_EQ(message.substr(0, head.size()), head);
  const std::string joined = head + reasons;
  if (joined.size() <= 600)
    EXPECT_EQ(message, joined);
  else
    EXPECT_EQ(message.substr(0, 600), joined.substr(0, 600));

  glDeleteTextures(GLsizei(textures.size()), textures.data());
  glDeleteTextures(1, &sentinel);
}

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique:
// {9, true} becomes 9_workers_with_mipmaps.
std::string batch_name(const ::testing::TestParamInfo<BatchCase> &info) {
  return std::to_string(info.param.workers) + "_workers_" +
         (info.param.mipmaps ? "with_mipmaps" : "without_mipmaps");
}

INSTANTIATE_TEST_SUITE_P(, TextureBatchWorkers,
                         ::testing::Values(BatchCase{0, false}, BatchCase{0, true},
                                           BatchCase{1, false}, BatchCase{1, true},
                                           BatchCase{2, true}, BatchCase{9, false},
                                           BatchCase{9, true}),
                         batch_name);

// Without the variable the cores decide; the result is the same.
TEST_F(TextureBatch, WorkersOnTheCoresGiveTheSameTextures) {
  const WorkerCount cores(-1);
  const std::vector<std::string> files = batch_files();
  const OneByOne expected = one_by_one(files, true);
  std::vector<const char *> paths;
  for (const std::string &file : files) paths.push_back(file.c_str());
  std::vector<GLuint> textures(files.size());
  EXPECT_EQ(textures_from_images(paths.data(), int(paths.size()), true, textures.data()), 9);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (textures[i] != 0) {
      EXPECT_TRUE(same_texture(expected.textures[i], read_texture(textures[i]))) << files[i];
    }
  }
  glDeleteTextures(GLsizei(textures.size()), textures.data());
}

// ---- GL state ----------------------------------------------------------------

// The caller's unpack state is set aside for every upload (the texels are
// those of the plain state) and comes back as it was.
TEST_F(TextureBatch, SetsTheCallersUnpackStateAsideAndRestoresIt) {
  const WorkerCount two(2);
  const std::vector<std::string> files = batch_files();
  const OneByOne expected = one_by_one(files, true);
  std::vector<const char *> paths;
  for (const std::string &file : files) paths.push_back(file.c_str());

  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 4096);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 100000);
  std::vector<GLuint> textures(files.size());
  EXPECT_EQ(textures_from_images(paths.data(), int(paths.size()), true, textures.data()), 9);
  GLint alignment = 0, row_length = 0, skip_rows = 0, bound_buffer = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound_buffer);
  EXPECT_EQ(alignment, 8);
  EXPECT_EQ(row_length, 4096);
  EXPECT_EQ(skip_rows, 100000);
  EXPECT_EQ(GLuint(bound_buffer), buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glDeleteBuffers(1, &buffer);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (textures[i] != 0) {
      EXPECT_TRUE(same_texture(expected.textures[i], read_texture(textures[i]))) << files[i];
    }
  }
  glDeleteTextures(GLsizei(textures.size()), textures.data());
}

// ---- Arguments and messages ----------------------------------------------------

TEST_F(TextureBatch, BadArgumentsGiveMinusOneAndMakeNothing) {
  // The file need not exist: the arguments are refused before any name matters.
  const char *paths[] = {"a.png"};
  // The 77 must survive the refused calls, which shows that nothing is written to the array, not
  // even a 0.
  GLuint textures[1] = {77};
  struct Case {
    const char *name;
    const char *const *paths;
    int count;
    GLuint *textures;
    const char *message;
  } cases[] = {
      {"negative count", paths, -1, textures, "textures_from_images: negative count"},
      {"no paths", nullptr, 1, textures, "textures_from_images: no list of files"},
      {"no textures", paths, 1, nullptr, "textures_from_images: no texture array"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textures_from_images(c.paths, c.count, false, c.textures), -1);
    EXPECT_STREQ(SDL_GetError(), c.message);
    EXPECT_EQ(textures[0], 77u);
  }
  // The refused calls left a message. An empty batch succeeds, even with both pointers null, and
  // must add none.
  SDL_ClearError();
  EXPECT_EQ(textures_from_images(nullptr, 0, true, nullptr), 0);
  EXPECT_STREQ(SDL_GetError(), "");
}

// A NULL name is a file that fails, as texture_from_image fails it.
TEST_F(TextureBatch, NullNameIsAFailedFile) {
  const WorkerCount one(1);
  const std::string png = gut::scratch_path("a.png");
  gut::write_png_rgba(png, pattern(4, 4, 5, true));
  const char *paths[] = {nullptr, png.c_str()};
  GLuint textures[2] = {};
  EXPECT_EQ(textures_from_images(paths, 2, false, textures), 1);
  EXPECT_EQ(textures[0], 0u);
  EXPECT_NE(textures[1], 0u);
  // With no name to quote, the reason stands alone, still behind the count of failures.
  EXPECT_STREQ(SDL_GetError(), "textures_from_images: 1 of 2 files failed: no image file name");
  glDeleteTextures(2, textures);
}

// Many failures: the message keeps its start and as much of the reasons as
// SDL 1.2 holds (five parts of 127 bytes), cut with "..."; a file name longer
// than 127 bytes stands as "..." and the most of its end that fits, from where
// a UTF-8 character begins. The names are relative, in folders that do not
// exist, so that their lengths are the test's own wherever it runs.
TEST_F(TextureBatch, LongMessageIsCutWhereSdlCutsIt) {
  const WorkerCount three(3);
  const std::string e_acute = "\xC3\xA9";
  // 123 bytes after a two-byte character whose second byte is where a plain
  // cut to 124 bytes would start.
  const std::string end_after_character = std::string(104, 'd') + "/no-such-file-1.png";
  std::vector<std::string> files = {
      "no-such-file-0.png",
      "no-such-folder-" + e_acute + e_acute + "/" + e_acute + end_after_character,
      std::string(108, 'x') + "/no-such-file-2.png",        // 127 bytes: whole
      "z" + std::string(108, 'y') + "/no-such-file-3.png",  // 128 bytes: cut
  };
  ASSERT_EQ(files[2].size(), 127u);
  ASSERT_EQ(files[3].size(), 128u);
  while (files.size() < 40)
    files.push_back("no-such-file-" + std::to_string(files.size()) + ".png");
  std::vector<const char *> paths;
  for (const std::string &file : files) paths.push_back(file.c_str());
  std::vector<GLuint> textures(files.size(), 1);
  EXPECT_EQ(textures_from_images(paths.data(), int(paths.size()), false, textures.data()), 0);
  for (GLuint t : textures) EXPECT_EQ(t, 0u);
  const std::string message = SDL_GetError();
  const std::string why = ": No such file or directory";
  const std::string head = "textures_from_images: 40 of 40 files failed: cannot load " + files[0] +
                           why + "; cannot load ..." + end_after_character + why +
                           "; cannot load " + files[2] + why + "; cannot load ..." +
                           files[3].substr(4) + why;
  EXPECT_EQ(message.substr(0, head.size()), head);
  EXPECT_GT(message.size(), 5u * 127 - 10) << message;
  EXPECT_LE(message.size(), 5u * 127);
  EXPECT_EQ(message.substr(message.size() - 3), "...");
}

}  // namespace
