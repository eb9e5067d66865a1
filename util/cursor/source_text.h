// What the cursor source writer and reader agree on beyond the text's layout:
// the largest cursor, and the array's name. Internal to the library and the
// image_to_cursor tool (which tells graphics_util_add_cursor the name); not
// installed.
//
// The name rule, in order, on the image's file name (or on a name given for it):
// 1. the part after the last '/' or '\', up to its first '.';
// 2. every character that cannot stand in a C identifier becomes '_';
// 3. every run of '_' becomes one '_', and the '_' at the start goes (a
//    name at file scope that starts with '_' is reserved); "cursor" if
//    nothing is left;
// 4. "cursor_" before a leading digit;
// 5. a '_' after a keyword of C (to C23) or C++ (to C++20), an alternative
//    operator spelling, or "main";
// 6. "_cursor" after a name that a library below the program links by or a
//    header it includes defines as a macro (free, close, time, NULL, EOF,
//    SDL_Init, glBegin, GL_TEXTURE_2D, linux...; the list is
//    cursor/reserved_names.inc), "_cursor2", "_cursor3"... should that be
//    taken too.
// What comes out is an identifier that no compiler reserves (no leading '_',
// no "__": no keyword ends in '_', and "_cursor" follows no '_'), that stands
// for nothing of libc, libm, libstdc++, SDL, SDL_image, GL, GLU or this
// library, and that no macro of their headers replaces. An identifier that
// needs none of the steps is kept as it is.
#pragma once

#include <climits>
#include <string>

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

// The array name for an image's file name (or for a name given for it), by
// the rule above. Defined in cursor/names.cpp, which the image_to_cursor tool
// compiles too.
std::string cursor_array_name(const char *image_path);

// Whether a name is one no cursor array may take as it is: a link name of a
// library below the program or a macro of the headers (cursor/names.cpp).
bool is_reserved_cursor_name(const std::string &name);

}  // namespace gu
