// An image decoded whole into 8-bit RGBA, and the shape of a decoder that
// makes one from a file held in memory. Internal to the library; not
// installed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace gu {

// width x height pixels, each the bytes R, G, B, A; top row first, rows
// tight (width * 4 bytes, no padding).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::unique_ptr<unsigned char[]> pixels;
};

// Decodes the whole file `bytes` (`size` bytes) into `image`. Returns false
// when the file is refused, with `why` set to what is wrong with it (no file
// name: the caller adds it; "out of memory" when memory runs out). Never
// throws, and never reads outside [bytes, bytes + size).
using WholeFileDecoder = bool (*)(const unsigned char *bytes, std::size_t size, RgbaImage &image,
                                  std::string &why);

// The most bytes a file of a format can hold for the image its header
// claims, from its first `size` bytes (`head`, as many as the file has up to
// 1024): the reader reads no more than this of the file. 0 when the head
// alone shows the file cannot be read (the decoder then gives the reason).
using SizeLimit = unsigned long long (*)(const unsigned char *head, std::size_t size);

}  // namespace gu
