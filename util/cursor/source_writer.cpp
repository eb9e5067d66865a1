// Image file -> cursor source text: a C array of strings with a values line,
// three colour lines (X black, . white, space transparent), one string per
// pixel row and a hot-spot line, read back by cursor_from_source_lines.
// The strings are made once (cursor_source_lines), for the text and for
// cursor_from_image alike.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cursor/source_text.h"
#include "error_text.h"
#include "file_replace.h"
#include "graphics_util.h"
#include "image/reader.h"

namespace {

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
constexpr std::size_t COLOUR_LINES = 3;

// Appends the strings for the image, read a strip of rows at a time. False
// with SDL's error set.
bool append_lines(const char *function, std::vector<std::string> &lines, gu::ImageReader &image,
                  int hot_x, int hot_y) {
  const int width = image.width();
  const int height = image.height();
  const int padded_width = (width + CURSOR_WIDTH_STEP - 1) / CURSOR_WIDTH_STEP * CURSOR_WIDTH_STEP;

  lines.reserve(std::size_t(height) + 5);
  lines.push_back(" " + std::to_string(padded_width) + " " + std::to_string(height) + " 3 1 ");
  lines.push_back("X c #000000");
  lines.push_back(". c #ffffff");
  lines.push_back("  c None");

  const std::size_t row_bytes = std::size_t(width) * 4;
  const std::unique_ptr<Uint8[]> strip(new (std::nothrow) Uint8[row_bytes * STRIP_ROWS]);
  if (!strip) {
    SDL_SetError("%s: cannot load %s: out of memory", function, image.name().c_str());
    return false;
  }
  for (int y = 0; y < height; y += STRIP_ROWS) {
    const int count = height - y < STRIP_ROWS ? height - y : STRIP_ROWS;
    if (!image.read_rows(strip.get(), std::ptrdiff_t(row_bytes), count)) return false;
    for (int i = 0; i < count; ++i) {
      const Uint8 *p = strip.get() + std::size_t(i) * row_bytes;
      std::string row(std::size_t(padded_width), ' ');
      for (int x = 0; x < width; ++x, p += 4)
        row[std::size_t(x)] = pixel_char(p[0], p[1], p[2], p[3]);
      lines.push_back(std::move(row));
    }
  }
  lines.push_back(std::to_string(hot_x) + "," + std::to_string(hot_y));
  return true;
}

// The C source text of the strings, as the array `name`.
std::string text_of(const std::string &name, const std::vector<std::string> &lines) {
  std::size_t bytes = name.size() + 160;
  for (const std::string &line : lines) bytes += line.size() + 6;
  std::string text;
  text.reserve(bytes);
  text += "const char *" + name + "[] =\n";
  text += "\t{\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) text += "\t\t/* width height num_colors chars_per_pixel */\n";
    if (i == 1) text += "\t\t/* colors */\n";
    if (i == 1 + COLOUR_LINES) text += "\t\t/* pixels */\n";
    text += "\t\t\"";
    text += lines[i];
    text += i + 1 < lines.size() ? "\",\n" : "\"\n";
  }
  text += "\t};\n";
  return text;
}

// Whether both names lead to one file (the same name, a link to it, another
// spelling of its path).
bool same_file(const char *a, const char *b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

int write_text(const char *function, const char *image_path, const char *output_path, int hot_x,
               int hot_y) {
  if (!image_path || !output_path) {
    SDL_SetError("%s: no %s file name", function, image_path ? "output" : "image");
    return -1;
  }
  if (same_file(image_path, output_path)) {
    SDL_SetError("%s: the output %s is the image itself", function,
                 gu::path_for_error(output_path).c_str());
    return -1;
  }
  std::vector<std::string> lines;
  if (!gu::cursor_source_lines(function, image_path, hot_x, hot_y, lines)) return -1;
  const std::string text = text_of(gu::cursor_array_name(image_path), lines);
  return gu::replace_file(function, output_path, text.data(), text.size()) ? 0 : -1;
}

int write_source(const char *function, const char *image_path, const char *output_path, int hot_x,
                 int hot_y) {
  // Nothing may throw through the C interface: the text, or a message, that
  // runs out of memory is "out of memory".
  try {
    return write_text(function, image_path, output_path, hot_x, hot_y);
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: cannot load %s: out of memory", function, image_path);
    return -1;
  }
}

}  // namespace

namespace gu {

bool cursor_source_lines(const char *function, const char *image_path, int hot_x, int hot_y,
                         std::vector<std::string> &lines) {
  gu::ImageReader image(function);
  if (!image.open_file(image_path)) return false;
  // The reader refuses a cursor larger than SDL and X can make.
  const long long padded_width =
      (image.width() + CURSOR_WIDTH_STEP - 1LL) / CURSOR_WIDTH_STEP * CURSOR_WIDTH_STEP;
  if (padded_width > gu::MAX_CURSOR_SIDE || image.height() > gu::MAX_CURSOR_SIDE ||
      padded_width * image.height() > gu::MAX_CURSOR_PIXELS) {
    SDL_SetError("%s: %s is %dx%d pixels, too large for a cursor", function, image.name().c_str(),
                 image.width(), image.height());
    return false;
  }
  if (hot_x < 0 || hot_y < 0 || hot_x >= image.width() || hot_y >= image.height()) {
    // One string: SDL 1.2 keeps no more than five arguments of a message.
    gu::set_error_text(std::string(function) + ": the hot spot " + std::to_string(hot_x) + "," +
                       std::to_string(hot_y) + " lies outside " + image.name() + " (" +
                       std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                       " pixels)");
    return false;
  }
  return append_lines(function, lines, image, hot_x, hot_y);
}

}  // namespace gu

int write_cursor_source(const char *image_path, const char *output_path) {
  return write_source("write_cursor_source", image_path, output_path, 0, 0);
}

int write_cursor_source_with_hot_spot(const char *image_path, const char *output_path, int hot_x,
                                      int hot_y) {
  return write_source("write_cursor_source_with_hot_spot", image_path, output_path, hot_x, hot_y);
}
