#include "platform/heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

namespace mottario::platform {
namespace {

// Blocks from this size on are mapped from the system: their pages arrive zeroed when first
// touched, so a large block that is used in part (a bit set of 64 KB for a few hundred
// phrases, a text buffer that one phrase is read into) costs only the pages used.
constexpr std::size_t kMappedBlock = std::size_t{16} * 1024;
// The region the large blocks are cut from: room for the largest blocks a run holds at once
// (the text buffer, the compressed file's buffer, the usage table's bits); a block that does
// not fit is mapped on its own.
constexpr std::size_t kRegionSize = std::size_t{256} * 1024;
constexpr std::size_t kRegionAlign = 4096;  // a page: a block given back takes its pages along

std::size_t Rounded(std::size_t size) {
  return (size + kRegionAlign - 1) / kRegionAlign * kRegionAlign;
}

bool InRegion(const std::uint8_t* region, const std::uint8_t* bytes) {
  return region != nullptr && bytes >= region && bytes < region + kRegionSize;
}

}  // namespace

Heap::~Heap() {
  if (region_ != nullptr)
    munmap(region_, kRegionSize);
}

std::span<std::uint8_t> Heap::FromRegion(std::size_t size) {
  const std::size_t rounded = Rounded(size);
  if (rounded > kRegionSize - regionCut_)
    return {};
  if (region_ == nullptr) {
    void* mapped =
        mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      return {};
    region_ = static_cast<std::uint8_t*>(mapped);
  }
  std::uint8_t* bytes = region_ + regionCut_;
  // Bytes a block given back from the end of the region left written are zeroed here.
  if (regionCut_ < regionDirty_)
    std::fill_n(bytes, std::min(size, regionDirty_ - regionCut_), std::uint8_t{0});
  regionCut_ += rounded;
  ++regionBlocks_;
  return {bytes, size};
}

void Heap::BackToRegion(std::span<std::uint8_t> block) {
  if (--regionBlocks_ == 0) {
    munmap(region_, kRegionSize);
    region_ = nullptr;
    regionCut_ = 0;
    regionDirty_ = 0;
    return;
  }
  const auto offset = static_cast<std::size_t>(block.data() - region_);
  const std::size_t end = offset + Rounded(block.size());
  if (end == regionCut_) {
    // The last block cut: its room is cut again for the next block, its pages kept.
    regionCut_ = offset;
    regionDirty_ = std::max(regionDirty_, end);
  } else {
    // A block between others: its pages go back to the system, its room is not cut again.
    madvise(block.data(), end - offset, MADV_DONTNEED);
  }
}

std::span<std::uint8_t> Heap::Allocate(std::size_t size) {
  if (size == 0 || size > LargestFreeBlock())
    return {};
  std::span<std::uint8_t> block;
  if (size >= kMappedBlock) {
    block = FromRegion(size);
    if (block.empty()) {
      void* mapped =
          mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped != MAP_FAILED)
        block = {static_cast<std::uint8_t*>(mapped), size};
    }
  } else {
    auto* bytes = new (std::nothrow) std::uint8_t[size]();
    if (bytes != nullptr)
      block = {bytes, size};
  }
  if (block.empty())
    return {};
  used_ += size;
  return block;
}

void Heap::Free(std::span<std::uint8_t> block) {
  if (block.empty())
    return;
  used_ -= block.size();
  if (InRegion(region_, block.data())) {
    BackToRegion(block);
  } else if (block.size() >= kMappedBlock) {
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
