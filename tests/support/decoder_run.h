// Running a whole-file decoder and a size limit (util/image/rows.h) in a
// test: each on an exact copy of the bytes on the heap, so that the
// sanitizers and valgrind see any read past their end.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "image/rows.h"
#include "test_support.h"

namespace gut {

struct Decoded {
  bool ok = false;
  std::string why;  // when refused
  Image image;      // when decoded
};

inline Decoded run_decoder(gu::WholeFileDecoder decode, const std::string &bytes) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  gu::RgbaImage rgba;
  Decoded d;
  d.ok = decode(copy.get(), bytes.size(), rgba, d.why);
  if (!d.ok) return d;
  d.image = Image(rgba.width, rgba.height);
  std::memcpy(d.image.pixels.data(), rgba.pixels.get(), d.image.pixels.size() * 4);
  return d;
}

// The limit from the file's head, its first 1024 bytes at most.
inline unsigned long long run_size_limit(gu::SizeLimit size_limit, const std::string &bytes) {
  const std::string head = bytes.substr(0, 1024);
  std::unique_ptr<unsigned char[]> copy(new unsigned char[head.size()]);
  std::memcpy(copy.get(), head.data(), head.size());
  return size_limit(copy.get(), head.size());
}

}  // namespace gut
