// enter_largest_fullscreen against a real X server whose screen the test run
// chose (tests/with_xvfb.sh sets GUT_XVFB_SCREEN=WxHxD), and against SDL's
// dummy driver, which accepts any size.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>

#include "graphics_util.h"
#include "test_support.h"

namespace {

constexpr Uint32 UNTOUCHED = 0xDEADBEEF;

struct Screen {
  int width = 0, height = 0, depth = 0;
};

// The screen the X server was started with, as tests/with_xvfb.sh passes it.
bool chosen_screen(Screen &screen) {
  const char *screen_text = std::getenv("GUT_XVFB_SCREEN");
  return screen_text &&
         std::sscanf(screen_text, "%dx%dx%d", &screen.width, &screen.height, &screen.depth) == 3;
}

// SDL video on the X server, with no window yet.
class FullScreen : public ::testing::Test {
 protected:
  Screen screen;
  int desktop_bpp = 0;

  void SetUp() override {
    ASSERT_TRUE(chosen_screen(screen))
        << "run under tests/with_xvfb.sh WxHxD -- (GUT_XVFB_SCREEN is not set)";
    ASSERT_TRUE(gut::init_sdl_video()) << SDL_GetError();
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    ASSERT_NE(info, nullptr);
    desktop_bpp = info->vfmt->BitsPerPixel;
  }
  void TearDown() override {
    gut::keep_loaded_libraries();  // most cases make their GL mode without open_gl_window
    SDL_Quit();
  }

  // The video surface is the whole screen, full screen, OpenGL, at the
  // desktop's depth, and its GL drawable covers it up to the far corner.
  void expect_whole_screen_surface() {
    SDL_Surface *surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, screen.width);
    EXPECT_EQ(surface->h, screen.height);
    EXPECT_TRUE(surface->flags & SDL_FULLSCREEN) << std::hex << surface->flags;
    EXPECT_TRUE(surface->flags & SDL_OPENGL) << std::hex << surface->flags;
    EXPECT_EQ(surface->format->BitsPerPixel, desktop_bpp);

    // When an existing GL window is resized, llvmpipe keeps the drawable's
    // old size until the next buffer swap: present one frame first.
    SDL_GL_SwapBuffers();
    glViewport(0, 0, screen.width, screen.height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const auto &corner : {std::pair{0, 0}, std::pair{screen.width - 1, screen.height - 1}}) {
      const gut::Rgba p = gut::read_gl_pixels(corner.first, corner.second, 1, 1).at(0, 0);
      EXPECT_TRUE(gut::near(p, gut::RED, 8))
          << "pixel (" << corner.first << ", " << corner.second << ") is " << p;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
};

TEST_F(FullScreen, SwitchesAWindowToTheWholeScreenAndReportsItsSize) {
  ASSERT_NE(gut::open_gl_window(320, 240), nullptr);
  Uint32 width = UNTOUCHED, height = UNTOUCHED;
  ASSERT_EQ(enter_largest_fullscreen(&width, &height), 0) << SDL_GetError();
  EXPECT_EQ(width, Uint32(screen.width));
  EXPECT_EQ(height, Uint32(screen.height));
  expect_whole_screen_surface();
}

struct OutParameters {
  const char *name;
  bool width, height;  // which of the two pointers is given
};

void PrintTo(const OutParameters &c, std::ostream *os) {
  *os << c.name;
}

class FullScreenOutParameters : public FullScreen,
                                public ::testing::WithParamInterface<OutParameters> {};

// Straight from SDL_Init, with no window before.
TEST_P(FullScreenOutParameters, EitherPointerMayBeNull) {
  const OutParameters &c = GetParam();
  Uint32 width = UNTOUCHED, height = UNTOUCHED;
  ASSERT_EQ(enter_largest_fullscreen(c.width ? &width : nullptr, c.height ? &height : nullptr), 0)
      << SDL_GetError();
  EXPECT_EQ(width, c.width ? Uint32(screen.width) : UNTOUCHED);
  EXPECT_EQ(height, c.height ? Uint32(screen.height) : UNTOUCHED);
  expect_whole_screen_surface();
}

const OutParameters OUT_PARAMETERS[] = {
    {"both", true, true},
    {"neither", false, false},
    {"width_only", true, false},
    {"height_only", false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FullScreenOutParameters, ::testing::ValuesIn(OUT_PARAMETERS),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FullScreen, FailedSwitchReportsWhyAndKeepsTheSizeTried) {
  // No GLX visual has 16 bits of red, so SDL cannot set any OpenGL mode.
  ASSERT_EQ(SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 16), 0);
  SDL_ClearError();
  Uint32 width = UNTOUCHED, height = UNTOUCHED;
  EXPECT_EQ(enter_largest_fullscreen(&width, &height), -1);
  EXPECT_EQ(width, Uint32(screen.width));
  EXPECT_EQ(height, Uint32(screen.height));
  const std::string error = SDL_GetError();
  EXPECT_NE(error.find(std::to_string(screen.width) + "x" + std::to_string(screen.height)),
            std::string::npos)
      << error;

  // SDL's own reason for the same request is part of the message.
  SDL_ClearError();
  ASSERT_EQ(SDL_SetVideoMode(screen.width, screen.height, desktop_bpp, SDL_FULLSCREEN | SDL_OPENGL),
            nullptr);
  const std::string reason = SDL_GetError();
  ASSERT_FALSE(reason.empty());
  EXPECT_NE(error.find(reason), std::string::npos) << error << "\nSDL says: " << reason;
}

// SDL's dummy driver accepts any size: then nothing is chosen or changed.
class FullScreenAnySize : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
  }
};

TEST_F(FullScreenAnySize, LeavesTheSurfaceAndTheOutParametersAlone) {
  SDL_Surface *before = SDL_SetVideoMode(64, 48, 0, SDL_SWSURFACE);
  ASSERT_NE(before, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_OPENGL), reinterpret_cast<SDL_Rect **>(-1))
      << "the dummy driver no longer accepts any size; this test needs another way in";

  Uint32 width = UNTOUCHED, height = UNTOUCHED;
  EXPECT_EQ(enter_largest_fullscreen(&width, &height), 0);
  EXPECT_EQ(width, UNTOUCHED);
  EXPECT_EQ(height, UNTOUCHED);
  EXPECT_EQ(enter_largest_fullscreen(nullptr, nullptr), 0);

  SDL_Surface *after = SDL_GetVideoSurface();
  ASSERT_EQ(after, before);
  EXPECT_EQ(after->w, 64);
  EXPECT_EQ(after->h, 48);
  EXPECT_FALSE(after->flags & SDL_FULLSCREEN);
}

// Without SDL video (never started, or stopped again) there is nothing to
// switch: -1 and a message, the out-parameters untouched.
TEST(FullScreenWithoutVideo, FailsBeforeSdlInitAndAfterSdlQuit) {
  for (const char *when : {"before SDL_Init", "after SDL_Quit"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "after SDL_Quit") {
      ASSERT_TRUE(gut::init_sdl_video()) << SDL_GetError();
      SDL_Quit();
    }
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    Uint32 width = UNTOUCHED, height = UNTOUCHED;
    EXPECT_EQ(enter_largest_fullscreen(&width, &height), -1);
    EXPECT_STREQ(SDL_GetError(), "enter_largest_fullscreen: SDL video is not initialised");
    EXPECT_EQ(width, UNTOUCHED);
    EXPECT_EQ(height, UNTOUCHED);
  }
}

}  // namespace
