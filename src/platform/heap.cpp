#include "platform/heap.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace mottario::platform {
namespace {

// Blocks from this size on are mapped from the system on their own: their pages arrive
// zeroed when first touched, so a large block that is used in part (a bit set of 64 KB for a
// few hundred phrases, a text buffer that one phrase is read into) costs only the pages used.
constexpr std::size_t kMappedBlock = std::size_t{16} * 1024;

}  // namespace

std::span<std::uint8_t> Heap::Allocate(std::size_t size) {
  if (size == 0 || size > LargestFreeBlock())
    return {};
  std::uint8_t* bytes = nullptr;
  if (size >= kMappedBlock) {
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED)
      bytes = static_cast<std::uint8_t*>(mapped);
  } else {
    bytes = new (std::nothrow) std::uint8_t[size]();
  }
  if (bytes == nullptr)
    return {};
  used_ += size;
  return {bytes, size};
}

void Heap::Free(std::span<std::uint8_t> block) {
  if (block.empty())
    return;
  used_ -= block.size();
  if (block.size() >= kMappedBlock) {
    munmap(block.data(), block.size());
  } else {
    delete[] block.data();
  }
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
