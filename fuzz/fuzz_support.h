// Shared pieces of the fuzz targets: a scratch directory made once per process, the fuzz
// input written to files there, and a small reader that takes the input apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace mottario::fuzz {

// The process's scratch directory, removed when the process ends normally.
const std::string& ScratchDir();
// Writes the bytes to a file of the scratch directory; its full path.
std::string WriteScratch(std::string_view name, std::span<const std::uint8_t> bytes);

// A heap budget chosen by one byte of the input: mostly a large one, sometimes one so small
// that the read buffers shrink to a few bytes or vanish.
std::size_t HeapBudget(std::uint8_t selector);

// A fixed date and time for the phrase file beside a usage file, so that seeds can match it.
inline constexpr platform::DateTime kFixedWhen{2020, 1, 2, 3, 4, 6};

// Takes the input apart from its front.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  std::uint8_t Byte() {
    if (rest_.empty())
      return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  std::uint16_t Le16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = n < rest_.size() ? n : rest_.size();
    std::span<const std::uint8_t> part = rest_.first(n);
    rest_ = rest_.subspan(n);
    return part;
  }
  std::span<const std::uint8_t> Rest() { return Take(rest_.size()); }

 private:
  std::span<const std::uint8_t> rest_;
};

// Stops the process as a crash when a property that must hold does not.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition))         \
      __builtin_trap();       \
  } while (false)

}  // namespace mottario::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
