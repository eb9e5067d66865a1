/* Writes the RGBA PNG that the C round-trip test turns into a cursor:
 * 21 x 6 pixels (so the cursor is padded to 24 columns), with values on both
 * sides of the alpha and colour thresholds, laid out without symmetry.
 * Usage: cursor_fixture_image OUTPUT.png */
#include <png.h>
#include <stdio.h>

enum { WIDTH = 21, HEIGHT = 6, COLOUR_COUNT = 10 };

static const unsigned char COLOURS[COLOUR_COUNT][4] = {
    {0, 0, 0, 255},     {255, 255, 255, 255}, {255, 255, 255, 127}, {127, 127, 127, 128},
    {0, 0, 128, 255},   {128, 0, 0, 255},     {0, 127, 0, 255},     {0, 0, 0, 0},
    {200, 30, 30, 200}, {10, 10, 10, 130},
};

int main(int argc, char **argv) {
  png_structp png;
  png_infop info;
  png_byte row[WIDTH * 4];
  FILE *file;
  int x, y;

  if (argc != 2) {
    fprintf(stderr, "usage: cursor_fixture_image OUTPUT.png\n");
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
    fprintf(stderr, "cursor_fixture_image: cannot write %s\n", argv[1]);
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
    for (x = 0; x < WIDTH; ++x) {
      const unsigned char *c = COLOURS[(x * 7 + y * 3 + x * y) % COLOUR_COUNT];
      row[x * 4 + 0] = c[0];
      row[x * 4 + 1] = c[1];
      row[x * 4 + 2] = c[2];
      row[x * 4 + 3] = c[3];
    }
    png_write_row(png, row);
  }
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0) {
    perror(argv[1]);
    remove(argv[1]);
    return 1;
  }
  return 0;
}
