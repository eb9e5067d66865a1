// cursor_from_source_lines: compiled cursor source text -> SDL cursor bits.
// Runs on the X display, where SDL has cursors on every SDL 1.2; a cursor
// keeps its data and mask planes.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cursor_text.h"
#include "graphics_util.h"
#include "test_support.h"

namespace {

// Every line copied so that it ends right before a page that cannot be read:
// reading past the end of a short line crashes, with or without sanitizers.
class Lines {
 public:
  // Each line gets a mapping of its own: enough whole pages for the text, then one more page that
  // is made unreadable. The constructor is not explicit, so a brace list in a case table builds
  // the member in place, which matters because a Lines cannot be copied.
  Lines(std::initializer_list<const char *> lines) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const char *line : lines) {
      const std::size_t size = std::strlen(line) + 1;
      // The text's size rounded up to whole pages, plus the guard page. With 4096-byte pages "0,0"
      // takes 4 bytes, so span is 8192, the guard begins at offset 4096 and the text fills 4092 to
      // 4095.
      const std::size_t span = (size + page - 1) / page * page + page;
      void *block = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      // ASSERT_ macros cannot be used in a constructor, so a failed mapping ends the process
      // instead.
      if (block == MAP_FAILED) std::abort();
      char *guard = static_cast<char *>(block) + span - page;
      if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
      // size counts the terminating zero, which becomes the last readable byte; one step past it
      // faults.
      std::memcpy(guard - size, line, size);
      // munmap needs the start and full length of the mapping, while readers need the start of the
      // text, so the two are kept apart.
      blocks_.emplace_back(block, span);
      pointers_.push_back(guard - size);
    }
  }
  // A copy would hold the same mappings and both destructors would unmap them.
  Lines(const Lines &) = delete;
  Lines &operator=(const Lines &) = delete;
  ~Lines() {
    for (const auto &[block, span] : blocks_) munmap(block, span);
  }
  // The array has no null at its end. Its length follows from the height in the size line: size,
  // three colours, H rows and the hot spot make H + 5 elements. The pointers last as long as this
  // object.
  const char *const *get() const { return pointers_.data(); }

 private:
  std::vector<std::pair<void *, std::size_t>> blocks_;
  std::vector<const char *> pointers_;
};

// unique_ptr does not call this for a null cursor, so a refused text needs no special case.
struct CursorDeleter {
  void operator()(SDL_Cursor *cursor) const { SDL_FreeCursor(cursor); }
};
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;

class CursorReader : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs on without video.
  // Cursors held by a test body are freed before TearDown shuts video down.
  void SetUp() override { ASSERT_TRUE(gut::init_sdl_video()) << SDL_GetError(); }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

std::vector<Uint8> bytes(const Uint8 *p, int count) {
  return std::vector<Uint8>(p, p + count);
}

// Expands to three elements, so colours stand at 1 to 3 and pixel rows start at 4.
#define COLOURS "X c #000000", ". c #ffffff", "  c None"

// X sets the data and mask bits, a full stop the mask bit alone, and other characters neither. The
// leftmost pixel is the highest bit: "X.      " gives data 10000000 = 0x80 and mask 11000000 =
// 0xC0. In "X.o#x  ." just the first, second and last pixels are opaque, hence mask 0xC1, whatever
// the colour lines declare.
TEST_F(CursorReader, BuildsTheCursorBits) {
  const struct {
    const char *what;
    Lines text;
    int width, height;
    std::vector<Uint8> data, mask;
    int hot_x, hot_y;
  } cases[] = {
      {"X, full stop, six spaces",
       {" 8 1 3 1 ", COLOURS, "X.      ", "0,0"},
       8,
       1,
       {0x80},
       {0xC0},
       0,
       0},
      {"colour lines that say otherwise change nothing",
       {" 8 1 3 1 ", "X c #ffffff", ". c #000000", "o c #000000", "X.o#x  .", "0,0"},
       8,
       1,
       {0x80},
       {0xC1},
       0,
       0},
      // The last row looks like a hot spot; the real one is element H + 4.
      {"two bytes a row, two rows, hot spot after the rows",
       {" 16 2 3 1 ", COLOURS, "XX.X    .......X", "1,1     X       ", "5,1"},
       16,
       2,
       {0xD0, 0x01, 0x00, 0x80},
       {0xF0, 0xFF, 0x00, 0x80},
       5,
       1},
      {"size and hot spot without the layout's spaces, or with more",
       {"8 2", COLOURS, "........", "XXXXXXXX", " 7, 1"},
       8,
       2,
       {0x00, 0xFF},
       {0xFF, 0xFF},
       7,
       1},
      {"short rows are transparent past their end",
       {" 16 3 3 1 ", COLOURS, "X", "", "......", "0,2"},
       16,
       3,
       {0x80, 0, 0, 0, 0, 0},
       {0x80, 0, 0, 0, 0xFC, 0},
       0,
       2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const CursorPtr cursor(cursor_from_source_lines(c.text.get()));
    // The checks below dereference the cursor, so a null one has to end the test here.
    ASSERT_NE(cursor, nullptr) << SDL_GetError();
    EXPECT_EQ(cursor->area.w, c.width);
    EXPECT_EQ(cursor->area.h, c.height);
    EXPECT_EQ(cursor->hot_x, c.hot_x);
    EXPECT_EQ(cursor->hot_y, c.hot_y);
    // One bit a pixel in each plane, and the width is a multiple of 8: 16 x 2 gives 16 / 8 * 2 = 4
    // bytes. The planes carry no length of their own.
    const int count = c.width / 8 * c.height;
    EXPECT_EQ(bytes(cursor->data, count), c.data);
    EXPECT_EQ(bytes(cursor->mask, count), c.mask);
  }
}

// Each text must give a null cursor and an error message. The absurd width 2147483640 is a
// multiple of 8 and fits an int, so neither of those rules explains its refusal. 65536 x 65536 is
// 2^32 pixels, a product that becomes 0 in 32 bits. With width 8 the columns run from 0 to 7, so a
// hot spot at 8,0 is already outside.
TEST_F(CursorReader, RefusesMalformedText) {
  const struct {
    const char *what;
    Lines text;
  } cases[] = {
      {"empty size line", {"", COLOURS, "X.      ", "0,0"}},
      {"size line without numbers", {" W H 3 1 ", COLOURS, "X.      ", "0,0"}},
      {"size line with one number", {" 8 ", COLOURS, "X.      ", "0,0"}},
      {"zero width", {" 0 1 3 1 ", COLOURS, "", "0,0"}},
      {"zero height", {" 8 0 3 1 ", COLOURS, "0,0"}},
      {"negative width", {" -8 1 3 1 ", COLOURS, "X.      ", "0,0"}},
      {"negative height", {" 8 -1 3 1 ", COLOURS, "X.      ", "0,0"}},
      {"width not a multiple of 8", {" 12 1 3 1 ", COLOURS, "X.          ", "0,0"}},
      {"width beyond int", {" 99999999999 1 3 1 ", COLOURS, "X.      ", "0,0"}},
      // Rejected before any row is read: these texts have far fewer rows.
      {"absurd size", {" 2147483640 2147483647 3 1 ", COLOURS, "X.      ", "0,0"}},
      {"too many pixels", {" 65536 65536 3 1 ", COLOURS, "X.      ", "0,0"}},
      {"empty hot spot", {" 8 1 3 1 ", COLOURS, "X.      ", ""}},
      {"hot spot without a comma", {" 8 1 3 1 ", COLOURS, "X.      ", "3 0"}},
      {"hot spot with one number", {" 8 1 3 1 ", COLOURS, "X.      ", "3,"}},
      {"hot spot of letters", {" 8 1 3 1 ", COLOURS, "X.      ", "x,y"}},
      {"hot spot right of the cursor", {" 8 1 3 1 ", COLOURS, "X.      ", "8,0"}},
      {"hot spot above the cursor", {" 8 1 3 1 ", COLOURS, "X.      ", "0,-1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a message left by the case before could satisfy the check for a non-empty
    // error.
    SDL_ClearError();
    // Held in a CursorPtr so that a cursor returned against expectation is still freed.
    const CursorPtr cursor(cursor_from_source_lines(c.text.get()));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
  }
  SDL_ClearError();
  EXPECT_EQ(cursor_from_source_lines(nullptr), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
}

TEST(CursorReaderWithoutVideo, RefusesInsteadOfCrashing) {
  // The test uses no fixture, and it proves something only if no earlier test in the process left
  // video running.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  // The text is well formed, so the refusal below can come only from the missing video.
  const Lines text{" 8 1 3 1 ", COLOURS, "X.      ", "0,0"};
  SDL_ClearError();
  EXPECT_EQ(cursor_from_source_lines(text.get()), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
}

}  // namespace

// ---- cursor_from_image: the cursor of the written and read text ---------

namespace {

// The cursor's size, hot spot and both planes, as SDL keeps them.
struct CursorRecord {
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
  std::vector<Uint8> data, mask;
  bool operator==(const CursorRecord &o) const {
    return width == o.width && height == o.height && hot_x == o.hot_x && hot_y == o.hot_y &&
           data == o.data && mask == o.mask;
  }
};

CursorRecord record_of(const SDL_Cursor &cursor) {
  CursorRecord r;
  r.width = cursor.area.w;
  r.height = cursor.area.h;
  r.hot_x = cursor.hot_x;
  r.hot_y = cursor.hot_y;
  // Both factors are widened before the multiplication. Dividing the width by 8 is exact because
  // cursor widths are multiples of 8.
  const std::size_t bytes = std::size_t(r.width / 8) * std::size_t(r.height);
  // The planes are copied, so a record does not depend on the cursor staying alive.
  r.data.assign(cursor.data, cursor.data + bytes);
  r.mask.assign(cursor.mask, cursor.mask + bytes);
  return r;
}

// Every image the cursor tests use, of every format, and small ones made
// here: 1 x 1, exactly 8 wide, and padded with a transparent edge.
std::vector<std::string> cursor_fixtures() {
  std::vector<std::string> paths;
  for (const char *file :
       {"image.bmp", "image.gif", "image.ico", "image.jpg", "image.pcx", "image.pgm", "image.ppm",
        "image.png", "image.tif", "image.webp", "image.xpm", "image.xv"})
    paths.push_back(std::string(FORMATS_DIR) + "/" + file);
  paths.push_back(CONSUMER_POINTER);
  gut::Image one(1, 1, gut::WHITE), eight(8, 2, gut::BLACK), ragged(13, 5, gut::Rgba{0, 0, 0, 0});
  eight.at(3, 1) = gut::WHITE;
  // The order of the three writes decides where they meet: in row 3 the half-transparent pixel
  // replaces the white one at column 6, and in row 4 black replaces white at column 8.
  for (int i = 0; i < 5; ++i) {
    ragged.at(i * 2, i) = gut::WHITE;
    ragged.at(12 - i, i) = gut::BLACK;
    // Alpha 128 and red 128 are the lowest values that count as opaque and as white.
    ragged.at(6, i) = gut::Rgba{128, 0, 0, 128};
  }
  const std::pair<const char *, const gut::Image *> made[] = {
      {"one.png", &one}, {"eight.png", &eight}, {"ragged.png", &ragged}};
  for (const auto &[name, image] : made) {
    paths.push_back(gut::scratch_path(name));
    gut::write_png_rgba(paths.back(), *image);
  }
  return paths;
}

}  // namespace

TEST_F(CursorReader, CursorFromImageIsTheCursorOfTheWrittenAndReadText) {
  const std::string text_path = gut::scratch_path("cursor.c");
  for (const std::string &path : cursor_fixtures()) {
    // Loaded just for its size, from which the hot spots and the padded width are worked out.
    SDL_Surface *image = IMG_Load(path.c_str());
    ASSERT_NE(image, nullptr) << path << ": " << IMG_GetError();
    const int w = image->w, h = image->h;
    SDL_FreeSurface(image);
    // The first pixel, the last one of the image itself rather than of its padding, and one
    // between. For the 1 x 1 image all three are 0,0.
    const std::pair<int, int> spots[] = {{0, 0}, {w - 1, h - 1}, {w / 2, h / 3}};
    for (const auto &[x, y] : spots) {
      SCOPED_TRACE(path + " at " + std::to_string(x) + "," + std::to_string(y));
      ASSERT_EQ(write_cursor_source_with_hot_spot(path.c_str(), text_path.c_str(), x, y), 0)
          << SDL_GetError();
      gut::CursorText text;
      std::string error;
      ASSERT_TRUE(gut::parse_cursor_text(gut::read_file(text_path), text, error,
                                         std::to_string(x) + "," + std::to_string(y)))
          << error;
      // These pointers borrow from text.elements, which must stay unchanged until the cursor is
      // built.
      std::vector<const char *> lines;
      for (const std::string &element : text.elements) lines.push_back(element.c_str());
      const CursorPtr from_text(cursor_from_source_lines(lines.data()));
      ASSERT_NE(from_text, nullptr) << SDL_GetError();
      const CursorPtr at_run_time(cursor_from_image(path.c_str(), x, y));
      ASSERT_NE(at_run_time, nullptr) << SDL_GetError();
      const CursorRecord wanted = record_of(*from_text), got = record_of(*at_run_time);
      EXPECT_TRUE(got == wanted);
      EXPECT_EQ(got.hot_x, x);
      EXPECT_EQ(got.hot_y, y);
      // Rounds up to a multiple of 8: 13 becomes 20 / 8 * 8 = 16, and 8 stays 15 / 8 * 8 = 8.
      EXPECT_EQ(got.width, (w + 7) / 8 * 8);
    }
  }
}

TEST_F(CursorReader, CursorFromImageRefusals) {
  const std::string path = gut::scratch_path("small.png");
  // A 10 pixel wide image is padded to 16, so column 10 exists in the cursor but not in the image,
  // and a hot spot there must be refused.
  gut::write_png_rgba(path, gut::Image(10, 3, gut::WHITE));
  const std::string missing = gut::scratch_path("missing.png");
  const struct {
    const char *what;
    const char *path;
    int x, y;
    const char *message;  // part of SDL's error
  } cases[] = {
      {"left of the image", path.c_str(), -1, 0, "the hot spot -1,0 lies outside"},
      {"above it", path.c_str(), 0, -1, "the hot spot 0,-1 lies outside"},
      {"in the padding", path.c_str(), 10, 0, "the hot spot 10,0 lies outside"},
      {"below it", path.c_str(), 9, 3, "the hot spot 9,3 lies outside"},
      {"no file", missing.c_str(), 0, 0, "cannot load"},
      {"no name", nullptr, 0, 0, "no image file name"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SDL_ClearError();
    EXPECT_EQ(cursor_from_image(c.path, c.x, c.y), nullptr);
    const std::string error = SDL_GetError();
    // rfind with position 0 can match only at the start, so this asks for the prefix.
    EXPECT_EQ(error.rfind("cursor_from_image: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Comes last because the cases above need video. The image is a good one, so the missing video
  // is what gets refused.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_EQ(cursor_from_image(path.c_str(), 0, 0), nullptr);
  EXPECT_STREQ(SDL_GetError(), "cursor_from_image: SDL video is not initialised");
}
