#include "pixel_transfer.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#ifndef GL_PIXEL_PACK_BUFFER
#define GL_PIXEL_PACK_BUFFER 0x88EB
#define GL_PIXEL_UNPACK_BUFFER 0x88EC
#define GL_PIXEL_PACK_BUFFER_BINDING 0x88ED
#define GL_PIXEL_UNPACK_BUFFER_BINDING 0x88EF
#endif

namespace gu {
namespace {

using BindBuffer = void (*)(GLenum target, GLuint buffer);

// glBindBuffer from OpenGL 1.5 on; a context that has pixel buffers only
// through the extension may have the ARB name alone.
BindBuffer bind_buffer_function() {
  void *bind = SDL_GL_GetProcAddress("glBindBuffer");
  if (!bind) bind = SDL_GL_GetProcAddress("glBindBufferARB");
  return reinterpret_cast<BindBuffer>(bind);
}

// The pixel-store parameters of one direction. Image height and skipped
// images exist from OpenGL 1.2 (3D textures) and come last, so that a 1.1
// context has the first six.
const GLenum *pixel_store_names(PixelDirection direction) {
  static const GLenum pack[PIXEL_STORE_PARAMETERS] = {
      GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,
      GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES};
  static const GLenum unpack[PIXEL_STORE_PARAMETERS] = {
      GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,   GL_UNPACK_SKIP_ROWS,
      GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES};
  return direction == PixelDirection::pack ? pack : unpack;
}

GLenum buffer_target(PixelDirection direction) {
  return direction == PixelDirection::pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
}

}  // namespace

bool context_version_at_least(int major, int minor) {
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  if (!version) return false;
  int has_major = 0, has_minor = 0;
  if (std::sscanf(version, "%d.%d", &has_major, &has_minor) != 2) return false;
  return has_major > major || (has_major == major && has_minor >= minor);
}

bool context_has_extension(const char *name) {
  const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const std::size_t length = std::strlen(name);
  for (const char *at = std::strstr(all, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == all || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool context_has_pixel_buffers() {
  return context_version_at_least(2, 1) || context_has_extension("GL_ARB_pixel_buffer_object");
}

PixelTransferScope set_pixel_transfer_aside(PixelTransferState *saved, PixelDirection direction,
                                            GLint alignment) {
  const bool pack = direction == PixelDirection::pack;
  const GLenum *names = pixel_store_names(direction);
  // What the library's transfers need, in the same order.
  const GLint needed[PIXEL_STORE_PARAMETERS] = {GL_FALSE, GL_FALSE, 0, 0, 0, alignment, 0, 0};
  saved->direction = direction;
  saved->parameters = context_version_at_least(1, 2) ? PIXEL_STORE_PARAMETERS : 6;
  saved->buffer = 0;
  saved->buffer_binding_exists = context_has_pixel_buffers();

  // ---- GL state set aside: the pixel store value by value (not through the
  // client attribute stack, which a caller may have filled), the pixel
  // buffer binding where the context has one.
  for (int i = 0; i < saved->parameters; ++i) {
    glGetIntegerv(names[i], &saved->store[i]);
    if (saved->store[i] != needed[i]) glPixelStorei(names[i], needed[i]);
  }
  if (saved->buffer_binding_exists) {
    glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING,
                  &saved->buffer);
    const BindBuffer bind = bind_buffer_function();
    if (saved->buffer != 0 && bind) bind(buffer_target(direction), 0);
  }
  return PixelTransferScope(saved, &restore_pixel_transfer);
}

void restore_pixel_transfer(PixelTransferState *saved) {
  // ---- GL state restored: the exact reverse of set_pixel_transfer_aside.
  if (saved->buffer_binding_exists && saved->buffer != 0) {
    const BindBuffer bind = bind_buffer_function();
    if (bind) bind(buffer_target(saved->direction), GLuint(saved->buffer));
  }
  const GLenum *names = pixel_store_names(saved->direction);
  for (int i = 0; i < saved->parameters; ++i) glPixelStorei(names[i], saved->store[i]);
}

}  // namespace gu
