#include "graphics_util.h"

SDL_Surface *upside_down_copy(SDL_Surface *) {
  SDL_SetError("upside_down_copy: not implemented yet");
  return nullptr;
}
