// Bad and borderline inputs at every entry that reads outside data: the
// table of image files (bad_image_files.h) handed to texture_from_image
// (with and without mipmaps), texture_from_rw (the file's bytes, from
// memory), textures_from_images and write_cursor_source, and cursor texts
// handed to cursor_from_source_lines. Each must give its documented result,
// print nothing, and (in the sanitizer build) trip no sanitizer and leak
// nothing.

#include <GL/gl.h>
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bad_image_files.h"
#include "child_process.h"
#include "cursor_text.h"
#include "graphics_util.h"
#include "test_support.h"
#include "watched_stream.h"

namespace {

using gut::AsStream;
using gut::BadImageFile;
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

// ---- The image files: every entry point over bad_image_files.h -------------

GLint level0(GLenum which) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
  return value;
}

// Sets GRAPHICS_UTIL_TEXTURE_WORKERS while it lives.
class TextureWorkers {
 public:
  explicit TextureWorkers(int count) {
    setenv("GRAPHICS_UTIL_TEXTURE_WORKERS", std::to_string(count).c_str(), 1);
  }
  ~TextureWorkers() { unsetenv("GRAPHICS_UTIL_TEXTURE_WORKERS"); }
};

// A row of the table, its input made in the test's scratch folder, run
// through each entry point in turn. Every call is made with the output
// caught: nothing may be printed.
class BadImageFiles : public ::testing::TestWithParam<BadImageFile> {
 protected:
  void SetUp() override {
    ASSERT_NE(gut::open_gl_window(64, 64), nullptr);
    name_crashes();
    current_case = GetParam().name.c_str();
    dir_ = gut::scratch_path("input");
    std::filesystem::create_directories(dir_);
    path_ = GetParam().make(dir_);
    file_name_ = std::filesystem::path(path_).filename().string();
    sentinel_ = gut::bind_sentinel_texture();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size_);
  }
  void TearDown() override {
    glDeleteTextures(1, &sentinel_);
    EXPECT_EQ(unexpected_output(), "") << "something was printed";
    current_case = "";
  }

  // What was printed, but for the lines the row knows of.
  std::string unexpected_output() const {
    const std::string known = GetParam().known_output;
    if (known.empty()) return printed_;
    std::string rest;
    for (std::size_t at = 0; at < printed_.size();) {
      const std::size_t end = std::min(printed_.find('\n', at), printed_.size());
      if (printed_.compare(at, known.size(), known) != 0) rest += printed_.substr(at, end + 1 - at);
      at = end + 1;
    }
    return rest;
  }

  template <typename Call>
  auto quiet(Call call) {
    return quietly(dir_ + "/printed", printed_, call);
  }

  // Before a call: the sentinel bound, no GL or SDL error pending. Gives the
  // textures in use.
  int before_call() {
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_2D, sentinel_);
    SDL_ClearError();
    return gut::textures_in_use();
  }

  // A refusal by `function`: 0, the binding and the textures as they were,
  // no GL error, a message that starts with the function's name. Gives the
  // message.
  std::string expect_refused(const char *function, GLuint name, int textures_before) {
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(gut::bound_texture(), GLint(sentinel_)) << "a failed load changed the binding";
    EXPECT_EQ(gut::textures_in_use(), textures_before) << "a failed load left a texture";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    if (name) glDeleteTextures(1, &name);
    return expect_message_of(function);
  }

  std::string expect_message_of(const char *function) {
    const std::string message = SDL_GetError();
    EXPECT_EQ(message.rfind(std::string(function) + ": ", 0), 0u) << message;
    return message;
  }

  void expect_names_the_file(const std::string &message) {
    EXPECT_NE(message.find(file_name_), std::string::npos)
        << "the message does not name " << file_name_ << ": " << message;
  }

  std::string dir_, path_, file_name_;
  GLuint sentinel_ = 0;
  GLint max_size_ = 0;
  std::string printed_;
};

// What texture_from_image gave with and without mipmaps, for the other entry
// points to give the same.
struct FileResult {
  gut::TextureContents texture;   // when it loads
  GLenum gl_error = GL_NO_ERROR;  // the error OpenGL was left with
  std::string message;            // when it is refused
};

TEST_P(BadImageFiles, EveryEntryPointGivesItsDocumentedResultQuietly) {
  const BadImageFile &row = GetParam();
  if (row.loads && std::max(row.width, row.height) >= 20000) {
    ASSERT_LT(max_size_, 20000) << "the row no longer tests an image too large for OpenGL";
  }
  if (row.stream != AsStream::same) {
    EXPECT_STRNE(row.stream_note, "") << "the row does not say why its stream differs";
  }
  if (row.stream == AsStream::refused) {
    EXPECT_TRUE(row.loads) << "a stream refused where the file is refused too is the same";
  }
  FileResult from_file[2];

  for (const bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "texture_from_image with mipmaps"
                         : "texture_from_image without mipmaps");
    FileResult &result = from_file[mipmaps];
    const int before = before_call();
    const GLuint name = quiet([&] { return texture_from_image(path_.c_str(), mipmaps); });
    if (!row.loads) {
      result.message = expect_refused("texture_from_image", name, before);
      expect_names_the_file(result.message);
      continue;
    }
    ASSERT_NE(name, 0u) << SDL_GetError();
    EXPECT_EQ(gut::bound_texture(), GLint(name));
    result.gl_error = glGetError();
    const bool fits = row.width <= max_size_ && row.height <= max_size_;
    if (mipmaps) {
      // GLU scales the image to powers of two that OpenGL takes.
      EXPECT_EQ(result.gl_error, GLenum(GL_NO_ERROR));
      EXPECT_GE(level0(GL_TEXTURE_WIDTH), 1);
      EXPECT_LE(level0(GL_TEXTURE_WIDTH), max_size_);
      EXPECT_GE(level0(GL_TEXTURE_HEIGHT), 1);
      EXPECT_LE(level0(GL_TEXTURE_HEIGHT), max_size_);
    } else if (fits) {
      EXPECT_EQ(result.gl_error, GLenum(GL_NO_ERROR));
      EXPECT_EQ(level0(GL_TEXTURE_WIDTH), row.width);
      EXPECT_EQ(level0(GL_TEXTURE_HEIGHT), row.height);
    } else {
      // OpenGL's refusal is left in glGetError; the texture has no image.
      EXPECT_EQ(result.gl_error, GLenum(GL_INVALID_VALUE));
      EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 0);
    }
    if (row.one_pixel) {
      const Rgba texel = gut::texture_level(name).pixels.at(0);
      EXPECT_TRUE(gut::near(texel, row.colour, row.tolerance))
          << "texel " << texel << ", expected " << row.colour;
    }
    result.texture = gut::read_texture(name);
    glDeleteTextures(1, &name);
  }

  // The file's bytes from memory, in a stream that notes reads past its end.
  for (const bool mipmaps : {false, true}) {
    if (row.stream == AsStream::file_only) break;
    SCOPED_TRACE(
        std::string(mipmaps ? "texture_from_rw with mipmaps" : "texture_from_rw without mipmaps") +
        (row.stream_note[0] ? std::string(" (") + row.stream_note + ")" : ""));
    gut::WatchedStream stream;
    stream.bytes = gut::read_file(path_);
    const int before = before_call();
    SDL_RWops *rw = gut::watched_stream(stream);
    ASSERT_NE(rw, nullptr);
    const GLuint name = quiet([&] { return texture_from_rw(rw, 1, mipmaps); });
    EXPECT_EQ(stream.closes, 1) << "freesrc: the stream must be closed once";
    EXPECT_FALSE(stream.asked_past_end) << "a read asked for bytes past the end of the stream";
    if (!row.loads || row.stream == AsStream::refused) {
      expect_refused("texture_from_rw", name, before);
      continue;
    }
    ASSERT_NE(name, 0u) << SDL_GetError();
    EXPECT_EQ(gut::bound_texture(), GLint(name));
    EXPECT_EQ(glGetError(), from_file[mipmaps].gl_error);
    EXPECT_TRUE(gut::same_texture(from_file[mipmaps].texture, gut::read_texture(name)));
    glDeleteTextures(1, &name);
  }

  // The file twice in one batch, with a worker beside the calling thread.
  for (const bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "textures_from_images with mipmaps"
                         : "textures_from_images without mipmaps");
    const TextureWorkers one(1);
    const int before = before_call();
    const char *paths[2] = {path_.c_str(), path_.c_str()};
    GLuint textures[2] = {12345, 12345};
    const int made = quiet([&] { return textures_from_images(paths, 2, mipmaps, textures); });
    EXPECT_EQ(gut::bound_texture(), GLint(sentinel_)) << "the caller's binding is not restored";
    if (!row.loads) {
      EXPECT_EQ(made, 0);
      EXPECT_EQ(textures[0], 0u);
      EXPECT_EQ(textures[1], 0u);
      EXPECT_EQ(gut::textures_in_use(), before) << "a failed load left a texture";
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      // Each failure's reason is texture_from_image's, which SDL may have
      // cut shorter in texture_from_image's own message.
      const std::string message = expect_message_of("textures_from_images");
      const std::string head = "textures_from_images: 2 of 2 files failed: ";
      const std::string reasons = message.substr(std::min(head.size(), message.size()));
      const std::string reason = reasons.substr(0, reasons.size() / 2 - 1);
      EXPECT_EQ(reasons, reason + "; " + reason) << message;
      EXPECT_EQ(
          reason.rfind(from_file[mipmaps].message.substr(std::strlen("texture_from_image: ")), 0),
          0u)
          << message << "\nis not of\n"
          << from_file[mipmaps].message;
      continue;
    }
    EXPECT_EQ(made, 2) << SDL_GetError();
    EXPECT_EQ(glGetError(), from_file[mipmaps].gl_error);
    for (const GLuint name : textures) {
      EXPECT_NE(name, 0u);
      EXPECT_TRUE(gut::same_texture(from_file[mipmaps].texture, gut::read_texture(name)));
    }
    glDeleteTextures(2, textures);
  }

  {
    SCOPED_TRACE("write_cursor_source");
    const std::string output = dir_ + "/cursor.c";
    SDL_ClearError();
    const int result = quiet([&] { return write_cursor_source(path_.c_str(), output.c_str()); });
    if (!row.loads) {
      EXPECT_EQ(result, -1);
      EXPECT_FALSE(gut::file_exists(output)) << "an unreadable image left an output file";
      expect_names_the_file(expect_message_of("write_cursor_source"));
      return;
    }
    ASSERT_EQ(result, 0) << SDL_GetError();
    gut::CursorText text;
    std::string error;
    ASSERT_TRUE(gut::parse_cursor_text(gut::read_file(output), text, error)) << error;
    EXPECT_EQ(text.width, (row.width + 7) / 8 * 8);
    EXPECT_EQ(text.height, row.height);
    if (row.one_pixel) {
      EXPECT_EQ(text.elements[4], std::string(1, row.cursor_char) + "       ");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BadImageFiles, ::testing::ValuesIn(gut::bad_image_files()),
                         [](const auto &info) { return gut::test_name_of(info.param); });

class BadInputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(gut::open_gl_window(64, 64), nullptr); }
};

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
  // (A fork would share an X connection this process opened: ctest runs each
  // test alone, and the table's tests come after this one in a whole run.)
  if (SDL_WasInit(SDL_INIT_VIDEO))
    GTEST_SKIP() << "this process has opened a window; the test forks and needs one that has not";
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
