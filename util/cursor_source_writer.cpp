#include "graphics_util.h"

int write_cursor_source(const char *, const char *) {
  SDL_SetError("write_cursor_source: not implemented yet");
  return -1;
}
