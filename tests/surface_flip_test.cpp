// upside_down_copy: rows reversed byte for byte, format kept, source left
// alone, and failures reported. Runs under SDL's dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "graphics_util.h"

namespace {

struct Format {
  const char *name;
  int width, height, bits;
  Uint32 r, g, b, a;
};

// Tiny surfaces in the layouts the library meets: one row, two rows, rows
// with padding (24 bits, 3 pixels: 9 bytes of pixels in a 12-byte row), and
// the 16-bit, 8-bit and RGBA8888 layouts.
const Format FORMATS[] = {
    {"one_row_rgba8888", 3, 1, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {"two_rows_rgba8888", 2, 2, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {"padded_rows_24_bit", 3, 4, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {"rgb565", 3, 5, 16, 0xF800, 0x07E0, 0x001F, 0},
    {"eight_bit", 5, 3, 8, 0, 0, 0, 0},
    {"tall_argb", 1, 7, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
};

void PrintTo(const Format &f, std::ostream *os) {
  *os << f.name;
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
SurfacePtr own(SDL_Surface *s) {
  return SurfacePtr(s, &SDL_FreeSurface);
}

// Every byte of the surface, padding included, set to a value that differs
// from its neighbours and from the same byte of other rows.
void fill_distinct(SDL_Surface *s) {
  auto *p = static_cast<Uint8 *>(s->pixels);
  for (int i = 0; i < s->pitch * s->h; ++i) p[i] = Uint8(i * 7 + 3);
}

std::vector<Uint8> row_bytes(SDL_Surface *s, int row, int length) {
  const auto *p = static_cast<const Uint8 *>(s->pixels) + size_t(row) * s->pitch;
  return std::vector<Uint8>(p, p + length);
}

std::vector<Uint8> all_bytes(SDL_Surface *s) {
  const auto *p = static_cast<const Uint8 *>(s->pixels);
  return std::vector<Uint8>(p, p + size_t(s->pitch) * s->h);
}

class FlipFormats : public ::testing::TestWithParam<Format> {};

TEST_P(FlipFormats, ReversesWholeRowsAndKeepsTheFormat) {
  const Format &f = GetParam();
  SurfacePtr source =
      own(SDL_CreateRGBSurface(SDL_SWSURFACE, f.width, f.height, f.bits, f.r, f.g, f.b, f.a));
  ASSERT_TRUE(source) << SDL_GetError();
  fill_distinct(source.get());
  const std::vector<Uint8> before = all_bytes(source.get());

  SurfacePtr copy = own(upside_down_copy(source.get()));
  ASSERT_TRUE(copy) << SDL_GetError();
  EXPECT_NE(copy.get(), source.get());
  EXPECT_NE(copy->pixels, source->pixels);
  EXPECT_EQ(copy->w, f.width);
  EXPECT_EQ(copy->h, f.height);
  EXPECT_EQ(copy->pitch, source->pitch);
  EXPECT_EQ(copy->format->BitsPerPixel, f.bits);
  EXPECT_EQ(copy->format->BytesPerPixel, source->format->BytesPerPixel);
  EXPECT_EQ(copy->format->Rmask, f.r);
  EXPECT_EQ(copy->format->Gmask, f.g);
  EXPECT_EQ(copy->format->Bmask, f.b);
  EXPECT_EQ(copy->format->Amask, f.a);

  for (int i = 0; i < f.height; ++i)
    EXPECT_EQ(row_bytes(copy.get(), i, copy->pitch),
              row_bytes(source.get(), f.height - 1 - i, source->pitch))
        << "row " << i;
  EXPECT_EQ(all_bytes(source.get()), before) << "the source was changed";
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlipFormats, ::testing::ValuesIn(FORMATS),
                         [](const auto &info) { return std::string(info.param.name); });

// Red on top, blue below, read back through SDL's own pixel decoding: the
// copy shows blue on top.
TEST(Flip, SwapsTopAndBottomColours) {
  SurfacePtr source = own(SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, 0x000000FF, 0x0000FF00,
                                               0x00FF0000, 0xFF000000));
  ASSERT_TRUE(source);
  auto *px = static_cast<Uint32 *>(source->pixels);
  px[0] = px[1] = SDL_MapRGBA(source->format, 255, 0, 0, 255);              // top: red
  px[source->pitch / 4] = SDL_MapRGBA(source->format, 0, 0, 255, 255);      // blue
  px[source->pitch / 4 + 1] = SDL_MapRGBA(source->format, 0, 255, 0, 128);  // translucent green
  SurfacePtr copy = own(upside_down_copy(source.get()));
  ASSERT_TRUE(copy) << SDL_GetError();
  const gut::Image image = gut::image_from_surface(copy.get());
  EXPECT_EQ(image.at(0, 0), gut::BLUE);
  EXPECT_EQ(image.at(1, 0), (gut::Rgba{0, 255, 0, 128}));
  EXPECT_EQ(image.at(0, 1), gut::RED);
  EXPECT_EQ(image.at(1, 1), gut::RED);
}

// A surface whose rows were laid out by its owner, longer than SDL would make
// them: the pixels still arrive reversed and nothing is written past the
// copy's rows (the sanitizer build catches an overrun).
TEST(Flip, SourceWithLongerRowsThanTheCopy) {
  constexpr int W = 3, H = 3, PITCH = W * 4 + 20;
  std::vector<Uint8> pixels(size_t(PITCH) * H);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Uint8(i * 5 + 1);
  const std::vector<Uint8> before = pixels;
  SurfacePtr source = own(SDL_CreateRGBSurfaceFrom(pixels.data(), W, H, 32, PITCH, 0x000000FF,
                                                   0x0000FF00, 0x00FF0000, 0xFF000000));
  ASSERT_TRUE(source);
  SurfacePtr copy = own(upside_down_copy(source.get()));
  ASSERT_TRUE(copy) << SDL_GetError();
  EXPECT_EQ(copy->w, W);
  EXPECT_EQ(copy->h, H);
  for (int i = 0; i < H; ++i)
    EXPECT_EQ(row_bytes(copy.get(), i, W * 4), row_bytes(source.get(), H - 1 - i, W * 4))
        << "row " << i;
  EXPECT_EQ(pixels, before);
}

// No surface, and a surface without pixels (as an OpenGL window's video
// surface is): NULL and a message.
TEST(Flip, NoSourceOrNoPixelsGivesNullAndAnError) {
  SurfacePtr no_pixels = own(SDL_CreateRGBSurfaceFrom(nullptr, 4, 3, 32, 16, 0x000000FF, 0x0000FF00,
                                                      0x00FF0000, 0xFF000000));
  ASSERT_TRUE(no_pixels) << SDL_GetError();
  ASSERT_EQ(no_pixels->pixels, nullptr);
  for (SDL_Surface *source : {static_cast<SDL_Surface *>(nullptr), no_pixels.get()}) {
    SCOPED_TRACE(source ? "no pixels" : "no surface");
    SDL_ClearError();
    EXPECT_EQ(upside_down_copy(source), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
  }
}

// The copy cannot be allocated: NULL, an error message, the source intact.
// Runs in a child process whose address space is capped just above what it
// already uses.
TEST(Flip, CopyThatCannotBeAllocatedGivesNull) {
  if (gut::ADDRESS_SANITIZER) GTEST_SKIP() << "RLIMIT_AS does not mix with AddressSanitizer";
  if (!gut::address_space_limit_holds()) GTEST_SKIP() << "RLIMIT_AS is not enforced here";
  const gut::ChildResult result = gut::run_in_child([] {
    if (SDL_Init(0) != 0) return 10;
    constexpr int W = 4000, H = 4000;  // 64 MB
    SDL_Surface *source = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, 0x000000FF, 0x0000FF00,
                                               0x00FF0000, 0xFF000000);
    if (source == nullptr) return 11;
    std::memset(source->pixels, 0x5A, size_t(source->pitch) * H);
    if (!gut::limit_address_space_growth(16 << 20)) return 12;
    SDL_ClearError();
    SDL_Surface *copy = upside_down_copy(source);
    if (copy != nullptr) return 1;
    if (std::strlen(SDL_GetError()) == 0) return 2;
    const auto *p = static_cast<const Uint8 *>(source->pixels);
    for (size_t i = 0; i < size_t(source->pitch) * H; ++i)
      if (p[i] != 0x5A) return 3;
    SDL_FreeSurface(source);
    return 0;
  });
  EXPECT_TRUE(result.exited && result.status == 0)
      << result.describe() << " (1: a copy was made, 2: no error message, 3: source changed)";
}

}  // namespace
