/*
 * Computes XXH3 64-bit hashes, in one call for bytes at hand or through a stream for bytes that
 * come in parts. BeginByteHash makes the stream, AddHashedBytes feeds it, and FinishByteHash reads
 * the hash.
 */
#include "platform/byte_hash.h"

#include <xxhash.h>

#include <new>

namespace mottario::platform {

std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

std::uint64_t HashBytes(std::string_view text, std::uint64_t seed) {
  return XXH3_64bits_withSeed(text.data(), text.size(), seed);
}

namespace {

void FreeHashState(XXH3_state_t* state) {
  XXH3_freeState(state);
}

}  // namespace

ByteHashStream BeginByteHash() {
  ByteHashStream stream;
  stream.state = {XXH3_createState(), FreeHashState};
  if (!stream.state)
    throw std::bad_alloc();
  XXH3_64bits_reset(stream.state.get());
  return stream;
}

void AddHashedBytes(ByteHashStream& stream, std::span<const std::uint8_t> bytes) {
  XXH3_64bits_update(stream.state.get(), bytes.data(), bytes.size());
}

std::uint64_t FinishByteHash(ByteHashStream& stream) {
  const std::uint64_t hash = XXH3_64bits_digest(stream.state.get());
  // Taking the digest leaves the state as it was, so without this reset the next text would hash
  // as a continuation.
  XXH3_64bits_reset(stream.state.get());
  return hash;
}

}  // namespace mottario::platform
