/* Uses the installed library from C: loads a 2 x 2 texture in a real window
 * and reads it back, draws the tripod and captures it, flips the capture,
 * writes the cursor text of an image and builds a cursor. Every public
 * function is linked (the full-screen switch is only linked, not called: the
 * display may be shared). Exit status 0 when all is well. */
#include <GL/gl.h>
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#include "graphics_util.h"

static int failures = 0;

#define CHECK(cond)                                                \
  do {                                                             \
    if (!(cond)) {                                                 \
      fprintf(stderr, "FAILED: %s (%s)\n", #cond, SDL_GetError()); \
      ++failures;                                                  \
    }                                                              \
  } while (0)

/* Addresses of every public function, so that each must resolve at link
 * time (a symbol left hidden in the shared library fails here). */
static void (*const linked[])(void) = {
    (void (*)(void))texture_from_image,       (void (*)(void))capture_viewport_to_bmp,
    (void (*)(void))upside_down_copy,         (void (*)(void))draw_axis_tripod,
    (void (*)(void))enter_largest_fullscreen, (void (*)(void))write_cursor_source,
    (void (*)(void))cursor_from_source_lines, (void (*)(void))textures_from_images,
    (void (*)(void))texture_from_image_with,  (void (*)(void))texture_from_surface_with,
    (void (*)(void))texture_from_rw_with,     (void (*)(void))textures_from_images_with,
    (void (*)(void))cursor_from_image,        (void (*)(void))write_cursor_source_with_hot_spot,
};

static const char *const small_cursor[] = {
    " 8 2 3 1 ", "X c #000000", ". c #ffffff", "  c None", "X.      ", " X.     ", "0,0",
};

static int init_video(void) {
  int attempt;
  for (attempt = 0; attempt < 20; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return 1;
    SDL_Delay(50);
  }
  return 0;
}

int main(int argc, char **argv) {
  /* Top row red, blue; bottom row green, white. */
  static const Uint32 IMAGE[4] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu};
  unsigned char texels[16];
  const char *dir = argc > 1 ? argv[1] : ".";
  char image_path[512], capture_path[512], cursor_path[512];
  SDL_Surface *image, *capture, *flipped;
  SDL_Cursor *cursor;
  GLuint texture;
  FILE *text;
  char first_line[64] = "";
  size_t i;

  for (i = 0; i < sizeof linked / sizeof linked[0]; ++i) CHECK(linked[i] != NULL);
  snprintf(image_path, sizeof image_path, "%s/consumer.bmp", dir);
  snprintf(capture_path, sizeof capture_path, "%s/consumer_capture.bmp", dir);
  snprintf(cursor_path, sizeof cursor_path, "%s/consumer_cursor.c", dir);

  if (!init_video()) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  if (!SDL_SetVideoMode(64, 48, 0, SDL_OPENGL)) {
    fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  image = SDL_CreateRGBSurfaceFrom((void *)IMAGE, 2, 2, 32, 8, 0x000000FFu, 0x0000FF00u,
                                   0x00FF0000u, 0xFF000000u);
  CHECK(image != NULL && SDL_SaveBMP(image, image_path) == 0);
  SDL_FreeSurface(image);

  texture = texture_from_image(image_path, false);
  CHECK(texture != 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  /* Texture row 0 is the image's bottom row: green, then white. */
  CHECK(texels[0] == 0 && texels[1] == 255 && texels[2] == 0);
  CHECK(texels[4] == 255 && texels[5] == 255 && texels[6] == 255);
  CHECK(texels[8] == 255 && texels[9] == 0 && texels[10] == 0);
  CHECK(texels[12] == 0 && texels[13] == 0 && texels[14] == 255);
  glDeleteTextures(1, &texture);

  glClear(GL_COLOR_BUFFER_BIT);
  draw_axis_tripod(0.8);
  CHECK(capture_viewport_to_bmp(capture_path) == 0);
  capture = SDL_LoadBMP(capture_path);
  CHECK(capture != NULL && capture->w == 64 && capture->h == 48);
  if (capture) {
    flipped = upside_down_copy(capture);
    CHECK(flipped != NULL && flipped->w == 64 && flipped->h == 48);
    SDL_FreeSurface(flipped);
    SDL_FreeSurface(capture);
  }

  CHECK(write_cursor_source(image_path, cursor_path) == 0);
  text = fopen(cursor_path, "r");
  CHECK(text != NULL && fgets(first_line, sizeof first_line, text) != NULL);
  if (text) fclose(text);
  CHECK(strncmp(first_line, "const char *consumer[]", 22) == 0);

  cursor = cursor_from_source_lines(small_cursor);
  CHECK(cursor != NULL);
  if (cursor) SDL_FreeCursor(cursor);

  SDL_Quit();
  if (failures == 0) printf("texture_consumer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
