// Converts any image that SDL_image reads (BMP, JPEG, PNG...) to an RGB PNG.
// scripts/screenshots runs it to turn the programs' captures into docs/*.png.
// Usage: image_to_png INPUT OUTPUT.png

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT.png\n", argv[0]);
    return 2;
  }
  SDL_Surface *loaded = IMG_Load(argv[1]);
  if (!loaded) {
    std::fprintf(stderr, "%s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  // 24-bit RGB, bytes R, G, B in memory: SDL reads a 3-byte pixel as a
  // native word, byte 0 its low byte on a little-endian machine.
  SDL_PixelFormat rgb = *loaded->format;
  rgb.palette = nullptr;
  rgb.BitsPerPixel = 24;
  rgb.BytesPerPixel = 3;
  const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  rgb.Rshift = little ? 0 : 16;
  rgb.Gshift = 8;
  rgb.Bshift = little ? 16 : 0;
  rgb.Rmask = Uint32(0xFF) << rgb.Rshift;
  rgb.Gmask = Uint32(0xFF) << rgb.Gshift;
  rgb.Bmask = Uint32(0xFF) << rgb.Bshift;
  rgb.Amask = 0;
  rgb.Ashift = 0;
  rgb.Rloss = rgb.Gloss = rgb.Bloss = 0;
  rgb.Aloss = 8;
  SDL_Surface *converted = SDL_ConvertSurface(loaded, &rgb, SDL_SWSURFACE);
  SDL_FreeSurface(loaded);
  if (!converted) {
    std::fprintf(stderr, "%s: %s\n", argv[1], SDL_GetError());
    return 1;
  }

  FILE *out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    SDL_FreeSurface(converted);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "%s: cannot write PNG\n", argv[2]);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    SDL_FreeSurface(converted);
    return 1;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, converted->w, converted->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  SDL_LockSurface(converted);
  for (int y = 0; y < converted->h; ++y)
    png_write_row(png, static_cast<png_bytep>(converted->pixels) + y * converted->pitch);
  SDL_UnlockSurface(converted);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  SDL_FreeSurface(converted);
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
