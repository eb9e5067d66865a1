// The viewport read back into a file, for the capture functions: the steps
// every capture takes, whatever its format, with the format's own part
// (its header, its rows, its encoder) left to a CaptureFormat. Internal to
// the library; not installed.
//
// capture_viewport takes these steps, in this order, and stops at the first
// that fails:
// 1. the path: NULL is a failure;
// 2. the viewport: without a current context, or when it is empty, a
//    failure;
// 3. the format's layout for a viewport of that size (which may refuse it
//    as too large for the format);
// 4. the band: a capture whose pixel rows take more than BANDED_ABOVE_BYTES
//    is read BAND_ROWS rows at a time, so that no buffer of the whole image
//    is held; a smaller one in one band of every row. The band's buffer is
//    allocated, the format's header bytes in front of it;
// 5. the file, begun through file_replace (file_replace.h): written next to
//    its final name and renamed over it only when complete;
// 6. the format's beginning (its encoder, its header);
// 7. the read, band by band, each band handed to the format;
// 8. the format's end, then the file's commit.
//
// The read is checked before any pixel is asked for, so that a framebuffer
// that cannot be read is a failure with a message rather than a black image
// and a GL error: an incomplete framebuffer bound for reading, a multisampled
// one (glReadPixels cannot resolve it), or a read buffer naming an
// attachment the framebuffer does not have. A read buffer of GL_NONE is no
// failure: nothing is read, and the rows stay black. The caller's pack state
// and pack buffer are set aside for the reads and restored.
//
// Errors: a GL error the caller left pending is taken before the read, so
// that any error after it is the read's own (then the read fails, and that
// error is cleared); GL_INVALID_ENUM, GL_INVALID_VALUE and
// GL_INVALID_OPERATION are raised again before return, by a call that
// changes nothing, so that the caller still finds them; any other pending
// error (GL_OUT_OF_MEMORY, a stack overflow or underflow,
// GL_INVALID_FRAMEBUFFER_OPERATION) cannot be raised without changing state,
// and is cleared. A capture that fails before the read leaves the GL error
// state alone.
//
// Failures set SDL's error to a message that starts with the caller's
// function name; a format's own failures keep the message it set.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

#include <cstddef>

#include "file_replace.h"

namespace gu {

// Captures whose pixel rows (in the file's layout) take more than this are
// read and written in bands of BAND_ROWS rows.
constexpr std::size_t BANDED_ABOVE_BYTES = std::size_t(4) << 20;
constexpr int BAND_ROWS = 64;

struct ViewportArea {
  GLint x, y, width, height;
};

// Which band is read first: the bottom one (a BMP's order) or the top one (a
// PNG's). Within a band the rows are bottom row first either way.
enum class BandOrder { bottom_up, top_down };

// What a format makes of a viewport's size.
struct CaptureLayout {
  // What the file's pixel rows take, all of them: it decides the bands.
  std::size_t image_bytes = 0;
  // Room for one row in the band's buffer: at least 4 x the width, since the
  // rows are read into it as RGBA.
  std::size_t row_capacity = 0;
  // Bytes in front of the band's rows, the format's own (BMP's headers).
  std::size_t header_bytes = 0;
  // The file's final size, when the format knows it, for its blocks to be
  // reserved up front; else 0.
  std::size_t file_size = 0;
  BandOrder order = BandOrder::bottom_up;
};

// The band's buffer as the format sees it: the layout's header_bytes at
// `header`, then room for the band's rows at `rows`, one every
// `row_capacity` bytes.
struct CaptureBand {
  Uint8 *header;
  Uint8 *rows;
  std::size_t row_capacity;
};

// A capture's file format. Each step returns false on failure, with SDL's
// error set to a message that starts with `function`.
class CaptureFormat {
 public:
  virtual ~CaptureFormat() = default;

  // Step 3: the layout of a file of the viewport `area`.
  virtual bool lay_out(const char *function, const ViewportArea &area, CaptureLayout *layout) = 0;
  // Step 6: the file is begun, nothing written to it yet.
  virtual bool begin(const char *function, FileReplacement *file, const CaptureBand &band) = 0;
  // Step 7, for each band: rows `first` to `first + count` (from the bottom)
  // of the viewport, as tight RGBA rows at band.rows, one every
  // band.row_capacity bytes, bottom row first; zero where nothing was read.
  // The format may turn them into its own rows in place.
  virtual bool take_band(const CaptureBand &band, int first, int count) = 0;
  // Step 8: every band is in; the file is committed next.
  virtual bool end() = 0;
};

// The viewport of the current context, read back into the file `path` in
// `format`: 0, or -1 with SDL's error set.
int capture_viewport(const char *function, const char *path, CaptureFormat *format);

}  // namespace gu
