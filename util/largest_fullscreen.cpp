#include "graphics_util.h"

int enter_largest_fullscreen(Uint32 *, Uint32 *) {
  SDL_SetError("enter_largest_fullscreen: not implemented yet");
  return -1;
}
