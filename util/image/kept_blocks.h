// Blocks of memory for a decoder's largest buffers (a file's bytes, its
// filtered rows), kept from one file to the next on the threads that ask
// for it. Internal to the library; not installed.
//
// On a thread where a KeepBlocks is alive (the batch's workers), a block
// given back stays mapped, apart from the C library's heap, for the next
// file's block of the same use: its pages are not faulted in again, and
// they are unmapped when the KeepBlocks ends, so that nothing of them stays
// resident after the thread's work. Elsewhere a block is the C library's
// memory, freed when it is given back.
#pragma once

#include <cstddef>

namespace gu {

struct KeptBlocksOfThread;

enum class BlockUse { file_bytes, rows };
constexpr int BLOCK_USES = 2;

class Block {
 public:
  explicit Block(BlockUse use);
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  ~Block();  // gives the block back

  // Room for at least `bytes` bytes, the first `kept` of those it holds
  // kept. False when memory runs out (the block is then as it was).
  bool reserve(std::size_t bytes, std::size_t kept);
  unsigned char *data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  // Gives the memory back now (kept or freed); the block is then empty.
  void release();

 private:
  int use_;
  KeptBlocksOfThread *kept_ = nullptr;  // the thread's kept blocks it came from
  unsigned char *data_ = nullptr;
  std::size_t capacity_ = 0;
};

// While one is alive on a thread, that thread's blocks are kept (one of
// each use). Not nested.
class KeepBlocks {
 public:
  KeepBlocks();
  KeepBlocks(const KeepBlocks &) = delete;
  KeepBlocks &operator=(const KeepBlocks &) = delete;
  ~KeepBlocks();
};

}  // namespace gu
