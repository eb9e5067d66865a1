// Compiled cursor source text -> SDL cursor, through SDL's two-plane (data
// and mask) cursor format.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "cursor/source_text.h"
#include "graphics_util.h"

namespace {

constexpr int SIZE_ELEMENT = 0;
constexpr int FIRST_ROW_ELEMENT = 4;  // after the size line and three colours
constexpr int PIXELS_PER_BYTE = gu::CURSOR_PIXELS_PER_BYTE;
using gu::MAX_CURSOR_PIXELS;
using gu::MAX_CURSOR_SIDE;

// Reads one int as scanf's %d does (leading white space skipped, optional
// sign); false if there is no number or it does not fit in an int.
bool read_int(const char *text, const char **end, int *value) {
  char *stop = nullptr;
  errno = 0;
  const long number = std::strtol(text, &stop, 10);
  if (stop == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  *value = static_cast<int>(number);
  *end = stop;
  return true;
}

// "W H ..." as scanned with "%d %d".
bool read_size(const char *text, int *width, int *height) {
  const char *rest = nullptr;
  return text && read_int(text, &rest, width) && read_int(rest, &rest, height);
}

// "x,y" as scanned with "%d,%d".
bool read_hot_spot(const char *text, int *x, int *y) {
  const char *rest = nullptr;
  return text && read_int(text, &rest, x) && *rest == ',' && read_int(rest + 1, &rest, y);
}

using Bits = std::unique_ptr<Uint8[]>;

}  // namespace

SDL_Cursor *cursor_from_source_lines(const char *const *lines) {
  if (!lines) {
    SDL_SetError("cursor_from_source_lines: no lines");
    return nullptr;
  }
  // SDL_CreateCursor dereferences the video device unchecked.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_SetError("cursor_from_source_lines: SDL video is not initialised");
    return nullptr;
  }
  int width = 0;
  int height = 0;
  if (!read_size(lines[SIZE_ELEMENT], &width, &height)) {
    SDL_SetError("cursor_from_source_lines: cannot read the width and height");
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    SDL_SetError("cursor_from_source_lines: size %dx%d is not positive", width, height);
    return nullptr;
  }
  if (width % PIXELS_PER_BYTE != 0) {
    SDL_SetError("cursor_from_source_lines: width %d is not a multiple of 8", width);
    return nullptr;
  }
  if (static_cast<long long>(width) * height > MAX_CURSOR_PIXELS || width > MAX_CURSOR_SIDE ||
      height > MAX_CURSOR_SIDE) {
    SDL_SetError("cursor_from_source_lines: size %dx%d is too large", width, height);
    return nullptr;
  }

  const int row_bytes = width / PIXELS_PER_BYTE;
  const std::size_t byte_count = static_cast<std::size_t>(row_bytes) * height;
  const Bits data(new (std::nothrow) Uint8[byte_count]());
  const Bits mask(new (std::nothrow) Uint8[byte_count]());
  if (!data || !mask) {
    SDL_SetError("cursor_from_source_lines: out of memory for a %dx%d cursor", width, height);
    return nullptr;
  }

  for (int r = 0; r < height; ++r) {
    const char *row = lines[FIRST_ROW_ELEMENT + r];
    if (!row) {
      SDL_SetError("cursor_from_source_lines: pixel row %d is missing", r);
      return nullptr;
    }
    Uint8 *data_row = data.get() + static_cast<std::size_t>(r) * row_bytes;
    Uint8 *mask_row = mask.get() + static_cast<std::size_t>(r) * row_bytes;
    // A row shorter than the width is transparent past its end.
    for (int c = 0; c < width && row[c] != '\0'; ++c) {
      const Uint8 bit = static_cast<Uint8>(0x80u >> (c % PIXELS_PER_BYTE));
      const int byte = c / PIXELS_PER_BYTE;
      if (row[c] == 'X') {
        data_row[byte] |= bit;
        mask_row[byte] |= bit;
      } else if (row[c] == '.') {
        mask_row[byte] |= bit;
      }
    }
  }

  int hot_x = 0;
  int hot_y = 0;
  if (!read_hot_spot(lines[FIRST_ROW_ELEMENT + height], &hot_x, &hot_y)) {
    SDL_SetError("cursor_from_source_lines: cannot read the hot spot");
    return nullptr;
  }

  // SDL copies both planes, and checks that the hot spot lies inside.
  SDL_Cursor *cursor = SDL_CreateCursor(data.get(), mask.get(), width, height, hot_x, hot_y);
  if (!cursor) SDL_SetError("cursor_from_source_lines: %s", SDL_GetError());
  return cursor;
}
