// The heap: blocks taken from a budget whose largest free block the program can ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mottario::platform {

class Heap {
 public:
  explicit Heap(std::size_t budget) : budget_(budget) {}
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  ~Heap();

  std::size_t LargestFreeBlock() const { return budget_ - used_; }
  std::size_t Used() const { return used_; }
  // A zeroed block, or an empty span when it does not fit.
  std::span<std::uint8_t> Allocate(std::size_t size);
  void Free(std::span<std::uint8_t> block);

 private:
  std::span<std::uint8_t> FromRegion(std::size_t size);
  void BackToRegion(std::span<std::uint8_t> block);

  std::size_t budget_;
  std::size_t used_ = 0;
  // Large blocks are cut one after the other from one region, mapped at the first of them
  // and unmapped when the last block cut from it is given back: a run that holds a few large
  // blocks at once maps and unmaps once. The last block cut, given back, leaves its room (and
  // its pages) to the next block; another gives its pages back to the system.
  std::uint8_t* region_ = nullptr;
  std::size_t regionCut_ = 0;     // bytes cut from the region's start
  std::size_t regionBlocks_ = 0;  // blocks of the region not given back
  std::size_t regionDirty_ = 0;   // bytes from regionCut_ up to this may have been written
};

// A block owned until it is released or goes out of scope.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& other) noexcept { *this = std::move(other); }
  HeapBlock& operator=(HeapBlock&& other) noexcept;
  ~HeapBlock() { Release(); }

  // Takes a block of size bytes; false (and nothing held) when it does not fit.
  bool Take(Heap& heap, std::size_t size);
  void Release();

  bool Held() const { return !bytes_.empty(); }
  std::span<std::uint8_t> Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  Heap* heap_ = nullptr;
  std::span<std::uint8_t> bytes_;
};

}  // namespace mottario::platform
