// Starting SDL video in test and fuzz programs, with no GoogleTest in it, so
// that the libFuzzer targets start as the tests do; both go through the
// programs' own start (sdl_video_start.h).
#pragma once

#include <SDL.h>

#include <cstdlib>

#include "sdl_video_start.h"

namespace gut {

// The tests drive their windows through X (xdotool, XTEST, Xlib): with a
// display named and no driver asked for, they ask for x11 alone, even where a
// Wayland compositor is named too.
inline void prefer_x11_driver() {
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  const char *display = std::getenv("DISPLAY");
  if ((asked && asked[0]) || !display || !display[0]) return;
  setenv("SDL_VIDEODRIVER", "x11", 1);
}

// SDL_Init(SDL_INIT_VIDEO) the way the programs start it: retried for about a
// second, a try counting only when video really started. Returns false
// (SDL_GetError() says why) only when every try failed.
inline bool init_sdl_video() {
  prefer_x11_driver();
  return sdl_video_start::start_sdl_video();
}

}  // namespace gut
