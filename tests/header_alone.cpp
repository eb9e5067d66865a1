// The public header compiles on its own as C++, with every warning an error.
#include "graphics_util.h"

int header_alone_cpp() {
  GLuint (*load)(const char *, bool) = texture_from_image;
  int (*fullscreen)(Uint32 *, Uint32 *) = enter_largest_fullscreen;
  graphics_util_texture_options options = {};
  options.size = sizeof options;
  graphics_util_texture_info info = {};
  info.size = sizeof info;
  GLuint (*load_with)(const char *, const graphics_util_texture_options *,
                      graphics_util_texture_info *) = texture_from_image_with;
  SDL_Cursor *(*from_image)(const char *, int, int) = cursor_from_image;
  return (load != nullptr) + (fullscreen != nullptr) + (load_with != nullptr) +
         (from_image != nullptr) + int(options.size + info.size);
}
