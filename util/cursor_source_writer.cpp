// Image file -> cursor source text: a C array of strings with a values line,
// three colour lines (X black, . white, space transparent), one string per
// pixel row and a hot-spot line, read back by cursor_from_source_lines.
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics_util.h"
#include "rgba8888.h"
#include "sdl_owners.h"

namespace {

// Pixel rows are padded on the right to a multiple of this many columns,
// since SDL cursors are made of whole bytes of 8 pixels.
constexpr int CURSOR_WIDTH_STEP = 8;
constexpr Uint8 ALPHA_THRESHOLD = 128;   // below: transparent
constexpr Uint8 COLOUR_THRESHOLD = 128;  // any channel at or above: white

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Words that cannot name a variable in C or C++ (C99 and C++17 keywords, and
// the alternative operator spellings).
constexpr const char *RESERVED_WORDS[] = {
    "alignas",      "alignof",  "and",           "and_eq",
    "asm",          "auto",     "bitand",        "bitor",
    "bool",         "break",    "case",          "catch",
    "char",         "char16_t", "char32_t",      "class",
    "compl",        "const",    "const_cast",    "constexpr",
    "continue",     "decltype", "default",       "delete",
    "do",           "double",   "dynamic_cast",  "else",
    "enum",         "explicit", "export",        "extern",
    "false",        "float",    "for",           "friend",
    "goto",         "if",       "inline",        "int",
    "long",         "mutable",  "namespace",     "new",
    "noexcept",     "not",      "not_eq",        "nullptr",
    "operator",     "or",       "or_eq",         "private",
    "protected",    "public",   "register",      "reinterpret_cast",
    "restrict",     "return",   "short",         "signed",
    "sizeof",       "static",   "static_assert", "static_cast",
    "struct",       "switch",   "template",      "this",
    "thread_local", "throw",    "true",          "try",
    "typedef",      "typeid",   "typename",      "union",
    "unsigned",     "using",    "virtual",       "void",
    "volatile",     "wchar_t",  "while",         "xor",
    "xor_eq",       "_Bool",    "_Complex",      "_Imaginary"};

bool is_reserved_word(const std::string &name) {
  for (const char *word : RESERVED_WORDS)
    if (name == word) return true;
  return false;
}

// The array name for an image path: the file's own name up to its first '.',
// made into a C identifier that is not a keyword.
std::string array_name(const char *image_path) {
  std::string name = image_path;
  const std::string::size_type separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  const std::string::size_type stop = name.find('.');
  if (stop != std::string::npos) name.erase(stop);
  for (char &c : name)
    if (!is_identifier_char(c)) c = '_';
  if (name.empty()) return "cursor";
  if (name[0] >= '0' && name[0] <= '9') name.insert(0, 1, '_');
  if (is_reserved_word(name)) name += '_';
  return name;
}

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

// Writes the text to a new file of that name. On failure sets the SDL error
// and returns false; the file may then hold part of the text.
bool write_text_file(const char *path, const std::string &text) {
  std::FILE *file = std::fopen(path, "w");
  if (!file) {
    SDL_SetError("cannot open cursor source %s: %s", path, std::strerror(errno));
    return false;
  }
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
  const int write_errno = errno;
  const bool write_failed = written != text.size() || std::ferror(file);
  errno = 0;
  const bool close_failed = std::fclose(file) != 0;
  if (write_failed || close_failed) {
    const int reason = write_failed ? write_errno : errno;
    SDL_SetError("cannot write cursor source %s: %s", path,
                 reason ? std::strerror(reason) : "write error");
    return false;
  }
  return true;
}

}  // namespace

int write_cursor_source(const char *image_path, const char *output_path) {
  if (!image_path || !output_path) {
    SDL_SetError("write_cursor_source: null path");
    return -1;
  }

  gu::SurfacePtr surface = gu::own_surface(nullptr);
  {
    const gu::SurfacePtr image = gu::own_surface(IMG_Load(image_path));
    if (!image) {
      const std::string reason = IMG_GetError();
      SDL_SetError("cannot load image %s: %s", image_path, reason.c_str());
      return -1;
    }
    // From a BMP header with a nonsense bit count SDL_image can make a surface
    // SDL's blitter cannot read: bytes a pixel that do not match the bits
    // (0, or 227 with rows of 0 bytes), or a paletted one without a palette.
    // The blit would crash or read far past the pixels.
    const SDL_PixelFormat *format = image->format;
    const int bits = format->BitsPerPixel, bytes = format->BytesPerPixel;
    if (bytes < 1 || bytes > 4 || bytes != (bits + 7) / 8 ||
        image->pitch < (long(image->w) * bits + 7) / 8 || (bits <= 8 && !format->palette)) {
      SDL_SetError("cannot load image %s: unusable pixel format", image_path);
      return -1;
    }
    surface = gu::own_surface(gu::create_rgba8888_surface(image->w, image->h));
    if (!surface) return -1;
    // Per-pixel alpha would make the blit blend onto the zero-filled surface
    // and leave every alpha at 0; without it the blit copies alpha. Sources
    // without alpha come out opaque, colour-keyed pixels stay transparent.
    if (image->flags & SDL_SRCALPHA) SDL_SetAlpha(image.get(), 0, SDL_ALPHA_OPAQUE);
    if (SDL_BlitSurface(image.get(), nullptr, surface.get(), nullptr) != 0) return -1;
  }

  std::string text;
  if (!append_cursor_text(text, array_name(image_path), surface.get())) return -1;
  surface.reset();
  return write_text_file(output_path, text) ? 0 : -1;
}
