/*
 * The record the swap_counter shim (swap_counter.c, loaded with LD_PRELOAD)
 * keeps of the frames a program presents, in a file mapped shared, so that
 * another process reads it at any time without touching the program: the
 * benchmarks (frame rate, time to the first frame) and scripts/soak (frame
 * rate and pacing, with od).
 *
 * Layout, native byte order: the count of SDL_GL_SwapBuffers calls that
 * returned at offset 0, then a ring of SWAP_RING_SLOTS times: the
 * CLOCK_MONOTONIC time in nanoseconds at which swap number k (from 0)
 * returned is at offset 8 * (1 + k % SWAP_RING_SLOTS). The count is stored
 * after the time of its swap, with release order: a reader that loads the
 * count with acquire order finds the times of the swaps it counts.
 */
#ifndef GU_SWAP_RECORD_H
#define GU_SWAP_RECORD_H

#include <stdint.h>

/* The environment variable naming the record's file for the shim. The shim
 * makes the file if it is missing and grows it to the record's size; a file
 * that is already as long is used as it is (the benchmark maps it, zeroed,
 * before the program starts). */
#define SWAP_RECORD_ENV "SWAP_COUNTER_FILE"

enum { SWAP_RING_SLOTS = 32768 };

struct swap_record {
  uint64_t swaps;
  uint64_t times_ns[SWAP_RING_SLOTS];
};

#endif
