// Reading the current viewport back from the read framebuffer, in bands of
// rows, for the capture functions. Internal to the library; not installed.
//
// The read is checked before any pixel is asked for, so that a framebuffer
// that cannot be read is a failure with a message rather than a black image
// and a GL error: an incomplete framebuffer bound for reading, a multisampled
// one (glReadPixels cannot resolve it), or a read buffer naming an
// attachment the framebuffer does not have. A read buffer of GL_NONE is no
// failure: nothing is read, and the rows stay black.
//
// Errors: a GL error the caller left pending is taken before the read, so
// that any error after it is the read's own (then the read fails, and that
// error is cleared); GL_INVALID_ENUM, GL_INVALID_VALUE and
// GL_INVALID_OPERATION are raised again before return, by a call that
// changes nothing, so that the caller still finds them; any other pending
// error (GL_OUT_OF_MEMORY, a stack overflow or underflow,
// GL_INVALID_FRAMEBUFFER_OPERATION) cannot be raised without changing state,
// and is cleared.
//
// Failures set SDL's error to a message that starts with the caller's
// function name.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

#include <cstddef>
#include <functional>

namespace gu {

struct ViewportArea {
  GLint x, y, width, height;
};

// The current viewport. False, with a message, without a current context or
// when the viewport is empty.
bool current_viewport(const char *function, ViewportArea *area);

// Called for each band: rows `first` to `first + count` (from the bottom)
// of the area, as tight RGBA rows starting at the buffer given to
// read_viewport_in_bands, zero where nothing was read. False stops the read.
using ViewportBand = std::function<bool(int first, int count)>;

// Checks that the area can be read, then reads it `band_rows` rows at a time
// into `rows` (room for band_rows x `row_capacity` bytes, row_capacity at
// least 4 x the width) and hands each band to `take`. The caller's pack state
// and pack buffer are set aside for the reads and restored. False, with a
// message, when the framebuffer cannot be read, a read raised a GL error, or
// `take` returned false (its own message kept).
// Which band comes first: the bottom one (a BMP's order) or the top one (a
// PNG's). Within a band the rows are bottom row first either way.
enum class BandOrder { bottom_up, top_down };

bool read_viewport_in_bands(const char *function, const ViewportArea &area, int band_rows,
                            Uint8 *rows, std::size_t row_capacity, const ViewportBand &take,
                            BandOrder order = BandOrder::bottom_up);

}  // namespace gu
