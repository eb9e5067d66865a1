#include "graphics_util.h"

GLuint texture_from_image(const char *, bool) {
  SDL_SetError("texture_from_image: not implemented yet");
  return 0;
}
