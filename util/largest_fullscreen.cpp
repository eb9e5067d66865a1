#include "graphics_util.h"

namespace {

constexpr Uint32 FULLSCREEN_GL = SDL_FULLSCREEN | SDL_OPENGL;

// SDL_ListModes' answer when every size is accepted.
SDL_Rect **const ANY_SIZE = reinterpret_cast<SDL_Rect **>(-1);

}  // namespace

int enter_largest_fullscreen(Uint32 *width_out, Uint32 *height_out) {
  // SDL_ListModes reads the video device unchecked.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_SetError("enter_largest_fullscreen: SDL video is not initialised");
    return -1;
  }
  SDL_Rect **modes = SDL_ListModes(nullptr, FULLSCREEN_GL);
  if (modes == nullptr || modes == ANY_SIZE || modes[0] == nullptr) return 0;

  // SDL lists the largest mode first.
  const SDL_Rect &largest = *modes[0];
  if (width_out) *width_out = largest.w;
  if (height_out) *height_out = largest.h;

  const SDL_VideoInfo *info = SDL_GetVideoInfo();
  if (info == nullptr || info->vfmt == nullptr) {
    SDL_SetError("enter_largest_fullscreen: SDL gives no video information");
    return -1;
  }
  const int depth = info->vfmt->BitsPerPixel;

  if (SDL_SetVideoMode(largest.w, largest.h, depth, FULLSCREEN_GL) == nullptr) {
    // Keep SDL's own reason and say which mode it was.
    SDL_SetError("enter_largest_fullscreen: cannot set %dx%d at %d bits: %s", int(largest.w),
                 int(largest.h), depth, SDL_GetError());
    return -1;
  }
  return 0;
}
