// Writes the fuzz targets' seed inputs: small images of every kind SDL_image
// is asked to read (PNG RGBA, grey and paletted, JPEG, BMP 24-bit and
// paletted, TGA, written here; every other format from the files of
// fuzz/seeds/, and every kept failure of tests/fuzz_regressions/), each as a
// selector byte plus the file, with and without the variant bit; and cursor
// texts, one element a line.
//
// OUT_DIR/formats/ holds them all, for the target of the checks in front of
// SDL_image. OUT_DIR/images/, for the targets that go through the library,
// leaves out the formats this build of the library would still hand to
// SDL_image unchecked (their fuzz run would stop at once on SDL_image's own
// faults), which it tells on stdout: the checked formats when the library
// passes a PCX whose rows are shorter than its width, GIF when it hangs on
// a GIF that SDL_image spins on.
// Usage: make_seeds OUT_DIR   (writes OUT_DIR/images/, formats/ and lines/)
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cursor_text.h"
#include "fuzz_input.h"
#include "graphics_util.h"
#include "test_support.h"

namespace fs = std::filesystem;
using gut::Image;
using gut::Rgba;

namespace {

std::string out_dir;

// An asymmetric picture: no two corners alike, so flips and swaps show.
Image sample(int w, int h, bool with_alpha) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.at(x, y) = Rgba{
          std::uint8_t(x * 255 / (w > 1 ? w - 1 : 1)), std::uint8_t(y * 255 / (h > 1 ? h - 1 : 1)),
          std::uint8_t((x + y) % 3 * 100), std::uint8_t(with_alpha ? (x * 7 + y * 13) % 256 : 255)};
  image.at(0, 0) = gut::RED;
  return image;
}

// Which of the image targets' seeds this build can take (see above).
bool library_checks = true, library_reads_gif = true;

// Whether `path` is one of the formats the library hands to SDL_image,
// behind its checks.
bool checked_format(const std::string &name) {
  for (const char *extension :
       {".pcx", ".pbm", ".pgm", ".ppm", ".lbm", ".xcf", ".xv", ".ico", ".cur", ".tif", ".webp",
        "/pcx/", "/pnm/", "/lbm/", "/xcf/", "/xv/", "/ico/", "/tif/", "/webp/"})
    if (name.find(extension) != std::string::npos) return true;
  return false;
}

// Saves the file at `path` as two seeds: selector + bytes, variant off and
// on; in formats/ always, in images/ when this build can take it.
void add_image_seed(const std::string &name, const std::string &path, const char *extension) {
  const std::string bytes = gut::read_file(path);
  const bool gif = path.find(".gif") != std::string::npos;
  const bool images = gif ? library_reads_gif : !checked_format(path) || library_checks;
  for (bool variant : {false, true}) {
    const std::string seed = std::string(1, char(fuzz::selector_for(extension, variant))) + bytes;
    const std::string file = name + (variant ? "-v" : "");
    gut::write_file(out_dir + "/formats/" + file, seed);
    if (images) gut::write_file(out_dir + "/images/" + file, seed);
  }
}

// Adds every file under `folder` (and its subfolders) as image seeds, named
// for the file; a ".tga" or ".gif" name keeps its extension, as SDL_image
// knows a TGA by its name alone.
void add_image_seeds_from(const std::string &folder, const std::string &prefix) {
  std::error_code ignored;
  for (const auto &entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (!entry.is_regular_file()) continue;
    const fs::path &path = entry.path();
    const std::string extension = path.extension().string();
    if (extension.empty() || extension == ".md") continue;  // scripts and notes
    const char *hint = extension == ".tga" ? ".tga" : extension == ".gif" ? ".gif" : "";
    add_image_seed(prefix + path.parent_path().filename().string() + "-" + path.filename().string(),
                   path.string(), hint);
  }
}

// write_cursor_source's result for `path` in a child process: 0 or -1, or
// 1 when the child crashed or had not ended after 10 s (it is killed).
int cursor_source_result(const std::string &path, const std::string &out) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) _exit(write_cursor_source(path.c_str(), out.c_str()) == 0 ? 0 : 2);
  int status = 0;
  for (int waited = 0; waited < 1000; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0   ? 0
             : WIFEXITED(status) && WEXITSTATUS(status) == 2 ? -1
                                                             : 1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return 1;
}

void write_bmp(const std::string &path, const Image &image, bool paletted) {
  SDL_Surface *s =
      SDL_CreateRGBSurface(SDL_SWSURFACE, image.width, image.height, paletted ? 8 : 24, 0, 0, 0, 0);
  if (paletted) {
    SDL_Color colours[4] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {40, 40, 40, 0}};
    SDL_SetColors(s, colours, 0, 4);
  }
  SDL_LockSurface(s);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      auto *p = static_cast<Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
      const Rgba c = image.at(x, y);
      if (paletted) {
        *p = Uint8((x + 2 * y) % 4);
      } else {
        const Uint32 v = SDL_MapRGB(s->format, c.r, c.g, c.b);
        p[0] = Uint8(v), p[1] = Uint8(v >> 8), p[2] = Uint8(v >> 16);
      }
    }
  SDL_UnlockSurface(s);
  SDL_SaveBMP(s, path.c_str());
  SDL_FreeSurface(s);
}

void add_lines_seed(const std::string &name, const std::vector<std::string> &elements) {
  std::string text;
  for (std::size_t i = 0; i < elements.size(); ++i) text += (i ? "\n" : "") + elements[i];
  gut::write_file(out_dir + "/lines/" + name, text);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  out_dir = argv[1];
  fs::create_directories(out_dir + "/images");
  fs::create_directories(out_dir + "/formats");
  fs::create_directories(out_dir + "/lines");
  const std::string tmp = out_dir + "/tmp";
  fs::create_directories(tmp);

  const std::string kept = FUZZ_REGRESSIONS_DIR;
  library_checks =
      cursor_source_result(kept + "/pcx/rows-shorter-than-the-width.pcx", tmp + "/probe.c") == -1;
  library_reads_gif =
      cursor_source_result(kept + "/gif/spins-for-ever-36-bytes.gif", tmp + "/probe.c") != 1;
  if (!library_checks)
    std::printf(
        "fuzz seeds: PCX, PNM, LBM, XCF, XV, ICO, TIFF and WEBP left out of the image "
        "targets' seeds (this build hands them to SDL_image unchecked)\n");
  if (!library_reads_gif)
    std::printf(
        "fuzz seeds: GIF left out of the image targets' seeds (this build's GIF decoder "
        "hangs on a kept input)\n");

  gut::write_png_rgba(tmp + "/a.png", sample(3, 2, true));
  add_image_seed("png-rgba-3x2", tmp + "/a.png", ".png");
  gut::write_png_rgba(tmp + "/b.png", sample(9, 2, false));
  add_image_seed("png-rgb-9x2", tmp + "/b.png", ".png");
  gut::write_png_rgba(tmp + "/c.png", sample(1, 1, false));
  add_image_seed("png-1x1", tmp + "/c.png", ".png");
  gut::write_png_grey(tmp + "/d.png", 2, 3, {0, 60, 120, 180, 240, 255});
  add_image_seed("png-grey-2x3", tmp + "/d.png", ".png");
  gut::write_png_palette(tmp + "/e.png", 3, 2,
                         {gut::RED, gut::BLUE, Rgba{0, 255, 0, 0}, Rgba{9, 9, 9, 128}},
                         {0, 1, 2, 3, 1, 0});
  add_image_seed("png-palette-3x2", tmp + "/e.png", ".png");
  gut::write_jpeg(tmp + "/f.jpg", sample(5, 3, false));
  add_image_seed("jpeg-5x3", tmp + "/f.jpg", ".jpg");
  gut::write_jpeg(tmp + "/g.jpg", sample(17, 9, false), 50);
  add_image_seed("jpeg-17x9", tmp + "/g.jpg", ".jpg");
  write_bmp(tmp + "/h.bmp", sample(3, 2, false), false);
  add_image_seed("bmp-24-3x2", tmp + "/h.bmp", ".bmp");
  write_bmp(tmp + "/i.bmp", sample(5, 3, false), true);
  add_image_seed("bmp-8-5x3", tmp + "/i.bmp", ".bmp");
  gut::write_tga(tmp + "/j.tga", sample(3, 2, true), true);
  add_image_seed("tga-32-3x2", tmp + "/j.tga", ".tga");
  // A PNG with a chunk before its data, whole and cut inside that chunk, and
  // an XPM, whole and with a row missing: the files SDL_image 1.2 would hang
  // or crash on are refused before it sees them.
  const std::string chrm =
      gut::png_with_chunk(gut::read_file(tmp + "/b.png"), "cHRM", gut::srgb_chromaticities());
  gut::write_file(tmp + "/k.png", chrm);
  add_image_seed("png-chrm-9x2", tmp + "/k.png", ".png");
  gut::write_file(tmp + "/l.png", chrm.substr(0, 60));
  add_image_seed("png-chrm-cut", tmp + "/l.png", ".png");
  const std::string xpm =
      "/* XPM */\nstatic char *x[] = {\n\"4 3 2 1\",\n\"  c None\",\n\"b c #000000\",\n"
      "\"b  b\",\n\" bb \",\n";
  gut::write_file(tmp + "/m.xpm", xpm + "\"bbbb\"\n};\n");
  add_image_seed("xpm-4x3", tmp + "/m.xpm", "");
  gut::write_file(tmp + "/n.xpm", xpm + "};\n");
  add_image_seed("xpm-row-missing", tmp + "/n.xpm", "");

  add_image_seeds_from(FUZZ_SEEDS_DIR, "");
  add_image_seeds_from(FUZZ_REGRESSIONS_DIR, "kept-");

  // A text as the writer makes it, then hand-made ones near the edges.
  if (write_cursor_source((tmp + "/a.png").c_str(), (tmp + "/a.c").c_str()) == 0) {
    gut::CursorText parsed;
    std::string error;
    if (gut::parse_cursor_text(gut::read_file(tmp + "/a.c"), parsed, error))
      add_lines_seed("written-3x2", parsed.elements);
  }
  const std::vector<std::string> colours = {"X c #000000", ". c #ffffff", "  c None"};
  auto text = [&](const std::string &values, std::vector<std::string> rows,
                  const std::string &hot) {
    std::vector<std::string> e{values};
    e.insert(e.end(), colours.begin(), colours.end());
    e.insert(e.end(), rows.begin(), rows.end());
    e.push_back(hot);
    return e;
  };
  add_lines_seed("8x2", text(" 8 2 3 1 ", {"X.      ", "  ..XX  "}, "0,0"));
  add_lines_seed("16x3-hot",
                 text(" 16 3 3 1 ", {"X.X.X.X.X.X.X.X.", "XXXXXXXX........", "."}, "15,2"));
  add_lines_seed("short-rows", text(" 24 2 3 1 ", {"X", ""}, "3,1"));
  add_lines_seed("width-13", text(" 13 5 3 1 ", {"X", "X", "X", "X", "X"}, "0,0"));
  add_lines_seed("hot-outside", text(" 8 1 3 1 ", {"XXXXXXXX"}, "8,0"));
  add_lines_seed("zero", text(" 0 0 3 1 ", {}, "0,0"));
  add_lines_seed("unreadable", text("abc", {}, "0,0"));

  fs::remove_all(tmp);
  return 0;
}
