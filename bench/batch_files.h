// The batch the batch benchmarks load: BATCH_FILES photo-like 1024 x 1024
// images, JPEG and PNG in turn, each file its own copy.
#pragma once

#include <string>
#include <vector>

namespace bench {

constexpr int BATCH_FILES = 64;
constexpr int BATCH_SIZE = 1024;

// Writes the files into `dir` (once) and gives their paths.
std::vector<std::string> batch_files(const std::string &dir);

}  // namespace bench
