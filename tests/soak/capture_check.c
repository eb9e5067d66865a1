/*
 * Checks a capture file for the soak run: it must be exactly the size SDL's
 * BMP writer gives a 640 x 480 picture (921,654 bytes), load with
 * SDL_LoadBMP as 640 x 480, and show something (at least 1 % of its pixels
 * not black: the rockets). Prints nothing and exits 0 when it is so;
 * otherwise says what is wrong and exits 1.
 * Usage: capture_check FILE.bmp
 */
#define _POSIX_C_SOURCE 200809L
#include <SDL.h>
#include <stdio.h>
#include <sys/stat.h>

enum { WIDTH = 640, HEIGHT = 480, FILE_BYTES = 921654 };

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.bmp\n", argv[0]);
    return 2;
  }
  struct stat st;
  if (stat(argv[1], &st) != 0 || st.st_size != FILE_BYTES) {
    fprintf(stderr, "%s: %lld bytes, expected %d\n", argv[1], (long long)st.st_size, FILE_BYTES);
    return 1;
  }
  SDL_Surface *image = SDL_LoadBMP(argv[1]);
  if (!image) {
    fprintf(stderr, "%s: does not load: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  int ok = image->w == WIDTH && image->h == HEIGHT;
  long lit = 0;
  if (ok && SDL_LockSurface(image) == 0) {
    for (int y = 0; y < image->h; ++y)
      for (int x = 0; x < image->w; ++x) {
        const Uint8 *p =
            (const Uint8 *)image->pixels + y * image->pitch + x * image->format->BytesPerPixel;
        Uint32 v = 0;
        for (int i = 0; i < image->format->BytesPerPixel; ++i) v |= (Uint32)p[i] << (8 * i);
        Uint8 r, g, b;
        SDL_GetRGB(v, image->format, &r, &g, &b);
        if (r | g | b) ++lit;
      }
    SDL_UnlockSurface(image);
  }
  if (!ok || lit * 100 < (long)WIDTH * HEIGHT) {
    fprintf(stderr, "%s: %dx%d, %ld pixels not black\n", argv[1], image->w, image->h, lit);
    SDL_FreeSurface(image);
    return 1;
  }
  SDL_FreeSurface(image);
  return 0;
}
