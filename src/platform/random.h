// The pseudo-random generator, seeded once when the program starts.
#pragma once

#include <cstdint>

namespace mottario::platform {

class Random {
 public:
  virtual ~Random() = default;
  // An integer spread evenly over 0 to bound - 1; 0 for a bound of 0 or 1.
  virtual std::uint32_t Below(std::uint32_t bound) = 0;
};

// A small, fast generator (xoshiro128** style) with an unbiased bounded draw.
class SeededRandom : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed);
  std::uint32_t Below(std::uint32_t bound) override;
  std::uint32_t Next();

 private:
  std::uint32_t s_[4];
};

}  // namespace mottario::platform
