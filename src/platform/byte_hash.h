// A 64-bit hash of bytes, for telling texts apart where they are too many to keep: xxHash's
// XXH3, whose values are the same on every machine and in every version of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// The library's streaming state, known here by name alone.
struct XXH3_state_s;

namespace mottario::platform {

// The XXH3 64-bit hash of the bytes with this seed. Chained, each value the seed of the next,
// it hashes a sequence of parts: "ab" then "c" and "a" then "bc" hash apart.
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed);
std::uint64_t HashBytes(std::string_view text, std::uint64_t seed);

// The same hash taken of bytes that come in parts (a text that spans read buffers): the parts
// added one after another hash as HashBytes hashes them joined, with seed 0.
struct ByteHashStream {
  std::unique_ptr<::XXH3_state_s, void (*)(::XXH3_state_s*)> state{nullptr, nullptr};
};

ByteHashStream BeginByteHash();
void AddHashedBytes(ByteHashStream& stream, std::span<const std::uint8_t> bytes);
// The hash of every part added since the last BeginByteHash or FinishByteHash, which starts
// the stream over.
std::uint64_t FinishByteHash(ByteHashStream& stream);

}  // namespace mottario::platform
