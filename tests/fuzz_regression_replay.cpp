// Replays image files through the library, one line of stdout each:
//   <file name> ok <result hash>    or    <file name> refused
// where the result is the cursor text write_cursor_source writes (default),
// or with --gl the texels of the texture texture_from_image makes, without
// and with mipmaps (every level). The refusal's message goes to stderr.
// Exits 1 when a call breaks its contract: a result other than 0 or -1, a
// refusal without a message, a texture that is not bound.
// Usage: fuzz_regression_replay [--gl] FILE...
// The cursor path needs no display (SDL_VIDEODRIVER=dummy); --gl needs one.
#include <GL/gl.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "sdl_start.h"

namespace {

std::uint64_t fnv1a(const void *data, std::size_t size,
                    std::uint64_t hash = 14695981039346656037u) {
  const auto *bytes = static_cast<const unsigned char *>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
  return hash;
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string base_name(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool broken = false;

void report_refusal(const std::string &name, const char *call) {
  const char *why = SDL_GetError();
  std::fprintf(stderr, "%s: %s\n", name.c_str(), why);
  if (!why[0]) {
    std::fprintf(stderr, "%s: %s failed without a message\n", name.c_str(), call);
    broken = true;
  }
  std::printf("%s refused\n", name.c_str());
}

void replay_cursor(const std::string &path, const std::string &out) {
  const std::string name = base_name(path);
  std::remove(out.c_str());
  SDL_ClearError();
  const int result = write_cursor_source(path.c_str(), out.c_str());
  if (result == -1) return report_refusal(name, "write_cursor_source");
  if (result != 0) {
    std::fprintf(stderr, "%s: write_cursor_source returned %d\n", name.c_str(), result);
    broken = true;
    return;
  }
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("%s ok %s\n", name.c_str(), hex(fnv1a(text.data(), text.size())).c_str());
}

// The texels of every level of the bound texture, with their sizes.
std::uint64_t texture_hash(std::uint64_t hash) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (GLint level = 0;; ++level) {
    GLint size[2] = {0, 0};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &size[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &size[1]);
    if (size[0] <= 0 || size[1] <= 0) break;
    std::vector<unsigned char> texels(static_cast<std::size_t>(size[0]) *
                                      static_cast<std::size_t>(size[1]) * 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    hash = fnv1a(size, sizeof size, hash);
    hash = fnv1a(texels.data(), texels.size(), hash);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return hash;
}

void replay_texture(const std::string &path) {
  const std::string name = base_name(path);
  std::uint64_t hash = 14695981039346656037u;
  for (const bool mipmaps : {false, true}) {
    SDL_ClearError();
    const GLuint texture = texture_from_image(path.c_str(), mipmaps);
    if (texture == 0) return report_refusal(name, "texture_from_image");
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (GLuint(bound) != texture) {
      std::fprintf(stderr, "%s: the new texture is not the one bound\n", name.c_str());
      broken = true;
    }
    hash = texture_hash(hash);
    glDeleteTextures(1, &texture);
  }
  std::printf("%s ok %s\n", name.c_str(), hex(hash).c_str());
}

}  // namespace

int main(int argc, char **argv) {
  const bool gl = argc > 1 && std::strcmp(argv[1], "--gl") == 0;
  if (!gut::init_sdl_video()) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 2;
  }
  if (gl && !SDL_SetVideoMode(64, 64, 32, SDL_OPENGL)) {
    std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  char folder[] = "/tmp/gu-replay-XXXXXX";
  if (!mkdtemp(folder)) return 2;
  const std::string out = std::string(folder) + "/cursor.c";
  for (int i = gl ? 2 : 1; i < argc; ++i) {
    if (gl)
      replay_texture(argv[i]);
    else
      replay_cursor(argv[i], out);
    std::fflush(stdout);
  }
  std::remove(out.c_str());
  rmdir(folder);
  SDL_Quit();
  return broken ? 1 : 0;
}
