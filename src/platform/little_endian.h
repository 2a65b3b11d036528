// Little-endian fields of the program's files, read and written byte by byte.
#pragma once

#include <cstdint>
#include <span>

namespace mottario::platform {

// The fixed extent of the span makes the caller supply exactly four bytes, so no length is checked
// here.
constexpr std::uint32_t LoadLE32(std::span<const std::uint8_t, 4> bytes) {
  // Widened before shifting, since a bare uint8_t would promote to signed int; bytes 78 56 34 12
  // (hex) give 0x12345678.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

constexpr void StoreLE32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
  // Each cast keeps only the low eight bits, so the result is the same whatever the host's byte
  // order.
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
  bytes[2] = static_cast<std::uint8_t>(value >> 16);
  bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

constexpr std::uint64_t LoadLE64(std::span<const std::uint8_t, 8> bytes) {
  // The high half must be 64 bits wide before the shift: shifting a 32-bit value by 32 is
  // undefined.
  return static_cast<std::uint64_t>(LoadLE32(bytes.first<4>())) |
         (static_cast<std::uint64_t>(LoadLE32(bytes.last<4>())) << 32);
}

constexpr void StoreLE64(std::span<std::uint8_t, 8> bytes, std::uint64_t value) {
  // The cast drops the upper 32 bits, which the next call stores in bytes 4 to 7.
  StoreLE32(bytes.first<4>(), static_cast<std::uint32_t>(value));
  StoreLE32(bytes.last<4>(), static_cast<std::uint32_t>(value >> 32));
}

}  // namespace mottario::platform
