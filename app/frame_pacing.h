// Frame pacing of the viewer's loop: how long to sleep after a frame.
#pragma once

#include <SDL.h>

// Target length of one loop turn in milliseconds: at most 50 frames a second.
constexpr Uint32 FRAME_PERIOD_MS = 20;

// Milliseconds to sleep after a frame drawn from `frame_start` to `now` (both
// SDL_GetTicks values): what is left of the frame period, or 0 when the frame
// took the whole period or more. Unsigned arithmetic, so a tick count that
// wraps past 2^32 between the two readings still gives the right time spent.
constexpr Uint32 frame_delay_ms(Uint32 frame_start, Uint32 now) {
  const Uint32 spent = now - frame_start;
  return spent < FRAME_PERIOD_MS ? FRAME_PERIOD_MS - spent : 0;
}
