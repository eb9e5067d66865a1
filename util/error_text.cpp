// The library's error text, and its one cut of a UTF-8 text.
#include "error_text.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace gu {

namespace {

// A UTF-8 continuation byte: 10xxxxxx.
bool continues_a_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string utf8_cut(const char *text, std::size_t length, std::size_t room, Keep keep) {
  if (keep == Keep::start) {
    std::size_t end = length < room ? length : room;
    // text[end] is the first byte dropped; if it continues a character, the cut backs up to that
    // character's first byte. A two-byte character with room 1 gives an empty string.
    if (end < length)
      while (end > 0 && continues_a_character(text[end])) --end;
    return std::string(text, end);
  }
  std::size_t start = length > room ? length - room : 0;
  // Moves forward instead, dropping the rest of a character whose first byte was cut off.
  if (start > 0)
    while (start < length && continues_a_character(text[start])) ++start;
  return std::string(text + start, length - start);
}

std::string path_for_error(const char *path) {
  if (!path) return "(null)";
  const std::size_t length = std::strlen(path);
  if (length <= SDL_ERROR_STRING_MAX) return path;
  static const char ELLIPSIS[] = "...";
  return ELLIPSIS + utf8_cut(path, length, SDL_ERROR_STRING_MAX - (sizeof ELLIPSIS - 1), Keep::end);
}

void set_error_text(const std::string &text) {
  static const char ELLIPSIS[] = "...";
  constexpr std::size_t ROOM = SDL_ERROR_STRING_MAX * SDL_ERROR_ARGUMENTS;
  // ROOM is 127 * 5 = 635 bytes; a longer text keeps at most 632 before the dots.
  const std::string kept =
      text.size() <= ROOM
          ? text
          : utf8_cut(text.data(), text.size(), ROOM - (sizeof ELLIPSIS - 1), Keep::start) +
                ELLIPSIS;
  std::string parts[SDL_ERROR_ARGUMENTS];
  for (std::size_t i = 0, at = 0; i < SDL_ERROR_ARGUMENTS && at < kept.size(); ++i) {
    parts[i] = utf8_cut(kept.data() + at, kept.size() - at, SDL_ERROR_STRING_MAX, Keep::start);
    // Advances by what was kept, so bytes held back by a cut begin the next part.
    at += parts[i].size();
  }
  // As an argument, a % in the text is not read as a format; unused parts add nothing.
  SDL_SetError("%s%s%s%s%s", parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
               parts[4].c_str());
}

}  // namespace gu
