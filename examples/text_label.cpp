// text_label: a line of text from SDL_ttf on an OpenGL window, through
// graphics_util's texture_from_surface.
//
// SDL_ttf renders the line into an SDL surface (TTF_RenderUTF8_Blended: 32-bit
// ARGB, the glyphs in the alpha channel); texture_from_surface makes it a
// texture the right way up and the right colours, and the text is drawn as
// one blended quad, pixel for pixel, in a projection of window pixels. A bar
// along the bottom edge grows and starts again, so that every frame differs.
//
//   P       save the view as capture.png in the working directory
//   Escape  quit (closing the window quits too)
//
// Usage: text_label [FONT.ttf [TEXT]]   (the font defaults to the one found at
// build time)

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "graphics_util.h"
#include "sdl_video_start.h"

#ifndef TEXT_LABEL_FONT
#error "TEXT_LABEL_FONT must name a TrueType font"
#endif

namespace {

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr const char *CAPTURE_FILE = "capture.png";
constexpr Uint32 FRAME_PERIOD_MS = 20;
constexpr Uint32 BAR_PERIOD_MS = 4000;
constexpr int FONT_POINTS = 32;
constexpr int TEXT_X = 40, TEXT_Y = 60;  // the text's top left, in window pixels
constexpr SDL_Color TEXT_COLOUR = {255, 196, 40, 0};

struct Label {
  GLuint texture = 0;
  int width = 0, height = 0;
};

// Renders `text` and makes it a texture. False with SDL's or SDL_ttf's
// message on stderr.
bool make_label(const char *font_path, const char *text, Label *label) {
  TTF_Font *font = TTF_OpenFont(font_path, FONT_POINTS);
  if (!font) {
    std::fprintf(stderr, "text_label: %s: %s\n", font_path, TTF_GetError());
    return false;
  }
  SDL_Surface *rendered = TTF_RenderUTF8_Blended(font, text, TEXT_COLOUR);
  TTF_CloseFont(font);
  if (!rendered) {
    std::fprintf(stderr, "text_label: cannot render the text: %s\n", TTF_GetError());
    return false;
  }
  // The texture is independent of the surface, which can go at once.
  label->texture = texture_from_surface(rendered, false);
  label->width = rendered->w;
  label->height = rendered->h;
  SDL_FreeSurface(rendered);
  if (label->texture == 0) {
    std::fprintf(stderr, "text_label: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

// Window pixels, origin at the top left, y down.
void set_up_gl() {
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, WINDOW_WIDTH, WINDOW_HEIGHT, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.1f, 0.15f, 0.2f, 1.0f);
}

// The label as a quad of its own size at (x, y): texture row 0 (t = 0) is the
// bottom row of the text, so the top edge takes t = 1.
void draw_label(const Label &label, int x, int y) {
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, label.texture);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex2i(x, y);
  glTexCoord2f(1, 1);
  glVertex2i(x + label.width, y);
  glTexCoord2f(1, 0);
  glVertex2i(x + label.width, y + label.height);
  glTexCoord2f(0, 0);
  glVertex2i(x, y + label.height);
  glEnd();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// The bar along the bottom: one turn every BAR_PERIOD_MS.
void draw_bar(Uint32 now_ms) {
  const int length = int(now_ms % BAR_PERIOD_MS * WINDOW_WIDTH / BAR_PERIOD_MS);
  glColor3f(0.3f, 0.5f, 0.7f);
  glRecti(0, WINDOW_HEIGHT - 6, length, WINDOW_HEIGHT);
}

void draw_frame(const Label &label, Uint32 now_ms, bool save_capture) {
  glClear(GL_COLOR_BUFFER_BIT);
  draw_label(label, TEXT_X, TEXT_Y);
  draw_bar(now_ms);
  if (save_capture && capture_viewport_to_png(CAPTURE_FILE) != 0)
    std::fprintf(stderr, "text_label: %s\n", SDL_GetError());
  SDL_GL_SwapBuffers();
}

}  // namespace

int main(int argc, char **argv) {
  const char *font_path = argc > 1 ? argv[1] : TEXT_LABEL_FONT;
  const char *text = argc > 2 ? argv[2] : "Hello from SDL_ttf";
  if (!sdl_video_start::start_sdl_video()) {
    std::fprintf(stderr, "text_label: SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_WM_SetCaption("graphics_util text", nullptr);
  if (!SDL_SetVideoMode(WINDOW_WIDTH, WINDOW_HEIGHT, 0, SDL_OPENGL)) {
    std::fprintf(stderr, "text_label: cannot open the window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "text_label: TTF_Init: %s\n", TTF_GetError());
    SDL_Quit();
    return 1;
  }
  set_up_gl();
  Label label;
  if (!make_label(font_path, text, &label)) {
    TTF_Quit();
    SDL_Quit();
    return 1;
  }

  bool running = true;
  while (running) {
    bool save_capture = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = false;
      if (event.type != SDL_KEYDOWN) continue;
      if (event.key.keysym.sym == SDLK_ESCAPE) running = false;
      if (event.key.keysym.sym == SDLK_p) save_capture = true;
    }
    const Uint32 frame_start = SDL_GetTicks();
    draw_frame(label, frame_start, save_capture);
    const Uint32 spent = SDL_GetTicks() - frame_start;
    if (spent < FRAME_PERIOD_MS) SDL_Delay(FRAME_PERIOD_MS - spent);
  }

  glDeleteTextures(1, &label.texture);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
