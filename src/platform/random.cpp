/*
 * Spreads a 64-bit seed over four 32-bit state words, which each draw advances, and scales draws
 * to a bound by multiplication. Equal seeds give equal sequences.
 */
#include "platform/random.h"

namespace mottario::platform {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// k must be 1 to 31; a shift by 32 is undefined.
std::uint32_t Rotl(std::uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}

}  // namespace

SeededRandom::SeededRandom(std::uint64_t seed) {
  const std::uint64_t a = SplitMix(seed);
  const std::uint64_t b = SplitMix(seed);
  s_[0] = static_cast<std::uint32_t>(a);
  s_[1] = static_cast<std::uint32_t>(a >> 32);
  s_[2] = static_cast<std::uint32_t>(b);
  s_[3] = static_cast<std::uint32_t>(b >> 32);
  // Next only shifts, rotates, XORs and multiplies, so an all-zero state would yield 0 forever.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0)
    s_[0] = 1;
}

std::uint32_t SeededRandom::Next() {
  const std::uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

std::uint32_t SeededRandom::Below(std::uint32_t bound) {
  if (bound <= 1)
    return 0;
  // Rejects the low end of the range so every value below bound is equally likely.
  const std::uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    // The high word is the result and the low word decides rejection: for bound 6 the threshold is
    // 4, so low words 0 to 3 draw again.
    const std::uint64_t m = static_cast<std::uint64_t>(Next()) * bound;
    if (static_cast<std::uint32_t>(m) >= threshold)
      return static_cast<std::uint32_t>(m >> 32);
  }
}

}  // namespace mottario::platform
