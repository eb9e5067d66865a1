// image_to_cursor [--hot-spot X,Y] IMAGE OUTPUT: writes the cursor source
// text of an image (OUTPUT "-": standard output), its hot spot at X,Y.
// image_to_cursor --print-name PATH: prints the array name that text gets,
// which is how graphics_util_add_cursor learns it.
//
// Needs no display: the image is read with SDL_image alone, SDL itself is
// never initialised.
#include <SDL_image.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cursor/source_text.h"
#include "graphics_util.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

void print_usage(std::FILE *out) {
  std::fputs(
      "usage: image_to_cursor [--hot-spot X,Y] [--] IMAGE OUTPUT\n"
      "       image_to_cursor --print-name [--] PATH\n"
      "       image_to_cursor --help | -h | --version\n"
      "\n"
      "Writes OUTPUT, C source text that defines a two-colour cursor made from\n"
      "IMAGE (any format SDL_image reads), for cursor_from_source_lines. The\n"
      "array is named after IMAGE's file name. Pixels with alpha below 128 are\n"
      "transparent, the others white if red, green or blue is 128 or more, else\n"
      "black; rows are padded with transparent pixels to a multiple of 8.\n"
      "The hot spot is at column X, row Y of IMAGE (0,0, the top left pixel,\n"
      "unless --hot-spot says otherwise; it must lie inside the image).\n"
      "OUTPUT is replaced whole or left as it was; OUTPUT \"-\" is standard output,\n"
      "and a device, pipe or FIFO (/dev/stdout, a shell's redirection) is\n"
      "written in place, as it was opened.\n"
      "\n"
      "--print-name prints the array name an image at PATH gets (or the name\n"
      "another name becomes), reading no file.\n"
      "\n"
      "Exit status: 0 when OUTPUT was written (or the help or version shown);\n"
      "1 when IMAGE cannot be read, the hot spot lies outside it,\n"
      "OUTPUT is IMAGE itself or OUTPUT cannot be written (one line on stderr\n"
      "tells why; OUTPUT is left as it was); 2 for wrong arguments.\n",
      out);
}

bool is_help(const char *arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// The tool's version, and the library's it runs with.
void print_version() {
  int major = 0, minor = 0, patch = 0;
  graphics_util_get_version(&major, &minor, &patch);
  std::printf("image_to_cursor (graphics_util) %s\nlibrary %d.%d.%d\n",
              GRAPHICS_UTIL_PROJECT_VERSION, major, minor, patch);
}

// "X,Y": two decimal numbers of digits alone, each fitting an int.
bool parse_hot_spot(const char *text, int &x, int &y) {
  int *values[2] = {&x, &y};
  for (int i = 0; i < 2; ++i) {
    if (*text < '0' || *text > '9') return false;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno == ERANGE || value > INT_MAX) return false;
    *values[i] = int(value);
    if (*end != (i == 0 ? ',' : '\0')) return false;
    text = end + 1;
  }
  return true;
}

// Standard output as a path the library writes in place, as the shell
// opened it.
constexpr const char *STANDARD_OUTPUT = "/dev/fd/1";

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && is_help(argv[1])) {
    print_usage(stdout);
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    print_version();
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
  }

  const char *paths[2] = {nullptr, nullptr};
  int path_count = 0;
  bool options_done = false;
  bool print_name = false;
  bool hot_spot_given = false;
  int hot_x = 0, hot_y = 0;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    if (!options_done && std::strcmp(arg, "--print-name") == 0 && i == 1) {
      print_name = true;
      continue;
    }
    if (!options_done && !print_name && std::strcmp(arg, "--hot-spot") == 0) {
      if (hot_spot_given || i + 1 == argc || !parse_hot_spot(argv[i + 1], hot_x, hot_y)) {
        std::fprintf(stderr, "image_to_cursor: --hot-spot takes X,Y (two numbers, once)\n");
        print_usage(stderr);
        return EXIT_USAGE;
      }
      hot_spot_given = true;
      ++i;
      continue;
    }
    if (!options_done && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "image_to_cursor: unknown option %s\n", arg);
      print_usage(stderr);
      return EXIT_USAGE;
    }
    if (path_count == 2) {
      path_count = 3;
      break;
    }
    paths[path_count++] = arg;
  }
  if (path_count != (print_name ? 1 : 2)) {
    print_usage(stderr);
    return EXIT_USAGE;
  }
  if (print_name) {
    std::printf("%s\n", gu::cursor_array_name(paths[0]).c_str());
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
  }

  const char *output = std::strcmp(paths[1], "-") == 0 ? STANDARD_OUTPUT : paths[1];
  const int result = hot_spot_given
                         ? write_cursor_source_with_hot_spot(paths[0], output, hot_x, hot_y)
                         : write_cursor_source(paths[0], output);
  // The message names the file that failed and why.
  if (result != 0) std::fprintf(stderr, "image_to_cursor: %s\n", SDL_GetError());
  IMG_Quit();
  return result == 0 ? EXIT_OK : EXIT_FAILED;
}
