// Image file -> cursor source text: a C array of strings with a values line,
// three colour lines (X black, . white, space transparent), one string per
// pixel row and a hot-spot line, read back by cursor_from_source_lines.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "cursor_source_text.h"
#include "file_replace.h"
#include "graphics_util.h"
#include "image_file.h"
#include "rgba8888.h"
#include "sdl_owners.h"

namespace {

constexpr const char *FUNCTION = "write_cursor_source";

// Pixel rows are padded on the right to a multiple of this many columns,
// since SDL cursors are made of whole bytes of 8 pixels.
constexpr int CURSOR_WIDTH_STEP = gu::CURSOR_PIXELS_PER_BYTE;
constexpr Uint8 ALPHA_THRESHOLD = 128;   // below: transparent
constexpr Uint8 COLOUR_THRESHOLD = 128;  // any channel at or above: white

char pixel_char(Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  if (a < ALPHA_THRESHOLD) return ' ';
  if (r >= COLOUR_THRESHOLD || g >= COLOUR_THRESHOLD || b >= COLOUR_THRESHOLD) return '.';
  return 'X';
}

// Appends the whole text for an RGBA8888 surface. False if it cannot be
// locked.
bool append_cursor_text(std::string &text, const std::string &name, SDL_Surface *surface) {
  const int width = surface->w;
  const int height = surface->h;
  const int padded_width = (width + CURSOR_WIDTH_STEP - 1) / CURSOR_WIDTH_STEP * CURSOR_WIDTH_STEP;

  text += "const char *" + name + "[] =\n";
  text += "\t{\n";
  text += "\t\t/* width height num_colors chars_per_pixel */\n";
  text += "\t\t\" " + std::to_string(padded_width) + " " + std::to_string(height) + " 3 1 \",\n";
  text += "\t\t/* colors */\n";
  text += "\t\t\"X c #000000\",\n";
  text += "\t\t\". c #ffffff\",\n";
  text += "\t\t\"  c None\",\n";
  text += "\t\t/* pixels */\n";

  {
    const gu::SurfaceLock lock = gu::lock_surface(surface);
    if (!lock) return false;
    const auto *pixels = static_cast<const Uint8 *>(surface->pixels);
    for (int y = 0; y < height; ++y) {
      const Uint8 *row = pixels + static_cast<std::size_t>(y) * surface->pitch;
      text += "\t\t\"";
      for (int x = 0; x < width; ++x) {
        Uint32 pixel;
        std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, sizeof pixel);
        Uint8 r, g, b, a;
        SDL_GetRGBA(pixel, surface->format, &r, &g, &b, &a);
        text += pixel_char(r, g, b, a);
      }
      text.append(static_cast<std::size_t>(padded_width - width), ' ');
      text += "\",\n";
    }
  }

  text += "\t\t\"0,0\"\n";
  text += "\t};\n";
  return true;
}

// Whether both names lead to one file (the same name, a link to it, another
// spelling of its path).
bool same_file(const char *a, const char *b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

int write_cursor_source(const char *image_path, const char *output_path) {
  if (!image_path || !output_path) {
    SDL_SetError("%s: no %s file name", FUNCTION, image_path ? "output" : "image");
    return -1;
  }
  if (same_file(image_path, output_path)) {
    SDL_SetError("%s: the output %s is the image itself", FUNCTION,
                 gu::path_for_error(output_path).c_str());
    return -1;
  }

  gu::SurfacePtr surface = gu::own_surface(nullptr);
  {
    const gu::SurfacePtr image = gu::load_image(FUNCTION, image_path);
    if (!image) return -1;
    // The reader refuses a cursor larger than SDL and X can make.
    const long long padded_width =
        (image->w + CURSOR_WIDTH_STEP - 1LL) / CURSOR_WIDTH_STEP * CURSOR_WIDTH_STEP;
    if (padded_width > gu::MAX_CURSOR_SIDE || image->h > gu::MAX_CURSOR_SIDE ||
        padded_width * image->h > gu::MAX_CURSOR_PIXELS) {
      SDL_SetError("%s: %s is %dx%d pixels, too large for a cursor", FUNCTION,
                   gu::path_for_error(image_path).c_str(), image->w, image->h);
      return -1;
    }
    surface = gu::own_surface(gu::create_rgba8888_surface(image->w, image->h));
    if (!surface) {
      SDL_SetError("%s: cannot make a %dx%d surface for %s: %s", FUNCTION, image->w, image->h,
                   gu::path_for_error(image_path).c_str(), SDL_GetError());
      return -1;
    }
    // Per-pixel alpha would make the blit blend onto the zero-filled surface
    // and leave every alpha at 0; without it the blit copies alpha. Sources
    // without alpha come out opaque, colour-keyed pixels stay transparent.
    if (image->flags & SDL_SRCALPHA) SDL_SetAlpha(image.get(), 0, SDL_ALPHA_OPAQUE);
    if (SDL_BlitSurface(image.get(), nullptr, surface.get(), nullptr) != 0) {
      SDL_SetError("%s: cannot convert %s to RGBA: %s", FUNCTION,
                   gu::path_for_error(image_path).c_str(), SDL_GetError());
      return -1;
    }
  }

  std::string text;
  if (!append_cursor_text(text, gu::cursor_array_name(image_path), surface.get())) {
    SDL_SetError("%s: cannot lock the pixels of %s: %s", FUNCTION,
                 gu::path_for_error(image_path).c_str(), SDL_GetError());
    return -1;
  }
  surface.reset();
  return gu::replace_file(FUNCTION, output_path, text.data(), text.size()) ? 0 : -1;
}
