// What the PNG benchmarks found when they compared libspng's pixels, and the
// library's, with libpng's, for the table.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct PngVerdict {
  int files = 0;                       // decoded by both
  std::vector<std::string> differing;  // "name: how", one a file
};
const PngVerdict &png_verdict();
const PngVerdict &png_library_verdict();

}  // namespace bench
