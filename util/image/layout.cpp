/*
 * Lets a format recognise its files by SDL_image's own test, run on bytes in memory, and words the
 * refusal of unusable picture sizes.
 */
#include "image/layout.h"

namespace gu {

bool sdl_image_says(int (*is)(SDL_RWops *), const unsigned char *head, std::size_t size) {
  SDL_RWops *rw = SDL_RWFromConstMem(head, int(size));
  if (!rw) return false;
  const bool says = is(rw) != 0;
  // Frees the stream alone; the head's bytes stay the caller's.
  SDL_RWclose(rw);
  return says;
}

std::string surface_size_fault(const char *format, long long width, long long height) {
  // Tested while still signed: picture_fits would let 0 pass, and -1 cast to unsigned would be
  // refused as too large.
  if (width <= 0 || height <= 0)
    return std::string(format) + " file claims a picture of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels";
  if (!picture_fits(PictureBound::sdl_surface, (unsigned long long)width,
                    (unsigned long long)height))
    return std::string(format) + " picture of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels is larger than an SDL 1.2 surface can be (" +
           std::to_string(SURFACE_MAX_WIDTH) + " x " + std::to_string(SURFACE_MAX_HEIGHT) + ")";
  return "";
}

}  // namespace gu
