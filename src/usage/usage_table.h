// The usage table: what is known of the phrase file, and the marks of the phrases shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::usage {

// Size of the bit set: 524,280 phrases.
inline constexpr std::size_t kUsedBitsSize = 65535;
inline constexpr std::int32_t kMaxMarkedPhrases = static_cast<std::int32_t>(kUsedBitsSize * 8);

struct UsageTable {
  std::int32_t phraseCount = 0;
  std::int32_t fileSize = 0;
  std::uint32_t fileStamp = 0;
  platform::HeapBlock usedBits;  // kUsedBitsSize bytes while loaded
  // The lock that keeps other runs of the phrase file waiting; kNoHandle while none is held.
  platform::Files::Handle lockHandle = platform::Files::kNoHandle;
  // The table was written, or its write tried, and the lock let go before the end of the
  // run: the usage file then belongs to the runs that take their turns meanwhile, and the save
  // leaves it to them.
  bool letGoEarly = false;
  // The phrases were counted but their index could not be written whole: the usage file is
  // written without the phrase file's size, date and time, so that the next run counts again.
  bool stampWithheld = false;
};

}  // namespace mottario::usage
