// LD_PRELOAD shim: wraps SDL_GL_SwapBuffers so that a benchmark can count the
// frames a program presents, from outside and without changing the program.
// The counts go to the file named by GU_SWAP_RECORD (see swap_record.h),
// mapped shared so the benchmark reads them while the program runs.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "swap_record.h"

namespace {

SwapRecord *record = nullptr;
using swap_function = void (*)();
swap_function real_swap = nullptr;

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

__attribute__((constructor)) void open_record() {
  const char *path = std::getenv(SWAP_RECORD_ENV);
  if (!path) return;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void *map = mmap(nullptr, sizeof(SwapRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map != MAP_FAILED) record = static_cast<SwapRecord *>(map);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapBuffers() {
  if (!real_swap)
    real_swap = reinterpret_cast<swap_function>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  if (real_swap) real_swap();
  if (!record) return;
  const std::int64_t t = now_ns();
  if (__atomic_load_n(&record->first_swap_ns, __ATOMIC_RELAXED) == 0)
    __atomic_store_n(&record->first_swap_ns, t, __ATOMIC_RELAXED);
  __atomic_store_n(&record->latest_swap_ns, t, __ATOMIC_RELAXED);
  __atomic_add_fetch(&record->swaps, 1, __ATOMIC_RELEASE);
}
