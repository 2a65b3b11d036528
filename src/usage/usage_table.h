// The usage table: what is known of the phrase file, and the marks of the phrases shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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
  // The usage file as the load left it, kept open for the save while the lock is held: its
  // version and its header then. A save finds the same version under the name when no other
  // run has written it since, and then changes only the bytes of this run's marks.
  platform::Files::Handle usageHandle = platform::Files::kNoHandle;
  std::optional<platform::FileVersion> loadedVersion;
  std::array<std::uint8_t, 16> loadedHeader{};
  // What the load found under the usage file's name, with the turn or without it: the version
  // of the file it read, or none (no file there). A save finds the same when no run has
  // written the file since.
  std::optional<platform::FileVersion> foundVersion;
  // The table was written, or its write tried, and the lock let go before the end of the
  // run: the usage file then belongs to the runs that take their turns meanwhile, and the save
  // leaves it to them.
  bool letGoEarly = false;
  // What this run itself did to the marks since the load: the phrases it marked (0-based; a
  // normal run marks one) and whether it began a new cycle. The save applies them to the usage
  // file as it then is on disk, so that a run that went on without the turn (it waited too
  // long for one that was stopped, say) and took it at its save loses no mark of the runs that
  // saved meanwhile.
  std::array<std::int32_t, 8> ownMarks{};
  std::size_t ownMarkCount = 0;  // above ownMarks.size(): too many to tell; the table is written
  bool clearedThisRun = false;
  // The phrases were counted but their index could not be written whole: the usage file is
  // written without the phrase file's size, date and time, so that the next run counts again.
  bool stampWithheld = false;
  // This run counted the phrases and wrote the index afresh: they are those of the file now.
  bool countedThisRun = false;
  // Asked for by a run that keeps a summary of several phrase files (never cleared by a load):
  // at the end of the table's turn, while the lock still keeps other runs out, the usage
  // file's version (nothing when it has none) and the phrases left unmarked are noted in
  // endOfTurn, so that a later run can tell whether any run has written the file since.
  bool noteEndOfTurn = false;
  struct EndOfTurn {
    std::optional<platform::FileVersion> usageVersion;
    std::int32_t unmarked = 0;
  };
  std::optional<EndOfTurn> endOfTurn;
};

}  // namespace mottario::usage
