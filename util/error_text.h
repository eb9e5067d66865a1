// File names in error messages. Internal to the library; not installed.
#pragma once

#include <cstddef>
#include <string>

namespace gu {

// The longest string SDL 1.2's SDL_SetError keeps whole in one %s argument
// (it cuts each one to 127 characters).
constexpr std::size_t SDL_ERROR_STRING_MAX = 127;

// `path` as it should stand in an SDL error message: whole when it fits in
// one SDL_SetError argument, else "..." and its end, so that the file's own
// name is kept (cut at a character boundary of UTF-8). "(null)" for NULL.
std::string path_for_error(const char *path);

}  // namespace gu
