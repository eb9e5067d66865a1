// Arbitrary bytes -> decode_bmp, whole and cut at bmp_size_limit.
#include "image/formats/bmp.h"
#include "decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::check_decoder(gu::decode_bmp, gu::bmp_size_limit, data, size);
  return 0;
}
