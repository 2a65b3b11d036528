#include "platform/heap.h"

#include <new>
#include <utility>

namespace mottario::platform {

std::span<std::uint8_t> Heap::Allocate(std::size_t size) {
  if (size == 0 || size > LargestFreeBlock())
    return {};
  auto* bytes = new (std::nothrow) std::uint8_t[size]();
  if (bytes == nullptr)
    return {};
  used_ += size;
  return {bytes, size};
}

void Heap::Free(std::span<std::uint8_t> block) {
  if (block.empty())
    return;
  used_ -= block.size();
  delete[] block.data();
}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
  if (this != &other) {
    Release();
    heap_ = std::exchange(other.heap_, nullptr);
    bytes_ = std::exchange(other.bytes_, {});
  }
  return *this;
}

bool HeapBlock::Take(Heap& heap, std::size_t size) {
  Release();
  bytes_ = heap.Allocate(size);
  if (bytes_.empty())
    return false;
  heap_ = &heap;
  return true;
}

void HeapBlock::Release() {
  if (heap_ != nullptr)
    heap_->Free(bytes_);
  heap_ = nullptr;
  bytes_ = {};
}

}  // namespace mottario::platform
