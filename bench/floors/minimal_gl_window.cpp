// The smallest SDL OpenGL window program: opens a 640 x 480 OpenGL window,
// clears it, presents that frame, and then only waits for SDL_QUIT. The
// start-up benchmark compares the viewer's time to its first frame with this.
#include <GL/gl.h>
#include <SDL.h>

namespace {
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int ATTEMPTS = 20;  // X connections are refused now and then
}  // namespace

int main(int, char **) {
  bool started = false;
  for (int attempt = 0; attempt < ATTEMPTS && !started; ++attempt) {
    if (attempt > 0) SDL_Delay(50);
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) return 1;
  if (!SDL_SetVideoMode(WIDTH, HEIGHT, 32, SDL_OPENGL)) {
    SDL_Quit();
    return 1;
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapBuffers();
  SDL_Event event;
  while (SDL_WaitEvent(&event))
    if (event.type == SDL_QUIT) break;
  SDL_Quit();
  return 0;
}
