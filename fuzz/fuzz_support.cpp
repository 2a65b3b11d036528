#include "fuzz_support.h"

#include <memory>

#include "platform_testing/fake_host.h"

namespace mottario::fuzz {

const std::string& ScratchDir() {
  static const testing::TempDir dir;
  static const std::string path = dir.Path().string();
  return path;
}

std::string WriteScratch(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::string path = ScratchDir() + "/" + std::string(name);
  testing::WriteBytes(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return path;
}

std::size_t HeapBudget(std::uint8_t selector) {
  switch (selector & 3) {
    case 0:
    case 1:
      return std::size_t{1} << 24;
    case 2:
      // Around the sizes where the buffers stop taking their full size.
      return 60000 + std::size_t{selector} * 64;
    default:
      // A few bytes to a few kilobytes: tiny buffers, or none.
      return static_cast<std::size_t>(selector >> 2) * (selector & 0x80 ? 40 : 1);
  }
}

}  // namespace mottario::fuzz
