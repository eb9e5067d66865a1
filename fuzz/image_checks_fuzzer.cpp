// Image bytes -> the check in front of SDL_image for the file's format ->
// that format's SDL_image decoder, from memory. A check must refuse with a
// message or pass; what it passes SDL_image must decode without a crash, a
// hang or (replayed under valgrind) a read outside a block, and every pixel
// of the surface it gives is read. The format is the one the reader takes
// the file for, by the formats' own signatures (TGA by the selector's ".tga"
// name); files of formats decoded elsewhere are skipped (GIF but for an
// unchecked run).
//
// Built without libFuzzer's main (GU_GUARDS_REPLAY_MAIN), the same code
// replays the files named on its command line, one line each, for valgrind.
// GU_NO_GUARDS=1 in the environment hands every file to SDL_image
// unchecked, to show what the checks keep from it; GU_ONLY_FORMAT=NAME
// (tga, pcx, ...) skips the files of other formats, for a run on one.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/byte_source.h"
#include "image/file_like_stream.h"
#include "image/formats.h"

namespace {

struct Format {
  const char *name;
  bool (*signature)(const unsigned char *, std::size_t, const char *);
  std::string (*fault)(const unsigned char *, std::size_t);
  unsigned long long (*size_limit)(const unsigned char *, std::size_t);
  SDL_Surface *(*decode)(SDL_RWops *);  // null: decoded by the library itself, skipped
};

// The format the reader takes the file for: its formats' own signatures, in
// the order of the reader's table, asked of the head the reader reads.
const Format *format_of(const unsigned char *bytes, std::size_t size, bool tga_name) {
  static const Format FORMATS[] = {
      {"tga", gu::tga_signature, nullptr, nullptr, nullptr},
      {"cur", gu::cur_signature, nullptr, nullptr, nullptr},
      {"ico", gu::ico_signature, nullptr, nullptr, nullptr},
      {"bmp", gu::bmp_signature, nullptr, nullptr, nullptr},
      // No check: decoded by the library itself, SDL_image's decoder is
      // fuzzed only unchecked, to find the files it hangs on.
      {"gif", gu::gif_signature, nullptr, nullptr, IMG_LoadGIF_RW},
      {"jpeg", gu::jpeg_signature, nullptr, nullptr, nullptr},
      {"lbm", gu::lbm_signature, nullptr, nullptr, nullptr},
      {"pcx", gu::pcx_signature, nullptr, nullptr, nullptr},
      {"png", gu::png_signature, nullptr, nullptr, nullptr},
      {"pnm", gu::pnm_signature, nullptr, nullptr, nullptr},
      {"tif", gu::tif_signature, nullptr, nullptr, nullptr},
      {"xcf", gu::xcf_signature, gu::xcf_check, gu::xcf_size_limit, IMG_LoadXCF_RW},
      {"xpm", gu::xpm_signature, nullptr, nullptr, nullptr},
      {"xv", gu::xv_signature, gu::xv_check, gu::xv_size_limit, IMG_LoadXV_RW},
      // WEBP is decoded by libwebp itself: SDL_image's loader keeps a copy of
      // every file it reads, and the leak check would stop the run on it.
      {"webp", gu::webp_signature, nullptr, nullptr, nullptr},
  };
  const std::size_t head = size < gu::ByteSource::HEAD_BYTES ? size : gu::ByteSource::HEAD_BYTES;
  for (const Format &format : FORMATS)
    if (format.signature(bytes, head, tga_name ? "tga" : nullptr))
      return format.decode ? &format : nullptr;
  return nullptr;
}

[[noreturn]] void fail(const Format &format, const std::string &what) {
  std::fprintf(stderr, "fuzz check failed (%s): %s\n", format.name, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Reads every pixel, and branches on what it read (valgrind reports a
// branch on bytes nobody wrote).
int read_pixels(const SDL_Surface &surface) {
  const Uint8 *pixels = static_cast<const Uint8 *>(surface.pixels);
  const std::size_t row = std::size_t(surface.w) * surface.format->BytesPerPixel;
  int odd = 0;
  for (int y = 0; y < surface.h; ++y)
    for (std::size_t x = 0; x < row; ++x)
      if (pixels[std::size_t(y) * surface.pitch + x] & 1) ++odd;
  if (surface.format->palette)
    for (int i = 0; i < surface.format->palette->ncolors; ++i)
      if (surface.format->palette->colors[i].r & 1) ++odd;
  return odd;
}

// What happened to one file, for the replay's log.
std::string run_one(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return "empty";
  const bool tga_name = (data[0] & 0x0F) == 3;  // fuzz_input.h: ".tga"
  const unsigned char *bytes = data + 1;
  std::size_t length = size - 1;
  const Format *format = format_of(bytes, length, tga_name);
  if (!format) return "skipped (decoded elsewhere)";
  static const char *only = std::getenv("GU_ONLY_FORMAT");
  if (only && *only && std::strcmp(only, format->name) != 0 &&
      !(std::strcmp(only, "ico") == 0 && std::strcmp(format->name, "cur") == 0))
    return "skipped (another format)";
  static const bool guarded = !std::getenv("GU_NO_GUARDS");
  if (guarded && !format->fault) return "skipped (decoded elsewhere)";
  if (guarded) {
    const std::size_t head = length < 1024 ? length : 1024;
    const unsigned long long limit = format->size_limit(bytes, head);
    if (limit == 0) {
      const std::string why = format->fault(bytes, head);
      if (why.empty()) fail(*format, "a head refused by its size limit has no fault");
      return std::string(format->name) + ": head refused: " + why;
    }
    if (limit < length) length = std::size_t(limit);
    const std::string why = format->fault(bytes, length);
    if (!why.empty()) return std::string(format->name) + ": refused: " + why;
  }
  // As the image reader hands files to SDL_image.
  SDL_RWops *stream = gu::file_like_stream(bytes, length, false);
  SDL_Surface *surface = format->decode(stream);
  SDL_RWclose(stream);
  if (!surface) return std::string(format->name) + ": SDL_image refused: " + IMG_GetError();
  const std::string result = std::string(format->name) + ": decoded " + std::to_string(surface->w) +
                             "x" + std::to_string(surface->h) + " (" +
                             std::to_string(read_pixels(*surface)) + " odd)";
  SDL_FreeSurface(surface);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  run_one(data, size);
  return 0;
}

#ifdef GU_GUARDS_REPLAY_MAIN
#include <fstream>
#include <iterator>
int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf(
        "%s: %s\n", argv[i],
        run_one(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()).c_str());
    std::fflush(stdout);
  }
  return 0;
}
#endif
