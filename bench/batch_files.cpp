/*
 * Encodes one generated picture as a JPEG and a PNG, then copies those two files under numbered
 * names. Files already in the folder are kept, so another call with the same folder just rebuilds
 * the list of paths. A failed write or copy ends the process.
 */
#include "batch_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_common.h"

namespace bench {

std::vector<std::string> batch_files(const std::string &dir) {
  const std::string jpeg = dir + "/batch_first.jpg", png = dir + "/batch_first.png";
  // The JPEG is written first, so finding the PNG implies that the JPEG's write had succeeded.
  if (!std::filesystem::exists(png)) {
    const std::vector<std::uint8_t> rgb = photo_like_rgb(BATCH_SIZE, BATCH_SIZE, 3);
    if (!write_jpeg(jpeg, BATCH_SIZE, BATCH_SIZE, rgb, 90) ||
        !write_png(png, BATCH_SIZE, BATCH_SIZE, 3, rgb)) {
      std::fprintf(stderr, "gu_bench: cannot write the batch's images in %s\n", dir.c_str());
      std::exit(1);
    }
  }
  std::vector<std::string> paths;
  for (int i = 0; i < BATCH_FILES; ++i) {
    const bool is_png = i % 2 != 0;
    const std::string path = dir + "/batch_" + std::to_string(i) + (is_png ? ".png" : ".jpg");
    std::error_code ec;
    if (!std::filesystem::exists(path) &&
        !std::filesystem::copy_file(is_png ? png : jpeg, path, ec)) {
      std::fprintf(stderr, "gu_bench: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace bench
