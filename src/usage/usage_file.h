// The usage file (.USO): load, validity test, the phrase file's stamp, save.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "platform/heap.h"
#include "usage/usage_table.h"

namespace mottario::usage {

// The names the usage table works on.
struct UsageFiles {
  std::string_view phraseFile;  // the phrase file: its lock, its size and date
  std::string_view usageFile;   // the .USO file
  // An opening of the phrase file the run holds, or kNoHandle: the lock is then taken through
  // a second handle of it, not a new opening.
  platform::Files::Handle phraseHandle = platform::Files::kNoHandle;
};

struct PhraseFileStamp {
  std::int32_t size = 0;
  std::uint32_t stamp = 0;
};

// Takes the bit set, takes the lock that keeps other runs of the phrase file waiting until
// the save, and reads the usage file. The lock is waited for two seconds at most: a run that
// does not get it goes on with the table as it reads it. False, with nothing taken, when
// memory is short.
bool LoadUsageTable(UsageTable& table, platform::Files& files, platform::Heap& heap,
                    const UsageFiles& names);
// The size and the date and time of the phrase file, from one opening of it. The size is 0
// when the file cannot be opened or an error was pending (which is cleared); a file larger
// than 2^31 - 1 bytes gives 2^31 - 1. An opening that fails leaves its error pending.
PhraseFileStamp TakePhraseFileStamp(platform::Files& files, std::string_view phraseFile);
// The same, through the lock's own opening of the phrase file while the table holds it.
PhraseFileStamp TakePhraseFileStamp(const UsageTable& table, platform::Files& files,
                                    std::string_view phraseFile);
// True unless the stored size, date and time match now and phraseCount is from 1 to the
// 524,280 phrases the bit set marks.
bool UsageTableStale(const UsageTable& table, const PhraseFileStamp& now);
void ClearUsedBits(UsageTable& table);
// Bytes of the bit set that hold phrases: phraseCount / 8 rounded up; 0 for a count of 0 or
// below, and never more than the 65,535 bytes of the bit set, whatever the count.
std::uint16_t UsedBytes(const UsageTable& table);
// Writes the usage file with the stamp the table holds, notes the end of the turn where the
// table asks for it (UsageTable::noteEndOfTurn), and lets the lock go. The write is made only
// under the lock: a run that went on without it asks for it once more, briefly, and then
// merges its own marks with what the runs that had it saved meanwhile; without it, or with a
// usage file it cannot merge with, it writes nothing. False when marks of the run's own were
// left unsaved so (the caller says so); a write that fails otherwise is silent (a read-only
// usage file is the DOS way to keep the marks as they are). After ReleaseUsageLock it writes
// nothing: the file is left with the marks other runs saved since, of the cycle they are in.
bool SaveUsageTable(UsageTable& table, platform::Files& files, const UsageFiles& names);
// Writes the table as it stands, in the run's turn as SaveUsageTable does, and lets the lock
// go, so that other runs of the phrase file are not kept waiting while this one waits for
// keys. The table is not to gain marks after this: SaveUsageTable keeps none of them.
void ReleaseUsageLock(UsageTable& table, platform::Files& files, const UsageFiles& names);
// Where the table asks for it (UsageTable::noteEndOfTurn) and its lock is held: the usage
// file's version and the phrases left unmarked, in endOfTurn; else endOfTurn is emptied.
void NoteEndOfTurn(UsageTable& table, platform::FileStamps& files, std::string_view usageFile);
void ReleaseUsageTable(UsageTable& table, platform::Files& files);

}  // namespace mottario::usage
