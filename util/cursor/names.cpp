// The cursor array's name: the rule in cursor/source_text.h.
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
  std::string name = image_path ? image_path : "";
  const std::string::size_type separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  const std::string::size_type stop = name.find('.');
  if (stop != std::string::npos) name.erase(stop);

  for (char &c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) c = '_';
  }

  std::string squeezed;
  for (char c : name)
    if (c != '_' || (!squeezed.empty() && squeezed.back() != '_')) squeezed += c;
  name = squeezed;
  if (name.empty()) return "cursor";
  if (name[0] >= '0' && name[0] <= '9') name.insert(0, "cursor_");

  if (is_keyword(name)) name += '_';
  if (is_reserved_cursor_name(name)) {
    const std::string base = name + (name.back() == '_' ? "cursor" : "_cursor");
    name = base;
    for (int n = 2; is_reserved_cursor_name(name); ++n) name = base + std::to_string(n);
  }
  return name;
}

}  // namespace gu
