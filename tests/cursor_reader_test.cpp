// cursor_from_source_lines: compiled cursor source text -> SDL cursor bits.
// Runs on the X display, where SDL has cursors on every SDL 1.2; a cursor
// keeps its data and mask planes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics_util.h"
#include "test_support.h"

namespace {

// Every line copied so that it ends right before a page that cannot be read:
// reading past the end of a short line crashes, with or without sanitizers.
class Lines {
 public:
  // Each line gets a mapping of its own, in the order given, so element numbers match those of a
  // compiled cursor array. Failures abort, because gtest's ASSERT macros cannot be used in a
  // constructor.
  Lines(std::initializer_list<const char *> lines) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const char *line : lines) {
      const std::size_t size = std::strlen(line) + 1;
      // The size rounded up to whole pages, plus one guard page. With 4096-byte pages, "0,0" takes
      // 4 bytes: span is 8192, the guard starts at 4096 and the text at 4092, its terminating zero
      // in the last readable byte.
      const std::size_t span = (size + page - 1) / page * page + page;
      void *block = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) std::abort();
      char *guard = static_cast<char *>(block) + span - page;
      // Without the protection an overrun would go unnoticed, so failing to set it must not be
      // ignored.
      if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
      std::memcpy(guard - size, line, size);
      blocks_.emplace_back(block, span);
      pointers_.push_back(guard - size);
    }
  }
  // A copy would unmap the same blocks a second time.
  Lines(const Lines &) = delete;
  Lines &operator=(const Lines &) = delete;
  ~Lines() {
    for (const auto &[block, span] : blocks_) munmap(block, span);
  }
  // Valid only while this object lives. No null entry ends the array.
  const char *const *get() const { return pointers_.data(); }

 private:
  // Start and full length of each mapping, guard page included, as munmap needs them; pointers_
  // holds addresses further inside.
  std::vector<std::pair<void *, std::size_t>> blocks_;
  std::vector<const char *> pointers_;
};

struct CursorDeleter {
  void operator()(SDL_Cursor *cursor) const { SDL_FreeCursor(cursor); }
};
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;

class CursorReader : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body.
  void SetUp() override { ASSERT_TRUE(gut::init_sdl_video()) << SDL_GetError(); }
  // Closing video after each test also keeps the precondition of CursorReaderWithoutVideo.
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// Copies a plane into a vector, so that EXPECT_EQ compares contents and prints the bytes that
// differ.
std::vector<Uint8> bytes(const Uint8 *p, int count) {
  return std::vector<Uint8>(p, p + count);
}

// Expands to three list entries, elements 1 to 3 of the text; pixel rows start at element 4.
#define COLOURS "X c #000000", ". c #ffffff", "  c None"

// The leftmost pixel is the top bit of a byte. X sets data and mask, a full stop the mask only,
// other characters neither: "X." gives data 0x80 and mask 0xC0, and in "X.o#x  ." only the last
// full stop adds to that, making the mask 0xC1.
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
    // Fatal, since the checks below dereference the cursor.
    ASSERT_NE(cursor, nullptr) << SDL_GetError();
    EXPECT_EQ(cursor->area.w, c.width);
    EXPECT_EQ(cursor->area.h, c.height);
    EXPECT_EQ(cursor->hot_x, c.hot_x);
    EXPECT_EQ(cursor->hot_y, c.hot_y);
    // Bytes in one plane, exact because the widths are multiples of 8: 16 x 2 gives 4.
    const int count = c.width / 8 * c.height;
    EXPECT_EQ(bytes(cursor->data, count), c.data);
    EXPECT_EQ(bytes(cursor->mask, count), c.mask);
  }
}

// Video is up here, so a refusal comes from the text and not from a missing display.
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
    // Otherwise a message left by the previous case could satisfy the check below.
    SDL_ClearError();
    const CursorPtr cursor(cursor_from_source_lines(c.text.get()));
    // Not fatal, so the remaining cases still run; a cursor made by mistake is freed by its
    // CursorPtr.
    EXPECT_EQ(cursor, nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
  }
  SDL_ClearError();
  EXPECT_EQ(cursor_from_source_lines(nullptr), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
}

// Uses no fixture, so nothing starts video. The text is one that BuildsTheCursorBits accepts,
// which leaves the missing video as the reason to refuse.
TEST(CursorReaderWithoutVideo, RefusesInsteadOfCrashing) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  const Lines text{" 8 1 3 1 ", COLOURS, "X.      ", "0,0"};
  SDL_ClearError();
  EXPECT_EQ(cursor_from_source_lines(text.get()), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
}

}  // namespace
