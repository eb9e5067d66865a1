// What the cursor source writer and reader agree on beyond the text's layout:
// the largest cursor, and the array's name. Internal to the library and the
// image_to_cursor tool (which tells graphics_util_add_cursor the name); not
// installed.
//
// The name rule, in order, on the image's file name (or on a name given for it):
// 1. the part after the last '/' or '\', up to its first '.';
// 2. every character that cannot stand in a C identifier becomes '_';
// 3. "cursor" if nothing is left; a '_' before a leading digit;
// 4. names reserved to the compiler and library: every run of '_' becomes
//    one '_', and a '_' before a capital letter at the start is dropped;
// 5. a '_' after a keyword of C (to C23) or C++ (to C++20), an alternative
//    operator spelling, or "main".
// What comes out is an identifier that no compiler reserves: no keyword ends
// in '_', and none of the later steps can make a double underscore or a
// leading underscore before a capital. An identifier that needs none of the
// steps is kept as it is.
#pragma once

#include <climits>
#include <string>

namespace gu {

// SDL_CreateCursor keeps two saved-screen buffers of 4 bytes a pixel and sizes
// them with int arithmetic: 8 * W * H must fit in an int.
constexpr long long MAX_CURSOR_PIXELS = INT_MAX / 8;
// X makes the cursor from pixmaps, which are at most 32767 pixels a side (a
// larger one is an X error, and Xlib's handler ends the program); SDL's
// cursor record keeps the size in 16 bits.
constexpr int MAX_CURSOR_SIDE = 32767;
// Cursor rows are whole bytes: the width is a multiple of this.
constexpr int CURSOR_PIXELS_PER_BYTE = 8;

inline bool is_cursor_keyword(const std::string &name) {
  // C23 and C++20 keywords and the alternative tokens (the C keywords that
  // start with '_' and a capital are reserved spellings, step 4), and main,
  // which a program cannot declare as a variable.
  static const char *const WORDS[] = {"alignas",     "alignof",
                                      "and",         "and_eq",
                                      "asm",         "auto",
                                      "bitand",      "bitor",
                                      "bool",        "break",
                                      "case",        "catch",
                                      "char",        "char8_t",
                                      "char16_t",    "char32_t",
                                      "class",       "co_await",
                                      "co_return",   "co_yield",
                                      "compl",       "concept",
                                      "const",       "const_cast",
                                      "consteval",   "constexpr",
                                      "constinit",   "continue",
                                      "decltype",    "default",
                                      "delete",      "do",
                                      "double",      "dynamic_cast",
                                      "else",        "enum",
                                      "explicit",    "export",
                                      "extern",      "false",
                                      "float",       "for",
                                      "friend",      "goto",
                                      "if",          "inline",
                                      "int",         "long",
                                      "main",        "mutable",
                                      "namespace",   "new",
                                      "noexcept",    "not",
                                      "not_eq",      "nullptr",
                                      "operator",    "or",
                                      "or_eq",       "private",
                                      "protected",   "public",
                                      "register",    "reinterpret_cast",
                                      "requires",    "restrict",
                                      "return",      "short",
                                      "signed",      "sizeof",
                                      "static",      "static_assert",
                                      "static_cast", "struct",
                                      "switch",      "template",
                                      "this",        "thread_local",
                                      "throw",       "true",
                                      "try",         "typedef",
                                      "typeid",      "typename",
                                      "typeof",      "typeof_unqual",
                                      "union",       "unsigned",
                                      "using",       "virtual",
                                      "void",        "volatile",
                                      "wchar_t",     "while",
                                      "xor",         "xor_eq"};
  for (const char *word : WORDS)
    if (name == word) return true;
  return false;
}

inline std::string cursor_array_name(const char *image_path) {
  std::string name = image_path ? image_path : "";
  const std::string::size_type separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  const std::string::size_type stop = name.find('.');
  if (stop != std::string::npos) name.erase(stop);

  for (char &c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) c = '_';
  }
  if (name.empty()) return "cursor";
  if (name[0] >= '0' && name[0] <= '9') name.insert(0, 1, '_');

  std::string squeezed;
  for (char c : name)
    if (c != '_' || squeezed.empty() || squeezed.back() != '_') squeezed += c;
  name = squeezed;
  if (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z') name.erase(0, 1);

  if (is_cursor_keyword(name)) name += '_';
  return name;
}

}  // namespace gu
