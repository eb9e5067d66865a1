/* Writes arrow.png, the example's cursor image: a 16 x 16 RGBA arrow with its
 * tip at the top left (the cursor's hot spot), a dark blue outline, a light
 * yellow fill and a soft shadow, on a transparent background. As a cursor the
 * outline becomes black, the fill white and the shadow transparent.
 *
 *   cc -o make_arrow_image examples/make_arrow_image.c $(pkg-config --cflags --libs libpng)
 *   ./make_arrow_image examples/arrow.png
 */
#include <png.h>
#include <stdio.h>

enum { WIDTH = 16, HEIGHT = 16 };

/* 'o' outline, 'f' fill, ' ' nothing; the shadow is added below. */
static const char *const ART[HEIGHT] = {
    "o               ", "oo              ", "ofo             ", "offo            ",
    "offfo           ", "offffo          ", "offfffo         ", "offffffo        ",
    "offfffffo       ", "offfffoooo      ", "offoffo         ", "ofo offo        ",
    "oo  offo        ", "o    offo       ", "     offo       ", "      oo        ",
};

static const png_byte OUTLINE[4] = {20, 30, 90, 255};
static const png_byte FILL[4] = {255, 240, 160, 255};
static const png_byte SHADOW[4] = {0, 0, 0, 90};
static const png_byte CLEAR[4] = {0, 0, 0, 0};

static const png_byte *pixel(int x, int y) {
  const char c = ART[y][x];
  if (c == 'o') return OUTLINE;
  if (c == 'f') return FILL;
  /* Shadow one pixel down and right of the arrow. */
  if (x > 0 && y > 0 && ART[y - 1][x - 1] != ' ') return SHADOW;
  return CLEAR;
}

int main(int argc, char **argv) {
  png_structp png;
  png_infop info;
  png_byte row[WIDTH * 4];
  FILE *file;
  int x, y, i;

  if (argc != 2) {
    fprintf(stderr, "usage: make_arrow_image OUTPUT.png\n");
    return 2;
  }
  file = fopen(argv[1], "wb");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  info = png ? png_create_info_struct(png) : NULL;
  if (!info || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "make_arrow_image: cannot write %s\n", argv[1]);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    remove(argv[1]);
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (y = 0; y < HEIGHT; ++y) {
    for (x = 0; x < WIDTH; ++x)
      for (i = 0; i < 4; ++i) row[x * 4 + i] = pixel(x, y)[i];
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0) {
    perror(argv[1]);
    remove(argv[1]);
    return 1;
  }
  return 0;
}
