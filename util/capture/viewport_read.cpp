#define GL_GLEXT_PROTOTYPES
#include "capture/viewport_read.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "pixel_transfer.h"

namespace gu {
namespace {

using CheckFramebufferStatus = GLenum (*)(GLenum target);
using BindFramebuffer = void (*)(GLenum target, GLuint framebuffer);
using GetFramebufferAttachmentParameteriv = void (*)(GLenum target, GLenum attachment, GLenum name,
                                                     GLint *value);

// The framebuffer objects of the context, if it has them: separate read and
// draw bindings from OpenGL 3.0 or ARB_framebuffer_object, one binding for
// both with EXT_framebuffer_object alone. The core functions are called as
// the GL library exports them, not through SDL_GL_GetProcAddress:
// sdl12-compat hands out its own glBindFramebuffer there, which binds both
// targets whichever is asked for.
struct Framebuffers {
  bool exist = false;
  bool separate = false;
  CheckFramebufferStatus check_status = nullptr;
  BindFramebuffer bind = nullptr;
  GetFramebufferAttachmentParameteriv attachment_parameter = nullptr;

  Framebuffers() {
    separate = context_version_at_least(3, 0) || context_has_extension("GL_ARB_framebuffer_object");
    if (separate) {
      check_status = &glCheckFramebufferStatus;
      bind = &glBindFramebuffer;
      attachment_parameter = &glGetFramebufferAttachmentParameteriv;
    } else if (context_has_extension("GL_EXT_framebuffer_object")) {
      check_status = reinterpret_cast<CheckFramebufferStatus>(
          SDL_GL_GetProcAddress("glCheckFramebufferStatusEXT"));
      bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebufferEXT"));
      attachment_parameter = reinterpret_cast<GetFramebufferAttachmentParameteriv>(
          SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameterivEXT"));
    }
    exist = check_status && bind && attachment_parameter;
  }
  GLenum read_target() const { return separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER; }
  GLint read_binding() const {
    GLint name = 0;
    glGetIntegerv(separate ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &name);
    return name;
  }
};

// The read framebuffer's sample buffers. GL_SAMPLE_BUFFERS tells of the draw
// framebuffer, so a different read framebuffer is bound for drawing while it
// is asked, and the caller's draw binding put back.
GLint read_sample_buffers(const Framebuffers &f, GLint read) {
  GLint draw = read;
  if (f.separate) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &draw);
  if (draw != read) f.bind(GL_DRAW_FRAMEBUFFER, GLuint(read));
  GLint sample_buffers = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
  if (draw != read) f.bind(GL_DRAW_FRAMEBUFFER, GLuint(draw));
  return sample_buffers;
}

// Whether the read framebuffer and read buffer can be read; a message when
// not. `*nothing` tells that the read buffer is GL_NONE.
bool check_read_source(const char *function, bool *nothing) {
  GLint read_buffer = GL_BACK;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  *nothing = read_buffer == GL_NONE;
  const Framebuffers f;
  if (!f.exist) return true;
  const GLint read = f.read_binding();
  const GLenum status = f.check_status(f.read_target());
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    SDL_SetError("%s: the framebuffer bound for reading (%d) is incomplete (status 0x%04X)",
                 function, int(read), unsigned(status));
    return false;
  }
  // The window's own framebuffer is resolved by glReadPixels, and its read
  // buffers (GL_BACK, GL_FRONT...) are not attachments.
  if (read == 0) return true;
  const GLint sample_buffers = read_sample_buffers(f, read);
  if (sample_buffers > 0) {
    SDL_SetError(
        "%s: the framebuffer bound for reading (%d) is multisampled; resolve it into "
        "a single-sampled one (glBlitFramebuffer) and capture that",
        function, int(read));
    return false;
  }
  if (*nothing) return true;
  GLint type = GL_NONE;
  f.attachment_parameter(f.read_target(), GLenum(read_buffer),
                         GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == GL_NONE) {
    SDL_SetError(
        "%s: the read buffer (0x%04X) is not attached to the framebuffer bound for "
        "reading (%d)",
        function, unsigned(read_buffer), int(read));
    return false;
  }
  return true;
}

// ---- GL errors: the caller's pending one is taken on entry and, where a
// call that changes nothing can raise it, raised again on the way out.
class CallerError {
 public:
  CallerError() : pending_(glGetError()) { clear_errors(); }
  ~CallerError() { raise_again(); }
  CallerError(const CallerError &) = delete;
  CallerError &operator=(const CallerError &) = delete;

  // Clears every error flag (a context may hold one per kind); the first
  // one, or GL_NO_ERROR.
  static GLenum clear_errors() {
    const GLenum first = glGetError();
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
  }

 private:
  void raise_again() const {
    GLint unused = 0;
    switch (pending_) {
      case GL_INVALID_ENUM:
        glGetIntegerv(GL_NONE, &unused);
        break;
      case GL_INVALID_VALUE:
        glGetTexLevelParameteriv(GL_TEXTURE_2D, -1, GL_TEXTURE_WIDTH, &unused);
        break;
      case GL_INVALID_OPERATION: {
        // glEndList outside a list; inside one it would end the caller's.
        GLint list = 0;
        glGetIntegerv(GL_LIST_INDEX, &list);
        if (list == 0) glEndList();
        break;
      }
      default:
        break;
    }
  }
  GLenum pending_;
};

// Step 2: the current viewport. False, with a message, without a current context or
// when the viewport is empty.
bool current_viewport(const char *function, ViewportArea *area) {
  if (glGetString(GL_VERSION) == nullptr) {
    SDL_SetError("%s: no current OpenGL context", function);
    return false;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  *area = ViewportArea{viewport[0], viewport[1], viewport[2], viewport[3]};
  if (area->width <= 0 || area->height <= 0) {
    SDL_SetError("%s: the viewport is empty (%dx%d)", function, int(area->width),
                 int(area->height));
    return false;
  }
  return true;
}

// Step 7: checks that the area can be read, then reads it `band_rows` rows
// at a time into the band's rows and hands each band to the format. False,
// with a message, when the framebuffer cannot be read, a read raised a GL
// error, or the format failed (its own message kept).
bool read_viewport_in_bands(const char *function, const ViewportArea &area, int band_rows,
                            BandOrder order, const CaptureBand &band, CaptureFormat *format) {
  const CallerError caller_error;
  bool nothing = false;
  if (!check_read_source(function, &nothing)) return false;

  // ---- GL state: the caller's pack state and pack buffer are set aside for
  // the reads, and come back on every path out.
  PixelTransferState saved;
  const PixelTransferScope tight = set_pixel_transfer_aside(&saved, PixelDirection::pack, 4);

  const int height = int(area.height);
  for (int done = 0; done < height; done += band_rows) {
    const int count = std::min(band_rows, height - done);
    const int first = order == BandOrder::bottom_up ? done : height - done - count;
    // Pixels glReadPixels does not write (outside the window) are black.
    std::memset(band.rows, 0, band.row_capacity * std::size_t(count));
    // With no read buffer nothing is read (glReadPixels would only raise an
    // error) and the rows stay black.
    if (!nothing)
      glReadPixels(area.x, area.y + first, area.width, count, GL_RGBA, GL_UNSIGNED_BYTE, band.rows);
    const GLenum error = CallerError::clear_errors();
    if (error != GL_NO_ERROR) {
      SDL_SetError("%s: glReadPixels failed (GL error 0x%04X)", function, unsigned(error));
      return false;
    }
    if (!format->take_band(band, first, count)) return false;
  }
  return true;
}

}  // namespace

int capture_viewport(const char *function, const char *path, CaptureFormat *format) {
  // Steps 1 to 3: the path, the viewport, the format's layout.
  if (path == nullptr) {
    SDL_SetError("%s: no file name", function);
    return -1;
  }
  ViewportArea area{};
  if (!current_viewport(function, &area)) return -1;
  CaptureLayout layout;
  if (!format->lay_out(function, area, &layout)) return -1;

  // Step 4: the band, the format's header bytes in front of its rows.
  const int band_rows = layout.image_bytes > BANDED_ABOVE_BYTES ? BAND_ROWS : int(area.height);
  const std::size_t band_bytes = layout.row_capacity * std::size_t(band_rows);
  std::unique_ptr<Uint8[]> buffer(new (std::nothrow) Uint8[layout.header_bytes + band_bytes]);
  if (!buffer) {
    SDL_SetError("%s: out of memory for %d rows of %d pixels", function, band_rows,
                 int(area.width));
    return -1;
  }
  const CaptureBand band{buffer.get(), buffer.get() + layout.header_bytes, layout.row_capacity};

  // Steps 5 to 8: the file, the format's beginning, the bands, the end.
  FileReplacementPtr file = begin_file_replacement(function, path, layout.file_size);
  if (!file) return -1;
  if (!format->begin(function, file.get(), band)) return -1;
  if (!read_viewport_in_bands(function, area, band_rows, layout.order, band, format) ||
      !format->end())
    return -1;
  return commit_file_replacement(std::move(file)) ? 0 : -1;
}

}  // namespace gu
