/*
 * An SDL_RWops is built here from four callbacks and a small heap record. file_like_stream hangs
 * the record on hidden.unknown.data1, seek and read share its position through stream_of, and
 * close frees record and SDL_RWops but not the borrowed bytes.
 */
#include "image/file_like_stream.h"

#include <cstring>
#include <new>

namespace {

struct Stream {
  const unsigned char *bytes;
  long long size;
  long long at;
  bool forward_only;
  bool lost = false;  // forward_only: a seek back failed, nothing more is read
};

Stream &stream_of(SDL_RWops *rw) {
  return *static_cast<Stream *>(rw->hidden.unknown.data1);
}

int seek(SDL_RWops *rw, int offset, int whence) {
  Stream &s = stream_of(rw);
  const long long base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s.at : s.size;
  // Summed in 64 bits, so a large offset cannot overflow before the range check below.
  const long long to = base + offset;
  // Only RW_SEEK_CUR is tested: RW_SEEK_SET may still go back, but does not clear lost.
  if (s.forward_only && whence == RW_SEEK_CUR && to < s.at) {
    // A chunk walk that asks for this has lost its place in the file.
    s.lost = true;
    SDL_SetError("seek back in a chunk walk");
    return -1;
  }
  if (to < 0 || to > 0x7FFFFFFF) {
    SDL_SetError("seek outside the file");
    return -1;
  }
  s.at = to;
  return int(to);
}

int read(SDL_RWops *rw, void *to, int size, int count) {
  Stream &s = stream_of(rw);
  if (size <= 0 || count <= 0 || s.at >= s.size || s.lost) return 0;
  // Whole items only: with 10 bytes left and size 4, 2 items are copied and 2 bytes stay unread.
  const long long whole = (s.size - s.at) / size;
  const int items = whole < count ? int(whole) : count;
  std::memcpy(to, s.bytes + s.at, std::size_t(items) * std::size_t(size));
  s.at += (long long)(items)*size;
  return items;
}

int write(SDL_RWops *, const void *, int, int) {
  SDL_SetError("the stream is read-only");
  return -1;
}

int close(SDL_RWops *rw) {
  // The record goes first, as it is reached through rw.
  delete &stream_of(rw);
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

namespace gu {

SDL_RWops *file_like_stream(const unsigned char *bytes, std::size_t size, bool forward_only) {
  if (size > 0x7FFFFFFF) {
    SDL_SetError("file too large");
    return nullptr;
  }
  Stream *stream = new (std::nothrow) Stream{bytes, (long long)(size), 0, forward_only};
  SDL_RWops *rw = stream ? SDL_AllocRW() : nullptr;
  // Either allocation may have failed; deleting a null stream does nothing.
  if (!rw) {
    delete stream;
    SDL_OutOfMemory();
    return nullptr;
  }
  rw->seek = seek;
  rw->read = read;
  rw->write = write;
  rw->close = close;
  rw->hidden.unknown.data1 = stream;
  return rw;
}

}  // namespace gu
