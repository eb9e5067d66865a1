/* Every cursor of the project, each made into an SDL cursor, then a capture
 * of a small window to the file named on the command line. Prints one line
 * per cursor: its array's values line. */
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
/* The long forms: the short ones of printf.h and the like find the system's. */
#include "graphics_util_cursors/EOF.h"
#include "graphics_util_cursors/GL_TEXTURE_2D.h"
#include "graphics_util_cursors/GRAPHICS_UTIL_H.h"
#include "graphics_util_cursors/NULL.h"
#include "graphics_util_cursors/SDL_Init.h"
#include "graphics_util_cursors/_123.h"
#include "graphics_util_cursors/_9lives.h"
#include "graphics_util_cursors/__init.h"
#include "graphics_util_cursors/_start.h"
#include "graphics_util_cursors/_x.h"
#include "graphics_util_cursors/close.h"
#include "graphics_util_cursors/cursor_from_source_lines.h"
#include "graphics_util_cursors/free.h"
#include "graphics_util_cursors/glBegin.h"
#include "graphics_util_cursors/printf.h"
#include "graphics_util_cursors/write.h"
#include LONG_NAME_HEADER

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
  const char *const *cursors[] = {default_,
                                  string,
                                  SDL,
                                  time_cursor,
                                  arrow,
                                  Arrow,
                                  typeof_,
                                  main_,
                                  star,
                                  register_,
                                  cursor_9lives,
                                  cursor_123,
                                  x,
                                  init,
                                  start,
                                  close_cursor,
                                  write_cursor,
                                  free_cursor,
                                  printf_cursor,
                                  NULL_cursor,
                                  EOF_cursor,
                                  SDL_Init_cursor,
                                  glBegin_cursor,
                                  GL_TEXTURE_2D_cursor,
                                  cursor_from_source_lines_cursor,
                                  GRAPHICS_UTIL_H_cursor,
                                  LONG_NAME};
  unsigned i;
  int failed = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: cursor_names CAPTURE.bmp\n");
    return 2;
  }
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
  /* The library's capture opens, writes and closes its file through the C
   * library, which no cursor array may stand in for. */
  if (!SDL_SetVideoMode(16, 16, 32, SDL_OPENGL)) {
    fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
    failed = 1;
  } else {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (capture_viewport_to_bmp(argv[1]) != 0) {
      fprintf(stderr, "%s\n", SDL_GetError());
      failed = 1;
    }
  }
  SDL_Quit();
  return failed;
}
