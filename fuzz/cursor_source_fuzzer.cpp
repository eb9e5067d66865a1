// Image bytes -> a file -> write_cursor_source, under SDL's dummy video
// driver. Every text written must have the documented layout and must make,
// through cursor_from_source_lines, a cursor of its size with exactly its
// pixels; an image that cannot be read must leave no output file.
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cursor_text.h"
#include "fuzz_input.h"
#include "graphics_util.h"

namespace {

std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string &path) {
  return std::ifstream(path).good();
}

void check_text(const std::string &text) {
  gut::CursorText parsed;
  std::string error;
  if (!gut::parse_cursor_text(text, parsed, error)) fuzz::fail("cursor text layout: " + error);
  if (parsed.name != "input") fuzz::fail("array name \"" + parsed.name + "\", expected \"input\"");

  if (parsed.width == 0 || parsed.height == 0) return;  // an empty image: no cursor to make

  std::vector<const char *> lines;
  for (const std::string &e : parsed.elements) lines.push_back(e.c_str());
  SDL_Cursor *cursor = cursor_from_source_lines(lines.data());
  if (!cursor) fuzz::fail(std::string("the written text makes no cursor: ") + SDL_GetError());
  const gut::CursorBits bits =
      gut::expected_cursor_bits(parsed.width, parsed.height, lines.data() + 4);
  const bool same = cursor->area.w == parsed.width && cursor->area.h == parsed.height &&
                    cursor->hot_x == 0 && cursor->hot_y == 0 &&
                    std::memcmp(cursor->data, bits.data.data(), bits.data.size()) == 0 &&
                    std::memcmp(cursor->mask, bits.mask.data(), bits.mask.size()) == 0;
  SDL_FreeCursor(cursor);
  if (!same) fuzz::fail("the cursor made from the written text differs from its rows");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  fuzz::init_video_or_die();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string image = fuzz::write_image_input(data, size);
  const std::string output = fuzz::scratch_folder() + "/cursor.c";
  std::remove(output.c_str());

  SDL_ClearError();
  const int result = write_cursor_source(image.c_str(), output.c_str());
  if (result == 0) {
    check_text(read_whole(output));
  } else if (result != -1) {
    fuzz::fail("write_cursor_source returned " + std::to_string(result));
  } else if (SDL_GetError()[0] == '\0') {
    fuzz::fail("write_cursor_source failed and left no SDL error");
  } else if (exists(output)) {
    // Only an image that cannot be read promises no output file.
    SDL_Surface *loaded = IMG_Load(image.c_str());
    if (!loaded) fuzz::fail("an unreadable image left an output file");
    SDL_FreeSurface(loaded);
  }
  std::remove(image.c_str());
  return 0;
}
