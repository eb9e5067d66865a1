// The library's image reader: files SDL_image would hang or crash on are
// refused first, every whole file gives the texels IMG_Load's surface gives
// (colour keys transparent black), and error messages keep the file's own
// name however deep its folder.
#include <SDL_image.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "error_text.h"
#include "image/reader.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

std::string error() {
  return SDL_GetError();
}

// A PNG with an ancillary chunk between IHDR and IDAT, the layout whose cut
// copies SDL_image loops on, and its IEND as the last 12 bytes.
std::string png_with_chromaticities(const std::string &dir) {
  Image image(33, 20);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.at(x, y) = Rgba{std::uint8_t(x * 7), std::uint8_t(y * 13), 100, 255};
  gut::write_png_rgba(dir + "/plain.png", image);
  return gut::png_with_chunk(gut::read_file(dir + "/plain.png"), "cHRM",
                             gut::srgb_chromaticities());
}

// The image as the reader gives it, or an empty image (the SDL error set).
Image read_image(const std::string &path, const char *function = "test") {
  gu::ImageReader reader(function);
  if (!reader.open_file(path.c_str())) return Image();
  Image image(reader.width(), reader.height());
  if (!reader.read_rows(reinterpret_cast<unsigned char *>(image.pixels.data()),
                        std::ptrdiff_t(image.width) * 4, image.height))
    return Image();
  return image;
}

// IMG_Load's surface as RGBA, its colour-keyed pixels transparent black.
Image img_load_rgba(const std::string &path) {
  SDL_Surface *surface = IMG_Load(path.c_str());
  if (!surface) return Image();
  Image image = gut::image_from_surface(surface);
  if (surface->flags & SDL_SRCCOLORKEY) {
    const int bpp = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x) {
        const Uint32 value = gut::read_pixel_value(static_cast<const Uint8 *>(surface->pixels) +
                                                       std::size_t(y) * surface->pitch +
                                                       std::size_t(x) * std::size_t(bpp),
                                                   bpp);
        if (value == surface->format->colorkey) image.at(x, y) = Rgba{0, 0, 0, 0};
      }
  }
  SDL_FreeSurface(surface);
  return image;
}

::testing::AssertionResult same_as_img_load(const std::string &path) {
  const Image want = img_load_rgba(path);
  if (want.width == 0)
    return ::testing::AssertionFailure() << "IMG_Load refuses it: " << IMG_GetError();
  const Image got = read_image(path);
  if (got.width == 0) return ::testing::AssertionFailure() << "the reader refuses it: " << error();
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size differs: " << got.width << "x" << got.height
                                         << " against " << want.width << "x" << want.height;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (!(got.at(x, y) == want.at(x, y)))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << got.at(x, y)
                                             << ", IMG_Load's " << want.at(x, y);
  return ::testing::AssertionSuccess();
}

// A 2 x 2 TGA of 24 bits a pixel, top row first: plain, or in run-length
// packets (a repeated pixel, then two plain ones).
std::string tga(bool packets) {
  std::string header(18, '\0');
  header[2] = packets ? 10 : 2;
  header[12] = 2, header[14] = 2;
  header[16] = 24, header[17] = 0x20;
  if (packets) return header + std::string("\x81\x01\x02\x03\x01\x04\x05\x06\x07\x08\x09", 11);
  return header + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
}

constexpr const char *XPM_HEAD =
    "/* XPM */\n"
    "static const char *pointer[] = {\n"
    "/* columns rows colors chars-per-pixel */\n"
    "\"4 3 3 1 \",\n"
    "\"  c None\",\n"
    "\"b c #000000\",\n"
    "\"w c #FFFFFF\",\n";

struct FileCase {
  const char *name;
  const char *file_name;
  std::function<std::string(const std::string &dir)> bytes;
};

TEST(LoadImage, WholeFilesGiveTheSurfaceImgLoadGives) {
  const std::vector<FileCase> cases = {
      {"PNG, RGBA", "rgba.png",
       [](const std::string &d) {
         Image image(5, 3, Rgba{10, 200, 30, 128});
         image.at(4, 2) = gut::BLUE;
         gut::write_png_rgba(d + "/made.png", image);
         return gut::read_file(d + "/made.png");
       }},
      {"PNG, grey", "grey.png",
       [](const std::string &d) {
         gut::write_png_grey(d + "/made.png", 3, 2, {0, 40, 80, 120, 160, 255});
         return gut::read_file(d + "/made.png");
       }},
      {"PNG, paletted", "palette.png",
       [](const std::string &d) {
         gut::write_png_palette(d + "/made.png", 2, 2, {gut::RED, gut::GREEN, gut::BLUE},
                                {0, 1, 2, 1});
         return gut::read_file(d + "/made.png");
       }},
      {"PNG with an ancillary chunk before its data", "chrm.png", png_with_chromaticities},
      // No IEND at all: libpng has the whole image before it would look for it.
      {"PNG without IEND", "no-end.png",
       [](const std::string &d) {
         const std::string whole = png_with_chromaticities(d);
         return whole.substr(0, whole.size() - 12);
       }},
      {"PNG with bytes after IEND", "trailing.png",
       [](const std::string &d) { return png_with_chromaticities(d) + "trailing bytes"; }},
      {"JPEG", "photo.jpg",
       [](const std::string &d) {
         gut::write_jpeg(d + "/made.jpg", Image(9, 7, Rgba{90, 60, 30, 255}));
         return gut::read_file(d + "/made.jpg");
       }},
      {"XPM, one character a pixel", "pointer.xpm",
       [](const std::string &) {
         return std::string(XPM_HEAD) + "\"bww \",\n\"b w \",\n\"bbbb\"\n};\n";
       }},
      {"XPM, two characters a pixel, last row closed by };", "two.xpm",
       [](const std::string &) {
         return std::string(
             "/* XPM */\nstatic char *two[] = {\n\"2 2 2 2\",\n\"aa c #102030\",\n"
             "\"bb c None\",\n\"aabb\",\n\"bbaa\"};");
       }},
      // TGA has no magic: SDL_image takes it by the name's extension.
      {"TGA, known by its extension", "picture.tga",
       [](const std::string &) { return tga(false); }},
      {"TGA, run-length packets", "packets.TGA", [](const std::string &) { return tga(true); }},
      {"PCX, 8-bit", "picture.pcx",
       [](const std::string &) { return gut::pcx_8bit(1, 1, std::string("\x01\x02\x03\x04", 4)); }},
      {"PPM", "picture.ppm",
       [](const std::string &) {
         return std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6);
       }},
  };
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = gut::scratch_path(c.file_name);
    gut::write_file(path, c.bytes(gut::scratch_dir()));
    EXPECT_TRUE(same_as_img_load(path));
  }
}

// A PNG's transparency as libpng gives it: a tRNS colour (grey or RGB)
// transparent black like every colour key, a palette's alpha per entry.
// SDL_image makes a grey image's tRNS a colour key of index 0 on an opaque
// surface, the grey in red and alpha 0 in green; its index past the palette
// is a colour SDL's blitter makes up.
TEST(ReadImage, PngTransparencyAndPaletteIndices) {
  const std::string dir = gut::scratch_dir();
  gut::write_png_keyed(dir + "/grey.png", 3, 1, true, {7, 1, 200}, Rgba{1, 1, 1, 255});
  gut::write_png_keyed(dir + "/rgb.png", 2, 1, false, {1, 2, 3, 9, 9, 9}, Rgba{9, 9, 9, 255});
  const struct {
    const char *file;
    std::vector<Rgba> pixels;
  } cases[] = {
      {"grey.png", {Rgba{7, 7, 7, 255}, Rgba{0, 0, 0, 0}, Rgba{200, 200, 200, 255}}},
      {"rgb.png", {Rgba{1, 2, 3, 255}, Rgba{0, 0, 0, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const Image image = read_image(dir + "/" + c.file);
    ASSERT_EQ(image.width, int(c.pixels.size())) << error();
    for (int x = 0; x < image.width; ++x) EXPECT_EQ(image.at(x, 0), c.pixels[std::size_t(x)]);
  }
  gut::write_png_palette(dir + "/past.png", 2, 2, {gut::RED, gut::GREEN}, {0, 1, 1, 5});
  EXPECT_EQ(read_image(dir + "/past.png").width, 0);
  EXPECT_NE(error().find("palette index past its 2 colours in row 2"), std::string::npos)
      << error();
}

// Every cut copy of the PNG: refused, except those that end after its image
// data, which load whole (IEND is not needed). (SDL_image loops for ever on a
// cut inside cHRM or just after it.)
TEST(LoadImage, PngCutAnywhereIsRefusedWithoutHanging) {
  const std::string whole = png_with_chromaticities(gut::scratch_dir());
  const std::string whole_path = gut::scratch_path("whole.png");
  gut::write_file(whole_path, whole);
  const std::size_t without_end = whole.size() - 12;
  const std::string path = gut::scratch_path("cut.png");
  for (std::size_t length = 1; length < whole.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(whole.size()) +
                 " bytes");
    gut::write_file(path, whole.substr(0, length));
    const Image image = read_image(path);
    if (length >= without_end) {
      ASSERT_NE(image.width, 0) << error();
      EXPECT_EQ(image.pixels, gut::load_image(whole_path).pixels);
      continue;
    }
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(error().rfind("test: cannot load " + gu::path_for_error(path.c_str()) + ": ", 0), 0u)
        << error();
    // libpng's read stops at the end of the file, inside a chunk or
    // between two.
    if (length >= 8) {
      EXPECT_NE(error().find("PNG file cut short"), std::string::npos) << error();
    }
  }
}

TEST(LoadImage, XpmWhoseRowsDoNotFitItsValuesLineIsRefused) {
  const struct {
    const char *name;
    std::string text;
    const char *reason;
  } cases[] = {
      {"a row missing", std::string(XPM_HEAD) + "\"bww \",\n\"b w \",\n};\n", "2 whole pixel rows"},
      {"no rows", std::string(XPM_HEAD) + "};\n", "0 whole pixel rows"},
      {"a row too short", std::string(XPM_HEAD) + "\"bww \",\n\"b\",\n\"bbbb\"\n};\n",
       "row 2 is not 4 characters"},
      {"a row too long", std::string(XPM_HEAD) + "\"bww \",\n\"b w  w\",\n\"bbbb\"\n};\n",
       "row 2 is not 4 characters"},
      {"cut inside the last row", std::string(XPM_HEAD) + "\"bww \",\n\"b w \",\n\"bb",
       "2 whole pixel rows"},
      {"a colour missing", "/* XPM */\nstatic char *x[] = {\n\"4 1 3 1\",\n\"  c None\",\n",
       "1 colour lines"},
      {"a colour line shorter than its key",
       "/* XPM */\nstatic char *x[] = {\n\"4 1 2 2\",\n\"   c None\",\n\"b\",\n\"    \"\n};\n",
       "colour line 2 is shorter than its key"},
      {"a colour of 5 digits",
       "/* XPM */\nstatic char *x[] = {\n\"4 1 2 1\",\n\"  c None\",\n\"b c #12345\",\n"
       "\"b  b\"\n};\n",
       "colour line 2 has a colour of no known length"},
      {"a colour cut short by a NUL",
       std::string("/* XPM */\nstatic char *x[] = {\n\"4 1 2 1\",\n\"  c None\",\n\"b c #1234\0"
                   "56\",\n\"b  b\"\n};\n",
                   80),
       "colour line 2 has a colour of no known length"},
      {"a pixel of no colour", std::string(XPM_HEAD) + "\"bww \",\n\"b z \",\n\"bbbb\"\n};\n",
       "row 2 has a pixel of no colour"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = gut::scratch_path("broken.xpm");
    gut::write_file(path, c.text);
    EXPECT_EQ(read_image(path).width, 0);
    EXPECT_NE(error().find(c.reason), std::string::npos) << error();
  }
}

// Every cut copy of a run-length TGA: SDL_image would read the missing
// packets from memory it never wrote.
TEST(LoadImage, RunLengthTgaCutShortIsRefused) {
  const std::string whole = tga(true);
  const std::string path = gut::scratch_path("cut.tga");
  for (std::size_t length = 18; length < whole.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    gut::write_file(path, whole.substr(0, length));
    EXPECT_EQ(read_image(path).width, 0);
    EXPECT_NE(error().find("TGA file cut short"), std::string::npos) << error();
  }
}

// A PCX whose Xmax is 0xFFFF (SDL_image would load it as an image 0 pixels
// wide): 65536 pixels wide, refused.
TEST(LoadImage, ImageWithNoPixelsIsRefused) {
  const std::string path = gut::scratch_path("empty.pcx");
  gut::write_file(path, gut::pcx_8bit(0xFFFF, 3, std::string(8, '\x01')));

  EXPECT_EQ(read_image(path).width, 0);
  EXPECT_EQ(error().rfind("test: cannot load " + gu::path_for_error(path.c_str()) + ": ", 0), 0u)
      << error();
  EXPECT_NE(error().find("65536 x 4 pixels: too large"), std::string::npos) << error();
}

TEST(LoadImage, MissingFileAndNoNameSayWhichFunction) {
  const std::string path = gut::scratch_path("missing.png");
  EXPECT_EQ(read_image(path, "texture_from_image").width, 0);
  EXPECT_EQ(error(), "texture_from_image: cannot load " + gu::path_for_error(path.c_str()) +
                         ": No such file or directory");
  gu::ImageReader reader("write_cursor_source");
  EXPECT_FALSE(reader.open_file(nullptr));
  EXPECT_EQ(error(), "write_cursor_source: no image file name");
}

TEST(PathForError, KeepsTheEndOfAPathTooLongForSdl) {
  const std::string tail = "/folder/missing.png";
  const struct {
    std::size_t length;
    bool whole;
  } cases[] = {{1, true},
               {gu::SDL_ERROR_STRING_MAX, true},
               {gu::SDL_ERROR_STRING_MAX + 1, false},
               {4000, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    const std::string path = std::string(c.length - std::min(c.length, tail.size()), 'd') +
                             tail.substr(tail.size() - std::min(c.length, tail.size()));
    const std::string shown = gu::path_for_error(path.c_str());
    if (c.whole) {
      EXPECT_EQ(shown, path);
      continue;
    }
    EXPECT_EQ(shown.size(), gu::SDL_ERROR_STRING_MAX);
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_EQ(shown.substr(3), path.substr(path.size() - (gu::SDL_ERROR_STRING_MAX - 3)));
  }
  // A character of several bytes at the cut is dropped whole.
  std::string accented;
  while (accented.size() < 2 * gu::SDL_ERROR_STRING_MAX) accented += "\xc3\xa9";  // é
  const std::string shown = gu::path_for_error((accented + "x.png").c_str());
  EXPECT_LE(shown.size(), gu::SDL_ERROR_STRING_MAX);
  EXPECT_EQ(static_cast<unsigned char>(shown[3]), 0xc3) << shown;
  EXPECT_EQ(gu::path_for_error(nullptr), "(null)");
}

// Through SDL's own error buffer: the message from a folder 300 characters
// deep still names the file.
TEST(LoadImage, MessageFromADeepFolderEndsWithTheFileName) {
  std::string dir = gut::scratch_dir();
  while (dir.size() < 300) dir += "/a_folder_with_a_rather_long_name";
  std::filesystem::create_directories(dir);
  gut::write_file(dir + "/cut.png", png_with_chromaticities(dir).substr(0, 60));
  for (const char *name : {"/missing.png", "/cut.png"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    EXPECT_EQ(read_image(path).width, 0);
    EXPECT_NE(error().find(std::string(name) + ": "), std::string::npos) << error();
  }
}

// The reader takes an SDL_RWops as it takes a file: the same rows, TGA known
// by the type hint, the stream closed with the reader when it is handed over.
TEST(ReadImage, StreamGivesTheRowsOfItsFile) {
  const std::string dir = gut::scratch_dir();
  Image image(5, 3, Rgba{10, 200, 30, 255});
  image.at(4, 2) = gut::BLUE;
  gut::write_png_rgba(dir + "/a.png", image);
  gut::write_jpeg(dir + "/a.jpg", image);
  gut::write_file(dir + "/a.tga", tga(true));
  for (const char *name : {"a.png", "a.jpg", "a.tga"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    const Image want = read_image(path);
    ASSERT_NE(want.width, 0) << error();
    gu::ImageReader reader("test");
    ASSERT_TRUE(reader.open_rw(SDL_RWFromFile(path.c_str(), "rb"), true,
                               std::strstr(name, ".tga") ? "TGA" : nullptr, name))
        << error();
    Image got(reader.width(), reader.height());
    ASSERT_TRUE(reader.read_rows(reinterpret_cast<unsigned char *>(got.pixels.data()),
                                 std::ptrdiff_t(got.width) * 4, got.height))
        << error();
    EXPECT_EQ(got.pixels, want.pixels);
  }
}

// WEBP with libwebp: a lossy file gives SDL_image's texels, a lossless one
// (which SDL_image 1.2 does not know) its own pixels, alpha included.
// SDL_image's loader would keep a copy of each file it reads (the sanitizer
// build's leak check sees it).
TEST(ReadImage, WebpLossyAndLossless) {
  Image image(6, 4, Rgba{200, 40, 90, 255});
  image.at(5, 3) = Rgba{0, 0, 0, 0};  // (the encoder keeps no colour under alpha 0)
  image.at(0, 0) = Rgba{10, 250, 60, 128};
  const auto *rgba = reinterpret_cast<const std::uint8_t *>(image.pixels.data());
  std::uint8_t *encoded = nullptr;
  std::size_t size =
      WebPEncodeLosslessRGBA(rgba, image.width, image.height, image.width * 4, &encoded);
  ASSERT_NE(size, 0u);
  const std::string lossless = gut::scratch_path("lossless.webp");
  gut::write_file(lossless, std::string(reinterpret_cast<const char *>(encoded), size));
  WebPFree(encoded);
  EXPECT_EQ(read_image(lossless).pixels, image.pixels) << error();

  std::vector<std::uint8_t> rgb;
  for (const Rgba &p : image.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  size = WebPEncodeRGB(rgb.data(), image.width, image.height, image.width * 3, 90, &encoded);
  ASSERT_NE(size, 0u);
  const std::string lossy = gut::scratch_path("lossy.webp");
  gut::write_file(lossy, std::string(reinterpret_cast<const char *>(encoded), size));
  // libwebp's own RGBA decoding of the file. (SDL_image 1.2's gives red and
  // blue swapped on a big-endian machine.)
  Image want(image.width, image.height);
  ASSERT_NE(WebPDecodeRGBAInto(encoded, size, reinterpret_cast<std::uint8_t *>(want.pixels.data()),
                               want.pixels.size() * 4, image.width * 4),
            nullptr);
  WebPFree(encoded);
  EXPECT_EQ(read_image(lossy).pixels, want.pixels) << error();
}

// ---- The largest picture ------------------------------------------------------

std::string le16(unsigned v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
std::string le32(std::uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string be16(unsigned v) {
  return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}
std::string be32(std::uint32_t v) {
  return be16(v >> 16) + be16(v & 0xFFFF);
}

// Headers that claim a picture of w x h pixels, with no more than the
// reader needs to know the format.
std::string bmp_head(unsigned w, unsigned h) {
  return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(w) + le32(h) + le16(1) + le16(24) +
         std::string(24, '\0');
}
std::string gif_head(unsigned w, unsigned h) {
  return "GIF89a" + le16(w) + le16(h) + std::string("\x80\0\0", 3) + std::string(6, '\0') + "," +
         le16(0) + le16(0) + le16(1) + le16(1) + std::string("\0\x02\x02\x44\x01\0;", 8);
}
std::string tga_head(unsigned w, unsigned h) {
  return std::string("\0\0\x02", 3) + std::string(9, '\0') + le16(w) + le16(h) + "\x18" +
         std::string(1, '\0');
}
std::string pcx_head(unsigned w, unsigned h) {
  std::string head = std::string("\x0a\x05\x01\x08", 4) + le16(0) + le16(0) + le16(w - 1) +
                     le16(h - 1) + std::string(53, '\0') + "\x01" + le16(w);
  return head + std::string(128 - head.size(), '\0');
}
std::string pnm_head(unsigned w, unsigned h) {
  return "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
}
std::string xpm_head(unsigned w, unsigned h) {
  return "/* XPM */\n\"" + std::to_string(w) + " " + std::to_string(h) + " 1 1\",\n";
}
std::string xv_head(unsigned w, unsigned h) {
  return "P7 332\n#END_OF_COMMENTS\n" + std::to_string(w) + " " + std::to_string(h) + " 255\n";
}
std::string tif_head(unsigned w, unsigned h) {
  return std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(4) + le32(1) + le32(w) +
         le16(257) + le16(4) + le32(1) + le32(h) + le32(0);
}
std::string ico_head(unsigned w, unsigned h) {
  return le16(0) + le16(1) + le16(1) + std::string(4, '\0') + le16(1) + le16(32) + le32(40) +
         le32(22) + le32(40) + le32(w) + le32(2 * h) + le16(1) + le16(32) + std::string(24, '\0');
}
std::string lbm_head(unsigned w, unsigned h) {
  const std::string form = "PBM BMHD" + be32(20) + be16(w) + be16(h) + std::string(4, '\0') +
                           "\x08" + std::string(7, '\0') + be16(w) + be16(h) + "BODY" + be32(0);
  return "FORM" + be32(std::uint32_t(form.size())) + form;
}
std::string webp_head(unsigned w, unsigned h) {
  const auto le24 = [](unsigned v) { return le16(v & 0xFFFF) + char(v >> 16 & 0xFF); };
  return "RIFF" + le32(22) + "WEBPVP8X" + le32(10) + std::string(4, '\0') + le24(w - 1) +
         le24(h - 1);
}

// Each format takes the largest picture its bound allows and refuses one
// pixel more: an SDL 1.2 surface (16383 x 65535) for WEBP and the formats
// SDL_image decodes, 32768 a side and 2^31 bytes of RGBA for BMP, GIF, TGA,
// PCX, PNM, TIFF, ICO, LBM and XPM. A picture that is taken may be
// refused later (these files hold no pixels), never for its size.
TEST(ReadImage, EachFormatTakesTheLargestPictureOfItsBoundAndNoMore) {
  struct Size {
    unsigned w, h;
    bool taken;
  };
  struct Bound {
    const char *format;
    std::string (*head)(unsigned, unsigned);
    const char *refusal;
    std::vector<Size> sizes;
  };
  const std::vector<Size> surface = {
      {16383, 1, true}, {16384, 1, false}, {1, 65535, true}, {1, 65536, false}};
  const std::vector<Size> whole_rgba = {
      {32768, 16384, true}, {32769, 1, false}, {1, 32769, false}, {32768, 16385, false}};
  const char *too_wide = "larger than an SDL 1.2 surface";
  const Bound bounds[] = {
      {"BMP", bmp_head, "pixels: too large", whole_rgba},
      {"GIF", gif_head, "logical screen of", whole_rgba},
      {"TGA", tga_head, "pixels: too large", whole_rgba},
      {"PCX", pcx_head, "pixels: too large", whole_rgba},
      {"PNM", pnm_head, "pixels: too large", whole_rgba},
      {"XPM", xpm_head, "pixels: too large", whole_rgba},
      {"XV", xv_head, too_wide, surface},
      {"TIFF", tif_head, "pixels: too large", whole_rgba},
      {"ICO", ico_head, "pixels: too large", whole_rgba},
      {"LBM", lbm_head, "pixels: too large", whole_rgba},
      {"WEBP", webp_head, too_wide, surface},
  };
  for (const Bound &bound : bounds)
    for (const Size &size : bound.sizes) {
      SCOPED_TRACE(std::string(bound.format) + " of " + std::to_string(size.w) + " x " +
                   std::to_string(size.h));
      const std::string file = bound.head(size.w, size.h);
      SDL_ClearError();  // (SDL_image's TIFF loader fails without a message of its own)
      gu::ImageReader reader("test");
      const bool opened = reader.open_rw(SDL_RWFromConstMem(file.data(), int(file.size())), true,
                                         bound.head == tga_head ? "TGA" : nullptr, "x");
      const bool refused_for_size = !opened && error().find(bound.refusal) != std::string::npos;
      EXPECT_EQ(refused_for_size, !size.taken) << (opened ? "opened" : error());
    }
}

// A file of a few bytes claiming the largest picture its format takes, 2^31
// bytes of RGBA: refused for what it lacks before that memory is taken.
// Each is read in a child process that may grow by 64 MiB at most, so that
// a decoder taking the picture's memory first fails with "out of memory".
TEST(ReadImage, SmallFileClaimingTheLargestPictureIsRefusedBeforeItsMemoryIsTaken) {
  const auto chunk = [](const std::string &type, const std::string &data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(gut::png_crc(type + data));
  };
  const std::string png_entry =
      std::string("\x89PNG\r\n\x1a\n", 8) +
      chunk("IHDR", be32(32768) + be32(16384) + std::string("\x08\x06\0\0\0", 5)) +
      chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8)) + chunk("IEND", "");
  struct Claim {
    const char *what, *name;
    std::string file;
    const char *refusal;
  };
  const Claim claims[] = {
      {"run-length TGA, one packet", "huge.tga",
       std::string("\0\0\x0a", 3) + std::string(9, '\0') + le16(32768) + le16(16384) + "\x18\x20" +
           "\xff\x01\x02\x03",
       "claims 32768 x 16384 pixels, which needs at least 16777234 bytes; the file has 22"},
      {"run-length PCX, one pair", "huge.pcx", gut::pcx_8bit(32767, 16383, "\xff\x07"),
       "claims 32768 x 16384 pixels, which needs at least 17043650 bytes; the file has 899"},
      {"plain PGM, three samples", "huge.pgm", "P2\n32768 16384\n255\n0 0 0\n",
       "claims 32768 x 16384 pixels, which needs at least 1073741842 bytes; the file has 25"},
      {"plain PBM, four pixels", "huge.pbm", "P1\n32768 16384\n0101\n",
       "claims 32768 x 16384 pixels, which needs at least 536870926 bytes; the file has 20"},
      {"RLE8 BMP, one line's end", "huge.bmp",
       "BM" + le32(0) + le32(0) + le32(62) + le32(40) + le32(32768) + le32(16384) + le16(1) +
           le16(8) + le32(1) + le32(0) + le32(0) + le32(0) + le32(2) + le32(0) +
           std::string(8, '\0') + std::string(2, '\0'),
       "run-length stream cut short at row 1"},
      {"icon of a PNG entry without its data", "huge.ico",
       le16(0) + le16(1) + le16(1) + std::string(4, '\0') + le16(1) + le16(32) +
           le32(std::uint32_t(png_entry.size())) + le32(22) + png_entry,
       "its PNG entry claims 32768 x 16384 pixels, which needs at least 65076 bytes; the entry has "
       "65"},
  };
  for (const Claim &claim : claims) {
    SCOPED_TRACE(claim.what);
    const std::string path = gut::scratch_path(claim.name);
    gut::write_file(path, claim.file);
    std::string why;
    const gut::ChildResult result = gut::run_in_child([&] {
      if (!gut::ADDRESS_SANITIZER && !gut::limit_address_space_growth(64ll << 20)) return 11;
      if (read_image(path).width != 0) return 1;
      std::printf("%s\n", error().c_str());
      return error().find(claim.refusal) == std::string::npos ? 2 : 0;
    });
    EXPECT_TRUE(result.exited && result.status == 0)
        << result.describe() << " (1: read, 2: refused otherwise, printed above; 11: no limit)";
  }
}

}  // namespace
