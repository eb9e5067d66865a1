// The bytes of an image: a regular file, or an SDL_RWops, read no further
// than a limit. Internal to the library; not installed.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

namespace gu {

class ByteSource {
 public:
  // As much of the start as the reader looks at before it knows the format.
  static constexpr std::size_t HEAD_BYTES = 1024;

  ByteSource() = default;
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;
  ~ByteSource();

  // Opens `path` for reading. Only a regular file is taken: a FIFO, device,
  // socket or directory is refused at once (it is opened without blocking,
  // so a FIFO nobody writes does not hang the open). False with `why` set.
  bool open_file(const char *path, std::string &why);

  // Reads from `rw`, from where it stands; closes it on destruction when
  // `free_source`. Where the stream can seek, what it holds from there to its
  // end (SDL_RWseek to the end, SDL_RWtell, and back) bounds every read: no
  // read asks for a byte past its end.
  void open_rw(SDL_RWops *rw, bool free_source);

  // Reads the head: the first HEAD_BYTES bytes, or all there are. False on a
  // read error, with `why` set.
  bool read_head(std::string &why);
  const unsigned char *head() const { return head_; }
  std::size_t head_size() const { return head_size_; }

  // Reads stop `limit` bytes from the start (the head counts).
  void set_limit(unsigned long long limit) { limit_ = limit; }

  // Up to `count` bytes from where reading stands (the head first), no
  // further than the limit. The count read: less than asked at the end of
  // the bytes or at the limit, -1 on a read error (`error()` says which).
  long read(void *to, std::size_t count);

  // Whether a read has stopped at the limit (the bytes may go on).
  bool stopped_at_limit() const { return stopped_at_limit_; }
  unsigned long long limit() const { return limit_; }
  unsigned long long position() const { return position_; }
  // How many bytes the file or stream holds from where reading began, when
  // known (a regular file, a stream that seeks); else 0.
  unsigned long long size_hint() const { return file_size_; }
  // The last read error, or "" (no allocation: safe inside a decoder's
  // callback).
  const char *error() const;

  // The bytes up to the limit, head included, into one block of `size` bytes
  // (delete[] by the caller; nothrow). Up to TRAILING_BYTES past the limit
  // are read and dropped; a file longer than that is refused. False with
  // `why` set: "out of memory", a read error, or a file too long.
  bool read_all(unsigned char *&bytes, std::size_t &size, std::string &why);
  static constexpr unsigned long long TRAILING_BYTES = 65536;

 private:
  // Whether the bytes end within `slack` bytes of where reading stands.
  bool ends_within(unsigned long long slack);
  long read_raw(void *to, std::size_t count);

  int fd_ = -1;
  SDL_RWops *rw_ = nullptr;
  bool free_rw_ = false;
  unsigned char head_[HEAD_BYTES] = {};
  std::size_t head_size_ = 0;
  unsigned long long file_size_ = 0;  // a regular file's or a stream's, when known; else 0
  long long rw_left_ = -1;            // bytes left in a stream of known size; else -1
  unsigned long long limit_ = ~0ull;
  unsigned long long position_ = 0;
  bool stopped_at_limit_ = false;
  int error_number_ = 0;       // errno of a file's failed read
  bool stream_error_ = false;  // an SDL_RWops's failed read: SDL's error
  std::string stream_fault_;   // what was wrong with a stream that did not fail
};

}  // namespace gu
