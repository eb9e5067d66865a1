// spinning_tripod: the graphics_util library in one small program.
//
// Draws the axis tripod (x red, y green, z blue) over a grey floor grid,
// turning slowly, with a custom mouse cursor compiled in from arrow.png.
//
//   F       full screen in the largest mode, and back to the window
//   P       save the view as capture.bmp in the working directory
//   Escape  quit (closing the window quits too)

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cstdio>

#include "arrow.h"  // extern const char *arrow[]: made from arrow.png at build time
#include "graphics_util.h"
#include "sdl_video_start.h"

namespace {

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr const char *CAPTURE_FILE = "capture.bmp";
constexpr Uint32 FRAME_PERIOD_MS = 20;   // at most 50 frames a second
constexpr double DEGREES_PER_MS = 0.03;  // one turn in 12 seconds
constexpr double TRIPOD_SCALE = 1.8;
constexpr float FLOOR_Y = -0.02f;

// Sets up the projection and the fixed GL state for a surface of this size.
// Needed after every SDL_SetVideoMode: SDL 1.2 may give a new GL context.
void set_up_gl(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(width) / double(height), 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glClearColor(0.12f, 0.12f, 0.12f, 1.0f);
  glEnable(GL_DEPTH_TEST);
}

// A grey grid just below the floor (y = 0), for a sense of the turning; below,
// so that the x and z axes are drawn over it.
void draw_floor() {
  glColor3f(0.4f, 0.4f, 0.4f);
  glBegin(GL_LINES);
  for (int i = -4; i <= 4; ++i) {
    glVertex3f(i * 0.5f, FLOOR_Y, -2.0f);
    glVertex3f(i * 0.5f, FLOOR_Y, 2.0f);
    glVertex3f(-2.0f, FLOOR_Y, i * 0.5f);
    glVertex3f(2.0f, FLOOR_Y, i * 0.5f);
  }
  glEnd();
}

// Draws one frame. A capture is taken from the finished frame before it is
// shown: after SDL_GL_SwapBuffers the back buffer's content is undefined.
void draw_frame(Uint32 now_ms, bool save_capture) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  gluLookAt(4.0, 2.5, 5.0, 0.0, 0.5, 0.0, 0.0, 1.0, 0.0);
  glRotated(now_ms * DEGREES_PER_MS, 0.0, 1.0, 0.0);
  draw_floor();
  draw_axis_tripod(TRIPOD_SCALE);  // leaves the GL state as it found it
  if (save_capture && capture_viewport_to_bmp(CAPTURE_FILE) != 0)
    std::fprintf(stderr, "spinning_tripod: %s\n", SDL_GetError());
  SDL_GL_SwapBuffers();
}

bool open_window() {
  if (!SDL_SetVideoMode(WINDOW_WIDTH, WINDOW_HEIGHT, 0, SDL_OPENGL)) return false;
  set_up_gl(WINDOW_WIDTH, WINDOW_HEIGHT);
  return true;
}

// F: from the window to the largest full-screen mode, or back. Returns false
// if no video surface is left.
bool toggle_full_screen(bool *full_screen) {
  if (*full_screen) {
    *full_screen = false;
    return open_window();
  }
  Uint32 width = 0;
  Uint32 height = 0;
  if (enter_largest_fullscreen(&width, &height) != 0) {
    std::fprintf(stderr, "spinning_tripod: %s\n", SDL_GetError());
    return open_window();  // the failed switch may have closed the window
  }
  if (width == 0) return true;  // SDL listed no modes: nothing changed
  *full_screen = true;
  set_up_gl(int(width), int(height));
  return true;
}

}  // namespace

int main(int, char **) {
  // Chooses a driver that can show an OpenGL window when the user named none,
  // and retries a start that the X server refused.
  if (!sdl_video_start::start_sdl_video()) {
    std::fprintf(stderr, "spinning_tripod: SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_WM_SetCaption("graphics_util example", nullptr);
  if (!open_window()) {
    std::fprintf(stderr, "spinning_tripod: cannot open the window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  // The cursor text was compiled in; turn it into an SDL cursor.
  SDL_Cursor *cursor = cursor_from_source_lines(arrow);
  if (cursor) {
    SDL_SetCursor(cursor);
  } else {
    std::fprintf(stderr, "spinning_tripod: no custom cursor: %s\n", SDL_GetError());
  }

  bool full_screen = false;
  bool running = true;
  while (running) {
    bool save_capture = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = false;
      if (event.type != SDL_KEYDOWN) continue;
      switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
          running = false;
          break;
        case SDLK_f:
          if (!toggle_full_screen(&full_screen)) {
            std::fprintf(stderr, "spinning_tripod: no window left: %s\n", SDL_GetError());
            running = false;
          }
          break;
        case SDLK_p:
          save_capture = true;  // of the next frame, once it is drawn
          break;
        default:
          break;
      }
    }

    // Draw, then sleep for what is left of the frame period.
    const Uint32 frame_start = SDL_GetTicks();
    draw_frame(frame_start, save_capture);
    const Uint32 spent = SDL_GetTicks() - frame_start;
    if (spent < FRAME_PERIOD_MS) SDL_Delay(FRAME_PERIOD_MS - spent);
  }

  if (cursor) SDL_FreeCursor(cursor);
  SDL_Quit();
  return 0;
}
