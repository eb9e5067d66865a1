// Arbitrary bytes -> an array of strings laid out as cursor source text ->
// cursor_from_source_lines, on the X display the fuzz script gives (SDL has
// cursors there on every SDL 1.2).
//
// The input is split at newlines into the elements: the size line, three
// colour lines, the rows and the hot spot, each as long and with whatever
// bytes the fuzzer chooses (a NUL byte ends its element early). The array is
// always well formed: it has H + 5 elements for the height H the size line
// gives (5 when there is none), missing ones empty. Every element and the
// array itself are separate heap blocks of exactly their size, so reading past
// either is caught.
//
// The result must be NULL for a malformed text and otherwise a cursor of the
// given size and hot spot whose data and mask planes follow the rows.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cursor_text.h"
#include "fuzz_input.h"
#include "graphics_util.h"

namespace {

constexpr long MAX_HEIGHT = 4096;            // rows the harness will supply
constexpr long MAX_CHECKED_AREA = 1L << 20;  // larger cursors: pixels not compared
constexpr long MAX_SIDE = 32767;             // the largest X pixmap side

// Reads two integers as sscanf does with "%d<sep>%d". `fits` tells whether
// both fit in an int (otherwise what an int reading gives is not defined).
bool read_pair(const char *text, const char *format, long &a, long &b, bool &fits) {
  if (std::sscanf(text, format, &a, &b) != 2) return false;
  fits = a >= INT_MIN && a <= INT_MAX && b >= INT_MIN && b <= INT_MAX;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_video_or_die();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      parts.emplace_back();
    else
      parts.back() += char(data[i]);
  }

  long width = 0, height = 0;
  bool size_fits = false;
  const bool size_read = read_pair(parts[0].c_str(), "%ld %ld", width, height, size_fits);
  if (size_read && height > MAX_HEIGHT) return 0;  // cannot supply that many rows
  const std::size_t count = size_read && height > 0 ? std::size_t(height) + 5 : 5;

  std::vector<std::unique_ptr<char[]>> strings;
  std::unique_ptr<const char *[]> lines(new const char *[count]);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string &part = i < parts.size() ? parts[i] : std::string();
    const std::size_t length = std::strlen(part.c_str());
    strings.emplace_back(new char[length + 1]);
    std::memcpy(strings.back().get(), part.c_str(), length + 1);
    lines[i] = strings.back().get();
  }

  long hot_x = 0, hot_y = 0;
  bool hot_fits = false;
  const bool hot_read =
      size_read && height > 0 &&
      read_pair(lines[std::size_t(height) + 4], "%ld,%ld", hot_x, hot_y, hot_fits);

  SDL_ClearError();
  SDL_Cursor *cursor = cursor_from_source_lines(lines.get());

  if (!size_read || (size_fits && (width <= 0 || height <= 0 || width % 8 != 0))) {
    if (cursor) fuzz::fail("a cursor from a size line that is unreadable or out of range");
  } else if (size_fits && !hot_read) {
    if (cursor) fuzz::fail("a cursor from an unreadable hot spot");
  } else if (size_fits && hot_fits &&
             (hot_x < 0 || hot_y < 0 || hot_x >= width || hot_y >= height)) {
    if (cursor) fuzz::fail("a cursor whose hot spot lies outside it");
  } else if (size_fits && hot_fits) {
    // A cursor wider or taller than an X pixmap can be may be refused.
    const bool small =
        width * height <= MAX_CHECKED_AREA && width <= MAX_SIDE && height <= MAX_SIDE;
    if (!cursor && small)
      fuzz::fail(std::string("no cursor from a well-formed text: ") + SDL_GetError());
    if (cursor && (cursor->area.w != width || cursor->area.h != height || cursor->hot_x != hot_x ||
                   cursor->hot_y != hot_y))
      fuzz::fail("cursor size or hot spot differs from the text");
    if (cursor && small) {
      const gut::CursorBits bits =
          gut::expected_cursor_bits(int(width), int(height), lines.get() + 4);
      if (std::memcmp(cursor->data, bits.data.data(), bits.data.size()) != 0 ||
          std::memcmp(cursor->mask, bits.mask.data(), bits.mask.size()) != 0)
        fuzz::fail("cursor planes differ from the rows");
    }
  }
  if (!cursor && SDL_GetError()[0] == '\0') fuzz::fail("NULL with no SDL error");
  if (cursor) SDL_FreeCursor(cursor);
  return 0;
}
