/* Image -> cursor source text (written by image_to_cursor at build time and
 * compiled into this program) -> SDL cursor, checked bit by bit against the
 * image's own pixels. Plain C99 against the public header. Runs on the X
 * display (SDL_VIDEODRIVER=x11), where SDL has cursors on every SDL 1.2; the
 * cursor keeps its data and mask planes. */
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "graphics_util.h"

#ifndef FIXTURE_IMAGE
#error "FIXTURE_IMAGE must name the image the cursor text was made from"
#endif

/* Defined by the generated text. */
extern const char *round_trip_cursor[];

static int failures = 0;

static void check(int ok, const char *what, int x, int y) {
  if (!ok) {
    if (failures < 20) fprintf(stderr, "FAILED: %s at %d,%d\n", what, x, y);
    ++failures;
  }
}

static int bit_at(const Uint8 *plane, int row_bytes, int x, int y) {
  return (plane[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
}

/* The X server refuses a connection now and then right after SDL's probe
 * connection: retry for about a second. A start counts when video is up. */
static int start_video(void) {
  int attempt;
  for (attempt = 0; attempt < 20; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    SDL_QuitSubSystem(SDL_INIT_VIDEO); /* also clears sdl12-compat's "started" mark */
    SDL_Delay(50);
  }
  return 0;
}

int main(void) {
  SDL_Surface *image;
  SDL_Cursor *cursor;
  int padded_width, row_bytes, width, height, x, y;
  int seen[3] = {0, 0, 0}; /* transparent, black, white pixels of the image */
  const char *display = getenv("DISPLAY");

  if (display == NULL || display[0] == '\0') {
    printf("skipped: DISPLAY is not set, and the cursor is made on the X display\n");
    return GUT_SKIP_EXIT_CODE;
  }
  if (!start_video()) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  image = IMG_Load(FIXTURE_IMAGE);
  if (!image || image->format->BytesPerPixel != 4) {
    fprintf(stderr, "cannot load %s as 32-bit pixels: %s\n", FIXTURE_IMAGE, SDL_GetError());
    SDL_Quit();
    return 1;
  }
  width = image->w;
  height = image->h;
  padded_width = (width + 7) / 8 * 8;
  row_bytes = padded_width / 8;

  cursor = cursor_from_source_lines(round_trip_cursor);
  if (!cursor) {
    fprintf(stderr, "cursor_from_source_lines: %s\n", SDL_GetError());
    SDL_FreeSurface(image);
    SDL_Quit();
    return 1;
  }
  check(cursor->area.w == padded_width && cursor->area.h == image->h, "cursor size", cursor->area.w,
        cursor->area.h);
  check(cursor->hot_x == 0 && cursor->hot_y == 0, "hot spot", cursor->hot_x, cursor->hot_y);
  check(strcmp(round_trip_cursor[4 + image->h], "0,0") == 0, "hot-spot element", 0, 0);

  if (SDL_LockSurface(image) == 0) {
    for (y = 0; y < image->h; ++y) {
      for (x = 0; x < padded_width; ++x) {
        int black = 0, white = 0;
        if (x < image->w) {
          Uint32 pixel;
          Uint8 r, g, b, a;
          memcpy(&pixel, (const Uint8 *)image->pixels + y * image->pitch + x * 4, sizeof pixel);
          SDL_GetRGBA(pixel, image->format, &r, &g, &b, &a);
          if (a >= 128) {
            white = r >= 128 || g >= 128 || b >= 128;
            black = !white;
          }
          ++seen[black ? 1 : white ? 2 : 0];
        }
        /* Black: data and mask set; white: mask only; transparent: neither. */
        check(bit_at(cursor->data, row_bytes, x, y) == black, "data bit", x, y);
        check(bit_at(cursor->mask, row_bytes, x, y) == (black || white), "mask bit", x, y);
      }
    }
    SDL_UnlockSurface(image);
  } else {
    check(0, "lock the image", 0, 0);
  }

  check(seen[0] > 0 && seen[1] > 0 && seen[2] > 0, "fixture has all three kinds of pixel", 0, 0);

  SDL_FreeCursor(cursor);
  SDL_FreeSurface(image);
  IMG_Quit();
  SDL_Quit();
  if (failures) {
    fprintf(stderr, "%d mismatches\n", failures);
    return 1;
  }
  printf("cursor round trip: %dx%d image matches its cursor\n", width, height);
  return 0;
}
