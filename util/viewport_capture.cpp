#include "graphics_util.h"

int capture_viewport_to_bmp(const char *) {
  SDL_SetError("capture_viewport_to_bmp: not implemented yet");
  return -1;
}
