// What a format gives the image reader, and nothing of the reader: an open
// image's rows, an image decoded whole, and the shapes of the functions the
// reader's table names for each format (image/formats.h declares them).
// Internal to the library; not installed.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "image/byte_source.h"

namespace gu {

struct FileLevels;

// An open image of some format: its size, then its rows in order.
class ImageRows {
 public:
  virtual ~ImageRows() = default;
  int width() const { return width_; }
  int height() const { return height_; }

  // The next `count` rows (top row first) as RGBA8888, row i of them at
  // `first + i * stride` (`stride` may be negative, to lay them out bottom
  // row first; each row is width() * 4 bytes). False with `why` set when the
  // rest of the file cannot be decoded ("out of memory" when memory runs out);
  // the rows are then undefined. Never throws.
  virtual bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                         std::string &why) = 0;

  // The levels and faces the file holds beside the rows (image/file_levels.h),
  // owned by the rows; null for the formats that hold one picture.
  virtual const FileLevels *file_levels() const { return nullptr; }

 protected:
  int width_ = 0;
  int height_ = 0;
};

// width x height pixels, each the bytes R, G, B, A; top row first, rows
// tight (width * 4 bytes, no padding).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::unique_ptr<unsigned char[]> pixels;
};

// The functions of a format. None of them throws; a message never holds
// the file's name (the reader adds it).

// Whether the file is of the format, from its first `size` bytes (`head`,
// as many as the file has up to 1024) or, for a format without a signature,
// from `extension`: the type hint a file name's extension gives (what
// follows its last '.'), or NULL.
using Signature = bool (*)(const unsigned char *head, std::size_t size, const char *extension);

// The most bytes a file of the format can hold for the image its header
// claims, from its head (as above): the reader reads no more than this of
// the file. 0 when the head alone shows the file cannot be read (the check
// or the decoder then gives the reason).
using SizeLimit = unsigned long long (*)(const unsigned char *head, std::size_t size);

// Whether the whole file `bytes` (`size` bytes) may be handed to the
// format's decoder: empty if so, else what is wrong with it.
using Check = std::string (*)(const unsigned char *bytes, std::size_t size);

// Opens the image read from `source` (its head already read, its limit
// set), whose rows are then decoded as they are asked for. Null with `why`
// set when the file is refused ("out of memory" when memory runs out).
using StreamDecoder = std::unique_ptr<ImageRows> (*)(ByteSource &source, std::string &why);

// Decodes the whole file `bytes` (`size` bytes) into `image`. Returns false
// when the file is refused, with `why` set to what is wrong with it ("out of
// memory" when memory runs out). Never reads outside [bytes, bytes + size).
using WholeFileDecoder = bool (*)(const unsigned char *bytes, std::size_t size, RgbaImage &image,
                                  std::string &why);

// The whole-file decoder `Body` made into one that never throws: memory
// running out while it builds its messages (std::bad_alloc, the one
// exception it can meet) refuses the file as "out of memory".
template <bool (*Body)(const unsigned char *, std::size_t, RgbaImage &, std::string &)>
bool decode_without_throwing(const unsigned char *bytes, std::size_t size, RgbaImage &image,
                             std::string &why) {
  try {
    return Body(bytes, size, image, why);
  } catch (...) {
    why = "out of memory";
    return false;
  }
}

// A streamed decoder's rows, made without throwing and opened on `source`
// (Rows::open(source, why)); null with `why` set.
template <class Rows>
std::unique_ptr<ImageRows> open_streamed(ByteSource &source, std::string &why) {
  std::unique_ptr<Rows> rows(new (std::nothrow) Rows);
  if (!rows) {
    why = "out of memory";
    return nullptr;
  }
  if (!rows->open(source, why)) return nullptr;
  return rows;
}

// The rows of an image a whole-file decoder made, which they take over.
std::unique_ptr<ImageRows> rows_of_rgba_image(RgbaImage &image, std::string &why);

}  // namespace gu
