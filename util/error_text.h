// The library's error text: what SDL 1.2's SDL_SetError keeps of a message,
// texts cut to fit it, file names as messages give them. Internal to the
// library; not installed.
#pragma once

#include <cstddef>
#include <string>

namespace gu {

// The longest string SDL 1.2's SDL_SetError keeps whole in one %s argument
// (it cuts each one to 127 characters).
constexpr std::size_t SDL_ERROR_STRING_MAX = 127;
// The most arguments SDL 1.2 keeps of one message.
constexpr int SDL_ERROR_ARGUMENTS = 5;

// Which end of a text a cut keeps.
enum class Keep { start, end };

// The most of `text` (`length` bytes) that `room` bytes hold, from its start
// or from its end; the whole text when it fits. A cut falls where a UTF-8
// character begins, never between a byte and the continuation bytes
// (10xxxxxx) after it, so the kept part can be a few bytes shorter than
// `room`. The one cut of every error text of the library.
std::string utf8_cut(const char *text, std::size_t length, std::size_t room, Keep keep);

// `path` as it should stand in an SDL error message: whole when it fits in
// one SDL_SetError argument, else "..." and its end, so that the file's own
// name is kept (cut by utf8_cut). "(null)" for NULL.
std::string path_for_error(const char *path);

// Sets SDL's error to `text`, as much of it as SDL 1.2 keeps of a message:
// SDL_ERROR_ARGUMENTS arguments of SDL_ERROR_STRING_MAX bytes, each part cut
// by utf8_cut; a longer text is cut to end in "...". May throw
// std::bad_alloc.
void set_error_text(const std::string &text);

}  // namespace gu
