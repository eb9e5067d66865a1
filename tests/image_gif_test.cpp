// The GIF decoder: the first image of small hand-made files, equal to what
// IMG_Load gives for them (keyed pixels transparent black); indices past the
// colour map, cut and corrupt files refused; the size limit covers every byte
// the decoder reads.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoder_run.h"
#include "image/formats.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;
using Bytes = std::vector<std::uint8_t>;

// ---- A GIF writer -------------------------------------------------------
// Every code is a literal index, with a clear code often enough that the
// code width never grows: simple, and any index the code size allows can be
// written, colour map or not.

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  Bytes local_map;       // R, G, B of 2^n colours; empty: none
  int transparent = -1;  // a graphic control extension before the frame
  int code_size = 0;     // 0: from the colour map's size
  int clear_every = 0;   // literals between clear codes; 0: as many as fit
  Bytes indices;         // in the order stored
};

void put16(std::string &out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

int bits_for(std::size_t colours) {
  int bits = 1;
  while ((std::size_t(1) << bits) < colours) ++bits;
  return bits;
}

std::string code_stream(const Frame &f, int code_size) {
  const int clear = 1 << code_size, width = code_size + 1;
  const std::size_t every = f.clear_every ? std::size_t(f.clear_every) : std::size_t(clear - 2);
  std::string packed;
  std::uint32_t bits = 0;
  int held = 0;
  auto emit = [&](int code) {
    bits |= std::uint32_t(code) << held;
    for (held += width; held >= 8; held -= 8, bits >>= 8) packed += char(bits & 0xFF);
  };
  for (std::size_t i = 0; i < f.indices.size(); ++i) {
    if (i % every == 0) emit(clear);
    emit(f.indices[i]);
  }
  emit(clear + 1);
  if (held) packed += char(bits & 0xFF);
  std::string out(1, char(code_size));
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::string block = packed.substr(at, 255);
    out += char(block.size());
    out += block;
  }
  return out + '\0';
}

std::string gif(int screen_width, int screen_height, const Bytes &global_map,
                const std::vector<Frame> &frames) {
  std::string out = "GIF89a";
  put16(out, screen_width);
  put16(out, screen_height);
  out += char(global_map.empty() ? 0 : 0x80 | (bits_for(global_map.size() / 3) - 1));
  out += std::string(2, '\0');  // background colour, aspect
  out.append(global_map.begin(), global_map.end());
  for (const Frame &f : frames) {
    if (f.transparent >= 0) {
      out += "\x21\xF9\x04\x01";
      put16(out, 0);
      out += char(f.transparent);
      out += '\0';
    }
    out += ',';
    put16(out, f.left);
    put16(out, f.top);
    put16(out, f.width);
    put16(out, f.height);
    out += char((f.local_map.empty() ? 0 : 0x80 | (bits_for(f.local_map.size() / 3) - 1)) |
                (f.interlaced ? 0x40 : 0));
    out.append(f.local_map.begin(), f.local_map.end());
    const Bytes &map = f.local_map.empty() ? global_map : f.local_map;
    out += code_stream(f, f.code_size ? f.code_size : std::max(2, bits_for(map.size() / 3)));
  }
  return out + ';';
}

// ---- Decoding -------------------------------------------------------------

using gut::Decoded;

Decoded decode(const std::string &bytes) {
  return gut::run_decoder(gu::gif_decode, bytes);
}

unsigned long long size_limit(const std::string &bytes) {
  return gut::run_size_limit(gu::gif_size_limit, bytes);
}

// What IMG_Load gives, as RGBA, its keyed pixels transparent black.
Image img_load(const std::string &bytes) {
  SDL_Surface *s = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
  if (!s) {
    ADD_FAILURE() << "IMG_Load: " << IMG_GetError();
    return Image();
  }
  Image image(s->w, s->h);
  if (s->format->BitsPerPixel == 8 && s->format->palette)
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        const Uint8 index = static_cast<const Uint8 *>(s->pixels)[y * s->pitch + x];
        const SDL_Color c = s->format->palette->colors[index];
        const bool keyed = (s->flags & SDL_SRCCOLORKEY) && index == s->format->colorkey;
        image.at(x, y) = keyed ? Rgba{0, 0, 0, 0} : Rgba{c.r, c.g, c.b, 255};
      }
  else
    ADD_FAILURE() << "IMG_Load gave " << int(s->format->BitsPerPixel) << " bits a pixel";
  SDL_FreeSurface(s);
  return image;
}

const Bytes GLOBAL = {200, 0, 0, 0, 180, 0, 0, 0, 160, 10, 20, 30};  // red, green, blue, dark
const Bytes LOCAL = {1, 2, 3, 4, 5, 6, 7,  8,  9,  250, 251, 252,
                     0, 0, 0, 9, 9, 9, 60, 61, 62, 255, 255, 255};
constexpr Rgba R{200, 0, 0, 255}, G{0, 180, 0, 255}, B{0, 0, 160, 255}, D{10, 20, 30, 255};
constexpr Rgba CLEAR{0, 0, 0, 0};

Image picture(int width, int height, const std::vector<Rgba> &pixels) {
  Image image(width, height);
  image.pixels = pixels;
  return image;
}

Frame frame(int width, int height, Bytes indices) {
  Frame f;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  return f;
}

// ---- Valid files ------------------------------------------------------------

struct ValidCase {
  const char *name;
  std::string file;
  Image expected;
  std::size_t image_end = 0;  // where the first image's data ends; 0: before the trailer
};

std::vector<ValidCase> valid_cases() {
  std::vector<ValidCase> cases;
  cases.push_back({"global colour map 3x2", gif(3, 2, GLOBAL, {frame(3, 2, {0, 1, 2, 3, 2, 1})}),
                   picture(3, 2, {R, G, B, D, B, G})});

  Frame transparent = frame(3, 2, {0, 1, 2, 3, 1, 1});
  transparent.transparent = 1;
  cases.push_back({"transparent index", gif(3, 2, GLOBAL, {transparent}),
                   picture(3, 2, {R, CLEAR, B, D, CLEAR, CLEAR})});

  // The frame alone, at its own size, wherever it stands on the screen.
  Frame smaller = frame(2, 3, {3, 0, 1, 2, 0, 3});
  smaller.left = 3;
  smaller.top = 1;
  cases.push_back({"frame smaller than the screen", gif(7, 5, GLOBAL, {smaller}),
                   picture(2, 3, {D, R, G, B, R, D})});

  // Rows stored in the four passes: 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9.
  Frame interlaced = frame(2, 10, {0, 0, 2, 2, 3, 3, 1, 1, 1, 2, 1, 0, 2, 3, 0, 1, 3, 3, 0, 2});
  interlaced.interlaced = true;
  cases.push_back({"interlaced", gif(2, 10, GLOBAL, {interlaced}),
                   picture(2, 10, {R, R, G, R, G, G, B, D, D, D, R, G, G, B, D, D, B, B, R, B})});

  Frame local = frame(4, 2, {0, 3, 7, 5, 6, 1, 2, 4});
  local.local_map = LOCAL;
  local.transparent = 4;
  cases.push_back({"local colour map over the global one", gif(4, 2, GLOBAL, {local}),
                   picture(4, 2,
                           {{1, 2, 3, 255},
                            {250, 251, 252, 255},
                            {255, 255, 255, 255},
                            {9, 9, 9, 255},
                            {60, 61, 62, 255},
                            {4, 5, 6, 255},
                            {7, 8, 9, 255},
                            CLEAR})});

  Frame only_local = frame(2, 1, {1, 0});
  only_local.local_map = {5, 6, 7, 8, 9, 10};
  cases.push_back({"local colour map alone", gif(2, 1, {}, {only_local}),
                   picture(2, 1, {{8, 9, 10, 255}, {5, 6, 7, 255}})});

  // A graphic control extension belongs to the frame after it; later frames
  // are not read.
  Frame second = frame(3, 1, {3, 3, 3});
  second.transparent = 0;
  const Frame first = frame(3, 1, {0, 1, 2});
  cases.push_back({"first of two frames", gif(3, 1, GLOBAL, {first, second}),
                   picture(3, 1, {R, G, B}), gif(3, 1, GLOBAL, {first}).size() - 1});

  Frame wide = frame(300, 2, {});
  for (int i = 0; i < 600; ++i) wide.indices.push_back(std::uint8_t(i * 7 % 4));
  Image wide_expected(300, 2);
  for (int i = 0; i < 600; ++i)
    wide_expected.pixels[std::size_t(i)] = std::vector<Rgba>{R, G, B, D}[i * 7 % 4];
  cases.push_back({"code stream of several blocks", gif(300, 2, GLOBAL, {wide}), wide_expected});
  return cases;
}

TEST(GifDecoder, FirstImageAsIMGLoadGivesIt) {
  for (const ValidCase &c : valid_cases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.file);
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_TRUE(gut::images_match(c.expected, d.image, 0, "expected"));
    EXPECT_TRUE(gut::images_match(img_load(c.file), d.image, 0, "img_load"));
  }
}

// A file of neither colour map: index i is grey i, the transparent index
// still transparent. (SDL_image makes up colours of its own here.)
TEST(GifDecoder, GreyRampWithoutAColourMap) {
  Frame no_map = frame(3, 2, {0, 1, 2, 3, 2, 1});
  no_map.code_size = 2;
  no_map.transparent = 3;
  const Decoded d = decode(gif(3, 2, {}, {no_map}));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_TRUE(gut::images_match(
      picture(
          3, 2,
          {{0, 0, 0, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}, CLEAR, {2, 2, 2, 255}, {1, 1, 1, 255}}),
      d.image, 0, "expected"));
}

// ---- Broken files -----------------------------------------------------------

TEST(GifDecoder, BrokenFilesAreRefused) {
  Frame past_map = frame(3, 1, {0, 5, 1});
  past_map.code_size = 3;  // codes for 8 colours, 4 in the map
  Frame outside = frame(3, 2, {0, 1, 2, 3, 2, 1});
  outside.left = 1;
  // 6: a code the table does not hold yet, right after a clear code.
  Frame corrupt = frame(3, 1, {6, 0, 1});
  corrupt.code_size = 2;
  // More than the size limit allows before the image: 1.1 MiB of comment.
  std::string long_comment = gif(3, 2, GLOBAL, {frame(3, 2, {0, 1, 2, 3, 2, 1})});
  std::string comment = "\x21\xFE";
  for (int i = 0; i < 4500; ++i) comment += '\xFF' + std::string(255, 'c');
  long_comment.insert(13 + GLOBAL.size(), comment + '\0');
  const struct {
    const char *name;
    std::string file;
    const char *why;
  } cases[] = {
      {"more before the image than the size limit", long_comment,
       "than its logical screen can need"},
      {"index past the colour map", gif(3, 1, GLOBAL, {past_map}), "colour index 5 past the 4"},
      {"frame outside the screen", gif(3, 2, GLOBAL, {outside}), "outside the logical screen"},
      {"screen of 0 pixels", gif(0, 2, GLOBAL, {frame(3, 2, {0, 1, 2, 3, 2, 1})}),
       "logical screen of 0 x 2"},
      {"frame of 0 pixels", gif(3, 2, GLOBAL, {frame(0, 2, {})}), "image of 0 x 2"},
      {"corrupt code stream", gif(3, 1, GLOBAL, {corrupt}), "corrupt image data"},
      {"no image", gif(3, 2, GLOBAL, {}), "no image"},
      {"not a GIF", "PNG\r\n\x1a\n and more bytes", "no GIF signature"},
      {"shorter than its screen descriptor", "GIF89a\x03", "screen descriptor"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.why), std::string::npos) << d.why;
  }
}

// A file cut anywhere before the first image's data ends is refused; cut
// after it, it gives the whole picture.
TEST(GifDecoder, EveryCutOfAFileIsRefusedOrIntact) {
  for (const ValidCase &c : valid_cases()) {
    SCOPED_TRACE(c.name);
    const std::size_t image_end = c.image_end ? c.image_end : c.file.size() - 1;
    for (std::size_t size = 0; size < c.file.size(); ++size) {
      const Decoded d = decode(c.file.substr(0, size));
      if (size < image_end) {
        if (d.ok) ADD_FAILURE() << "the first " << size << " bytes decode";
        continue;
      }
      ASSERT_TRUE(d.ok) << "the first " << size << " bytes: " << d.why;
      EXPECT_TRUE(gut::images_match(c.expected, d.image, 0, "cut"));
    }
  }
}

TEST(GifDecoder, SizeLimitCoversTheFirstImage) {
  // The costliest stream an encoder writes: a clear code before every index.
  Frame costly = frame(40, 30, Bytes(1200, 0));
  for (std::size_t i = 0; i < costly.indices.size(); ++i) costly.indices[i] = std::uint8_t(i % 256);
  costly.local_map = Bytes(3 * 256, 7);
  costly.clear_every = 1;
  std::string comment = "\x21\xFE";
  for (int i = 0; i < 100; ++i) comment += '\xFF' + std::string(255, 'c');
  comment += '\0';
  std::string costly_file = gif(40, 30, Bytes(3 * 256, 1), {costly});
  costly_file.insert(13 + 3 * 256, comment);
  ASSERT_TRUE(decode(costly_file).ok);
  EXPECT_GE(size_limit(costly_file), costly_file.size());
  for (const ValidCase &c : valid_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(size_limit(c.file), c.file.size());
  }
  EXPECT_EQ(size_limit(gif(0, 2, GLOBAL, {})), 0u);
  EXPECT_EQ(size_limit(gif(40000, 2, GLOBAL, {})), 0u);
  EXPECT_EQ(size_limit("GIF89a\x03"), 0u);
  EXPECT_EQ(size_limit(std::string("BM") + std::string(40, '\0')), 0u);
}

}  // namespace
