// The record the swap_counter shim keeps in a shared file: how many frames
// the program presented and when (CLOCK_MONOTONIC, nanoseconds), so that
// another process can read its frame rate and its time to the first frame.
#pragma once

#include <cstdint>

struct SwapRecord {
  std::uint64_t swaps;          // SDL_GL_SwapBuffers calls that returned
  std::int64_t first_swap_ns;   // when the first one returned, 0 before
  std::int64_t latest_swap_ns;  // when the latest one returned, 0 before
};

// Environment variable naming the record's file for the shim. The file must
// exist and hold at least sizeof(SwapRecord) bytes.
constexpr const char *SWAP_RECORD_ENV = "GU_SWAP_RECORD";
