/*
 * Sets SDL's error and returns null, whatever lines it is given.
 */
#include "graphics_util.h"

SDL_Cursor *cursor_from_source_lines(const char *const *) {
  SDL_SetError("cursor_from_source_lines: not implemented yet");
  return nullptr;
}
