// SDL_ttf's three kinds of surface through texture_from_surface, each held to
// texture_from_image of a file of the same pixels; then the text_label
// example as a user runs it: its window on an X server of the test's own, P
// pressed through xdotool, and its PNG capture holding the text SDL_ttf
// renders, upright, in its colours, blended over the background at the place
// the example draws it.

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "end_to_end.h"
#include "graphics_util.h"
#include "test_support.h"

#ifndef TEXT_LABEL_PATH
#error "TEXT_LABEL_PATH must name the built example"
#endif
#ifndef TEXT_LABEL_FONT
#error "TEXT_LABEL_FONT must name the example's font"
#endif

namespace {

// What the example draws, as its source says.
constexpr int TEXT_X = 40, TEXT_Y = 60;
constexpr int FONT_POINTS = 32;
constexpr SDL_Color TEXT_COLOUR = {255, 196, 40, 0};
constexpr const char *TEXT = "Hello from SDL_ttf";

// The line as SDL_ttf renders it here: 32-bit ARGB, the glyphs in alpha.
gut::Image rendered_text() {
  gut::Image image;
  if (TTF_Init() != 0) {
    ADD_FAILURE() << "TTF_Init: " << TTF_GetError();
    return image;
  }
  if (TTF_Font *font = TTF_OpenFont(TEXT_LABEL_FONT, FONT_POINTS)) {
    if (SDL_Surface *s = TTF_RenderUTF8_Blended(font, TEXT, TEXT_COLOUR)) {
      image = gut::image_from_surface(s);
      SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
  }
  TTF_Quit();
  EXPECT_GT(image.width, 0) << TTF_GetError();
  return image;
}

// Solid (8-bit, colour key on index 0), Shaded (8-bit, no key) and Blended
// (32-bit ARGB): each surface's texels are those of an RGBA PNG of what the
// surface shows (palette colours opaque, keyed pixels transparent black,
// Blended's alpha kept) through texture_from_image, and the surface is
// unchanged.
TEST(TextLabel, EachKindOfSdlTtfSurfaceGivesTheTextureOfItsPixels) {
  ASSERT_NE(gut::open_gl_window(32, 32), nullptr);
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  TTF_Font *font = TTF_OpenFont(TEXT_LABEL_FONT, 20);
  ASSERT_NE(font, nullptr) << TTF_GetError();
  const SDL_Color background = {20, 40, 60, 0};
  struct Kind {
    const char *name;
    SDL_Surface *surface;
  } kinds[] = {
      {"solid", TTF_RenderUTF8_Solid(font, "Solid text", TEXT_COLOUR)},
      {"shaded", TTF_RenderUTF8_Shaded(font, "Shaded text", TEXT_COLOUR, background)},
      {"blended", TTF_RenderUTF8_Blended(font, "Blended text", TEXT_COLOUR)},
  };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.surface, nullptr) << TTF_GetError();
    SDL_Surface *s = k.surface;
    gut::Image shown = gut::image_from_surface(s);
    const bool keyed = (s->flags & SDL_SRCCOLORKEY) != 0;
    ASSERT_EQ(SDL_LockSurface(s), 0);
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        gut::Rgba &p = shown.at(x, y);
        if (s->format->palette) {
          const Uint8 index = static_cast<const Uint8 *>(s->pixels)[y * s->pitch + x];
          p.a = 255;
          if (keyed && index == s->format->colorkey) p = gut::Rgba{0, 0, 0, 0};
        }
      }
    const std::string before(static_cast<const char *>(s->pixels), std::size_t(s->pitch) * s->h);
    SDL_UnlockSurface(s);
    const std::string path = gut::scratch_path(std::string(k.name) + ".png");
    gut::write_png_rgba(path, shown);
    const GLuint expected = texture_from_image(path.c_str(), false);
    const GLuint actual = texture_from_surface(s, false);
    ASSERT_NE(actual, 0u) << SDL_GetError();
    EXPECT_TRUE(
        gut::images_match(gut::texture_level(expected), gut::texture_level(actual), 0, k.name));
    ASSERT_EQ(SDL_LockSurface(s), 0);
    EXPECT_TRUE(before ==
                std::string(static_cast<const char *>(s->pixels), std::size_t(s->pitch) * s->h))
        << "the surface's pixels changed";
    SDL_UnlockSurface(s);
    const GLuint names[] = {expected, actual};
    glDeleteTextures(2, names);
    SDL_FreeSurface(s);
  }
  TTF_CloseFont(font);
  TTF_Quit();
}

TEST(TextLabel, CaptureShowsTheRenderedTextUprightInItsColours) {
  const gut::Image text = rendered_text();
  ASSERT_GT(text.width, 0);
  int inked = 0;
  for (const gut::Rgba &p : text.pixels) inked += p.a == 255;
  ASSERT_GT(inked, 100) << "SDL_ttf drew almost nothing";

  gut::PrivateX x;
  ASSERT_NO_FATAL_FAILURE(gut::start_private_x(x, "1024x768x24"));
  const std::string dir = gut::scratch_dir();
  gut::Process example;
  const gut::XWindowId window = gut::start_program(x, example, {TEXT_LABEL_PATH}, dir);
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(gut::wait_for_new_frames(x, window, 2));
  const gut::Image view = gut::press_and_wait_for_image(example, "p", dir + "/capture.png");
  ASSERT_EQ(view.width, 640);
  ASSERT_EQ(view.height, 480);

  // Each pixel of the text's rectangle is the text's colour blended over the
  // background by the glyph's alpha (within rounding); around it, background.
  const gut::Rgba background = view.at(0, 0);
  gut::Image expected = gut::Image(text.width + 8, text.height + 8, background);
  for (int y = 0; y < text.height; ++y)
    for (int x_ = 0; x_ < text.width; ++x_) {
      const gut::Rgba t = text.at(x_, y);
      const auto blend = [&](int c, int b) {
        return std::uint8_t(std::lround((c * t.a + b * (255 - t.a)) / 255.0));
      };
      expected.at(x_ + 4, y + 4) = gut::Rgba{blend(t.r, background.r), blend(t.g, background.g),
                                             blend(t.b, background.b), 255};
    }
  gut::Image shown(expected.width, expected.height);
  for (int y = 0; y < shown.height; ++y)
    for (int x_ = 0; x_ < shown.width; ++x_)
      shown.at(x_, y) = view.at(TEXT_X - 4 + x_, TEXT_Y - 4 + y);
  EXPECT_TRUE(gut::images_match(expected, shown, 2, "text_label"));

  ASSERT_NO_FATAL_FAILURE(gut::press_keys("Escape"));
  EXPECT_EQ(gut::wait_for_exit(example), 0);
  EXPECT_EQ(example.stderr_text(), "");
}

}  // namespace
