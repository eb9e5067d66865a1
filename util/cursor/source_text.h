// What the cursor source writer and reader agree on beyond the text's layout:
// the largest cursor, and the array's name. Internal to the library and the
// image_to_cursor tool (which tells graphics_util_add_cursor the name); not
// installed.
#pragma once

#include <climits>
#include <string>
#include <vector>

namespace gu {

// SDL_CreateCursor keeps two saved-screen buffers of 4 bytes a pixel and sizes
// them with int arithmetic: 8 * W * H must fit in an int.
constexpr long long MAX_CURSOR_PIXELS = INT_MAX / 8;
// X makes the cursor from pixmaps, which are at most 32767 pixels a side (a
// larger one is an X error, and Xlib's handler ends the program); SDL's
// cursor record keeps the size in 16 bits.
constexpr int MAX_CURSOR_SIDE = 32767;
// Cursor rows are whole bytes: the width is a multiple of this.
constexpr int CURSOR_PIXELS_PER_BYTE = 8;

// The compiled form of the cursor source text of the image file
// `image_path` with the hot spot at hot_x, hot_y: the values line, the three
// colour lines, the pixel rows and the hot-spot line, as
// cursor_from_source_lines reads them and write_cursor_source quotes them.
// False with SDL's error set to "<function>: ..." when the image is refused,
// too large for a cursor, or the hot spot lies outside it. May throw
// std::bad_alloc.
bool cursor_source_lines(const char *function, const char *image_path, int hot_x, int hot_y,
                         std::vector<std::string> &lines);

// The array name for an image's file name (or for a name given for it). The
// rule is stated once, at its definition in cursor/names.cpp, which the
// image_to_cursor tool compiles too.
std::string cursor_array_name(const char *image_path);

// Whether a name is one no cursor array may take as it is: a link name of a
// library below the program or a macro of the headers (cursor/names.cpp).
bool is_reserved_cursor_name(const std::string &name);

}  // namespace gu
