// The row converters and the RGBA8888 layout, checked by the bytes they leave
// in memory: R, G, B, A in that order on every machine, whatever its byte
// order (the word-wide loops and SDL's native pixel values are where a
// big-endian machine differs).
#include "pixel_rows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rgba8888.h"
#include "sdl_owners.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<Uint8>;

// `count` pixels of `channels` distinct bytes each.
Bytes pattern(int count, int channels) {
  Bytes b(std::size_t(count) * std::size_t(channels));
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = Uint8(i * 29 + 7);
  return b;
}

// The RGBA bytes of pixels whose channels lie at `at` (R, G, B and A's byte
// in each pixel, -1 for an opaque alpha).
Bytes expected_rgba(const Bytes &s, int channels, const int at[4]) {
  Bytes d;
  for (std::size_t p = 0; p + std::size_t(channels) <= s.size(); p += std::size_t(channels))
    for (int c = 0; c < 4; ++c) d.push_back(at[c] < 0 ? 255 : s[p + std::size_t(at[c])]);
  return d;
}

// Widths 0 to 21 reach every tail of the loops that take four or sixteen
// pixels a step.
constexpr int MAX_WIDTH = 21;

TEST(PixelRows, ConvertersGiveRgbaBytesAtEveryWidth) {
  const int rgb[4] = {0, 1, 2, -1}, bgr[4] = {2, 1, 0, -1}, bgra[4] = {2, 1, 0, 3};
  const struct Case {
    const char *name;
    int channels;
    const int *at;
    void (*convert)(const Uint8 *, Uint8 *, int);
  } cases[] = {
      {"rgb_row", 3, rgb, gu::rgb_row},
      {"rgb_row_ssse3", 3, rgb, gu::rgb_row_ssse3},
      {"rgb_to_rgba", 3, rgb, gu::rgb_to_rgba},
      {"bgr_to_rgba", 3, bgr, gu::bgr_to_rgba},
      {"bgra_to_rgba", 4, bgra, gu::bgra_to_rgba},
  };
  for (const Case &c : cases) {
    if (c.convert == gu::rgb_row_ssse3 && !gu::cpu_has_ssse3()) continue;
    for (int width = 0; width <= MAX_WIDTH; ++width) {
      SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
      const Bytes s = pattern(width, c.channels);
      Bytes d(std::size_t(width) * 4 + 1, 0xEE);  // one guard byte
      c.convert(s.data(), d.data(), width);
      EXPECT_EQ(d.back(), 0xEE);
      d.pop_back();
      EXPECT_EQ(d, expected_rgba(s, c.channels, c.at));
    }
  }
}

TEST(PixelRows, RgbaToBgrGivesBmpBytesInPlaceToo) {
  for (int width = 0; width <= MAX_WIDTH; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    const Bytes s = pattern(width, 4);
    Bytes want;
    for (std::size_t p = 0; p < s.size(); p += 4)
      want.insert(want.end(), {s[p + 2], s[p + 1], s[p]});
    Bytes d(want.size());
    gu::rgba_to_bgr(s.data(), d.data(), width);
    EXPECT_EQ(d, want);
    Bytes in_place = s;
    gu::rgba_to_bgr(in_place.data(), in_place.data(), width);
    in_place.resize(want.size());
    EXPECT_EQ(in_place, want);
  }
}

TEST(PixelRows, IndexedPixelsGivePaletteBytes) {
  Uint32 colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = gu::rgba_le32(i, 255 - i, i ^ 0x5A, i / 2);
  const Bytes s = {0, 1, 200, 255, 7};
  Bytes d(s.size() * 4);
  gu::indexed_to_rgba(s.data(), d.data(), int(s.size()), colours);
  for (std::size_t x = 0; x < s.size(); ++x) {
    const Uint8 i = s[x];
    EXPECT_EQ(Bytes(d.begin() + x * 4, d.begin() + x * 4 + 4),
              (Bytes{i, Uint8(255 - i), Uint8(i ^ 0x5A), Uint8(i / 2)}))
        << "index " << int(i);
  }
}

// A surface made by create_rgba8888_surface holds bytes R, G, B, A: a pixel
// value SDL makes of a colour lands as those bytes, and SDL reads those bytes
// back as the colour.
TEST(PixelRows, Rgba8888SurfaceHoldsRgbaBytes) {
  gu::SurfacePtr s = gu::own_surface(gu::create_rgba8888_surface(2, 1));
  ASSERT_TRUE(s) << SDL_GetError();
  auto *p = static_cast<Uint8 *>(s->pixels);
  gut::write_pixel_value(p, 4, SDL_MapRGBA(s->format, 10, 20, 30, 40));
  EXPECT_EQ(Bytes(p, p + 4), (Bytes{10, 20, 30, 40}));
  const Uint8 bytes[4] = {50, 60, 70, 80};
  std::memcpy(p + 4, bytes, 4);
  Uint8 r, g, b, a;
  SDL_GetRGBA(gut::read_pixel_value(p + 4, 4), s->format, &r, &g, &b, &a);
  EXPECT_EQ(Bytes({r, g, b, a}), Bytes(bytes, bytes + 4));
  EXPECT_EQ(gu::byte_order_of(*s->format), gu::ByteOrder::rgba);
}

// SDL surfaces of each whole-byte layout, their pixels written as SDL stores
// them, read to RGBA by the byte order their masks give; other layouts are
// none.
TEST(PixelRows, SurfaceLayoutsAreReadByTheirBytes) {
  const struct Case {
    const char *name;
    int bits;
    Uint32 masks[4];
    gu::ByteOrder order;
  } cases[] = {
      {"bytes R, G, B, A",
       32,
       {gu::pixel_byte_mask(0, 4), gu::pixel_byte_mask(1, 4), gu::pixel_byte_mask(2, 4),
        gu::pixel_byte_mask(3, 4)},
       gu::ByteOrder::rgba},
      {"bytes B, G, R, A",
       32,
       {gu::pixel_byte_mask(2, 4), gu::pixel_byte_mask(1, 4), gu::pixel_byte_mask(0, 4),
        gu::pixel_byte_mask(3, 4)},
       gu::ByteOrder::bgra},
      {"bytes R, G, B",
       24,
       {gu::pixel_byte_mask(0, 3), gu::pixel_byte_mask(1, 3), gu::pixel_byte_mask(2, 3), 0},
       gu::ByteOrder::rgb},
      {"bytes B, G, R",
       24,
       {gu::pixel_byte_mask(2, 3), gu::pixel_byte_mask(1, 3), gu::pixel_byte_mask(0, 3), 0},
       gu::ByteOrder::bgr},
      {"bytes A, R, G, B",
       32,
       {gu::pixel_byte_mask(1, 4), gu::pixel_byte_mask(2, 4), gu::pixel_byte_mask(3, 4),
        gu::pixel_byte_mask(0, 4)},
       gu::ByteOrder::none},
      {"16 bits", 16, {0xF800, 0x07E0, 0x001F, 0}, gu::ByteOrder::none},
  };
  const Uint8 colours[][4] = {{255, 0, 0, 255}, {1, 2, 3, 4}, {200, 100, 50, 0}, {9, 8, 7, 255}};
  constexpr int W = int(sizeof colours / sizeof colours[0]);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gu::SurfacePtr s = gu::own_surface(SDL_CreateRGBSurface(SDL_SWSURFACE, W, 1, c.bits, c.masks[0],
                                                            c.masks[1], c.masks[2], c.masks[3]));
    ASSERT_TRUE(s) << SDL_GetError();
    ASSERT_EQ(gu::byte_order_of(*s->format), c.order);
    if (c.order == gu::ByteOrder::none) continue;
    const int bpp = s->format->BytesPerPixel;
    auto *p = static_cast<Uint8 *>(s->pixels);
    Bytes want;
    for (int x = 0; x < W; ++x) {
      const Uint8 *k = colours[x];
      gut::write_pixel_value(p + x * bpp, bpp, SDL_MapRGBA(s->format, k[0], k[1], k[2], k[3]));
      want.insert(want.end(), {k[0], k[1], k[2], Uint8(s->format->Amask ? k[3] : 255)});
    }
    Bytes d(want.size());
    gu::byte_order_to_rgba(c.order, p, d.data(), W);
    EXPECT_EQ(d, want);
  }
}

}  // namespace
