// A read-only SDL stream over bytes in memory that notes how often it is
// closed and whether a read ever asked for bytes past its end: what a
// reader of streams may not do, made visible.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

namespace gut {

struct WatchedStream {
  std::string bytes;
  std::size_t at = 0;
  int closes = 0;
  bool asked_past_end = false;
  int count_shift = 0;  // added to every count a read reports: a stream that lies
};

// A stream over `w.bytes` from its start (`w.at`); closing it frees the
// SDL_RWops and counts in `w.closes`, which must outlive it. NULL when SDL
// cannot make one.
SDL_RWops *watched_stream(WatchedStream &w);

}  // namespace gut
