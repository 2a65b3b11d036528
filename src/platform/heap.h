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

  std::size_t LargestFreeBlock() const { return budget_ - used_; }
  std::size_t Used() const { return used_; }
  // A zeroed block, or an empty span when it does not fit.
  std::span<std::uint8_t> Allocate(std::size_t size);
  void Free(std::span<std::uint8_t> block);

 private:
  std::size_t budget_;
  std::size_t used_ = 0;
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
