// Image files as the library reads them, and file names in error messages.
// Internal to the library; not installed.
#pragma once

#include <string>

#include "sdl_owners.h"

namespace gu {

// The longest string SDL 1.2's SDL_SetError keeps whole in one %s argument
// (it cuts each one to 127 characters).
constexpr std::size_t SDL_ERROR_STRING_MAX = 127;

// `path` as it should stand in an SDL error message: whole when it fits in
// one SDL_SetError argument, else "..." and its end, so that the file's own
// name is kept (cut at a character boundary of UTF-8). "(null)" for NULL.
std::string path_for_error(const char *path);

// Loads an image file with SDL_image, after refusing the files SDL_image 1.2
// mishandles:
// - a PNG whose chunks run past the end of the file, or that ends before its
//   image data (libpng, fed the same stale bytes again and again, never
//   stops);
// - an XPM whose pixel rows do not fit the size its values line declares,
//   or hold a pixel of a colour it does not define (SDL_image reads past its
//   data, or looks the colour up unchecked, and crashes), or whose colour
//   line is shorter than its key or gives a "#" colour of other than 3, 6 or
//   12 digits (SDL_image reads memory it never wrote);
// - a file read as a TGA (named *.tga) whose colour map or run-length
//   packets run past the end of the file (SDL_image fills pixels from memory
//   it never wrote, different from one load to the next).
// - a BMP whose colour masks are scattered bits, wider than 8 bits or
//   share bits (checked on the file: sdl12-compat would replace them with
//   its own, classic SDL keep them, and SDL's paths disagree on the pixels).
// Every other file goes to SDL_image as IMG_Load would hand it over (its
// name's extension as the type hint), and gives the same surface. Then the
// surface is refused if SDL's blitter cannot read it (bytes a pixel that do
// not match the bits, rows shorter than the width, a paletted surface
// without a palette), if a colour mask is not one run of bits, shares bits
// with another or is not the run of at most 8 bits SDL's shift and loss
// describe (as a BMP's bit fields may say; SDL's paths disagree on such
// pixels), or if it has no pixels (0 wide or 0 high).
//
// Returns the surface, or an empty pointer with the SDL error set to
// "<function>: cannot load <path>: <why>". Messages that libpng prints on
// stderr still reach it. Needs no video mode.
SurfacePtr load_image(const char *function, const char *path);

// What load_image would refuse in a surface it had loaded: a pixel format
// SDL's blitter cannot read, colour masks that are not runs of bits or share
// bits, no pixels (0 wide or 0 high). Empty when there is nothing.
std::string surface_fault(const SDL_Surface &surface);

}  // namespace gu
