// The records of the phrase subsystem: one phrase, and the text phrase file with its buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/bounded_string.h"
#include "platform/files.h"

namespace mottario::phrases {

inline constexpr int kMaxPhraseLines = 23;
inline constexpr std::size_t kMaxLineLength = 80;

struct PhraseBuffer {
  std::array<Line80, kMaxPhraseLines> lines{};
  std::int16_t count = 0;
};

// The text phrase file as a buffered byte stream over a DOS handle.
struct TextFile {
  String255 name;
  platform::Files::Handle handle = platform::Files::kNoHandle;
  std::array<std::uint8_t, 128> ownBuffer{};
  std::span<std::uint8_t> buffer;  // the run's large buffer, or ownBuffer
  std::size_t bufferPos = 0;       // next byte to deliver
  std::size_t bufferEnd = 0;       // bytes loaded
  std::size_t bufferStop = 0;      // the first end-of-file byte loaded, else bufferEnd
  // The handle's position as the system keeps it, once the system has reported or set it
  // since the file was opened: it lies behind the bytes loaded, so it grows by each load.
  std::int64_t systemPosition = 0;
  bool systemPositionKnown = false;
  // Most bytes the next load reads. A seek is made to read a phrase or a few, so the loads
  // after it start small and double up to the buffer's size; reading from the start of the
  // file, every load fills the buffer.
  std::size_t loadLimit = std::numeric_limits<std::size_t>::max();
};

}  // namespace mottario::phrases
