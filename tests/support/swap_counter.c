/*
 * LD_PRELOAD shim: counts the frames a program presents, and notes when,
 * from outside the program and without changing it.
 *
 * Wraps SDL_GL_SwapBuffers. Each call first goes to SDL's own function; then
 * the shim notes the time and counts the swap in the record of
 * swap_record.h, in the file named by SWAP_COUNTER_FILE, mapped shared when
 * the shim is loaded. Without SWAP_COUNTER_FILE, or if the file cannot be
 * mapped, calls are only passed on. Used by scripts/soak and the benchmarks.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "swap_record.h"

static struct swap_record *record;
static void (*real_swap)(void);

__attribute__((constructor)) static void map_record(void) {
  const char *path = getenv(SWAP_RECORD_ENV);
  if (!path) return;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat status;
  /* Grown, never cut: a reader may have the file mapped already. */
  if (fstat(fd, &status) == 0 &&
      (status.st_size >= (off_t)sizeof *record || ftruncate(fd, sizeof *record) == 0)) {
    void *map = mmap(NULL, sizeof *record, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) record = map;
  }
  close(fd); /* the mapping keeps the file; the program keeps no extra descriptor */
}

__attribute__((visibility("default"))) void SDL_GL_SwapBuffers(void) {
  /* POSIX's way to turn dlsym's object pointer into a function pointer. */
  if (!real_swap) *(void **)&real_swap = dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
  if (real_swap) real_swap();
  if (!record) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t n = record->swaps;
  __atomic_store_n(&record->times_ns[n % SWAP_RING_SLOTS],
                   (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec, __ATOMIC_RELAXED);
  __atomic_store_n(&record->swaps, n + 1, __ATOMIC_RELEASE);
}
