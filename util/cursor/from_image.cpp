// Image file -> SDL cursor at run time: the strings the cursor source writer
// would quote, handed to cursor_from_source_lines as the compiled text would
// be, so that both ways give one cursor.
#include <new>
#include <string>
#include <vector>

#include "cursor/source_text.h"
#include "graphics_util.h"

namespace {

constexpr const char *FUNCTION = "cursor_from_image";
constexpr char READER_PREFIX[] = "cursor_from_source_lines: ";

SDL_Cursor *cursor_of(const char *path, int hot_x, int hot_y) {
  if (!path) {
    SDL_SetError("%s: no image file name", FUNCTION);
    return nullptr;
  }
  // Asked before the image is read: the cursor could not be made anyway.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_SetError("%s: SDL video is not initialised", FUNCTION);
    return nullptr;
  }
  std::vector<std::string> lines;
  if (!gu::cursor_source_lines(FUNCTION, path, hot_x, hot_y, lines)) return nullptr;
  std::vector<const char *> compiled;
  compiled.reserve(lines.size());
  for (const std::string &line : lines) compiled.push_back(line.c_str());
  SDL_Cursor *cursor = cursor_from_source_lines(compiled.data());
  if (!cursor) {
    const std::string why = SDL_GetError();
    const std::size_t skip =
        why.compare(0, sizeof READER_PREFIX - 1, READER_PREFIX) == 0 ? sizeof READER_PREFIX - 1 : 0;
    SDL_SetError("%s: %s", FUNCTION, why.c_str() + skip);
  }
  return cursor;
}

}  // namespace

SDL_Cursor *cursor_from_image(const char *path, int hot_x, int hot_y) {
  // Nothing may throw through the C interface.
  try {
    return cursor_of(path, hot_x, hot_y);
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: cannot load %s: out of memory", FUNCTION, path ? path : "(null)");
    return nullptr;
  }
}
