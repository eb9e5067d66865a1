// Image bytes -> a file -> write_cursor_source_with_hot_spot (the selector's
// variant bit moves the hot spot off 0,0). Every text written must have
// the documented layout and must make, through cursor_from_source_lines, a
// cursor of its size with exactly its pixels (on the X display the fuzz
// script gives, where SDL has cursors on every SDL 1.2); an image that cannot
// be read must leave no output file. cursor_from_image of the same file must
// give that very cursor.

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
#include "image/reader.h"

namespace {

constexpr long MAX_TEXT_BYTES = 4L << 20;

std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string &path) {
  return std::ifstream(path).good();
}

void check_text(const std::string &text, const std::string &image, int hot_x, int hot_y) {
  gut::CursorText parsed;
  std::string error;
  if (!gut::parse_cursor_text(text, parsed, error,
                              std::to_string(hot_x) + "," + std::to_string(hot_y)))
    fuzz::fail("cursor text layout: " + error);
  if (parsed.name != "input") fuzz::fail("array name \"" + parsed.name + "\", expected \"input\"");

  if (parsed.width == 0 || parsed.height == 0) fuzz::fail("a text for an image with no pixels");

  std::vector<const char *> lines;
  for (const std::string &e : parsed.elements) lines.push_back(e.c_str());
  SDL_Cursor *cursor = cursor_from_source_lines(lines.data());
  // SDL keeps 8 bytes a pixel beside the cursor and X takes at most 32767
  // pixels a side: a very large cursor may be refused.
  const bool small = long(parsed.width) * parsed.height <= (1L << 20) && parsed.width <= 32767 &&
                     parsed.height <= 32767;
  if (!cursor && !small) return;
  if (!cursor) fuzz::fail(std::string("the written text makes no cursor: ") + SDL_GetError());
  const gut::CursorBits bits =
      gut::expected_cursor_bits(parsed.width, parsed.height, lines.data() + 4);
  const bool same = cursor->area.w == parsed.width && cursor->area.h == parsed.height &&
                    cursor->hot_x == hot_x && cursor->hot_y == hot_y &&
                    std::memcmp(cursor->data, bits.data.data(), bits.data.size()) == 0 &&
                    std::memcmp(cursor->mask, bits.mask.data(), bits.mask.size()) == 0;
  // The run-time cursor of the same image is the same cursor.
  SDL_Cursor *at_run_time = cursor_from_image(image.c_str(), hot_x, hot_y);
  if (!at_run_time) fuzz::fail(std::string("cursor_from_image failed: ") + SDL_GetError());
  const bool alike = at_run_time->area.w == cursor->area.w &&
                     at_run_time->area.h == cursor->area.h && at_run_time->hot_x == hot_x &&
                     at_run_time->hot_y == hot_y &&
                     std::memcmp(at_run_time->data, cursor->data, bits.data.size()) == 0 &&
                     std::memcmp(at_run_time->mask, cursor->mask, bits.mask.size()) == 0;
  SDL_FreeCursor(at_run_time);
  SDL_FreeCursor(cursor);
  if (!same) fuzz::fail("the cursor made from the written text differs from its rows");
  if (!alike) fuzz::fail("cursor_from_image differs from the cursor of the written text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_video_or_die();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string image = fuzz::write_image_input(data, size);
  const std::string output = fuzz::scratch_folder() + "/cursor.c";
  std::remove(output.c_str());

  // The image reader's view of the file first (the size its header gives).
  // A picture whose text would be very long is left out: its cost (seconds)
  // would starve the run.
  bool readable = false;
  int hot_x = 0, hot_y = 0;
  {
    gu::ImageReader probe("fuzz");
    readable = probe.open_file(image.c_str());
    const long text_bytes = readable ? (long(probe.width() + 7) / 8 * 8 + 8) * probe.height() : 0;
    if (text_bytes > MAX_TEXT_BYTES) {
      std::remove(image.c_str());
      return 0;
    }
    // The variant puts the hot spot at the right edge, halfway down.
    if (readable && fuzz::variant_flag(data, size)) {
      hot_x = probe.width() - 1;
      hot_y = probe.height() / 2;
    }
  }

  SDL_ClearError();
  const int result = write_cursor_source_with_hot_spot(image.c_str(), output.c_str(), hot_x, hot_y);
  if (result == 0) {
    if (!readable) fuzz::fail("a text from an image SDL_image cannot read");
    check_text(read_whole(output), image, hot_x, hot_y);
  } else if (result != -1) {
    fuzz::fail("write_cursor_source_with_hot_spot returned " + std::to_string(result));
  } else if (SDL_GetError()[0] == '\0') {
    fuzz::fail("write_cursor_source failed and left no SDL error");
  } else if (!readable && exists(output)) {
    fuzz::fail("an unreadable image left an output file");
  }
  std::remove(image.c_str());
  return 0;
}
