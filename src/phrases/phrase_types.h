// One phrase as the phrase reader delivers it: up to 23 lines of up to 80 characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bounded_string.h"

namespace mottario::phrases {

inline constexpr int kMaxPhraseLines = 23;
inline constexpr std::size_t kMaxLineLength = 80;

struct PhraseBuffer {
  std::array<Line80, kMaxPhraseLines> lines{};
  std::int16_t count = 0;
};

}  // namespace mottario::phrases
