#include "bad_image_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#ifndef GUT_FORMATS_DIR
#error "GUT_FORMATS_DIR must name tests/data/formats, one small picture in every format"
#endif

namespace gut {

namespace {

using MakeInput = std::function<std::string(const std::string &dir)>;

// ---- Row makers --------------------------------------------------------------

// An input every entry point must refuse.
BadImageFile refused(std::string name, MakeInput make) {
  return BadImageFile{std::move(name), std::move(make)};
}

// An input that loads as an image of width x height.
BadImageFile loads(std::string name, int width, int height, MakeInput make) {
  BadImageFile c{std::move(name), std::move(make)};
  c.loads = true;
  c.width = width;
  c.height = height;
  return c;
}

// A 1 x 1 image: its texel within `tolerance` of `colour`, its cursor
// character `cursor_char`.
BadImageFile one_pixel(const char *name, Rgba colour, int tolerance, char cursor_char,
                       MakeInput make) {
  BadImageFile c = loads(name, 1, 1, std::move(make));
  c.one_pixel = true;
  c.colour = colour;
  c.tolerance = tolerance;
  c.cursor_char = cursor_char;
  return c;
}

// The row, whose input no stream is made of, for the reason `why`.
BadImageFile file_only(BadImageFile c, const char *why) {
  c.stream = AsStream::file_only;
  c.stream_note = why;
  return c;
}

// The row, its stream giving the file's result, with a note on it.
BadImageFile stream_note(BadImageFile c, const char *note) {
  c.stream_note = note;
  return c;
}

constexpr const char *NOT_A_FILE =
    "only a regular file is read; a stream of its bytes would never end or never come";
constexpr const char *TOO_LONG = "8 GiB of bytes are not held in memory for a stream";
constexpr const char *NO_FILE = "no file, no bytes";
constexpr const char *TGA_NAME =
    "a TGA is known by its file name alone, which a stream has not: refused as no known format";

std::string write_text(const std::string &path, const std::string &text) {
  write_file(path, text);
  return path;
}

// An input every entry point must refuse: a file `file` holding `contents`.
BadImageFile refused_file(const char *name, const char *file, std::string contents) {
  return refused(name, [file, contents](const std::string &d) {
    return write_text(d + "/" + file, contents);
  });
}

// ---- Inputs ------------------------------------------------------------------

std::string bytes(std::initializer_list<unsigned char> values) {
  return std::string(values.begin(), values.end());
}

// A CMYK JPEG.
void write_cmyk_jpeg(const std::string &path, int width, int height) {
  write_jpeg_rows(
      path, width, height, JpegColours::CMYK, 90, [width](int y, std::uint8_t *samples) {
        for (int x = 0; x < width; ++x) {
          std::uint8_t *p = &samples[std::size_t(x) * 4];
          p[0] = std::uint8_t(x * 60), p[1] = std::uint8_t(y * 90), p[2] = 30, p[3] = 200;
        }
      });
}

// Offset of the first start-of-scan marker (FF DA) of a JPEG file's bytes.
std::size_t start_of_scan(const std::string &jpeg) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (std::uint8_t(jpeg[i]) == 0xFF && std::uint8_t(jpeg[i + 1]) == 0xDA) return i;
  return std::string::npos;
}

// A noisy picture, so that its JPEG has plenty of scan data to cut.
Image noise(int w, int h) {
  Image image(w, h);
  std::uint32_t seed = 12345;
  for (Rgba &p : image.pixels) {
    seed = seed * 1103515245u + 12345u;
    p = Rgba{std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), 255};
  }
  return image;
}

// The first `length` bytes of a whole file that `write` makes, as `file` in
// `dir`.
std::string cut_file(const std::string &dir, const char *file, std::size_t length,
                     const std::function<void(const std::string &)> &write) {
  const std::string whole = dir + "/whole-" + file;
  write(whole);
  const std::string bytes = read_file(whole);
  EXPECT_GT(bytes.size(), length);
  return write_text(dir + "/" + file, bytes.substr(0, length));
}

// A 33 x 20 PNG with a cHRM chunk before its image data, cut to `length`
// bytes (IHDR ends at 33, cHRM at 77).
std::string cut_png(const std::string &dir, std::size_t length) {
  Image image(33, 20, WHITE);
  image.at(0, 0) = BLACK;
  write_png_rgba(dir + "/whole.png", image);
  const std::string whole =
      png_with_chunk(read_file(dir + "/whole.png"), "cHRM", srgb_chromaticities());
  return write_text(dir + "/cut.png", whole.substr(0, length));
}

constexpr const char *XPM_HEAD =
    "/* XPM */\nstatic const char *pointer[] = {\n\"4 3 2 1\",\n\"  c None\",\n\"b c "
    "#000000\",\n";

// `header` then zeros to 8 GiB, in a sparse file: the reader must stop at
// what the header's image can take, not read (or hold) the rest.
std::string sparse_after(const std::string &path, const std::string &header) {
  write_text(path, header);
  std::filesystem::resize_file(path, std::uintmax_t(8) << 30);
  return path;
}

// A 1 x 1 PNG's signature and IHDR (8-bit RGBA), then nothing.
std::string png_head() {
  const std::string ihdr = bytes({0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,    0,    0,    1,   0,
                                  0, 0, 1, 8,  6,   0,   0,   0,   0x1F, 0x15, 0xC4, 0x89});
  return bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) + ihdr;
}

// A 2 x 2 BMP's headers (24 bits a pixel, 16 bytes of pixels).
std::string bmp_head() {
  std::string head = bytes({'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                            0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0});
  return head + std::string(24, '\0');
}

// A 2 x 2 TGA's header (24 bits a pixel, top row first).
std::string tga_head() {
  return bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20});
}

// A 24-bit PCX header whose last column or row lies before its first, as an
// Xmax or Ymax of 0xFFFF gives: SDL_image loads it as an image 0 pixels wide
// or high.
std::string empty_pcx(const std::string &dir, const char *file, bool zero_wide) {
  std::string bytes(128 + 64, '\0');
  bytes[0] = 10;  // manufacturer
  bytes[1] = 5;   // version
  bytes[2] = 1;   // run-length encoded
  bytes[3] = 8;   // bits a plane
  bytes[zero_wide ? 8 : 10] = bytes[zero_wide ? 9 : 11] = char(0xFF);
  bytes[zero_wide ? 10 : 8] = 3;
  bytes[65] = 3;  // planes
  bytes[66] = 4;  // bytes a line
  bytes[68] = 1;  // colour palette
  return write_text(dir + "/" + file, bytes);
}

// A 4 x 4 TGA, 24 bits, run-length encoded: a run of 4 red pixels, then a
// run of 12 whose colour is missing.
std::string cut_run_length_tga(const std::string &dir) {
  std::string bytes("\0\0\x0A", 3);
  bytes += std::string(9, '\0') + std::string("\x04\0\x04\0\x18\0", 6);
  bytes += "\x83" + std::string("\0\0\xFF", 3) + "\x8B";
  return write_text(dir + "/cut.tga", bytes);
}

// A 2 x 2 BMP of 32 bits with bit fields R 000F00F0 (two runs), G 0000FF00,
// B 00F00000, A 0 (SDL_image reads four masks), then four pixels.
std::string scattered_mask_bmp(const std::string &dir) {
  std::string bytes = "BM";
  const auto le32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
  };
  for (const std::uint32_t v : {14u + 40 + 16 + 16, 0u, 14u + 40 + 16, 40u, 2u, 2u}) le32(v);
  bytes += std::string("\x01\0\x20\0", 4);  // planes, bits a pixel
  for (const std::uint32_t v : {3u, 16u, 0u, 0u, 0u, 0u, 0x000F00F0u, 0x0000FF00u, 0x00F00000u, 0u})
    le32(v);
  for (const std::uint32_t v : {0x00123456u, 0x00ABCDEFu, 0x00FFFFFFu, 0x000F0F0Fu}) le32(v);
  return write_text(dir + "/scattered.bmp", bytes);
}

// Rows for each picture of tests/data/formats (every format the reader
// takes from a stream), cut inside its header (10 bytes) and in half: cut in
// half it is refused, except by the PCX reader below the image reader, which
// takes a file cut short (9 x 6, as the whole picture).
void add_cut_pictures(std::vector<BadImageFile> &rows) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(GUT_FORMATS_DIR))
    if (entry.path().stem() == "image") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  for (const std::string &file : files) {
    const std::string extension = file.substr(file.find('.') + 1);
    for (const bool half : {false, true}) {
      const std::string name = extension + (half ? " cut in half" : " cut to 10 bytes");
      const MakeInput make = [file, half](const std::string &d) {
        const std::string bytes = read_file(std::string(GUT_FORMATS_DIR) + "/" + file);
        return write_text(d + "/cut-" + file, bytes.substr(0, half ? bytes.size() / 2 : 10));
      };
      const bool taken = half && extension == "pcx";
      rows.push_back(taken ? loads(name, 9, 6, make) : refused(name, make));
    }
  }
}

std::vector<BadImageFile> make_rows() {
  std::vector<BadImageFile> rows = {
      // Regular files only: refused at once, never read (a FIFO nobody
      // writes would block, a device never ends).
      file_only(refused("FIFO nobody writes",
                        [](const std::string &d) {
                          mkfifo((d + "/waiting.png").c_str(), 0600);
                          return d + "/waiting.png";
                        }),
                NOT_A_FILE),
      file_only(refused("/dev/zero linked as x.tga",
                        [](const std::string &d) {
                          std::filesystem::create_symlink("/dev/zero", d + "/x.tga");
                          return d + "/x.tga";
                        }),
                NOT_A_FILE),
      file_only(refused("/dev/urandom linked as x.png",
                        [](const std::string &d) {
                          std::filesystem::create_symlink("/dev/urandom", d + "/x.png");
                          return d + "/x.png";
                        }),
                NOT_A_FILE),
      file_only(
          refused("8 GiB after a PNG header",
                  [](const std::string &d) { return sparse_after(d + "/sparse.png", png_head()); }),
          TOO_LONG),
      file_only(
          refused("8 GiB after a BMP header",
                  [](const std::string &d) { return sparse_after(d + "/sparse.bmp", bmp_head()); }),
          TOO_LONG),
      // Its limit is 768 MB: refused before any of it is read.
      file_only(refused("8 GiB after a BMP header of 16000 x 16000",
                        [](const std::string &d) {
                          std::string head = bmp_head();
                          head[18] = char(0x80), head[19] = char(0x3E);  // 16000 wide
                          head[22] = char(0x80), head[23] = char(0x3E);  // 16000 high
                          return sparse_after(d + "/sparse-large.bmp", head);
                        }),
                TOO_LONG),
      file_only(
          refused("8 GiB after a TGA header",
                  [](const std::string &d) { return sparse_after(d + "/sparse.tga", tga_head()); }),
          TOO_LONG),
      file_only(refused("folder",
                        [](const std::string &d) {
                          std::filesystem::create_directory(d + "/pictures.png");
                          return d + "/pictures.png";
                        }),
                "a folder has no bytes"),
      file_only(refused("missing", [](const std::string &d) { return d + "/missing.png"; }),
                NO_FILE),
      // Longer than SDL keeps of one string in its error message.
      file_only(refused("missing in a deep folder",
                        [](const std::string &d) {
                          const std::string folder = d + "/" + std::string(200, 'd');
                          std::filesystem::create_directory(folder);
                          return folder + "/missing-in-a-deep-folder.png";
                        }),
                NO_FILE),
      refused_file("zero-byte file", "empty.png", ""),
      refused_file("text named .jpg", "notes.jpg", "not a picture at all\n"),
      refused_file("text named .png", "notes.png", "not an image, just some text\n"),
      refused("PNG cut in its header",
              [](const std::string &d) {
                return cut_file(d, "cut.png", 20,
                                [](const std::string &p) { write_png_rgba(p, noise(4, 4)); });
              }),
      refused("JPEG cut in its header, 40 bytes",
              [](const std::string &d) {
                return cut_file(d, "cut.jpg", 40,
                                [](const std::string &p) { write_jpeg(p, noise(16, 16)); });
              }),
      refused("JPEG cut in its header, half way to its data",
              [](const std::string &d) {
                write_jpeg(d + "/whole.jpg", noise(32, 16));
                const std::string whole = read_file(d + "/whole.jpg");
                return write_text(d + "/head.jpg", whole.substr(0, start_of_scan(whole) / 2));
              }),
      // libjpeg makes up the missing data: the picture loads, grey at the end.
      loads("JPEG cut off in its data", 64, 48,
            [](const std::string &d) {
              write_jpeg(d + "/whole.jpg", noise(64, 48));
              const std::string whole = read_file(d + "/whole.jpg");
              const std::size_t sos = start_of_scan(whole);
              return write_text(d + "/data.jpg", whole.substr(0, sos + (whole.size() - sos) / 2));
            }),
      loads("CMYK JPEG", 4, 3,
            [](const std::string &d) {
              write_cmyk_jpeg(d + "/cmyk.jpg", 4, 3);
              return d + "/cmyk.jpg";
            }),
      one_pixel("1x1 JPEG", Rgba{250, 250, 250, 255}, 6, '.',
                [](const std::string &d) {
                  write_jpeg(d + "/one.jpg", Image(1, 1, Rgba{250, 250, 250, 255}));
                  return d + "/one.jpg";
                }),
      one_pixel("1x1 PNG RGBA, half transparent", Rgba{200, 30, 30, 100}, 0, ' ',
                [](const std::string &d) {
                  write_png_rgba(d + "/one.png", Image(1, 1, Rgba{200, 30, 30, 100}));
                  return d + "/one.png";
                }),
      one_pixel("1x1 PNG RGBA, dark, alpha at the threshold", Rgba{127, 127, 127, 128}, 0, 'X',
                [](const std::string &d) {
                  write_png_rgba(d + "/one.png", Image(1, 1, Rgba{127, 127, 127, 128}));
                  return d + "/one.png";
                }),
      one_pixel("1x1 PNG grey", Rgba{40, 40, 40, 255}, 0, 'X',
                [](const std::string &d) {
                  write_png_grey(d + "/one.png", 1, 1, {40});
                  return d + "/one.png";
                }),
      one_pixel("1x1 PNG paletted", Rgba{10, 20, 200, 255}, 0, '.',
                [](const std::string &d) {
                  write_png_palette(d + "/one.png", 1, 1,
                                    {Rgba{1, 2, 3, 255}, Rgba{10, 20, 200, 255}}, {1});
                  return d + "/one.png";
                }),
      one_pixel("1x1 BMP 24-bit", Rgba{20, 130, 20, 255}, 0, '.',
                [](const std::string &d) {
                  write_bmp_rgb24(d + "/one.bmp", Image(1, 1, Rgba{20, 130, 20, 255}));
                  return d + "/one.bmp";
                }),
      one_pixel("1x1 BMP paletted", Rgba{20, 20, 20, 255}, 0, 'X',
                [](const std::string &d) {
                  write_bmp_palette(d + "/one.bmp", 1, 1,
                                    {Rgba{1, 2, 3, 255}, Rgba{20, 20, 20, 255}}, {1});
                  return d + "/one.bmp";
                }),
      // A 3 x 2 BMP whose header claims 2049 bits per pixel: SDL_image
      // hands back a surface of 1 bit per pixel with no palette, which SDL's
      // blitter cannot read (it follows the missing palette).
      refused_file(
          "BMP claiming 2049 bits per pixel", "bits.bmp",
          bytes({0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x18, 0x00,
                 0x01, 0x08, 0xff, 0x00, 0x00, 0x00, 0x00, 0x47, 0x02, 0x00, 0x01, 0x00, 0x60, 0x30,
                 0x00, 0x00, 0xab, 0x40, 0x00, 0x00, 0x00, 0x18, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0xff, 0x64, 0x00, 0x7f, 0xc8, 0x00, 0xff, 0x00, 0x00, 0x00})),
      // An 8195 x 2 BMP whose header SDL_image turns into a surface of 24 bits
      // but 227 bytes a pixel, with rows of 0 bytes and one byte of pixels:
      // reading it as its size says reads far past that byte.
      refused_file(
          "BMP of 227 bytes a pixel and empty rows", "depth.bmp",
          bytes({0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                 0x28, 0x00, 0x00, 0x00, 0x03, 0x20, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
                 0x18, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64,
                 0xff, 0x00, 0xc8, 0xff, 0x7f, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
                 0x64, 0x00, 0x7f, 0xc8, 0x00, 0xff, 0x00, 0x00, 0x00})),
      // A 3 x 1 BMP of 16 bits a pixel whose colour masks (BI_BITFIELDS) are
      // all 0xBFBFBFBF: they overlap, are wider than the pixel and broken
      // into runs, so SDL_GetRGBA and SDL's blitter read other colours from
      // it, and neither is the picture.
      refused_file(
          "16-bit BMP whose colour masks overlap", "masks.bmp",
          bytes({'B',  'M',  0x4a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00,
                 0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                 0x01, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf,
                 0xbf, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x00, 0x00})),
      // A 3 x 1 BMP whose header SDL_image turns into a surface of 23 bits a
      // pixel with no green mask but a green loss of 255, which no channel
      // can be shifted by.
      refused_file("BMP of 23 bits a pixel", "odd.bmp",
                   bytes({0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x10, 0x00, 0x00,
                          0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x00, 0x00, 0x00, 0xf6, 0x17, 0x00, 0x15, 0x2f, 0x00, 0x00})),
      // SDL's blitter and SDL_GetRGBA read a red of scattered bits differently.
      refused("BMP with a colour mask of scattered bits", scattered_mask_bmp),
      // SDL_image would read past the end into a colour it never wrote.
      stream_note(refused("TGA cut inside its run-length data", cut_run_length_tga), TGA_NAME),
      // A whole TGA: the file loads, its bytes in a stream are no format.
      [] {
        BadImageFile c = loads("whole TGA", 5, 3, [](const std::string &d) {
          write_tga(d + "/whole.tga", noise(5, 3), true);
          return d + "/whole.tga";
        });
        c.stream = AsStream::refused;
        c.stream_note = TGA_NAME;
        return c;
      }(),
      // SDL_image 1.2 never returns from a PNG cut inside a chunk or ending
      // between chunks before its image data (libpng reads the same stale
      // bytes for ever), and libpng prints its complaints about a PNG cut
      // inside its data.
      refused("PNG cut inside its cHRM chunk", [](const std::string &d) { return cut_png(d, 60); }),
      refused("PNG ending between chunks before its data",
              [](const std::string &d) { return cut_png(d, 77); }),
      refused("PNG cut inside its data", [](const std::string &d) { return cut_png(d, 120); }),
      // SDL_image 1.2 reads past the end of an XPM whose rows do not fit its
      // values line, and crashes.
      refused_file("XPM with a row fewer than it says", "short.xpm",
                   std::string(XPM_HEAD) + "\"b  b\",\n\" bb \",\n};\n"),
      refused_file("XPM with a row shorter than it says", "narrow.xpm",
                   std::string(XPM_HEAD) + "\"b  b\",\n\"b\",\n\"bbbb\"\n};\n"),
      loads("whole XPM", 4, 3,
            [](const std::string &d) {
              return write_text(d + "/whole.xpm",
                                std::string(XPM_HEAD) + "\"b  b\",\n\" bb \",\n\"bbbb\"\n};\n");
            }),
      // SDL_image loads a PCX whose last column or row is 0xFFFF as an image
      // 0 pixels wide or high, which no texture or cursor can hold.
      refused_file("8-bit PCX 0 pixels wide", "empty.pcx", pcx_8bit(0xFFFF, 3, std::string(8, 1))),
      refused("24-bit PCX 0 pixels wide",
              [](const std::string &d) { return empty_pcx(d, "wide.pcx", true); }),
      refused("24-bit PCX 0 pixels high",
              [](const std::string &d) { return empty_pcx(d, "high.pcx", false); }),
      // Wider or taller than OpenGL takes (llvmpipe: 16384): the size is
      // handed to OpenGL as it is (a PNG's rows are decoded by libpng, with
      // no SDL surface and its limit of 16383 pixels a row).
      loads("20000 pixels wide", 20000, 1,
            [](const std::string &d) {
              Image wide(20000, 1, WHITE);
              wide.at(0, 0) = BLACK;
              write_png_rgba(d + "/wide.png", wide);
              return d + "/wide.png";
            }),
      loads("20000 pixels tall", 1, 20000,
            [](const std::string &d) {
              Image tall(1, 20000, WHITE);
              tall.at(0, 0) = BLACK;
              write_png_rgba(d + "/tall.png", tall);
              return d + "/tall.png";
            }),
  };
  add_cut_pictures(rows);
  return rows;
}

}  // namespace

const std::vector<BadImageFile> &bad_image_files() {
  static const std::vector<BadImageFile> rows = make_rows();
  return rows;
}

std::string test_name_of(const BadImageFile &row) {
  std::string name;
  for (const char c : row.name) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

void PrintTo(const BadImageFile &row, std::ostream *os) {
  *os << row.name;
}

}  // namespace gut
