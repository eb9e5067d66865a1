// The rows of an image decoded whole (BMP, GIF, WEBP): copied out of the
// RgbaImage, which they hold.
#include "image/rows.h"

#include <cstring>

namespace {

class RgbaImageRows : public gu::ImageRows {
 public:
  explicit RgbaImageRows(gu::RgbaImage &image) : image_(std::move(image)) {
    width_ = image_.width;
    height_ = image_.height;
  }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count, std::string &) override {
    const std::size_t row_bytes = std::size_t(width_) * 4;
    for (int i = 0; i < count; ++i, ++next_row_)
      std::memcpy(first + i * stride, image_.pixels.get() + std::size_t(next_row_) * row_bytes,
                  row_bytes);
    return true;
  }

 private:
  gu::RgbaImage image_;
  int next_row_ = 0;
};

}  // namespace

namespace gu {

std::unique_ptr<ImageRows> rows_of_rgba_image(RgbaImage &image, std::string &why) {
  std::unique_ptr<ImageRows> rows(new (std::nothrow) RgbaImageRows(image));
  if (!rows) why = "out of memory";
  return rows;
}

}  // namespace gu
