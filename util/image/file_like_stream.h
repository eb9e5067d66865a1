// Bytes held in memory read through an SDL_RWops that behaves as a file's
// does. Internal to the library; not installed.
#pragma once

#include <SDL.h>

#include <cstddef>

namespace gu {

// A read-only stream over `size` bytes at `bytes` (which must outlive it),
// freed by SDL_RWclose. Unlike SDL_RWFromConstMem's, a seek before the start
// fails (-1, the position kept), as a file's does; a seek past the end is
// allowed and reads there give nothing. SDL_image's decoders seek by what a
// damaged file says: on a memory stream that clamps, a chunk walk that keeps
// seeking back to the start reads the same bytes for ever, where on a file
// its reads soon fail. With `forward_only`, a seek back from where the
// stream stands fails too, and every read after it gives nothing: for a
// decoder that walks chunks by their lengths, where a length read as
// negative would send the walk round a loop inside the file, or on through
// bytes that are no chunk headers. NULL (SDL's error set) when out of memory.
SDL_RWops *file_like_stream(const unsigned char *bytes, std::size_t size,
                            bool forward_only = false);

}  // namespace gu
