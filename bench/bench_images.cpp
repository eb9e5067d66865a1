/*
 * Makes the benchmark's inputs from seeded arithmetic: layered noise becomes a picture, which
 * libjpeg or libpng encodes into a temporary folder. The folder, the window and the square images
 * are created on first use and remembered in function statics, so later calls reuse them. Equal
 * sizes and seeds give equal pixels, which keeps runs comparable.
 */
#include <GL/gl.h>
#include <SDL.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "bench_common.h"

namespace bench {

namespace {

std::string make_work_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gu_bench.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("gu_bench: mkdtemp");
    std::exit(1);
  }
  // The exit handler captures nothing, so the path must be static. It is constructed before the
  // handler is registered, and is therefore destroyed only after the handler has run.
  static const std::string removed_at_exit = pattern;
  std::atexit([] {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving an exit handler would terminate the process.
    std::filesystem::remove_all(removed_at_exit, ec);
  });
  return pattern;
}

// Smooth value noise on a lattice of `cell` pixels, in [0, 1).
class ValueNoise {
 public:
  ValueNoise(unsigned seed, int cell) : seed_(seed), cell_(cell) {}
  // Blends the four lattice values around the pixel, first along x and then along y. With cell
  // 256, x = 64 lies a quarter of the way between columns 0 and 1, and smooth(0.25) gives the
  // right column a weight of 0.15625.
  double at(int x, int y) const {
    const double fx = double(x) / cell_, fy = double(y) / cell_;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double top = lerp(lattice(ix, iy), lattice(ix + 1, iy), tx);
    const double bottom = lerp(lattice(ix, iy + 1), lattice(ix + 1, iy + 1), tx);
    return lerp(top, bottom, ty);
  }

 private:
  // The slope is 0 at t = 0 and t = 1, so neighbouring cells join without a visible crease.
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  static double lerp(double a, double b, double t) { return a + (b - a) * t; }
  // Hashes the coordinates and seed with wrapping unsigned arithmetic, so a lattice point has the
  // same value whenever it is asked for and no table is stored. The largest result is 65535 /
  // 65536, just below 1.
  double lattice(int x, int y) const {
    std::uint32_t h =
        std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed_ * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFFu) / 65536.0;
  }
  unsigned seed_;
  int cell_;
};

std::uint8_t to_byte(double v) {
  // Clamping comes before the conversion, because a value outside 0 to 255 would otherwise wrap:
  // 260 would become 4.
  return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

}  // namespace

const std::string &work_dir() {
  static const std::string dir = make_work_dir();
  return dir;
}

std::string work_path(const std::string &name) {
  return work_dir() + "/" + name;
}

bool open_window() {
  static bool open = false;
  if (open) return true;
  bool started = false;
  // Twenty tries with 50 ms between them allow 950 ms of waiting in total.
  for (int attempt = 0; attempt < 20 && !started; ++attempt) {
    if (attempt > 0) SDL_Delay(50);
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) {
    std::fprintf(stderr, "gu_bench: SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  std::atexit(SDL_Quit);
  if (!SDL_SetVideoMode(WINDOW_WIDTH, WINDOW_HEIGHT, 32, SDL_OPENGL)) {
    std::fprintf(stderr, "gu_bench: OpenGL window: %s\n", SDL_GetError());
    return false;
  }
  std::fprintf(stderr, "gu_bench: OpenGL renderer %s, version %s\n",
               reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
               reinterpret_cast<const char *>(glGetString(GL_VERSION)));
  // Set only once the window exists, so a call after a failure tries again.
  open = true;
  return true;
}

std::vector<std::uint8_t> photo_like_rgb(int width, int height, unsigned seed) {
  // Features are sized relative to a 1024-pixel image so that every size
  // shows the same picture at its own resolution.
  const double scale = std::max(width, height) / 1024.0;
  // For a 256-pixel image the scale is 0.25 and the cells of 256, 64 and 12 become 64, 16 and 3.
  // The minimum of 2 also keeps tiny images from dividing by a zero cell.
  const auto cell = [scale](int c) { return std::max(2, int(c * scale)); };
  const ValueNoise broad(seed, cell(256)), middle(seed + 1, cell(64)), fine(seed + 2, cell(12)),
      hue(seed + 3, cell(180));
  std::uint32_t grain = seed * 2654435761u + 1;
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = double(y) / height;
      // Sky to ground, with a horizon bent by the broad noise.
      const double horizon = 0.45 + 0.15 * (broad.at(x, 0) - 0.5);
      // The horizon depends on x alone, so each column changes from sky to ground once, between
      // 0.375 and 0.525 of the height.
      const bool ground = v > horizon;
      double r, g, b;
      const double detail = 0.55 * broad.at(x, y) + 0.3 * middle.at(x, y) + 0.15 * fine.at(x, y);
      if (!ground) {
        r = 90 + 80 * v + 40 * detail;
        g = 140 + 60 * v + 40 * detail;
        b = 220 - 30 * v + 20 * detail;
      } else {
        const double h = hue.at(x, y);
        r = 60 + 120 * detail + 50 * h;
        g = 80 + 110 * detail - 30 * h;
        b = 30 + 60 * detail;
      }
      // A striped, hard-edged object: a painted board in the middle.
      const double dx = (x - width * 0.62) / (width * 0.16),
                   dy = (y - height * 0.6) / (height * 0.12);
      if (std::fabs(dx) < 1 && std::fabs(dy) < 1) {
        // Inside the board dx + dy lies between -2 and 2, so the band number runs from 8 to 23.
        // Its lowest bit alternates the colours in diagonal stripes.
        const bool stripe = (int(std::floor((dx + dy + 4) * 4)) & 1) != 0;
        r = stripe ? 230 : 200 * detail;
        g = stripe ? 40 : 200 * detail;
        b = stripe ? 30 : 210;
      }
      // The state advances once per pixel in row order, so the grain depends on the order of these
      // loops. The top byte is used because the low bits of such a generator repeat quickly; it
      // gives noise from -6 to just under 6, shared by the three channels.
      grain = grain * 1664525u + 1013904223u;
      const double noise = double(int(grain >> 24) - 128) / 128.0 * 6;
      std::uint8_t *p = &rgb[(std::size_t(y) * width + x) * 3];
      p[0] = to_byte(r + noise);
      p[1] = to_byte(g + noise);
      p[2] = to_byte(b + noise);
    }
  }
  return rgb;
}

bool write_jpeg(const std::string &path, int width, int height,
                const std::vector<std::uint8_t> &rgb, int quality) {
  // Closes the file on every return. libjpeg's standard error handler exits the process on a fatal
  // error, so false comes only from opening or flushing the file.
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and resets the quality tables, so the quality has to
  // follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Flushing here exposes a late write error, such as a full disk, that the automatic close would
  // discard.
  return std::fflush(file.get()) == 0;
}

const std::string &square_jpeg(int size) {
  static std::map<int, std::string> made;
  auto found = made.find(size);
  if (found != made.end()) return found->second;
  const std::string path = work_path("photo_" + std::to_string(size) + ".jpg");
  if (!write_jpeg(path, size, size, photo_like_rgb(size, size, 7), 90)) {
    std::fprintf(stderr, "gu_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  // Map entries do not move when others are added, so the returned reference stays valid.
  return made.emplace(size, path).first->second;
}

bool write_png(const std::string &path, int width, int height, int channels,
               const std::vector<std::uint8_t> &pixels) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failures, since info is also null when png is.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports an error by jumping back here, so every later call that fails ends in this
  // clean-up. The file is opened before this point and is closed by the return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, &pixels[std::size_t(y) * std::size_t(width) * std::size_t(channels)]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

const std::string &square_png(int size, bool alpha) {
  static std::map<std::pair<int, bool>, std::string> made;
  auto found = made.find({size, alpha});
  if (found != made.end()) return found->second;
  const std::string path =
      work_path("photo_" + std::to_string(size) + (alpha ? "_rgba" : "_rgb") + ".png");
  std::vector<std::uint8_t> pixels = photo_like_rgb(size, size, 11);
  if (alpha) {
    // Soft-edged transparency over the picture: a vignette with noise in it.
    const ValueNoise cloud(23, std::max(2, size / 8));
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::size_t i = std::size_t(y) * size + x;
        const double dx = 2.0 * x / size - 1, dy = 2.0 * y / size - 1;
        // The centre starts at 306 and the noise moves it by at most 40, so it is clamped to
        // opaque. The middle of an edge falls between 11 and 91, and the extreme corner stays
        // below 0, hence fully transparent.
        const double a = 255 * (1.2 - std::sqrt(dx * dx + dy * dy)) + 80 * (cloud.at(x, y) - 0.5);
        std::copy(&pixels[i * 3], &pixels[i * 3 + 3], &rgba[i * 4]);
        rgba[i * 4 + 3] = to_byte(a);
      }
    // From here the buffer holds four bytes a pixel, which must match the channel count passed to
    // write_png.
    pixels = std::move(rgba);
  }
  if (!write_png(path, size, size, alpha ? 4 : 3, pixels)) {
    std::fprintf(stderr, "gu_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return made.emplace(std::make_pair(size, alpha), path).first->second;
}

}  // namespace bench
