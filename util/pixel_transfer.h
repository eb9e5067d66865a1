// The pixel-store state and pixel-buffer bindings that OpenGL applies to
// client-memory transfers (glTexImage2D, glTexSubImage2D, glReadPixels).
// Internal to the library; not installed.
//
// A helper that moves pixels between its own memory and GL sets the caller's
// state aside first, so that rows are read or written as the tight arrays the
// helper made, and the caller gets its state back on every path out.
#pragma once

#include <GL/gl.h>

#include <memory>

namespace gu {

// Which transfers: from GL to client memory (pack) or the other way (unpack).
enum class PixelDirection { pack, unpack };

// How many pixel-store parameters one direction has (see pixel_transfer.cpp).
constexpr int PIXEL_STORE_PARAMETERS = 8;

// The caller's state for one direction, as set aside.
struct PixelTransferState {
  PixelDirection direction;
  int parameters;                       // how many of `store` the context has
  GLint store[PIXEL_STORE_PARAMETERS];  // the caller's pixel-store values
  bool buffer_binding_exists;           // GL 2.1 or ARB_pixel_buffer_object
  GLint buffer;                         // the buffer bound to GL_PIXEL_{PACK,UNPACK}_BUFFER
};

// Puts the caller's state back.
void restore_pixel_transfer(PixelTransferState *saved);

// Restores the state it holds when it goes out of scope.
using PixelTransferScope = std::unique_ptr<PixelTransferState, decltype(&restore_pixel_transfer)>;

// Sets the caller's pixel-store state for `direction` aside (row length,
// image height, skips, swap bytes, LSB first) and, where the context has
// pixel buffer objects, unbinds the pixel buffer for that direction. Rows are
// then tight at `alignment` (1, 2, 4 or 8), start at the pointer given, and
// move to and from client memory. `saved` is the caller's storage and must
// outlive the returned scope. Needs a current GL context; leaves no GL error
// of its own, and touches no buffer binding on a context without them.
PixelTransferScope set_pixel_transfer_aside(PixelTransferState *saved, PixelDirection direction,
                                            GLint alignment);

// Whether the current context has GL_PIXEL_PACK_BUFFER and
// GL_PIXEL_UNPACK_BUFFER: OpenGL 2.1 or later, or ARB_pixel_buffer_object.
bool context_has_pixel_buffers();

// Whether the current context's OpenGL version is major.minor or later.
// False without a current context.
bool context_version_at_least(int major, int minor);

// Whether the current context lists the extension `name` (a whole name in
// GL_EXTENSIONS). False without a current context.
bool context_has_extension(const char *name);

}  // namespace gu
