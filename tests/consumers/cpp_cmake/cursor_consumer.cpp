// Prints the pixel rows of the cursor text compiled in at build time, one per
// line between '|', and checks that both copies agree and make a cursor of
// the right size, and that the copy given a hot spot makes a cursor whose
// hot spot it is. Run under X (SDL_VIDEODRIVER=x11): the dummy driver of
// sdl12-compat has no cursors.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_util.h"
#include "pointer.h"
#include "pointing_pointer.h"
#include "renamed_pointer.h"

// Headers of this program's own whose names the library uses inside: the
// library's include path holds its public header alone, so these are found.
#include "byte_source.h"
#include "file_replace.h"
#include "image/reader.h"
#include "image_reader.h"
#include "pixel_rows.h"
#include "sdl_lock.h"
#include "sdl_owners.h"
#if !defined(CONSUMER_OWN_BYTE_SOURCE) || !defined(CONSUMER_OWN_FILE_REPLACE) ||         \
    !defined(CONSUMER_OWN_IMAGE_FOLDER_READER) || !defined(CONSUMER_OWN_IMAGE_READER) || \
    !defined(CONSUMER_OWN_PIXEL_ROWS) || !defined(CONSUMER_OWN_SDL_LOCK) ||              \
    !defined(CONSUMER_OWN_SDL_OWNERS)
#error "a header of the library's insides was found in place of the consumer's own"
#endif

namespace {

// The X server refuses a connection now and then right after SDL's probe
// connection: retry for about a second. A start counts when video is up.
bool start_video() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Delay(50);
  }
  return false;
}

}  // namespace

int main(int, char **) {
  int width = 0;
  int height = 0;
  if (std::sscanf(pointer[0], "%d %d", &width, &height) != 2) return 1;
  for (int row = 0; row < height; ++row) {
    std::printf("|%s|\n", pointer[4 + row]);
    if (std::strcmp(pointer[4 + row], renamed_pointer[4 + row]) != 0) {
      std::fprintf(stderr, "row %d differs between the two copies\n", row);
      return 1;
    }
  }
  if (!start_video()) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Cursor *cursor = cursor_from_source_lines(renamed_pointer);
  bool ok = cursor && cursor->area.w == width && cursor->area.h == height;
  if (!ok) std::fprintf(stderr, "cursor_from_source_lines: %s\n", SDL_GetError());
  if (cursor) SDL_FreeCursor(cursor);
  // The hot spot: the text's element after the rows, and the cursor's.
  SDL_Cursor *pointing = cursor_from_source_lines(pointing_pointer);
  if (std::strcmp(pointing_pointer[4 + height], "7,2") != 0) {
    std::fprintf(stderr, "hot spot written as \"%s\", not \"7,2\"\n", pointing_pointer[4 + height]);
    ok = false;
  }
  if (!pointing || pointing->hot_x != 7 || pointing->hot_y != 2) {
    std::fprintf(stderr, "cursor hot spot: %s\n", pointing ? "not at 7,2" : SDL_GetError());
    ok = false;
  }
  if (pointing) SDL_FreeCursor(pointing);
  SDL_Quit();
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
