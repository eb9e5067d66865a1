// The cursor array's name, made by cursor_array_name from an image's file
// name (or from a name given for it). This is the rule's one statement:
// write_cursor_source names its array by it, `image_to_cursor --print-name`
// prints what it gives, and graphics_util_add_cursor asks the tool for the
// name rather than work it out (its header files are named by steps 1 and 2
// and a rule of their own for what comes after: cmake/graphics_util_cursor.cmake
// tells how the two names relate). The public header and the tool's manual
// page outline the rule, with examples.
//
// The steps, in order:
// 1. the part after the last '/' or '\', up to its first '.';
// 2. every byte other than an ASCII letter or digit becomes '_';
// 3. every run of '_' becomes one '_', and the '_' at the start goes (a
//    name at file scope that starts with '_' is reserved); "cursor" if
//    nothing is left;
// 4. "cursor_" before a leading digit;
// 5. a '_' after a keyword of C (to C23) or C++ (to C++20), an alternative
//    operator spelling, or "main";
// 6. "_cursor" after a name that a library below the program links by or a
//    header it includes defines as a macro (free, close, time, NULL, EOF,
//    SDL_Init, glBegin, GL_TEXTURE_2D, linux...; the list is
//    cursor/reserved_names.inc), "_cursor2", "_cursor3"... should that be
//    taken too (just "cursor", "cursor2"... after a name that ends in '_').
// What comes out is an identifier that no compiler reserves (no leading '_',
// no "__": no keyword ends in '_', and "_cursor" follows no '_'), that stands
// for nothing of libc, libm, libstdc++, SDL, SDL_image, GL, GLU or this
// library, and that no macro of their headers replaces. An identifier that
// needs none of the steps is kept as it is.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "cursor/source_text.h"

namespace gu {
namespace {

// C23 and C++20 keywords and the alternative tokens (the C keywords that
// start with '_' and a capital lose the '_', step 3), and main, which a
// program cannot declare as a variable. Sorted by byte value.
const char *const KEYWORDS[] = {"alignas",     "alignof",
                                "and",         "and_eq",
                                "asm",         "auto",
                                "bitand",      "bitor",
                                "bool",        "break",
                                "case",        "catch",
                                "char",        "char16_t",
                                "char32_t",    "char8_t",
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

const char *const RESERVED[] = {
#include "cursor/reserved_names.inc"
};

bool less(const char *a, const char *b) {
  return std::strcmp(a, b) < 0;
}

bool listed(const char *const *first, const char *const *last, const std::string &name) {
  return std::binary_search(first, last, name.c_str(), less);
}

bool is_keyword(const std::string &name) {
  return listed(std::begin(KEYWORDS), std::end(KEYWORDS), name);
}

}  // namespace

bool is_reserved_cursor_name(const std::string &name) {
  return listed(std::begin(RESERVED), std::end(RESERVED), name);
}

std::string cursor_array_name(const char *image_path) {
  // 1. The last part of the path, up to its first '.'.
  std::string name = image_path ? image_path : "";
  const std::string::size_type separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  const std::string::size_type stop = name.find('.');
  if (stop != std::string::npos) name.erase(stop);

  // 2. Identifier characters only.
  for (char &c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) c = '_';
  }

  // 3. No run of '_', none at the start; not empty.
  std::string squeezed;
  for (char c : name)
    if (c != '_' || (!squeezed.empty() && squeezed.back() != '_')) squeezed += c;
  name = squeezed;
  if (name.empty()) return "cursor";

  // 4. No leading digit.
  if (name[0] >= '0' && name[0] <= '9') name.insert(0, "cursor_");

  // 5. No keyword.
  if (is_keyword(name)) name += '_';

  // 6. No name of the libraries below or macro of their headers.
  if (is_reserved_cursor_name(name)) {
    const std::string base = name + (name.back() == '_' ? "cursor" : "_cursor");
    name = base;
    for (int n = 2; is_reserved_cursor_name(name); ++n) name = base + std::to_string(n);
  }
  return name;
}

}  // namespace gu
