/*
 * LD_PRELOAD shim for the memcheck run: dlclose does nothing.
 *
 * SDL_Quit, run at exit, unloads the OpenGL driver before valgrind looks for
 * leaks; the driver's frames would then show as "???", which no suppression
 * can name. With the libraries left mapped, every frame has its object and
 * function, and tests/valgrind.supp can tell the system libraries' leaks from
 * this project's.
 */
int dlclose(void *handle) {
  (void)handle;
  return 0;
}
