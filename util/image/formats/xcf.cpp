// XCF files, known by SDL_image 1.2's signature and every one refused by the
// check here, so that its decoder (IMG_LoadXCF_RW) is never handed one.
//
// Gives: no picture. Refuses: every file (xcf_check says why).
#include <SDL_image.h>

#include <string>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

bool xcf_signature(const unsigned char *head, std::size_t size, const char *) {
  return sdl_image_says(IMG_isXCF, head, size);
}

// SDL_image's XCF decoder reads each tile's run-length stream without
// looking where the tile's data ends or how many bytes the tile holds, and
// looks indexed pixels up in the colour map unchecked: a damaged tile makes
// it read and write outside its buffers. Proving a file safe would mean
// walking every layer, level and tile stream, which is the decoder itself.
std::string xcf_check(const unsigned char *bytes, std::size_t size) {
  (void)bytes, (void)size;
  return "XCF files are not read (SDL_image 1.2's XCF decoder reads and writes outside its "
         "buffers on damaged tiles)";
}

unsigned long long xcf_size_limit(const unsigned char *head, std::size_t size) {
  (void)head, (void)size;
  return 0;
}

}  // namespace gu
