/*
 * LD_PRELOAD shim for the memcheck and sanitizer runs: dlclose does nothing.
 *
 * SDL_Quit, run at exit, unloads the OpenGL driver before valgrind looks for
 * leaks; the driver's frames would then show as "???", which no suppression
 * can name. With the libraries left mapped, every frame has its object and
 * function, and tests/valgrind.supp can tell the system libraries' leaks from
 * this project's.
 *
 * The preload is for the process it was given to: once loaded, the shim takes
 * LD_PRELOAD out of the environment, so that the programs this one starts
 * (helpers such as a sandbox launcher) get neither the shim nor the sanitizer
 * runtime preloaded before it.
 */
#define _GNU_SOURCE
#include <stdlib.h>

__attribute__((constructor)) static void forget_preload(void) {
  unsetenv("LD_PRELOAD");
}

int dlclose(void *handle) {
  (void)handle;
  return 0;
}
