// File names as error messages give them.
#include "error_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace gu {

std::string path_for_error(const char *path) {
  if (!path) return "(null)";
  const std::size_t length = std::strlen(path);
  if (length <= SDL_ERROR_STRING_MAX) return path;
  static const char ELLIPSIS[] = "...";
  std::size_t start = length - (SDL_ERROR_STRING_MAX - (sizeof ELLIPSIS - 1));
  // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
  while (start < length && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
  return ELLIPSIS + std::string(path + start);
}

}  // namespace gu
