// The check both decoder fuzz targets make: a decoder handed any bytes
// either refuses them with a reason or gives a whole image, and gives the
// same answer and the same pixels for the bytes cut at the format's size
// limit, the most the image reader reads of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "image/rows.h"

namespace fuzz {

[[noreturn]] inline void decoder_fail(const std::string &what) {
  std::fprintf(stderr, "decoder check failed: %s\n", what.c_str());
  std::abort();
}

inline void check_decoder(gu::WholeFileDecoder decode, gu::SizeLimit size_limit,
                          const std::uint8_t *data, std::size_t size) {
  gu::RgbaImage image;
  std::string why;
  const bool decoded = decode(data, size, image, why);
  if (decoded && (image.width <= 0 || image.height <= 0 || !image.pixels))
    decoder_fail("an image of " + std::to_string(image.width) + " x " +
                 std::to_string(image.height) + " pixels");
  if (!decoded && why.empty()) decoder_fail("refused without a reason");
  const unsigned long long limit = size_limit(data, size < 1024 ? size : 1024);
  if (decoded && !limit) decoder_fail("decoded, but the head is refused");
  if (!limit || limit >= size) return;
  // An exact copy, so that a read past the limit is past the block.
  std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[limit]);
  std::memcpy(cut.get(), data, std::size_t(limit));
  gu::RgbaImage again;
  std::string why_again;
  if (decode(cut.get(), std::size_t(limit), again, why_again) != decoded)
    decoder_fail("cut at its limit of " + std::to_string(limit) + " bytes, the file is " +
                 (decoded ? "refused: " + why_again : "decoded"));
  if (decoded && (again.width != image.width || again.height != image.height ||
                  std::memcmp(again.pixels.get(), image.pixels.get(),
                              std::size_t(image.width) * std::size_t(image.height) * 4) != 0))
    decoder_fail("cut at its limit, the file gives other pixels");
}

}  // namespace fuzz
