// PNG bytes -> the PNG decoder by both of its paths, from memory as the image
// reader reads them (its head, its size limit). The default path (libdeflate
// and the library's unfiltering where the file is an ordinary one) must give
// what libpng's path alone gives: the same refusal with the same message, or
// the same size and the same RGBA bytes, a refusal in the rows at the same
// row. The default path runs twice more on a thread that keeps its blocks
// (image/kept_blocks.h), as the batch's workers do: the second time on the
// blocks the first left, with the same answer. All of it once more on the
// bytes with every chunk's CRC made right, so that changed bytes reach past
// the CRC checks.
//
// One difference is allowed, the one the decoder's contract names: deflate
// data with a literal/length code the format reserves, which zlib refuses
// ("invalid literal/length code") and libdeflate decodes. There the default
// path may read the whole image where libpng's stops, with the same rows up
// to libpng's stop.
#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/formats.h"
#include "image/kept_blocks.h"

namespace {

struct Result {
  bool opened = false, read = false;
  std::string why;
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

Result decode(const std::uint8_t *data, std::size_t size, bool by_libpng) {
  Result r;
  gu::ByteSource source;
  source.open_rw(SDL_RWFromConstMem(data, int(size)), true);
  if (!source.read_head(r.why)) return r;
  const unsigned long long limit = gu::png_size_limit(source.head(), source.head_size());
  source.set_limit(limit ? limit : source.head_size());
  std::unique_ptr<gu::ImageRows> rows =
      by_libpng ? gu::png_open_by_libpng(source, r.why) : gu::png_open(source, r.why);
  if (!rows) return r;
  r.opened = true;
  r.width = rows->width();
  r.height = rows->height();
  // A row at a time, and no further than 4 MiB of rows: a picture that
  // claims more is compared that far.
  const std::size_t row_bytes = std::size_t(r.width) * 4;
  std::vector<unsigned char> row(row_bytes);
  for (int y = 0; y < r.height && r.rgba.size() + row_bytes <= (4u << 20); ++y) {
    if (!rows->read_rows(row.data(), std::ptrdiff_t(row_bytes), 1, r.why)) return r;
    r.rgba.insert(r.rgba.end(), row.begin(), row.end());
  }
  r.read = true;
  return r;
}

[[noreturn]] void fail(const std::string &what, const Result &a, const Result &b) {
  std::fprintf(stderr,
               "png paths differ: %s\n  default: opened %d read %d %dx%d \"%s\"\n"
               "  libpng:  opened %d read %d %dx%d \"%s\"\n",
               what.c_str(), a.opened, a.read, a.width, a.height, a.why.c_str(), b.opened, b.read,
               b.width, b.height, b.why.c_str());
  std::abort();
}

bool reserved_codes(const std::string &why) {
  return why.find("invalid literal/length code") != std::string::npos;
}

void compare(const Result &a, const Result &b, const char *which) {
  if (a.opened && a.read && b.opened && !b.read && reserved_codes(b.why) && a.width == b.width &&
      a.height == b.height) {
    if (!std::equal(b.rgba.begin(), b.rgba.end(), a.rgba.begin()))
      fail(std::string(which) + ": different pixels before libpng's stop", a, b);
    return;
  }
  if (a.opened != b.opened || a.read != b.read || a.why != b.why || a.width != b.width ||
      a.height != b.height)
    fail(std::string(which) + ": different answers", a, b);
  if (a.rgba != b.rgba) fail(std::string(which) + ": different pixels", a, b);
}

// The chunks after the signature, each whole one's CRC set to its bytes'.
std::vector<std::uint8_t> with_right_crcs(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::size_t length = std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16 |
                               std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length > size - at - 12) break;
    const auto crc = std::uint32_t(crc32(0, &bytes[at + 4], uInt(length + 4)));
    for (int i = 0; i < 4; ++i)
      bytes[at + 8 + length + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    at += length + 12;
  }
  return bytes;
}

void check(const std::uint8_t *data, std::size_t size) {
  const Result libpng = decode(data, size, true);
  compare(decode(data, size, false), libpng, "fresh blocks");
  const gu::KeepBlocks keep;
  compare(decode(data, size, false), libpng, "kept blocks");
  compare(decode(data, size, false), libpng, "kept blocks, again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  check(data, size);
  const std::vector<std::uint8_t> mended = with_right_crcs(data, size);
  if (mended != std::vector<std::uint8_t>(data, data + size)) check(mended.data(), mended.size());
  return 0;
}
