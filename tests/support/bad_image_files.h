// Bad and borderline image files: one table, run over by every entry point
// that reads an image file or stream (texture_from_image with and without
// mipmaps, texture_from_rw on the file's bytes, textures_from_images,
// write_cursor_source; bad_inputs_test.cpp runs them). Each row makes its
// input in a folder of its own and says what every entry point must give:
// a refusal, or an image of a known size; where the stream differs from the
// file, the row says how and why.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace gut {

// What texture_from_rw is given for a row, and what it must give.
enum class AsStream {
  same,       // the file's bytes, from memory: the file's result
  refused,    // the file's bytes, from memory: refused, though the file loads
  file_only,  // nothing: the input is no file's bytes (see the note)
};

struct BadImageFile {
  std::string name;
  // Makes the input in the folder `dir` and gives its path.
  std::function<std::string(const std::string &dir)> make;
  bool loads = false;         // false: every entry point refuses it
  int width = 0, height = 0;  // when it loads
  // For the 1 x 1 images: the pixel's colour, how far its texel may be from
  // it, and its cursor character.
  bool one_pixel = false;
  Rgba colour{};
  int tolerance = 0;
  char cursor_char = 0;
  AsStream stream = AsStream::same;
  // Why the stream is not the file, or what else it shows; "" for neither.
  const char *stream_note = "";
  // Where a library below the reader still prints for the row, against the
  // rule that nothing is printed: what every line it prints starts with
  // ("" for none; any other output fails the row all the same).
  const char *known_output = "";
};

// Every row, in a fixed order.
const std::vector<BadImageFile> &bad_image_files();

// The row's name as a GoogleTest name (letters, digits and '_').
std::string test_name_of(const BadImageFile &row);

void PrintTo(const BadImageFile &row, std::ostream *os);

}  // namespace gut
