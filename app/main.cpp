// The rocket viewer: opens a 640 x 480 OpenGL window, loads the rocket
// textures and draws the scene at most 50 times a second until Escape is
// pressed or the window is closed. P saves the view as "test.bmp".

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "frame_pacing.h"
#include "graphics_util.h"
#include "rocket_scene.h"
#include "sdl_video_start.h"

namespace {

constexpr Uint32 WINDOW_WIDTH = 640;
constexpr Uint32 WINDOW_HEIGHT = 480;
constexpr int COLOUR_DEPTH = 32;
constexpr GLdouble FIELD_OF_VIEW_DEG = 70;
constexpr GLdouble NEAR_PLANE = 1;
constexpr GLdouble FAR_PLANE = 1000;
constexpr const char *WINDOW_TITLE = "SDL GL Application";
constexpr const char *CAPTURE_FILE = "test.bmp";

[[noreturn]] void fail_start(const char *step) {
  std::fprintf(stderr, "rocket_viewer: %s failed: %s\n", step, SDL_GetError());
  std::exit(1);
}

void set_up_gl() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(FIELD_OF_VIEW_DEG, double(WINDOW_WIDTH) / double(WINDOW_HEIGHT), NEAR_PLANE,
                 FAR_PLANE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
}

// A missing or unreadable image leaves 0 in its slot: that section is drawn
// untextured.
void load_rocket_textures() {
  top_texture = texture_from_image("rocket_top.jpg", true);
  middle_texture = texture_from_image("rocket_middle.jpg", true);
  bottom_texture = texture_from_image("rocket_bottom.jpg", true);
  motor_texture = texture_from_image("rocket_motor.jpg", true);
}

// Drains the event queue. Escape and closing the window end the process at
// once; P saves a capture. The test is on the key symbol, so modifiers do not
// matter.
void handle_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) std::exit(0);
        if (event.key.keysym.sym == SDLK_p) capture_viewport_to_bmp(CAPTURE_FILE);
        break;
      case SDL_QUIT:
        std::exit(0);
      default:
        break;
    }
  }
}

}  // namespace

int main(int, char **) {
  if (!sdl_video_start::start_sdl_video()) fail_start("SDL_Init(SDL_INIT_VIDEO)");
  std::atexit(SDL_Quit);
  SDL_WM_SetCaption(WINDOW_TITLE, nullptr);
  if (!SDL_SetVideoMode(WINDOW_WIDTH, WINDOW_HEIGHT, COLOUR_DEPTH, SDL_OPENGL))
    fail_start("SDL_SetVideoMode (OpenGL window)");

  set_up_gl();
  load_rocket_textures();

  for (;;) {
    handle_events();
    // Only drawing and presenting count against the frame period.
    const Uint32 frame_start = SDL_GetTicks();
    draw_scene();
    const Uint32 delay = frame_delay_ms(frame_start, SDL_GetTicks());
    if (delay > 0) SDL_Delay(delay);
  }
}
