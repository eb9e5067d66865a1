// capture_viewport_to_png: the viewport, read back, as an 8-bit RGB PNG.
//
// A PNG starts with its top row, so the bands are read from the top of the
// viewport down; each band comes bottom row first, and its rows go to the
// PNG writer (png_writer.h) in reverse. The file's size is not known before
// the image is encoded, so no blocks are reserved for it. The steps every
// capture shares (the checks, the read in bands, the file) are
// capture_viewport's (viewport_read.h).
#include <cstddef>
#include <cstdint>

#include "capture/png_writer.h"
#include "capture/viewport_read.h"
#include "graphics_util.h"

namespace {

class PngFormat final : public gu::CaptureFormat {
 public:
  bool lay_out(const char *function, const gu::ViewportArea &area,
               gu::CaptureLayout *layout) override {
    // PNG's own limit on a side; a viewport of OpenGL's sizes is far below it.
    if (area.width > INT32_MAX / 4 || area.height > INT32_MAX) {
      SDL_SetError("%s: a %dx%d capture is too large for a PNG file", function, int(area.width),
                   int(area.height));
      return false;
    }
    width_ = area.width;
    height_ = area.height;
    layout->row_capacity = std::size_t(width_) * 4;
    layout->image_bytes = layout->row_capacity * std::size_t(height_);
    layout->order = gu::BandOrder::top_down;
    return true;
  }

  bool begin(const char *function, gu::FileReplacement *file, const gu::CaptureBand &) override {
    png_ = gu::begin_png(function, file, width_, height_, gu::CAPTURE_PNG_COMPRESSION);
    return bool(png_);
  }

  bool take_band(const gu::CaptureBand &band, int, int count) override {
    for (int i = count - 1; i >= 0; --i) {
      const Uint8 *row = band.rows + std::size_t(i) * band.row_capacity;
      if (!gu::write_png_rows(png_.get(), &row, 1)) return false;
    }
    return true;
  }

  bool end() override {
    if (!gu::end_png(png_.get())) return false;
    png_.reset();
    return true;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  gu::PngWriterPtr png_{nullptr, &gu::free_png_writer};
};

}  // namespace

int capture_viewport_to_png(const char *path) {
  PngFormat png;
  return gu::capture_viewport("capture_viewport_to_png", path, &png);
}
