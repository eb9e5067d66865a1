// The same check as C++20, through the C++ headers too.
#include "system_headers.c"

#include <cstring>
#include <ctime>
#include <string>
