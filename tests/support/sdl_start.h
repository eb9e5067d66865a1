// Starting SDL video in test and fuzz programs, with no GoogleTest in it, so
// that the libFuzzer targets use the same start as the tests.
#pragma once

#include <SDL.h>

#include <cstdlib>

namespace gut {

// When its X connection is refused, SDL falls back to another video driver
// (a terminal one, which draws on the terminal and has no OpenGL). With a
// display named and no driver asked for, ask for x11 alone, so that a refused
// connection is an SDL_Init failure that can be retried.
inline void prefer_x11_driver() {
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  const char *display = std::getenv("DISPLAY");
  if ((asked && asked[0]) || !display || !display[0]) return;
  setenv("SDL_VIDEODRIVER", "x11", 1);
}

// SDL_Init(SDL_INIT_VIDEO), retried for about a second: an X connection
// opened right after SDL's probe connection is closed is refused now and then.
// Returns false (SDL_GetError() says why) only when every attempt failed.
inline bool init_sdl_video() {
  prefer_x11_driver();
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    SDL_Delay(50);
  }
  return false;
}

}  // namespace gut
