// Image file -> cursor source text: a C array of strings with a values line,
// three colour lines (X black, . white, space transparent), one string per
// pixel row and a hot-spot line, read back by cursor_from_source_lines.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cursor/source_text.h"
#include "error_text.h"
#include "file_replace.h"
#include "graphics_util.h"
#include "image/reader.h"

namespace {

constexpr const char *FUNCTION = "write_cursor_source";

// Pixel rows are padded on the right to a multiple of this many columns,
// since SDL cursors are made of whole bytes of 8 pixels.
constexpr int CURSOR_WIDTH_STEP = gu::CURSOR_PIXELS_PER_BYTE;
constexpr Uint8 ALPHA_THRESHOLD = 128;   // below: transparent
constexpr Uint8 COLOUR_THRESHOLD = 128;  // any channel at or above: white

char pixel_char(Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  if (a < ALPHA_THRESHOLD) return ' ';
  if (r >= COLOUR_THRESHOLD || g >= COLOUR_THRESHOLD || b >= COLOUR_THRESHOLD) return '.';
  return 'X';
}

constexpr int STRIP_ROWS = 32;

// Appends the whole text for the image, read a strip of rows at a time.
// False with SDL's error set.
bool append_cursor_text(std::string &text, const std::string &name, gu::ImageReader &image) {
  const int width = image.width();
  const int height = image.height();
  const int padded_width = (width + CURSOR_WIDTH_STEP - 1) / CURSOR_WIDTH_STEP * CURSOR_WIDTH_STEP;

  text += "const char *" + name + "[] =\n";
  text += "\t{\n";
  text += "\t\t/* width height num_colors chars_per_pixel */\n";
  text += "\t\t\" " + std::to_string(padded_width) + " " + std::to_string(height) + " 3 1 \",\n";
  text += "\t\t/* colors */\n";
  text += "\t\t\"X c #000000\",\n";
  text += "\t\t\". c #ffffff\",\n";
  text += "\t\t\"  c None\",\n";
  text += "\t\t/* pixels */\n";

  const std::size_t row_bytes = std::size_t(width) * 4;
  const std::unique_ptr<Uint8[]> strip(new (std::nothrow) Uint8[row_bytes * STRIP_ROWS]);
  if (!strip) {
    SDL_SetError("%s: cannot load %s: out of memory", FUNCTION, image.name().c_str());
    return false;
  }
  for (int y = 0; y < height; y += STRIP_ROWS) {
    const int count = height - y < STRIP_ROWS ? height - y : STRIP_ROWS;
    if (!image.read_rows(strip.get(), std::ptrdiff_t(row_bytes), count)) return false;
    for (int i = 0; i < count; ++i) {
      const Uint8 *p = strip.get() + std::size_t(i) * row_bytes;
      text += "\t\t\"";
      for (int x = 0; x < width; ++x, p += 4) text += pixel_char(p[0], p[1], p[2], p[3]);
      text.append(static_cast<std::size_t>(padded_width - width), ' ');
      text += "\",\n";
    }
  }

  text += "\t\t\"0,0\"\n";
  text += "\t};\n";
  return true;
}

// Whether both names lead to one file (the same name, a link to it, another
// spelling of its path).
bool same_file(const char *a, const char *b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

int write_text(const char *image_path, const char *output_path) {
  if (!image_path || !output_path) {
    SDL_SetError("%s: no %s file name", FUNCTION, image_path ? "output" : "image");
    return -1;
  }
  if (same_file(image_path, output_path)) {
    SDL_SetError("%s: the output %s is the image itself", FUNCTION,
                 gu::path_for_error(output_path).c_str());
    return -1;
  }

  gu::ImageReader image(FUNCTION);
  if (!image.open_file(image_path)) return -1;
  // The reader refuses a cursor larger than SDL and X can make.
  const long long padded_width =
      (image.width() + CURSOR_WIDTH_STEP - 1LL) / CURSOR_WIDTH_STEP * CURSOR_WIDTH_STEP;
  if (padded_width > gu::MAX_CURSOR_SIDE || image.height() > gu::MAX_CURSOR_SIDE ||
      padded_width * image.height() > gu::MAX_CURSOR_PIXELS) {
    SDL_SetError("%s: %s is %dx%d pixels, too large for a cursor", FUNCTION, image.name().c_str(),
                 image.width(), image.height());
    return -1;
  }

  std::string text;
  if (!append_cursor_text(text, gu::cursor_array_name(image_path), image)) return -1;
  return gu::replace_file(FUNCTION, output_path, text.data(), text.size()) ? 0 : -1;
}

}  // namespace

int write_cursor_source(const char *image_path, const char *output_path) {
  // Nothing may throw through the C interface: the text, or a message, that
  // runs out of memory is "out of memory".
  try {
    return write_text(image_path, output_path);
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: cannot load %s: out of memory", FUNCTION, image_path);
    return -1;
  }
}
