// The viewport read back as RGBA rows: the one read step of the captures,
// whatever file they then encode. Internal to the library; not installed.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

namespace gu {

// The rectangle a capture reads, in window coordinates (origin bottom left),
// and whether there is a read buffer to read it from.
struct ViewportRead {
  GLint x = 0, y = 0, width = 0, height = 0;
  bool has_read_buffer = false;
};

// The current context's viewport and read buffer. False, with SDL's error
// set to "<function>: <why>", when there is no current context or the
// viewport is empty. Leaves no GL error of its own.
bool begin_viewport_read(const char *function, ViewportRead &read);

// Reads `count` rows of the viewport, the first `first` rows above its
// bottom, into `rgba` as tight RGBA8888 rows (width * 4 bytes each), bottom
// row first. Pixels glReadPixels does not write (outside the window, or all
// of them with no read buffer) are 0: black, alpha 0. The caller's read
// buffer and pixel transfer state (scale, bias, maps) apply; its pack state
// (pixel store and pack buffer) is set aside for the read and restored.
void read_viewport_rows(const ViewportRead &read, int first, int count, Uint8 *rgba);

}  // namespace gu
