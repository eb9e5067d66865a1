// capture_viewport_to_png: the viewport, read back, as an 8-bit RGB PNG.
//
// The rows come from the captures' read step (viewport_read.h) bottom row
// first, a band at a time from the top of the viewport down, and go to the
// PNG writer top row first. A capture above BANDED_ABOVE_BYTES of RGBA is
// read in bands of BAND_ROWS rows, so that no buffer of the whole image is
// held; the file replaces the final name only when complete.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "file_replace.h"
#include "graphics_util.h"
#include "capture/png_writer.h"
#include "capture/viewport_read.h"

namespace {

constexpr const char *FUNCTION = "capture_viewport_to_png";

constexpr std::size_t BANDED_ABOVE_BYTES = std::size_t(4) << 20;
constexpr int BAND_ROWS = 64;

}  // namespace

int capture_viewport_to_png(const char *path) {
  if (path == nullptr) {
    SDL_SetError("%s: no file name", FUNCTION);
    return -1;
  }
  gu::ViewportArea r{};
  if (!gu::current_viewport(FUNCTION, &r)) return -1;
  // PNG's own limit on a side; a viewport of OpenGL's sizes is far below it.
  if (r.width > INT32_MAX / 4 || r.height > INT32_MAX) {
    SDL_SetError("%s: a %dx%d capture is too large for a PNG file", FUNCTION, int(r.width),
                 int(r.height));
    return -1;
  }
  const std::size_t row_bytes = std::size_t(r.width) * 4;
  const int band_rows =
      row_bytes * std::size_t(r.height) > BANDED_ABOVE_BYTES ? BAND_ROWS : int(r.height);
  std::unique_ptr<Uint8[]> band(new (std::nothrow) Uint8[row_bytes * std::size_t(band_rows)]);
  std::unique_ptr<const Uint8 *[]> rows(new (std::nothrow) const Uint8 *[std::size_t(band_rows)]);
  if (!band || !rows) {
    SDL_SetError("%s: out of memory for %d rows of %d pixels", FUNCTION, band_rows, int(r.width));
    return -1;
  }

  gu::FileReplacementPtr file = gu::begin_file_replacement(FUNCTION, path, 0);
  if (!file) return -1;
  gu::PngWriterPtr png =
      gu::begin_png(FUNCTION, file.get(), r.width, r.height, gu::CAPTURE_PNG_COMPRESSION);
  if (!png) return -1;
  // Bands from the top down: each is read bottom row first, so its rows go
  // to the file in reverse.
  const bool read = gu::read_viewport_in_bands(
      FUNCTION, r, band_rows, band.get(), row_bytes,
      [&](int, int count) {
        for (int i = 0; i < count; ++i)
          rows[std::size_t(i)] = band.get() + std::size_t(count - 1 - i) * row_bytes;
        return gu::write_png_rows(png.get(), rows.get(), count);
      },
      gu::BandOrder::top_down);
  if (!read || !gu::end_png(png.get())) return -1;
  png.reset();
  return gu::commit_file_replacement(std::move(file)) ? 0 : -1;
}
