/* C99 against the installed library, with no window: the version the
 * library reports, a row flip, and the cursor text of an image written to a
 * file (which runs the library's C++ code, so the static link needs the C++
 * runtime). Usage: c_only IMAGE OUTPUT. Exit status 0 when all is well. */
#include <SDL.h>
#include <stdio.h>

#include "graphics_util.h"

int main(int argc, char **argv) {
  int major = -1, minor = -1, patch = -1;
  SDL_Surface *surface, *flipped;
  int failures = 0;

  if (argc != 3) return 2;
  graphics_util_get_version(&major, &minor, &patch);
  if (major != GRAPHICS_UTIL_VERSION_MAJOR || minor != GRAPHICS_UTIL_VERSION_MINOR ||
      patch != GRAPHICS_UTIL_VERSION_PATCH) {
    fprintf(stderr, "version %d.%d.%d\n", major, minor, patch);
    ++failures;
  }

  surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 2, 32, 0xff, 0xff00, 0xff0000, 0xff000000u);
  if (surface == NULL) return 1;
  ((Uint32 *)surface->pixels)[0] = 1;
  ((Uint32 *)((Uint8 *)surface->pixels + surface->pitch))[0] = 2;
  flipped = upside_down_copy(surface);
  if (flipped == NULL || ((Uint32 *)flipped->pixels)[0] != 2) {
    fprintf(stderr, "upside_down_copy: %s\n", SDL_GetError());
    ++failures;
  }
  SDL_FreeSurface(flipped);
  SDL_FreeSurface(surface);

  if (write_cursor_source(argv[1], argv[2]) != 0) {
    fprintf(stderr, "%s\n", SDL_GetError());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
