// The image reader: an image file (or an SDL_RWops) opened through the
// library's table of formats, then read as RGBA8888 rows, top row first, in
// strips. The texture loader and the cursor writer both read images this
// way. Internal to the library; not installed.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <string>

#include "image/byte_source.h"
#include "image/rows.h"
#include "sdl_owners.h"

namespace gu {

// The image reader. Its messages go through one funnel: SDL's error set to
// "<function>: cannot load <name>: <why>", false returned; or, for a reader
// used on a thread other than the one that owns SDL's error, the same text
// put in `*messages` instead, SDL's error left alone.
class ImageReader {
 public:
  explicit ImageReader(const char *function, std::string *messages = nullptr)
      : function_(function), messages_(messages) {}

  // Opens the image file `path`: a regular file, of a format of the table,
  // whose header gives at least one pixel. False with SDL's error set.
  bool open_file(const char *path);

  // Opens the image read from `rw` (from where it stands; freed when the
  // reader is, if `free_source`). `type` is the type hint a file's extension
  // would give (only "TGA" is used: TGA has no signature), or NULL; `name`
  // stands for the image in messages.
  bool open_rw(SDL_RWops *rw, bool free_source, const char *type, const char *name);

  // Opens an image held in an SDL surface, which it takes over: refused as a
  // surface SDL_image gave would be (a format SDL's blitter cannot read,
  // colour masks that are not runs of bits or share bits, no pixels), and
  // read as such a surface is (colour-keyed pixels transparent black,
  // palette colours opaque, the rest as SDL converts it to RGBA8888). The
  // surface's palette may be made opaque on the way. `name` stands for the
  // image in messages.
  bool open_surface(SurfacePtr surface, const char *name);

  // Takes over rows made elsewhere (an image another reader decoded), whose
  // name in messages is `name` and whose format() is `format`. Null `rows`
  // is refused as out of memory.
  bool open_rows(std::unique_ptr<ImageRows> rows, const std::string &name,
                 const char *format = "surface");

  int width() const { return rows_->width(); }
  int height() const { return rows_->height(); }

  // The levels and faces the file holds beside its rows (a DDS file's), or
  // null: as ImageRows::file_levels.
  const FileLevels *file_levels() const { return rows_ ? rows_->file_levels() : nullptr; }

  // The open image's rows, which the caller takes over (to open them in
  // another reader, open_rows); the reader is then closed.
  std::unique_ptr<ImageRows> release_rows() { return std::move(rows_); }

  // As ImageRows::read_rows; false with SDL's error set.
  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count);

  // The image's name as messages give it, and the function they name.
  const std::string &name() const { return name_; }
  const char *function() const { return function_; }

  // The name of the image's format in the table ("PNG", "JPEG", ...), or
  // "surface" for an image opened from a surface; null before it is open.
  const char *format() const { return format_; }

  // Whether the image is read from a surface of SDL_image's: its rows, and
  // the reader's end, are then read and freed under sdl_lock() when other
  // threads may use SDL (opening takes the lock itself).
  bool through_sdl_image() const { return through_sdl_image_; }

 private:
  bool open(const char *extension);
  bool take_surface(SurfacePtr surface);
  bool fail(const std::string &why);

  bool report(const std::string &message);

  const char *function_;
  std::string *messages_;
  bool through_sdl_image_ = false;
  const char *format_ = nullptr;
  std::string name_;
  ByteSource source_;
  std::unique_ptr<ImageRows> rows_;
};

// What the reader refuses in a surface (see ImageReader::open_surface), or
// empty.
std::string surface_fault(const SDL_Surface &surface);

}  // namespace gu
