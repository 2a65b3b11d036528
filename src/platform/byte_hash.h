// A 64-bit hash of bytes, for telling texts apart where they are too many to keep: xxHash's
// XXH3, whose values are the same on every machine and in every version of the library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mottario::platform {

// The XXH3 64-bit hash of the bytes with this seed. Chained, each value the seed of the next,
// it hashes a sequence of parts: "ab" then "c" and "a" then "bc" hash apart.
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed);
std::uint64_t HashBytes(std::string_view text, std::uint64_t seed);

}  // namespace mottario::platform
