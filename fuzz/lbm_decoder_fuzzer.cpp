// Arbitrary bytes -> lbm_decode, whole and cut at lbm_size_limit.
#include "decoder_check.h"
#include "image/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::check_decoder(gu::lbm_decode, gu::lbm_size_limit, data, size);
  return 0;
}
