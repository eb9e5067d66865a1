/*
 * Hooks SDL_RWops callbacks up to a caller-owned WatchedStream through data1, so reads, seeks and
 * closes leave their traces where a test can inspect them.
 */
#include "watched_stream.h"

#include <algorithm>
#include <cstring>

namespace gut {

namespace {

WatchedStream &watched(SDL_RWops *rw) {
  return *static_cast<WatchedStream *>(rw->hidden.unknown.data1);
}

int watched_seek(SDL_RWops *rw, int offset, int whence) {
  WatchedStream &w = watched(rw);
  const long base = whence == RW_SEEK_SET   ? 0
                    : whence == RW_SEEK_CUR ? long(w.at)
                                            : long(w.bytes.size());
  const long to = base + offset;
  // Landing exactly on the end is allowed; refusing anything beyond keeps `at` within the size, so
  // the subtraction in watched_read cannot wrap.
  if (to < 0 || to > long(w.bytes.size())) {
    SDL_SetError("seek out of the stream");
    return -1;
  }
  w.at = std::size_t(to);
  return int(to);
}

int watched_read(SDL_RWops *rw, void *to, int size, int count) {
  WatchedStream &w = watched(rw);
  const std::size_t asked = std::size_t(size) * std::size_t(count);
  if (w.at + asked > w.bytes.size()) w.asked_past_end = true;
  // Whole items only: with 6 bytes left, two 4-byte items yield one, and `at` stops 2 bytes short
  // of the end.
  const std::size_t n = std::min(asked, w.bytes.size() - w.at) / std::size_t(size);
  std::memcpy(to, w.bytes.data() + w.at, n * std::size_t(size));
  w.at += n * std::size_t(size);
  return int(n) + w.count_shift;
}

int watched_write(SDL_RWops *, const void *, int, int) {
  return -1;
}

int watched_close(SDL_RWops *rw) {
  // Counted before the free, since the stream is reached through rw.
  watched(rw).closes++;
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

SDL_RWops *watched_stream(WatchedStream &w) {
  SDL_RWops *rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->seek = watched_seek;
  rw->read = watched_read;
  rw->write = watched_write;
  rw->close = watched_close;
  rw->hidden.unknown.data1 = &w;
  return rw;
}

}  // namespace gut
