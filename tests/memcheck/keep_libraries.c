/*
 * LD_PRELOAD shim for the memcheck and sanitizer runs: dlclose does nothing.
 *
 * SDL_Quit, run at exit, unloads the OpenGL driver before valgrind looks for
 * leaks; the driver's frames would then show as "???", which no suppression
 * can name. With the libraries left mapped, every frame has its object and
 * function, and tests/valgrind.supp can tell the system libraries' leaks from
 * this project's.
 *
 * With KEEP_LIBRARIES_HERE_ONLY set, the preload is for the process it was
 * given to: once loaded, the shim takes LD_PRELOAD and that variable out of
 * the environment, so that the programs this one starts (helpers such as a
 * sandbox launcher) get neither the shim nor the sanitizer runtime preloaded
 * before it. Not asked for under valgrind: taking its LD_PRELOAD out there
 * left the GL driver's frames unnamed again in the leak report.
 */
#define _GNU_SOURCE
#include <stdlib.h>

__attribute__((constructor)) static void forget_preload(void) {
  if (!getenv("KEEP_LIBRARIES_HERE_ONLY")) return;
  unsetenv("LD_PRELOAD");
  unsetenv("KEEP_LIBRARIES_HERE_ONLY");
}

int dlclose(void *handle) {
  (void)handle;
  return 0;
}
