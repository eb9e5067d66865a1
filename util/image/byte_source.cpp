#include "image/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace gu {

const char *ByteSource::error() const {
  if (!stream_fault_.empty()) return stream_fault_.c_str();
  if (stream_error_) return SDL_GetError();
  return error_number_ ? std::strerror(error_number_) : "";
}

ByteSource::~ByteSource() {
  if (fd_ >= 0) close(fd_);
  if (rw_ && free_rw_) SDL_RWclose(rw_);
}

bool ByteSource::open_file(const char *path, std::string &why) {
  // O_NONBLOCK: a FIFO's open returns at once instead of waiting for a
  // writer; the file is then refused for not being a regular file.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    why = std::strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    why = S_ISDIR(status.st_mode)    ? "a directory, not an image file"
          : S_ISFIFO(status.st_mode) ? "a FIFO, not a regular file"
          : S_ISSOCK(status.st_mode) ? "a socket, not a regular file"
                                     : "a device, not a regular file";
    close(fd);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  file_size_ = status.st_size > 0 ? (unsigned long long)(status.st_size) : 0;
  return true;
}

void ByteSource::open_rw(SDL_RWops *rw, bool free_source) {
  rw_ = rw;
  free_rw_ = free_source;
  const int here = SDL_RWtell(rw);
  if (here < 0) return;
  const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
  if (SDL_RWseek(rw, here, RW_SEEK_SET) != here || end < here) {
    SDL_ClearError();
    return;
  }
  rw_left_ = end - here;
  file_size_ = (unsigned long long)(rw_left_);
}

long ByteSource::read_raw(void *to, std::size_t count) {
  auto *bytes = static_cast<unsigned char *>(to);
  std::size_t got = 0;
  while (got < count) {
    if (fd_ >= 0) {
      const ssize_t n = ::read(fd_, bytes + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_number_ = errno;
        return -1;
      }
      if (n == 0) break;
      got += std::size_t(n);
    } else if (rw_) {
      std::size_t ask = count - got < 1u << 30 ? count - got : 1u << 30;
      if (rw_left_ >= 0 && (long long)(ask) > rw_left_) ask = std::size_t(rw_left_);
      if (ask == 0) break;
      const int n = SDL_RWread(rw_, bytes + got, 1, int(ask));
      if (n < 0) {
        stream_error_ = true;
        return -1;
      }
      // The caller's stream is input like a file's bytes: a count past what
      // was asked is no count of bytes in the buffer.
      if (std::size_t(n) > ask) {
        stream_fault_ = "the stream's read gave " + std::to_string(n) + " bytes where " +
                        std::to_string(ask) + " were asked";
        return -1;
      }
      if (n == 0) break;
      got += std::size_t(n);
      if (rw_left_ >= 0) rw_left_ -= n;
    } else {
      break;
    }
  }
  return long(got);
}

bool ByteSource::read_head(std::string &why) {
  const long got = read_raw(head_, HEAD_BYTES);
  if (got < 0) {
    why = error();
    return false;
  }
  head_size_ = std::size_t(got);
  return true;
}

long ByteSource::read(void *to, std::size_t count) {
  if (position_ >= limit_) {
    if (count > 0) {
      // Whether the bytes go on past the limit.
      unsigned char probe;
      if (position_ < head_size_ || read_raw(&probe, 1) == 1) stopped_at_limit_ = true;
    }
    return 0;
  }
  if (count > limit_ - position_) count = std::size_t(limit_ - position_);
  auto *bytes = static_cast<unsigned char *>(to);
  std::size_t got = 0;
  if (position_ < head_size_) {
    const std::size_t from_head =
        count < head_size_ - position_ ? count : std::size_t(head_size_ - position_);
    std::memcpy(bytes, head_ + position_, from_head);
    got = from_head;
  }
  if (got < count) {
    const long more = read_raw(bytes + got, count - got);
    if (more < 0) return -1;
    got += std::size_t(more);
  }
  position_ += got;
  return long(got);
}

bool ByteSource::ends_within(unsigned long long slack) {
  // Reads happen after the head: the head's bytes past the position count.
  unsigned long long seen = position_ < head_size_ ? head_size_ - position_ : 0;
  unsigned char discard[4096];
  while (seen <= slack) {
    const long got = read_raw(discard, sizeof discard);
    if (got <= 0) return got == 0;
    seen += (unsigned long long)(got);
  }
  return false;
}

bool ByteSource::read_all(unsigned char *&bytes, std::size_t &size, std::string &why) {
  bytes = nullptr;
  size = 0;
  // A regular file far longer than the limit is refused before a byte more
  // is read (a sparse file of gigabytes after a header reads as fast as a
  // disk can give zeros, but not in no time).
  if (file_size_ > limit_ && file_size_ - limit_ > TRAILING_BYTES) {
    why = "the file is longer than its format can be for the image it claims (more than " +
          std::to_string(limit_) + " bytes)";
    return false;
  }
  // A regular file's size is known: one block for it, and a byte more to see
  // that it ends there.
  unsigned long long expected = file_size_ < limit_ ? file_size_ : limit_;
  if (expected < head_size_) expected = head_size_;
  if (expected > (1ull << 40)) expected = 1ull << 40;
  std::size_t capacity = std::size_t(expected) + 1;
  unsigned char *block = new (std::nothrow) unsigned char[capacity];
  if (!block) {
    why = "out of memory";
    return false;
  }
  std::size_t used = 0;
  bool at_limit = false;
  for (;;) {
    if (position_ >= limit_) {
      at_limit = true;
      break;
    }
    if (used == capacity) {
      const unsigned long long room = limit_ - position_;
      std::size_t grown = capacity * 2;
      if (grown - capacity > room) grown = capacity + std::size_t(room);
      unsigned char *larger = new (std::nothrow) unsigned char[grown];
      if (!larger) {
        delete[] block;
        why = "out of memory";
        return false;
      }
      std::memcpy(larger, block, used);
      delete[] block;
      block = larger;
      capacity = grown;
    }
    const long got = read(block + used, capacity - used);
    if (got < 0) {
      delete[] block;
      why = error();
      return false;
    }
    if (got == 0) break;
    used += std::size_t(got);
  }
  // At the limit, a few bytes more (padding, a trailer the header does not
  // count) are let go unread into the image; a file that goes on is refused.
  if (at_limit && !ends_within(TRAILING_BYTES)) {
    delete[] block;
    why = error()[0] == '\0' ? "the file is longer than its format can be for the image it claims "
                               "(more than " +
                                   std::to_string(limit_) + " bytes)"
                             : error();
    return false;
  }
  bytes = block;
  size = used;
  return true;
}

}  // namespace gu
