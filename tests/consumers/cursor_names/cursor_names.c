/* Every cursor of the project, each checked against the image's size, and
 * made into an SDL cursor. Prints one line per cursor: its array's values
 * line. */
#include <SDL.h>
#include <stdio.h>

#include "Arrow.h"
#include "arrow.h"
#include "default.h"
#include "graphics_util.h"
#include "graphics_util_cursors/SDL.h"
#include "graphics_util_cursors/string.h"
#include "graphics_util_cursors/time.h"
#include "main.h"
#include "register.h"
#include "star.h"
#include "typeof.h"

#ifdef __cplusplus
extern "C"
#endif
    int
    check_system_headers(void);

/* The X server refuses a connection now and then right after SDL's probe
 * connection: retry for about a second. A start counts when video is up. */
static int start_video(void) {
  int attempt;
  for (attempt = 0; attempt < 20; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Delay(50);
  }
  return 0;
}

int main(int argc, char **argv) {
  const char *const *cursors[] = {default_, string,  SDL,   time, arrow,
                                  Arrow,    typeof_, main_, star, register_};
  unsigned i;
  int failed = 0;
  (void)argc;
  (void)argv;
  if (check_system_headers() != 0) return 1;
  if (!start_video()) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  for (i = 0; i < sizeof cursors / sizeof cursors[0]; ++i) {
    SDL_Cursor *cursor = cursor_from_source_lines(cursors[i]);
    printf("%s\n", cursors[i][0]);
    if (!cursor) {
      fprintf(stderr, "cursor %u: %s\n", i, SDL_GetError());
      failed = 1;
      continue;
    }
    SDL_FreeCursor(cursor);
  }
  SDL_Quit();
  return failed;
}
