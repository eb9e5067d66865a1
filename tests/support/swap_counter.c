/*
 * LD_PRELOAD shim for the soak run: counts the frames a program presents and
 * notes when.
 *
 * Wraps SDL_GL_SwapBuffers. Each call first goes to SDL's own function; then
 * the shim adds one to a 64-bit counter and stores the CLOCK_MONOTONIC time in
 * nanoseconds in a ring of SWAP_RING_SLOTS 64-bit slots (slot count % slots),
 * both in the file named by SWAP_COUNTER_FILE, mapped shared. Another process
 * can read them at any time without touching the program: the counter at
 * offset 0, slot k at offset 8 * (k + 1), native byte order. Without
 * SWAP_COUNTER_FILE, or if the file cannot be mapped, calls are only passed
 * on.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

enum { SWAP_RING_SLOTS = 32768 };

static volatile uint64_t *shared; /* [0] count, [1 + k] time of swap number k (mod slots) */
static void (*real_swap)(void);

static void set_up(void) {
  /* POSIX's way to turn dlsym's object pointer into a function pointer. */
  *(void **)&real_swap = dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
  const char *path = getenv("SWAP_COUNTER_FILE");
  if (!path) return;
  const size_t bytes = sizeof(uint64_t) * (1 + SWAP_RING_SLOTS);
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, (off_t)bytes) == 0) {
    void *map = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) shared = (volatile uint64_t *)map;
  }
  close(fd); /* the mapping keeps the file; the program keeps no extra descriptor */
}

void SDL_GL_SwapBuffers(void) {
  if (!real_swap) set_up();
  if (real_swap) real_swap();
  if (!shared) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t n = shared[0];
  shared[1 + n % SWAP_RING_SLOTS] = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
  __atomic_store_n(&shared[0], n + 1, __ATOMIC_RELEASE);
}
