// File names in error messages, and checks in front of formats SDL_image
// reads. Internal to the library; not installed.
#pragma once

#include <cstddef>
#include <string>

namespace gu {

// The longest string SDL 1.2's SDL_SetError keeps whole in one %s argument
// (it cuts each one to 127 characters).
constexpr std::size_t SDL_ERROR_STRING_MAX = 127;

// `path` as it should stand in an SDL error message: whole when it fits in
// one SDL_SetError argument, else "..." and its end, so that the file's own
// name is kept (cut at a character boundary of UTF-8). "(null)" for NULL.
std::string path_for_error(const char *path);

// Empty when SDL_image may read the whole file; else why not.
// - a TGA whose colour map or run-length packets run past the end of the
//   file (SDL_image fills pixels from memory it never wrote);
std::string tga_fault(const unsigned char *bytes, std::size_t size);
// - an XPM whose pixel rows do not fit the size its values line declares, or
//   hold a pixel of a colour it does not define, or whose colour line is
//   shorter than its key or gives a "#" colour of other than 3, 6 or 12
//   digits (SDL_image reads past its data or memory it never wrote);
std::string xpm_fault(const unsigned char *bytes, std::size_t size);
// - a BMP whose colour masks are scattered bits, wider than 8 bits or share
//   bits (SDL's paths disagree on such pixels).
std::string bmp_mask_fault(const unsigned char *bytes, std::size_t size);

}  // namespace gu
