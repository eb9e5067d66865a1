/* The public header compiles on its own as C99, with every warning an error. */
#include "graphics_util.h"

/* Binds the public functions it names to pointers with their signatures written out in full, so a
   changed parameter or return type stops the build instead of showing up at run time. The two
   option and info structs are filled without designators, which ties this code to their layout as
   well. Every local then feeds the returned sum, because one left unused could itself be a warning
   and so an error. */
int header_alone_c(void) {
  bool mipmaps = true;
  GLuint (*load)(const char *, bool) = texture_from_image;
  int (*load_many)(const char *const *, int, bool, GLuint *) = textures_from_images;
  SDL_Cursor *(*cursor)(const char *const *) = cursor_from_source_lines;
  GLuint (*from_surface)(SDL_Surface *, bool) = texture_from_surface;
  GLuint (*from_rw)(SDL_RWops *, int, bool) = texture_from_rw;
  int (*png)(const char *) = capture_viewport_to_png;
  /* Values go by position, size first and then the rest in declaration order, so a field added or
     moved in the header has to be matched here. */
  struct graphics_util_texture_options options = {sizeof options, true, GL_CLAMP_TO_EDGE, 0, 0,
                                                  false, true, false};
  struct graphics_util_texture_info info = {sizeof info, 0, 0, 0, 0, 0, false, NULL};
  GLuint (*load_with)(const char *, const struct graphics_util_texture_options *,
                      struct graphics_util_texture_info *) = texture_from_image_with;
  GLuint (*surface_with)(SDL_Surface *, const struct graphics_util_texture_options *,
                         struct graphics_util_texture_info *) = texture_from_surface_with;
  GLuint (*rw_with)(SDL_RWops *, int, const struct graphics_util_texture_options *,
                    struct graphics_util_texture_info *) = texture_from_rw_with;
  int (*many_with)(const char *const *, int, const struct graphics_util_texture_options *,
                   GLuint *, struct graphics_util_texture_info *) = textures_from_images_with;
  int (*hot_spot)(const char *, const char *, int, int) = write_cursor_source_with_hot_spot;
  SDL_Cursor *(*from_image)(const char *, int, int) = cursor_from_image;
  return (load != 0) + (load_many != 0) + (cursor != 0) + (from_surface != 0) + (from_rw != 0) +
         (png != 0) + mipmaps + (load_with != 0) + (surface_with != 0) + (rw_with != 0) +
         (many_with != 0) + (hot_spot != 0) + (from_image != 0) + (int)options.size +
         (int)info.size;
}
