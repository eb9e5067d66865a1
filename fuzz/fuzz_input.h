// Shared by the fuzz targets: how an input becomes an image file, and SDL
// start-up.
//
// An image input is one selector byte followed by the file's bytes. The low
// bits of the selector pick the file name's extension (SDL_image recognises
// most formats by their first bytes, but some only by the extension); bit 4 is
// a flag a target may use for a variant of its call (mipmaps on or off).
#pragma once

#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdl_start.h"

namespace fuzz {

constexpr const char *IMAGE_EXTENSIONS[] = {".png", ".jpg", ".bmp", ".tga", ".gif", ""};
constexpr std::size_t EXTENSION_COUNT = sizeof IMAGE_EXTENSIONS / sizeof IMAGE_EXTENSIONS[0];
constexpr std::uint8_t VARIANT_BIT = 0x10;

// The selector byte that names an extension, for seed writers.
inline std::uint8_t selector_for(const char *extension, bool variant = false) {
  for (std::size_t i = 0; i < EXTENSION_COUNT; ++i)
    if (std::string(IMAGE_EXTENSIONS[i]) == extension)
      return std::uint8_t(i | (variant ? VARIANT_BIT : 0));
  return std::uint8_t(EXTENSION_COUNT - 1);
}

// This process's scratch folder, made on first use and removed at exit.
inline const std::string &scratch_folder() {
  static std::string folder;
  if (folder.empty()) {
    char name[] = "/tmp/gu-fuzz-XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder = name;
    std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
  }
  return folder;
}

// Writes the bytes after the selector to <scratch>/input<extension> and
// returns that path. Aborts if the file cannot be written: that is the
// harness failing, not the code under test.
inline std::string write_image_input(const std::uint8_t *data, std::size_t size) {
  const std::uint8_t selector = size > 0 ? data[0] : 0;
  const std::string path =
      scratch_folder() + "/input" + IMAGE_EXTENSIONS[(selector & 0x0F) % EXTENSION_COUNT];
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) std::abort();
  if (std::fclose(file) != 0) std::abort();
  return path;
}

inline bool variant_flag(const std::uint8_t *data, std::size_t size) {
  return size > 0 && (data[0] & VARIANT_BIT) != 0;
}

// SDL_Init(SDL_INIT_VIDEO), retried: the X server refuses a connection now
// and then right after SDL's probe connection closes.
inline void init_video_or_die() {
  if (gut::init_sdl_video()) return;
  std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
  std::abort();
}

// Stops the run with a message: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const std::string &what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
