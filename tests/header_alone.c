/* The public header compiles on its own as C99, with every warning an error. */
#include "graphics_util.h"

int header_alone_c(void) {
  bool mipmaps = true;
  GLuint (*load)(const char *, bool) = texture_from_image;
  int (*load_many)(const char *const *, int, bool, GLuint *) = textures_from_images;
  SDL_Cursor *(*cursor)(const char *const *) = cursor_from_source_lines;
  GLuint (*from_surface)(SDL_Surface *, bool) = texture_from_surface;
  GLuint (*from_rw)(SDL_RWops *, int, bool) = texture_from_rw;
  int (*png)(const char *) = capture_viewport_to_png;
  return (load != 0) + (load_many != 0) + (cursor != 0) + (from_surface != 0) + (from_rw != 0) +
         (png != 0) + mipmaps;
}
