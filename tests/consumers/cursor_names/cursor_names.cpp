// The same program as C++20.
#include "cursor_names.c"
