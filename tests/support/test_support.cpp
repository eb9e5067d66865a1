/*
 * Gives tests a folder each, an OpenGL window, image files written through libpng, libjpeg, SDL or
 * byte by byte, and read-back of files, surfaces and textures for comparison. An Image normally
 * has its top row first, so write_tga and read_gl_pixels turn the rows over, while the texture
 * readers keep GL's own order. The folder's path lives in two file-scope strings that scratch_dir
 * fills and ScratchCleaner empties when a test ends, so passing tests' folders go away only if the
 * cleaner was installed before the run. The GL helpers need a current context, such as
 * open_gl_window makes.
 */
#include "test_support.h"

#include <GL/gl.h>
#include <SDL_image.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <link.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "pixel_rows.h"
#include "rgba8888.h"
#include "sdl_owners.h"

#ifndef GUT_SCRATCH_ROOT
#error "GUT_SCRATCH_ROOT must name the folder that holds the tests' scratch folders"
#endif

namespace fs = std::filesystem;

namespace gut {

namespace {

// GoogleTest puts slashes in the names of parameterised tests, so "Sizes/Load.Reads/0" becomes
// "Sizes_Load.Reads_0": one folder instead of nested ones. Outside a running test the name is
// "no_test".
std::string current_test_name() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no_test";
  for (char &c : name)
    if (c == '/') c = '_';
  return name;
}

std::string scratch_for_test;  // folder of the running test, once made
std::string scratch_owner;     // name of the test it was made for

// Removes a passing test's scratch folder; keeps a failing one.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo &info) override {
    // An empty path means the test never asked for a folder.
    if (scratch_for_test.empty()) return;
    if (info.result()->Passed()) {
      // With an error_code, remove_all reports a file it cannot delete through `ec` instead of
      // throwing out of the listener.
      std::error_code ec;
      fs::remove_all(scratch_for_test, ec);
    } else {
      std::fprintf(stderr, "scratch folder kept: %s\n", scratch_for_test.c_str());
    }
    // Clearing the owner too makes the next scratch_dir call build its folder anew, even when the
    // same test runs again under --gtest_repeat and its name has not changed.
    scratch_for_test.clear();
    scratch_owner.clear();
  }
};

}  // namespace

bool wait_until(const std::function<bool()> &done, unsigned deadline_ms) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (done()) return true;
    // Past the deadline the condition is asked once more, as it may have come true since the check
    // above. A deadline of 0 therefore asks twice before giving false.
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(deadline_ms))
      return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The listener list takes ownership of the new object and deletes it.
void install_scratch_cleaner() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
}

// The reference is to the file-scope string, which ScratchCleaner clears when the test ends; copy
// it if the path must outlive the test.
const std::string &scratch_dir() {
  const std::string name = current_test_name();
  // Only a test's first call enters here. Later calls give the same path and leave the files
  // already written alone.
  if (scratch_owner != name) {
    // A second run of a whole test program beside its tests' own runs (on
    // another context, say) names a folder of its own, so that the two never
    // share one.
    const char *tag = std::getenv("GUT_SCRATCH_TAG");
    scratch_for_test = std::string(GUT_SCRATCH_ROOT) + "/" +
                       (tag && *tag ? std::string(tag) + "/" : std::string()) + name;
    scratch_owner = name;
    std::error_code ec;
    // Removes what an earlier failed run kept. Errors are ignored here, whereas create_directories
    // is called without an error_code and throws if it fails.
    fs::remove_all(scratch_for_test, ec);
    fs::create_directories(scratch_for_test);
  }
  return scratch_for_test;
}

std::string scratch_path(const std::string &name) {
  return scratch_dir() + "/" + name;
}

// Keeps every shared library loaded so far mapped until the process ends.
// SDL_Quit, run at exit, unloads the OpenGL driver before the leak checker
// runs; the driver's leaks then show as "<unknown module>", which no line of
// tests/lsan.supp can name. Only sanitizer builds need it.
void keep_loaded_libraries() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *) {
        // RTLD_NOLOAD only finds a library that is already mapped, and RTLD_NODELETE marks it to
        // stay. The handle is not needed afterwards, so it is dropped. An empty name, as the main
        // program has, is passed over; returning 0 lets the walk go on to the next entry.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
#endif
}

SDL_Surface *open_gl_window(int width, int height, Uint32 extra_flags) {
  static bool registered = false;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (!init_sdl_video()) {
      ADD_FAILURE() << "SDL_Init(SDL_INIT_VIDEO): " << SDL_GetError();
      return nullptr;
    }
  }
  // The flag keeps atexit to one registration however many windows are opened, even if a test
  // quits SDL and this function starts it again.
  if (!registered) {
    std::atexit(SDL_Quit);
    registered = true;
  }
  // The surface belongs to SDL, which frees it at SDL_Quit; callers must not free it.
  SDL_Surface *screen = SDL_SetVideoMode(width, height, 32, SDL_OPENGL | extra_flags);
  if (!screen) ADD_FAILURE() << "SDL_SetVideoMode: " << SDL_GetError();
  // Comes after the mode is set because only libraries already mapped can be pinned, and the
  // OpenGL driver is loaded by then.
  keep_loaded_libraries();
  return screen;
}

std::ostream &operator<<(std::ostream &os, const Rgba &p) {
  // Without int() the stream would print each uint8_t as a character.
  return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

namespace {

// std::fclose itself carries attributes that a template argument drops (gcc 14
// warns), so the owner holds this plain function instead.
void close_file(FILE *f) {
  std::fclose(f);
}

using FilePtr = std::unique_ptr<FILE, decltype(&close_file)>;

FilePtr open_for_writing(const std::string &path) {
  FilePtr f(std::fopen(path.c_str(), "wb"), &close_file);
  if (!f) ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
  return f;
}

// Writes a PNG; `rows` holds height rows of `row_bytes` bytes, top first.
// A palette image takes its colours from `palette`; an RGB or grey one may
// have a colour `key` made transparent.
void write_png(const std::string &path, int width, int height, int color_type,
               const std::vector<std::uint8_t> &data, size_t row_bytes,
               const std::vector<Rgba> *palette = nullptr, const Rgba *key = nullptr) {
  FilePtr f = open_for_writing(path);
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then gives a nonzero value. `f` was
  // made before this point, so its destructor closes the file on this path as well.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed writing " << path;
    return;
  }
  png_init_io(png, f.get());
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
  // Some fixtures hold an index past the palette on purpose; newer libpng
  // (Debian 13's 1.6.48, not Debian 12's 1.6.39) refuses to write one unless
  // asked not to check.
  png_set_check_for_invalid_index(png, 0);
#endif
  png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  std::vector<png_byte> alphas;
  if (palette) {
    for (const Rgba &c : *palette) {
      colors.push_back(png_color{c.r, c.g, c.b});
      alphas.push_back(c.a);
    }
    png_set_PLTE(png, info, colors.data(), int(colors.size()));
    // An opaque palette gets no tRNS chunk. One alpha other than 255 is enough to write the alphas
    // of the whole palette.
    bool translucent = false;
    for (png_byte a : alphas) translucent = translucent || a != 255;
    if (translucent) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  }
  if (key) {
    // libpng uses `gray` for a grey image and the other three fields for an RGB one, so setting
    // all four serves both. The image has 8 bits a sample, so the key's values go in unscaled.
    png_color_16 colour{};
    colour.red = key->r;
    colour.green = key->g;
    colour.blue = key->b;
    colour.gray = key->r;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  // Rows are handed over straight from `data`, which must hold at least height * row_bytes bytes.
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(data.data() + size_t(y) * row_bytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

void write_png_rgba(const std::string &path, const Image &image) {
  std::vector<std::uint8_t> data;
  data.reserve(image.pixels.size() * 4);
  for (const Rgba &p : image.pixels) data.insert(data.end(), {p.r, p.g, p.b, p.a});
  write_png(path, image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, data,
            size_t(image.width) * 4);
}

void write_png_grey(const std::string &path, int width, int height,
                    const std::vector<std::uint8_t> &grey) {
  write_png(path, width, height, PNG_COLOR_TYPE_GRAY, grey, size_t(width));
}

void write_png_palette(const std::string &path, int width, int height,
                       const std::vector<Rgba> &palette, const std::vector<std::uint8_t> &indices) {
  write_png(path, width, height, PNG_COLOR_TYPE_PALETTE, indices, size_t(width), &palette);
}

void write_png_keyed(const std::string &path, int width, int height, bool grey,
                     const std::vector<std::uint8_t> &data, Rgba key) {
  write_png(path, width, height, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, data,
            size_t(width) * (grey ? 1 : 3), nullptr, &key);
}

void write_jpeg_rows(const std::string &path, int width, int height, JpegColours colours,
                     int quality, const JpegRowFiller &fill_row) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) {
    ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
    return;
  }
  const int channels = colours == JpegColours::CMYK ? 4 : 3;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = channels;
  cinfo.in_color_space = colours == JpegColours::CMYK ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so it must be set before this call. Quality and
  // sampling factors come after, since this call would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // For RGB input the defaults give the first component factors of 2, which stores the two chroma
  // components at half size each way. Factors of 1 throughout keep every component at full size.
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  // One buffer serves every row, so fill_row must set all its samples: any it skips still hold the
  // previous row's values, or zeros in row 0.
  std::vector<JSAMPLE> row(size_t(width) * channels);
  for (int y = 0; y < height; ++y) {
    fill_row(y, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // fclose writes out what stdio still buffers, so a full disk may show only here.
  if (std::fclose(f) != 0) ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
}

void write_jpeg(const std::string &path, const Image &image, int quality) {
  write_jpeg_rows(path, image.width, image.height, JpegColours::RGB, quality,
                  [&image](int y, std::uint8_t *samples) {
                    for (int x = 0; x < image.width; ++x) {
                      const Rgba &p = image.at(x, y);
                      samples[size_t(x) * 3 + 0] = p.r;
                      samples[size_t(x) * 3 + 1] = p.g;
                      samples[size_t(x) * 3 + 2] = p.b;
                    }
                  });
}

namespace {

// Writes `surface` with SDL's BMP writer, then frees it.
void save_bmp(const std::string &path, gu::SurfacePtr surface) {
  if (SDL_SaveBMP(surface.get(), path.c_str()) != 0)
    ADD_FAILURE() << "SDL_SaveBMP " << path << ": " << SDL_GetError();
}

}  // namespace

void write_bmp_rgb24(const std::string &path, const Image &image) {
  // The masks for red, green and blue are made for bytes 0, 1 and 2 of a pixel, and must agree
  // with the order in which the loop below stores them.
  gu::SurfacePtr s = gu::own_surface(
      SDL_CreateRGBSurface(SDL_SWSURFACE, image.width, image.height, 24, gu::pixel_byte_mask(0, 3),
                           gu::pixel_byte_mask(1, 3), gu::pixel_byte_mask(2, 3), 0));
  if (!s) {
    ADD_FAILURE() << "SDL_CreateRGBSurface: " << SDL_GetError();
    return;
  }
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // SDL pads rows to a multiple of 4 bytes, so offsets go by pitch, not width * 3. An image 5
      // pixels wide has 15 bytes a row and a pitch of 16, which puts pixel (1, 2) at byte 2 * 16 +
      // 3 = 35.
      auto *p = static_cast<std::uint8_t *>(s->pixels) + size_t(y) * s->pitch + size_t(x) * 3;
      p[0] = image.at(x, y).r;
      p[1] = image.at(x, y).g;
      p[2] = image.at(x, y).b;
    }
  save_bmp(path, std::move(s));
}

void write_bmp_palette(const std::string &path, int width, int height,
                       const std::vector<Rgba> &palette, const std::vector<std::uint8_t> &indices) {
  gu::SurfacePtr s =
      gu::own_surface(SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 8, 0, 0, 0, 0));
  if (!s) {
    ADD_FAILURE() << "SDL_CreateRGBSurface: " << SDL_GetError();
    return;
  }
  std::vector<SDL_Color> colors;
  // The palette's alpha is dropped.
  for (const Rgba &c : palette) colors.push_back(SDL_Color{c.r, c.g, c.b, 0});
  SDL_SetColors(s.get(), colors.data(), 0, int(colors.size()));
  // `indices` is packed with `width` bytes a row while the surface may pad its rows, so the two
  // sides step differently.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      static_cast<std::uint8_t *>(s->pixels)[size_t(y) * s->pitch + x] =
          indices[size_t(y) * width + x];
  save_bmp(path, std::move(s));
}

void write_tga(const std::string &path, const Image &image, bool with_alpha, bool run_length) {
  // Low byte first: 300 is 0x012C and gives 0x2C, 0x01.
  const auto le16 = [](int value) { return std::string{char(value & 0xFF), char(value >> 8)}; };
  // An 18-byte header: no id field, no colour map, image type (2 plain, 10 run-length), nine zero
  // bytes for the colour map's description and the origin, then width, height, depth and
  // descriptor. The length 2 is passed because the string constructor would otherwise stop at the
  // first zero.
  std::string out = std::string("\0\0", 2) + char(run_length ? 10 : 2) + std::string(9, '\0') +
                    le16(image.width) + le16(image.height);
  out += char(with_alpha ? 32 : 24);
  // The descriptor's low four bits count the alpha bits. Its origin bits stay 0, which means
  // bottom left, so the loop below must go from the last row up.
  out += char(with_alpha ? 8 : 0);
  std::vector<std::string> pixels;
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      const Rgba &p = image.at(x, y);
      std::string bytes{char(p.b), char(p.g), char(p.r)};
      if (with_alpha) bytes += char(p.a);
      pixels.push_back(bytes);
    }
  for (std::size_t i = 0; i < pixels.size();) {
    if (!run_length) {
      out += pixels[i++];
      continue;
    }
    // A packet's count less one takes 7 bits, hence the limit of 128. Five equal pixels give 0x84
    // and one pixel; 130 give a packet of 128 (0xFF) and one of 2 (0x81).
    std::size_t run = 1;
    while (run < 128 && i + run < pixels.size() && pixels[i + run] == pixels[i]) ++run;
    if (run > 1) {
      out += char(0x80 | (run - 1));
      out += pixels[i];
      i += run;
      continue;
    }
    // A raw packet grows until the next pixel would begin an equal pair, which is left for a run
    // packet. For A B C C it takes A and B and stops at C, giving 0x01 A B, then 0x81 C. The last
    // pixel of the image has no neighbour to compare with and is taken.
    std::size_t raw = 1;
    while (raw < 128 && i + raw < pixels.size() &&
           (i + raw + 1 >= pixels.size() || pixels[i + raw] != pixels[i + raw + 1]))
      ++raw;
    out += char(raw - 1);
    for (std::size_t k = 0; k < raw; ++k) out += pixels[i + k];
    i += raw;
  }
  write_file(path, out);
}

std::uint32_t png_crc(const std::string &bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // One bit at a time: 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so
    // the polynomial is applied without a branch. The register starts as all ones and is inverted
    // at the end, as PNG requires.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

namespace {

// Each cast keeps the low 8 bits of its shifted value: 31270 is 0x7A26 and gives 00 00 7A 26.
std::string big_endian_32(std::uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

}  // namespace

std::string png_with_chunk(const std::string &png, const std::string &type,
                           const std::string &data) {
  const std::size_t after_ihdr = 8 + 12 + 13;  // signature, then IHDR's 13 bytes of data
  // The length counts `data` alone, but the CRC covers type and data. `type` must be four
  // characters, and `png` at least 33 bytes long, or the second substr throws std::out_of_range.
  return png.substr(0, after_ihdr) + big_endian_32(std::uint32_t(data.size())) + type + data +
         big_endian_32(png_crc(type + data)) + png.substr(after_ihdr);
}

std::string srgb_chromaticities() {
  std::string data;
  // cHRM stores each coordinate times 100000, x before y, for white, red, green and blue: 31270 is
  // the white point's x of 0.3127.
  for (std::uint32_t value : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
    data += big_endian_32(value);
  return data;
}

std::string pcx_8bit(int x_max, int y_max, const std::string &pixels) {
  std::string header(128, '\0');
  header[0] = 0x0A;  // ZSoft
  header[1] = 5;     // version
  header[2] = 1;     // run-length encoded
  header[3] = 8;     // bits a pixel and plane
  // These fields hold the last column and row, not the size: a width of 320 is x_max 319, or
  // 0x013F, stored as 0x3F, 0x01. The first column and row, bytes 4 to 7, stay 0.
  header[8] = char(x_max & 0xFF), header[9] = char(x_max >> 8);
  header[10] = char(y_max & 0xFF), header[11] = char(y_max >> 8);
  header[65] = 1;  // planes
  // For x_max 0xFFFF the sum would be 65536, which does not fit the two-byte field, so 2 is stored
  // instead.
  const int bytes_per_line = x_max < 0xFFFF ? x_max + 1 : 2;
  header[66] = char(bytes_per_line & 0xFF), header[67] = char(bytes_per_line >> 8);
  std::string palette(768, '\0');
  // Entry i is red i, green 0, blue 255 - i, so every index has a colour of its own: 3 gives (3,
  // 0, 252).
  for (std::size_t i = 0; i < 256; ++i) palette[i * 3] = char(i), palette[i * 3 + 2] = char(~i);
  // `pixels` goes in as it stands, so the caller supplies it already run-length encoded. The byte
  // 0x0C announces the 256-colour palette that ends the file.
  return header + pixels + '\x0C' + palette;
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened gives an empty string and no test failure, just as an empty file
// does; use file_exists to tell them apart.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string &path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

Image image_from_surface(SDL_Surface *surface) {
  Image image(surface->w, surface->h);
  // The caller sees a failed lock as an empty image of width 0.
  if (SDL_LockSurface(surface) != 0) return Image();
  const int bpp = surface->format->BytesPerPixel;
  for (int y = 0; y < surface->h; ++y) {
    const auto *row =
        static_cast<const std::uint8_t *>(surface->pixels) + size_t(y) * surface->pitch;
    for (int x = 0; x < surface->w; ++x) {
      const Uint32 value = read_pixel_value(row + size_t(x) * bpp, bpp);
      Rgba &p = image.at(x, y);
      // Looks 8-bit values up in the surface's palette and gives alpha 255 when the format has no
      // alpha mask. A colour key plays no part, so keyed pixels are not made transparent here.
      SDL_GetRGBA(value, surface->format, &p.r, &p.g, &p.b, &p.a);
    }
  }
  SDL_UnlockSurface(surface);
  return image;
}

Uint32 read_pixel_value(const Uint8 *p, int bytes) {
  return gu::native_pixel(p, bytes);
}

void write_pixel_value(Uint8 *p, int bytes, Uint32 value) {
  switch (bytes) {
    case 1:
      p[0] = Uint8(value);
      break;
    case 2: {
      // memcpy because `p` need not be aligned for a 16-bit store.
      const Uint16 v = Uint16(value);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3:
      // The value 0x112233 is stored as 33 22 11 on a little-endian machine and as 11 22 33 on a
      // big-endian one.
      for (int i = 0; i < 3; ++i)
        p[SDL_BYTEORDER == SDL_LIL_ENDIAN ? i : 2 - i] = Uint8(value >> (8 * i));
      break;
    // Any count other than 1, 2 or 3 writes four bytes.
    default:
      std::memcpy(p, &value, 4);
  }
}

std::string device_node_like(const std::string &device) {
  struct stat status;
  if (stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return "";
  const std::string node =
      scratch_path(std::filesystem::path(device).filename().string() + ".device");
  // st_rdev is the number of the device the node stands for, so the new node reaches the same
  // driver. mknod fails here for a user without the privilege, and the choice falls to the folder
  // check at the end.
  if (mknod(node.c_str(), S_IFCHR | 0666, status.st_rdev) == 0) {
    // A file system mounted nodev refuses to open the node.
    const int opened = open(node.c_str(), O_WRONLY | O_CLOEXEC);
    if (opened >= 0) {
      close(opened);
      return node;
    }
    // A node that cannot be opened is of no use, so it is removed before falling back.
    unlink(node.c_str());
  }
  const std::string folder = std::filesystem::path(device).parent_path().string();
  // An ordinary user usually cannot write to /dev, so "/dev/null" itself is returned. Root can, so
  // where the node could not be used root gets "".
  return access(folder.c_str(), W_OK) == 0 ? "" : device;
}

std::string read_written_fifo(int read_end) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(read_end, buffer, sizeof buffer);
    // A signal that interrupts the read is no end of data, so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    // 0 means that no writer has the FIFO open. A negative result also covers an empty pipe that a
    // writer still holds open, so call this after the writer has closed, or the bytes may be cut
    // short.
    if (got <= 0) break;
    bytes.append(buffer, std::size_t(got));
  }
  return bytes;
}

Image load_image(const std::string &path) {
  SDL_Surface *surface = IMG_Load(path.c_str());
  if (!surface) return Image();
  Image image = image_from_surface(surface);
  SDL_FreeSurface(surface);
  return image;
}

Image read_png(const std::string &path) {
  png_image png;
  // libpng's simplified reader wants the struct zeroed and its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return Image();
  }
  // The begin call filled in the file's own format; changing it before the finish call makes
  // libpng convert to RGBA.
  png.format = PNG_FORMAT_RGBA;
  Image image(int(png.width), int(png.height));
  // A row stride of 0 means rows without padding, which matches `pixels` with its four bytes per
  // Rgba. The finish call releases the reader's memory whether or not it succeeds.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    return Image();
  }
  return image;
}

Image read_gl_pixels(int x, int y, int width, int height) {
  std::vector<Rgba> bottom_up(size_t(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  // Leaves the pack alignment at 4, GL's initial value, whatever it was before the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  Image image(width, height);
  // GL gives the bottom row first: with a height of 3, its row 0 becomes image row 2.
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      image.at(col, height - 1 - row) = bottom_up[size_t(row) * width + col];
  return image;
}

bool near(const Rgba &a, const Rgba &b, int tolerance) {
  // The channels are promoted to int before subtracting, so a difference may be negative and abs
  // works as meant.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

::testing::AssertionResult images_match(const Image &expected, const Image &actual, int tolerance,
                                        const std::string &name) {
  // Sizes must agree before the loop, which uses `expected`'s coordinates to index both images.
  if (expected.width != actual.width || expected.height != actual.height) {
    write_png_rgba(scratch_path(name + ".actual.png"), actual);
    return ::testing::AssertionFailure()
           << name << ": size " << actual.width << "x" << actual.height << ", expected "
           << expected.width << "x" << expected.height;
  }
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (!near(expected.at(x, y), actual.at(x, y), tolerance)) {
        // The files last only if the caller turns the result into a test failure, since a passing
        // test's folder is removed.
        write_png_rgba(scratch_path(name + ".actual.png"), actual);
        write_png_rgba(scratch_path(name + ".expected.png"), expected);
        return ::testing::AssertionFailure()
               << name << ": first bad pixel at (" << x << ", " << y
               << ") from the top left: " << actual.at(x, y) << ", expected " << expected.at(x, y)
               << " within " << tolerance << "; actual image kept in " << scratch_dir();
      }
  return ::testing::AssertionSuccess();
}

int bound_texture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}

unsigned bind_sentinel_texture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Four different channel values, so that a swapped or overwritten texel can be told from this
  // one.
  const GLubyte texel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  return name;
}

Image texture_level(unsigned name, int level) {
  // Binding and alignment are read before anything changes, so that both can be put back at the
  // end.
  const GLint previous = bound_texture();
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  // A level without an image reports size 0 and gives an empty Image. Rows stay in texture order,
  // not turned over as in read_gl_pixels.
  Image image(width, height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return image;
}

int textures_in_use() {
  int count = 0;
  // glIsTexture is false for a name that was generated but never bound, so such names are not
  // counted. Compare counts from before and after a call, not with a fixed number.
  for (GLuint name = 1; name <= 512; ++name) count += glIsTexture(name) ? 1 : 0;
  return count;
}

namespace {

// The order is that of TextureContents::parameters, and read_texture and same_texture both index
// the two arrays together up to 6. A change here must be made in all of them.
constexpr GLenum TEXTURE_PARAMETERS[6] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                          GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T,
                                          GL_TEXTURE_BASE_LEVEL, GL_TEXTURE_MAX_LEVEL};

}  // namespace

TextureContents read_texture(unsigned name) {
  TextureContents contents;
  if (name == 0) return contents;
  const GLint previous = bound_texture();
  glBindTexture(GL_TEXTURE_2D, name);
  // Saves the whole pixel-store state, so the pop below restores the alignment without its being
  // asked for first.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 0; level < 20; ++level) {
    TextureLevel l;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &l.internal_format);
    // The first level without an image ends the list: a full chain from 256 x 256 has levels 0 to
    // 8, and level 9 reads as size 0. The loop's limit of 20 only bounds the search.
    if (l.width == 0 || l.height == 0) break;
    l.texels.resize(std::size_t(l.width) * std::size_t(l.height) * 4);
    // GL converts the texels to RGBA whatever the level's own format, which is why internal_format
    // is recorded and compared separately.
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, l.texels.data());
    contents.levels.push_back(std::move(l));
  }
  glPopClientAttrib();
  for (int i = 0; i < 6; ++i)
    glGetTexParameteriv(GL_TEXTURE_2D, TEXTURE_PARAMETERS[i], &contents.parameters[i]);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return contents;
}

::testing::AssertionResult same_texture(const TextureContents &expected,
                                        const TextureContents &actual) {
  if (expected.levels.size() != actual.levels.size())
    return ::testing::AssertionFailure()
           << actual.levels.size() << " levels, expected " << expected.levels.size();
  for (std::size_t i = 0; i < expected.levels.size(); ++i) {
    const TextureLevel &e = expected.levels[i], &a = actual.levels[i];
    // std::hex stays in force on the stream, so std::dec is needed before the expected size is
    // printed.
    if (e.width != a.width || e.height != a.height || e.internal_format != a.internal_format)
      return ::testing::AssertionFailure()
             << "level " << i << " is " << a.width << "x" << a.height << " format 0x" << std::hex
             << a.internal_format << ", expected " << std::dec << e.width << "x" << e.height
             << " format 0x" << std::hex << e.internal_format;
    // Equal sizes, checked above, mean equally long texel arrays when both come from read_texture.
    for (std::size_t b = 0; b < e.texels.size(); ++b)
      if (e.texels[b] != a.texels[b]) {
        // Byte 22 of a level 4 texels wide is in texel 5, which is (1, 1), channel 2 (blue).
        const std::size_t texel = b / 4;
        return ::testing::AssertionFailure()
               << "level " << i << " (" << e.width << "x" << e.height << "), texel ("
               << texel % std::size_t(e.width) << ", " << texel / std::size_t(e.width)
               << ") from the bottom left, channel " << b % 4 << ": " << int(a.texels[b])
               << ", expected " << int(e.texels[b]);
      }
  }
  for (int i = 0; i < 6; ++i)
    if (expected.parameters[i] != actual.parameters[i])
      return ::testing::AssertionFailure()
             << "texture parameter 0x" << std::hex << TEXTURE_PARAMETERS[i] << " is 0x"
             << actual.parameters[i] << ", expected 0x" << expected.parameters[i];
  return ::testing::AssertionSuccess();
}

}  // namespace gut
