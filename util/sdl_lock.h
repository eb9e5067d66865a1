// The lock around the library's SDL calls that share state between threads.
// Internal to the library; not installed.
#pragma once

#include <mutex>

namespace gu {

// Held around what SDL 1.2 does not make safe on several threads at once
// while the batch loader's workers run: SDL_image's loaders (which set SDL's
// error, kept once for all the threads SDL did not start, and count their
// users unlocked), the surfaces they make, and SDL's error itself. Not
// recursive: taken by the innermost code that needs it.
inline std::mutex &sdl_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace gu
