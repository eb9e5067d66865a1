// The text_label example as a user runs it: its window on an X server of the
// test's own, P pressed through xdotool, and its PNG capture holding the text
// SDL_ttf renders, upright, in its colours, blended over the background at
// the place the example draws it.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "end_to_end.h"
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
