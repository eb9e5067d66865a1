// The captures' read step: the viewport's rows as RGBA, read with GL_RGBA
// (which every context reads, and llvmpipe reads faster than GL_BGR or
// GL_RGB) and the caller's pack state set aside.
#include "viewport_read.h"

#include <cstddef>
#include <cstring>

#include "pixel_transfer.h"

namespace gu {

bool begin_viewport_read(const char *function, ViewportRead &read) {
  if (glGetString(GL_VERSION) == nullptr) {
    SDL_SetError("%s: no current OpenGL context", function);
    return false;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] <= 0 || viewport[3] <= 0) {
    SDL_SetError("%s: the viewport is empty (%dx%d)", function, int(viewport[2]), int(viewport[3]));
    return false;
  }
  GLint read_buffer = GL_BACK;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  read.x = viewport[0];
  read.y = viewport[1];
  read.width = viewport[2];
  read.height = viewport[3];
  read.has_read_buffer = read_buffer != GL_NONE;
  return true;
}

void read_viewport_rows(const ViewportRead &read, int first, int count, Uint8 *rgba) {
  std::memset(rgba, 0, std::size_t(read.width) * 4 * std::size_t(count));
  // With no read buffer glReadPixels would only raise an error.
  if (!read.has_read_buffer) return;

  // ---- GL state: the caller's pack state and pack buffer are set aside for
  // the read and come back when the scope ends.
  PixelTransferState saved;
  const PixelTransferScope tight = set_pixel_transfer_aside(&saved, PixelDirection::pack, 4);
  glReadPixels(read.x, read.y + first, read.width, count, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace gu
