#include <GL/gl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "sdl_owners.h"

namespace {

// SDL 1.2 writes every surface without a palette as a 24-bit BMP: a 14-byte
// file header, a 40-byte information header, then the rows, each padded to a
// multiple of 4 bytes.
constexpr std::size_t BMP_HEADER_BYTES = 14 + 40;
constexpr std::size_t BMP_BYTES_PER_PIXEL = 3;

// Names tried for the file written next to the final one.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

std::size_t bmp_file_size(int width, int height) {
  const std::size_t row_bytes = (std::size_t(width) * BMP_BYTES_PER_PIXEL + 3) / 4 * 4;
  return BMP_HEADER_BYTES + row_bytes * std::size_t(height);
}

// The BMP file SDL's writer makes for `surface`, in memory. Empty when SDL
// fails or does not write exactly the expected number of bytes (SDL does not
// report every short write itself, so the byte count is checked here; the
// buffer has one spare byte so that an overlong file shows too).
std::vector<Uint8> encode_bmp(SDL_Surface *surface) {
  const std::size_t size = bmp_file_size(surface->w, surface->h);
  if (size + 1 > std::size_t(INT_MAX)) {
    SDL_SetError("a %dx%d BMP file is too large", surface->w, surface->h);
    return {};
  }
  std::vector<Uint8> bmp(size + 1);
  SDL_RWops *stream = SDL_RWFromMem(bmp.data(), int(bmp.size()));
  if (stream == nullptr) return {};
  const int status = SDL_SaveBMP_RW(surface, stream, 0);
  const int written = SDL_RWtell(stream);
  SDL_RWclose(stream);
  if (status != 0) return {};
  if (written != int(size)) {
    SDL_SetError("SDL's BMP writer made %d bytes instead of %d", written, int(size));
    return {};
  }
  bmp.pop_back();
  return bmp;
}

// Creates a new file next to `path`, with the usual mode (0666 less the
// umask). Its name goes to `temporary_path`.
FILE *create_next_to(const std::string &path, std::string &temporary_path) {
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    temporary_path =
        path + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
    // "x": fails if the name exists, so nobody else's file is touched.
    FILE *file = std::fopen(temporary_path.c_str(), "wbx");
    if (file != nullptr || errno != EEXIST) return file;
  }
  return nullptr;
}

// Writes `bytes` to `path` in full, or leaves `path` as it was: the bytes go
// to a new file in the same folder, which replaces `path` only once every
// byte is written and the file is closed. Sets SDL's error on failure.
bool replace_file(const std::string &path, const std::vector<Uint8> &bytes) {
  std::string temporary_path;
  FILE *file = create_next_to(path, temporary_path);
  if (file == nullptr) {
    SDL_SetError("capture_viewport_to_bmp: cannot create a file next to %s: %s", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;  // flushes: a full disk can show only here
  const int close_errno = errno;
  if (!written || !closed) {
    SDL_SetError("capture_viewport_to_bmp: cannot write %s: %s", temporary_path.c_str(),
                 std::strerror(!written ? write_errno : close_errno));
    std::remove(temporary_path.c_str());
    return false;
  }
  if (std::rename(temporary_path.c_str(), path.c_str()) != 0) {
    SDL_SetError("capture_viewport_to_bmp: cannot rename %s to %s: %s", temporary_path.c_str(),
                 path.c_str(), std::strerror(errno));
    std::remove(temporary_path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int capture_viewport_to_bmp(const char *path) {
  if (path == nullptr) {
    SDL_SetError("capture_viewport_to_bmp: no file name");
    return -1;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLint x = viewport[0], y = viewport[1], width = viewport[2], height = viewport[3];

  // glReadPixels gives the bottom row first; the file wants the top row first.
  gu::SurfacePtr capture = gu::own_surface(gu::create_rgba8888_surface(width, height));
  if (!capture) {
    SDL_SetError("capture_viewport_to_bmp: cannot make a %dx%d surface: %s", int(width),
                 int(height), SDL_GetError());
    return -1;
  }
  {
    gu::SurfaceLock lock = gu::lock_surface(capture.get());
    if (!lock) {
      SDL_SetError("capture_viewport_to_bmp: cannot lock the capture: %s", SDL_GetError());
      return -1;
    }
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, capture->pixels);
  }
  gu::SurfacePtr flipped = gu::own_surface(upside_down_copy(capture.get()));
  if (!flipped) {
    SDL_SetError("capture_viewport_to_bmp: cannot flip the capture: %s", SDL_GetError());
    return -1;
  }

  const std::vector<Uint8> bmp = encode_bmp(flipped.get());
  if (bmp.empty()) {
    SDL_SetError("capture_viewport_to_bmp: cannot encode the capture: %s", SDL_GetError());
    return -1;
  }
  return replace_file(path, bmp) ? 0 : -1;
}
