// A straightforward loop of the viewer's frame: the same window, projection
// and textures, then forever: drain the events, draw the scene, sleep what is
// left of 20 ms. The viewer benchmark measures it beside the viewer, as the
// yardstick of the viewer's frame rate and CPU share.
// Run it where the four rocket images are; SDL_QUIT (window close, SIGTERM)
// ends it.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include "graphics_util.h"
#include "rocket_scene.h"

namespace {
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr Uint32 PERIOD_MS = 20;
constexpr int ATTEMPTS = 20;  // X connections are refused now and then
}  // namespace

int main(int, char **) {
  bool started = false;
  for (int attempt = 0; attempt < ATTEMPTS && !started; ++attempt) {
    if (attempt > 0) SDL_Delay(50);
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) return 1;
  SDL_WM_SetCaption("SDL GL Application", nullptr);
  if (!SDL_SetVideoMode(WIDTH, HEIGHT, 32, SDL_OPENGL)) {
    SDL_Quit();
    return 1;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(70, double(WIDTH) / HEIGHT, 1, 1000);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  top_texture = texture_from_image("rocket_top.jpg", true);
  middle_texture = texture_from_image("rocket_middle.jpg", true);
  bottom_texture = texture_from_image("rocket_bottom.jpg", true);
  motor_texture = texture_from_image("rocket_motor.jpg", true);

  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) {
        SDL_Quit();
        return 0;
      }
    const Uint32 start = SDL_GetTicks();
    draw_scene();
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent < PERIOD_MS) SDL_Delay(PERIOD_MS - spent);
  }
}
