#include "image/kept_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace gu {

// A thread's kept blocks: one mapping of each use, or none.
struct KeptBlocksOfThread {
  unsigned char *data[BLOCK_USES] = {};
  std::size_t size[BLOCK_USES] = {};
  bool lent[BLOCK_USES] = {};
};

namespace {

using Kept = KeptBlocksOfThread;
thread_local Kept *kept_here = nullptr;

std::size_t whole_pages(std::size_t bytes) {
  static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  return bytes > ~std::size_t(0) - page ? 0 : (bytes + page - 1) / page * page;
}

// A mapping of `size` bytes (whole pages) holding what `old` (`old_size`
// bytes, null for none) held, which it replaces; or null.
unsigned char *remap(unsigned char *old, std::size_t old_size, std::size_t size) {
  void *moved =
      old ? mremap(old, old_size, size, MREMAP_MAYMOVE)
          : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return moved == MAP_FAILED ? nullptr : static_cast<unsigned char *>(moved);
}

}  // namespace

Block::Block(BlockUse use) : use_(int(use)) {
  Kept *kept = kept_here;
  if (kept && !kept->lent[use_]) {
    kept_ = kept;
    kept->lent[use_] = true;
    data_ = kept->data[use_];
    capacity_ = kept->size[use_];
  }
}

Block::~Block() {
  if (kept_) {
    // A KeepBlocks outlives the decoders of its thread.
    kept_->data[use_] = data_;
    kept_->size[use_] = capacity_;
    kept_->lent[use_] = false;
  } else {
    std::free(data_);
  }
}

bool Block::reserve(std::size_t bytes, std::size_t kept) {
  if (bytes <= capacity_) return true;
  if (kept_) {
    // mremap keeps the whole old mapping's contents, `kept` bytes among them.
    const std::size_t size = whole_pages(bytes);
    unsigned char *grown = size ? remap(data_, capacity_, size) : nullptr;
    if (!grown) return false;
    data_ = grown;
    capacity_ = size;
    return true;
  }
  if (kept == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
  void *grown = std::realloc(data_, bytes);
  if (!grown) return false;
  data_ = static_cast<unsigned char *>(grown);
  capacity_ = bytes;
  return true;
}

void Block::release() {
  if (kept_) return;  // stays mapped for the next file
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

KeepBlocks::KeepBlocks() {
  kept_here = new (std::nothrow) Kept;
}

KeepBlocks::~KeepBlocks() {
  Kept *kept = kept_here;
  kept_here = nullptr;
  if (!kept) return;
  for (int i = 0; i < BLOCK_USES; ++i)
    if (kept->data[i]) munmap(kept->data[i], kept->size[i]);
  delete kept;
}

}  // namespace gu
