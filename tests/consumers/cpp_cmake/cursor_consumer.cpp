// Prints the pixel rows of the cursor text compiled in at build time, one per
// line between '|', and checks that both copies agree and make a cursor of
// the right size. Run with SDL_VIDEODRIVER=dummy.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_util.h"
#include "pointer.h"
#include "renamed_pointer.h"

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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Cursor *cursor = cursor_from_source_lines(renamed_pointer);
  const bool ok = cursor && cursor->area.w == width && cursor->area.h == height;
  if (!ok) std::fprintf(stderr, "cursor_from_source_lines: %s\n", SDL_GetError());
  if (cursor) SDL_FreeCursor(cursor);
  SDL_Quit();
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
