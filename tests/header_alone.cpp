// The public header compiles on its own as C++, with every warning an error.
#include "graphics_util.h"

int header_alone_cpp() {
  GLuint (*load)(const char *, bool) = texture_from_image;
  int (*fullscreen)(Uint32 *, Uint32 *) = enter_largest_fullscreen;
  return (load != nullptr) + (fullscreen != nullptr);
}
