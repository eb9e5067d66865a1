// Paints the viewer's four rocket textures and writes them as JPEG files:
// rocket_top.jpg (nose cone), rocket_middle.jpg (body), rocket_bottom.jpg
// (skirt) and rocket_motor.jpg (motor plate), into the current folder.
//
// The cylinders map s (image x, left to right) around the circumference and
// t (image y, bottom to top) along the height, so the top row of each side
// image lies at the top of its section. The motor plate maps the image flat
// onto the disk. The scene has no lighting; a brightness ramp around the
// circumference gives the bodies some shape.
//
// Build and run: scripts/make-images

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// After <cstdio>: jpeglib.h needs FILE and size_t declared.
#include <jpeglib.h>

namespace {

constexpr int SIZE = 256;  // every image is SIZE x SIZE
constexpr int QUALITY = 90;
constexpr double PI = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

Colour scale(Colour c, double f) {
  return {c.r * f, c.g * f, c.b * f};
}
Colour mix(Colour a, Colour b, double f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

const Colour WHITE{0.95, 0.95, 0.93};
const Colour RED{0.80, 0.08, 0.06};
const Colour BLACK{0.05, 0.05, 0.06};
const Colour STEEL{0.70, 0.72, 0.76};
const Colour BLUE{0.10, 0.25, 0.70};
const Colour GLASS{0.35, 0.65, 0.95};
const Colour YELLOW{0.95, 0.78, 0.10};
const Colour DARK{0.22, 0.22, 0.24};
const Colour ORANGE{1.00, 0.55, 0.10};

// Brightness around the circumference, s in [0, 1): bright on one side,
// darker on the other.
double shade(double s) {
  return 0.72 + 0.28 * std::cos(2 * PI * (s - 0.15));
}

// Nose cone: red tip over a red and white chequered lower half, with a black
// ring between them. t = 0 is the widest ring, t = 1 the tip.
Colour paint_top(double s, double t) {
  Colour c;
  if (t > 0.52)
    c = RED;
  else if (t > 0.47)
    c = BLACK;
  else
    c = (int(s * 8) + int(t * 4.0 / 0.47)) % 2 ? RED : WHITE;
  return scale(c, shade(s));
}

// Body: steel with a blue band under the widest ring, two portholes and a
// few panel seams. t = 0 is the narrow lower end, t = 1 the widest ring.
Colour paint_middle(double s, double t) {
  Colour c = STEEL;
  if (t > 0.84 && t < 0.93) c = BLUE;
  if (std::fmod(s * 4, 1.0) < 0.012 || std::fabs(t - 0.35) < 0.006) c = DARK;
  // The body is about twice as wide around as it is tall, so a round
  // window is twice as tall as wide in the image.
  for (double centre : {0.125, 0.375, 0.625, 0.875}) {
    const double dx = (s - centre) * 12.0, dy = (t - 0.6) * 6.0;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.5)
      c = mix(GLASS, WHITE, std::max(0.0, 0.4 - d));
    else if (d < 0.62)
      c = BLACK;
  }
  return scale(c, shade(s));
}

// Skirt: yellow and black hazard stripes between dark rims.
Colour paint_bottom(double s, double t) {
  Colour c;
  if (t < 0.12 || t > 0.88)
    c = DARK;
  else
    c = std::fmod(s * 10 + t * 1.2, 1.0) < 0.5 ? YELLOW : BLACK;
  return scale(c, shade(s));
}

// Motor plate, x and y in [0, 1] across the disk: a dark plate with a bolt
// circle around a glowing nozzle.
Colour paint_motor(double x, double y) {
  const double dx = x - 0.5, dy = y - 0.5;
  const double r = std::sqrt(dx * dx + dy * dy) * 2;  // 1 at the plate's rim
  if (r < 0.32) return mix(WHITE, ORANGE, r / 0.32);
  if (r < 0.42) return mix(ORANGE, RED, (r - 0.32) / 0.1);
  if (r < 0.50) return BLACK;
  const double angle = std::atan2(dy, dx);
  const double bolt = std::fmod((angle + PI) / (2 * PI) * 12 + 0.5, 1.0) - 0.5;
  if (std::fabs(r - 0.72) < 0.05 && std::fabs(bolt) < 0.12) return STEEL;
  return r > 0.92 ? BLACK : DARK;
}

bool write_jpeg(const char *path, Colour (*paint)(double, double)) {
  FILE *file = std::fopen(path, "wb");
  if (!file) {
    std::perror(path);
    return false;
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = SIZE;
  cinfo.image_height = SIZE;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, QUALITY, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  std::vector<JSAMPLE> row(SIZE * 3);
  for (int y = 0; y < SIZE; ++y) {
    const double t = 1.0 - (y + 0.5) / SIZE;  // the top row is t = 1
    for (int x = 0; x < SIZE; ++x) {
      const Colour c = paint((x + 0.5) / SIZE, t);
      row[x * 3 + 0] = JSAMPLE(std::clamp(c.r, 0.0, 1.0) * 255 + 0.5);
      row[x * 3 + 1] = JSAMPLE(std::clamp(c.g, 0.0, 1.0) * 255 + 0.5);
      row[x * 3 + 2] = JSAMPLE(std::clamp(c.b, 0.0, 1.0) * 255 + 0.5);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (std::fclose(file) != 0) {
    std::perror(path);
    return false;
  }
  return true;
}

}  // namespace

int main() {
  const bool ok =
      write_jpeg("rocket_top.jpg", paint_top) && write_jpeg("rocket_middle.jpg", paint_middle) &&
      write_jpeg("rocket_bottom.jpg", paint_bottom) && write_jpeg("rocket_motor.jpg", paint_motor);
  return ok ? 0 : 1;
}
